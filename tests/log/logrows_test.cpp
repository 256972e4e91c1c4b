/*
 * Checks the functions that turn a log record into the texts of its list row: the number, id, time
 * and contents columns, the printed line and the row colours. Each case builds a record with the
 * shared test helpers and sets only the display settings (a CommSet) it needs. It then compares
 * the result against exact expected strings. The contents column depends on the logShow flags of
 * the record's port and kind, so those flags are written before formatting. Every case also checks
 * logRowLine against joinedLine of logRowTexts, which ties the printed form to the column texts.
 */
#include "log/logrows.h"
#include "log/statuscodes.h"
#include "logtestutil.h"
#include "settings/commset.h"

#include <gtest/gtest.h>

using namespace quellmar;
using namespace quellmar::test;

namespace {

// Shorthand for expected texts written as UTF-8 literals, which include Japanese message strings.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// What a printed row must be: the four texts joined by TABs, with a line end, in UTF-8.
QByteArray joinedLine(const LogRowTexts& t)
{
    return (t.number + u'\t' + t.id + u'\t' + t.time + u'\t' + t.contents + u'\n').toUtf8();
}

// These three helpers take the record by value and return the changed copy, so a case can build a
// variant inline inside the aggregate initializer.
LogRecord withRemote(LogRecord r, std::uint32_t address, int remotePort)
{
    r.address = address;
    r.remotePort = remotePort;
    return r;
}

LogRecord withError(LogRecord r, int error)
{
    r.error = error;
    return r;
}

LogRecord withCode(LogRecord r, int code)
{
    r.code = code;
    return r;
}

} // namespace

TEST(LogRows, ContentsColumn)
{
    const QString sp40(40, QLatin1Char(' '));
    const QString sp16(16, QLatin1Char(' '));
    const QByteArray seventeen = "0123456789ABCDEF\x01";
    const struct
    {
        const char* name;
        LogRecord record;
        int flags; // logShow of the record's port and kind
        QString contents;
    } cases[] = {
        {"message", messageRecord(0, StatusStarted), 1, u8("シリアル処理開始")},
        {"message with text", messageRecord(1, StatusLineCommandError, "SETRTS"), 1,
         u8("EscapeCommFunction エラー (SETRTS)")},
        {"text stops at the first zero byte", dataRecord(0, 0, QByteArray("ab\0cd", 5)), 1,
         " (ab)"},
        {"text without zero byte", dataRecord(0, 0, "xyz"), 1, " (xyz)"},
        {"message ignores the digest flags and the peer",
         withRemote(messageRecord(0, StatusStarted), 0x0100007F, 80), 15, u8("シリアル処理開始")},
        {"the example", dataRecord(0, 1, hex("41 42 43 0D 0A")), 15,
         "Send:0005:4142 430D 0A" + QString(28, QLatin1Char(' ')) + ":[ABC.." +
             QString(11, QLatin1Char(' ')) + "]"},
        {"empty receive, all flags", dataRecord(1, 2, {}), 15,
         "Recv:0000:" + sp40 + ":[" + sp16 + "]"},
        {"no flags", dataRecord(1, 2, "abc"), 1, "Recv"},
        {"byte count only", dataRecord(0, 1, "abc"), 3, "Send:0003"},
        {"ASCII digest only", dataRecord(0, 1, hex("00 20 7E 7F FF")), 9,
         "Send:[. ~..           ]"},
        {"more than 16 bytes", dataRecord(0, 2, seventeen), 15,
         "Recv:0017:3031 3233 3435 3637 3839 4142 4344 4546 :[0123456789ABCDEF]"},
        {"peer address", withRemote(dataRecord(0, 2, "A"), 0x0401A8C0, 5000), 3,
         "Recv:0001 IP:192.168.1.4 Port:5000"},
        {"unknown kind", dataRecord(0, 7, "abc"), 15, ""},
        {"unknown port and kind", dataRecord(5, 7, "abc"), 15, ""},
        {"unknown port, send kind", dataRecord(5, 1, "abc"), 15, "Send"},
        {"an open failure shows its error number", withError(messageRecord(0, StatusOpenError), 13),
         1, u8("COMポートオープンエラー (エラー番号 13)")},
        {"the error number follows the record's text",
         withError(messageRecord(1, StatusReadError, "device removed or hung up"), 5), 1,
         u8("ReadFile エラー (device removed or hung up) (エラー番号 5)")},
        {"a socket record's number is a Winsock one, shown in the detail only",
         withError(messageRecord(0, StatusSocketConnectError), 10061), 1, u8("接続失敗")},
        {"received bytes that ended no frame are marked",
         withCode(dataRecord(0, 2, "abc"), StatusOverlongFrame), 3,
         u8("Recv:0003 (フレーム長超過(区切りなし))")},
        {"a mark the catalogue does not know shows nothing",
         withCode(dataRecord(0, 2, "abc"), 20099), 3, "Recv:0003"},
    };
    for (const auto& c : cases) {
        CommSet display;
        // The bounds check keeps the indexing in range; a record with an unknown port or kind
        // leaves the CommSet untouched.
        if (c.record.port >= 0 && c.record.port < kPortCount && c.record.kind >= 0 &&
            c.record.kind < kLogKindCount)
            display.ports[std::size_t(c.record.port)].logShow[std::size_t(c.record.kind)] = c.flags;
        EXPECT_EQ(logRowContentsText(c.record, display), c.contents) << c.name;
        // The printed line must match the column texts joined by TABs, so the two functions cannot
        // drift apart.
        EXPECT_EQ(logRowLine(c.record, display), joinedLine(logRowTexts(c.record, display)))
            << c.name;
    }
}

TEST(LogRows, NumberIdAndTimeColumns)
{
    LogRecord r = dataRecord(1, 2, "x");
    r.time = timeOf(2015, 3, 7, 4, 5, 6, 7);
    // The number column shows number + 1 in four digits (9998 gives "9999"), the id is port + 1
    // with subId in brackets or "(-)" when subId is 0 or negative, and dateFormat 1 drops the
    // date.
    const struct
    {
        int number, port, subId, dateFormat;
        LogRowTexts texts;
    } cases[] = {
        {0, 1, 0, 1, {"0001", "2:(-)", "04:05:06.007", ""}},
        {41, 1, 3, 0, {"0042", "2:(3)", "2015/03/07 04:05:06.007", ""}},
        {9998, 0, -2, 2, {"9999", "1:(-)", "2015/03/07 04:05:06.007", ""}},
        {0, 0, 1, 1, {"0001", "1:(1)", "04:05:06.007", ""}},
    };
    for (const auto& c : cases) {
        r.number = c.number;
        r.port = c.port;
        r.subId = c.subId;
        CommSet display;
        display.dateFormat = c.dateFormat;
        // Only the receive kind is shown with flags 1, so every case's contents is just "Recv".
        display.ports[std::size_t(c.port)].logShow[KindReceive] = 1;
        LogRowTexts expected = c.texts;
        expected.contents = "Recv";
        EXPECT_EQ(logRowTexts(r, display), expected) << c.number;
        EXPECT_EQ(logRowLine(r, display), joinedLine(expected)) << c.number;
    }
}

TEST(LogRows, FieldsWiderThanTheirDigitsAreWrittenWhole)
{
    // Records loaded from a file may carry any time; the number is the store's own.
    const struct
    {
        LocalTime time;
        int dateFormat;
        const char* text;
    } cases[] = {
        {timeOf(65535, 65535, 65535, 65535, 65535, 65535, 65535), 0,
         "65535/65535/65535 65535:65535:65535.65535"},
        {timeOf(0, 0, 0, 0, 0, 0, 0), 0, "0000/00/00 00:00:00.000"},
        {timeOf(12, 1, 2, 100, 9, 10, 1000), 1, "100:09:10.1000"},
    };
    // Each field is zero-padded to its width but never cut, so over-wide values print whole.
    for (const auto& c : cases)
        EXPECT_EQ(logRowTimeText(c.time, c.dateFormat), c.text) << c.text;
    LogRecord r = dataRecord(0, 2, QByteArray(12345, 'x'));
    r.number = 12344;
    CommSet display;
    display.ports[0].logShow[KindReceive] = ShowRecords | ShowByteCount;
    // number 12344 shows as 12345, five digits, since the padding only sets a minimum width.
    EXPECT_EQ(logRowNumberText(r), "12345");
    EXPECT_EQ(logRowContentsText(r, display), "Recv:12345");
    // -5 + 1 gives -4, padded to four characters with the sign counted, hence "-004".
    r.number = -5;
    EXPECT_EQ(logRowNumberText(r), "-004");
}

TEST(LogRows, ColoursComeFromThePortAndKindAndStayNeutralOutsideThem)
{
    CommSet display;
    display.ports[1].logBackColor = 0x112233;
    display.ports[1].logTextColor = {0x000001, 0x000002, 0x000003};
    // Port 1's own colours apply; an unknown kind on a known port keeps that port's background
    // with black text, and an unknown or negative port falls back to black on white.
    const struct
    {
        int port, kind;
        LogRowColors colors;
    } cases[] = {
        {1, 0, {0x000001, 0x112233}},
        {1, 2, {0x000003, 0x112233}},
        {0, 1, {rgb(0, 0, 160), rgb(255, 255, 221)}},
        {1, 7, {rgb(0, 0, 0), 0x112233}},
        {5, 1, {rgb(0, 0, 0), rgb(255, 255, 255)}},
        {-1, -1, {rgb(0, 0, 0), rgb(255, 255, 255)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logRowColors(dataRecord(c.port, c.kind, {}), display), c.colors)
            << c.port << "/" << c.kind;
}
