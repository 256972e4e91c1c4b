/*
 * Checks the message catalogue, which maps stored status-code and UI-message numbers to Japanese
 * and English texts. It also checks the Winsock error table, looked up by number and column, and
 * the detail text built from a record's code, error and data. Further tests install a program
 * translation and check that catalogue texts, row contents and CSV and text exports change with
 * it, while written log files stay byte-identical. The anonymous helpers build bare status records
 * and inclusive number ranges for these lookups. Tests without a translation installed expect the
 * Japanese texts, and the tests that switch language build their own QCoreApplication first.
 */
#include "log/logfile.h"
#include "log/logrecord.h"
#include "log/logrows.h"
#include "log/logstore.h"
#include "log/messages.h"
#include "log/statuscodes.h"
#include "platform/codepage.h"
#include "settings/commset.h"
#include "settings/language.h"

#include <QBuffer>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace quellmar;

namespace {

// Lets the expected texts be written as UTF-8 literals in the source and compared as QStrings.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Sets only the code, the error number and the optional data; every other field keeps LogRecord's
// default values.
LogRecord statusRecord(int code, int error, ByteBuffer data = {})
{
    LogRecord record;
    record.code = code;
    record.error = error;
    record.data = std::move(data);
    return record;
}

// Returns every number from first to last, both included; for example, idRange(12001, 12003) gives
// 12001, 12002 and 12003.
std::vector<std::uint32_t> idRange(std::uint32_t first, std::uint32_t last)
{
    std::vector<std::uint32_t> ids;
    for (auto id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

} // namespace

// Log files store the numbers: every status code a stored log may hold has its text, and so has
// every caption of the settings trees.
TEST(MessageCatalogue, EveryStatusCodeAndCaptionHasItsText)
{
    // The required numbers are 42 status codes from 10001 and 36 from 20001, the caption ranges
    // 11001–11013 and 12001–12003, and then 20040 to 20043 one by one, which leaves 20037 to 20039
    // out.
    std::vector<std::uint32_t> ids = idRange(10001, 10042);
    for (const auto& range : {idRange(20001, 20036), idRange(11001, 11013), idRange(12001, 12003)})
        ids.insert(ids.end(), range.begin(), range.end());
    ids.push_back(20040);
    ids.push_back(20041);
    ids.push_back(20042);
    ids.push_back(20043);
    // Both the UTF-8 lookup and the QString lookup are checked, and the id is streamed into the
    // failure message so the missing number is named.
    for (auto id : ids) {
        EXPECT_FALSE(messageTextUtf8(id).empty()) << id;
        EXPECT_FALSE(MessageText(id).isEmpty()) << id;
    }
}

// The catalogue is the list of log/messagelist.h: every entry is found by its number, under its
// name, with its Japanese text (the language of the tests) and an English one.
TEST(MessageCatalogue, EveryEntryHasItsNameAndBothTexts)
{
    const auto catalogue = messageCatalogue();
    // This count has to stay in step with the 148 texts that EveryTextSurvivesTheShiftJisOfFiles
    // finds between 10000 and 20100.
    ASSERT_EQ(catalogue.size(), 148u);
    std::set<std::string_view> names;
    std::uint32_t previous = 0;
    for (const CatalogueEntry& entry : catalogue) {
        // Each id must exceed the one before, so the catalogue stays in strictly ascending order
        // and no number appears twice; previous starts at 0, so id 0 cannot be an entry.
        EXPECT_GT(entry.id, previous) << entry.name;
        previous = entry.id;
        // insert reports false for a name that was already seen, so every name must be unique.
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_FALSE(entry.japanese.empty()) << entry.name;
        EXPECT_FALSE(entry.english.empty()) << entry.name;
        // Number to name, number to UTF-8 text and number to QString text must all agree with the
        // entry itself.
        EXPECT_EQ(messageName(entry.id), entry.name);
        EXPECT_EQ(messageTextUtf8(entry.id), entry.japanese) << entry.name;
        EXPECT_EQ(MessageText(entry.id), QString::fromUtf8(entry.japanese)) << entry.name;
    }
}

// Log files store the numbers of the status codes, and the documentation names them: a
// renumbered entry shows here.
TEST(MessageCatalogue, NamesKeepTheNumbersFilesStore)
{
    // Each named constant is paired with the number that log files hold, so a constant whose value
    // moves fails here.
    const struct
    {
        std::uint32_t id; // by its name
        std::uint32_t stored;
    } cases[] = {
        {StatusSocketStarted, 10001},
        {StatusSocketConnectError, 10006},
        {StatusSocketAcceptedReceiveTimeout, 10028},
        {StatusSendDataZero, 10029},
        {StatusExtensionLoadError, 10030},
        {StatusExtensionError, 10031},
        {StatusExtensionVersion, 10032},
        {StatusSocketReceiveBufferSizeError, 10035},
        {StatusExtensionInformation, 10036},
        {StatusExtensionCaution, 10037},
        {StatusExtensionWarning, 10038},
        {StatusScriptInformation, 10039},
        {StatusScriptCaution, 10040},
        {StatusScriptWarning, 10041},
        {StatusScriptErrorDetail, 10042},
        {std::uint32_t(UiMessage::CaptionConnectionPort1), 11005},
        {std::uint32_t(UiMessage::CaptionEditor), 12003},
        {std::uint32_t(UiMessage::FileReadFailed), 13021},
        {std::uint32_t(UiMessage::CsvHeader), 13064},
        {std::uint32_t(UiMessage::AskLoadDroppedScript), 13108},
        {std::uint32_t(UiMessage::ErrnoSuffix), 13110},
        {StatusStarted, 20001},
        {StatusEnded, 20002},
        {StatusOpenError, 20003},
        {StatusStopped, 20011},
        {StatusSendCompleted, 20016},
        {StatusCommEventError, 20021},
        {StatusCommEventFault, 20023},
        {StatusLineError, 20033},
        {StatusSendTooLong, 20036},
        {StatusModemStatusError, 20040},
        {StatusRuleReply, 20041},
        {StatusOverlongFrame, 20042},
        {StatusRuleReplyDropped, 20043},
    };
    // On a failure, the name now stored under the expected number is printed, which shows which
    // entry took it.
    for (const auto& c : cases)
        EXPECT_EQ(c.id, c.stored) << messageName(c.stored);
    EXPECT_EQ(messageName(20011), "StatusStopped");
    EXPECT_EQ(messageName(13021), "FileReadFailed");
    // 20037 lies between StatusSendTooLong (20036) and StatusModemStatusError (20040) and has no
    // entry, so its name is the empty string.
    EXPECT_EQ(messageName(20037), "");
}

TEST(MessageCatalogue, NumbersWithoutEntryGiveTheEmptyText)
{
    // The cases are the numbers just below and just past each range, the gap 20037–20039, numbers
    // inside the 13000 span that have no entry, 0 and the largest 32-bit value; each must give
    // empty text rather than a neighbour's text.
    for (std::uint32_t id : {0u, 1u, 10000u, 10043u, 11000u, 11014u, 12000u, 12004u, 13000u, 13004u,
                             13056u, 13109u, 20000u, 20037u, 20038u, 20039u, 20044u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(messageTextUtf8(id).empty()) << id;
        EXPECT_TRUE(MessageText(id).isEmpty()) << id;
    }
}

TEST(MessageCatalogue, CodesOfTheSameEventShareTheirText)
{
    // Each group lists codes for one event. Every member must have the first member's Japanese
    // text and, through its catalogue entry, its English text.
    const std::vector<std::vector<std::uint32_t>> groups = {
        {StatusSocketWaitError, StatusSocketRetryWaitError, StatusRetryWaitError},
        {StatusSocketReceiveTimeout, StatusSocketAcceptedReceiveTimeout, StatusReceiveTimeout},
        {StatusSocketUnknownEvent, StatusUnknownEvent},
        {StatusSendDataZero, StatusEmptySendItem},
        {std::uint32_t(UiMessage::CaptionConnectionPort1),
         std::uint32_t(UiMessage::CaptionBehaviourPort1)},
        {std::uint32_t(UiMessage::CaptionConnectionPort2),
         std::uint32_t(UiMessage::CaptionBehaviourPort2)},
    };
    // Captures one copy of the catalogue and finds an entry by id through a projection on
    // CatalogueEntry::id.
    const auto entry = [catalogue = messageCatalogue()](std::uint32_t id) {
        return *std::ranges::find(catalogue, id, &CatalogueEntry::id);
    };
    for (const auto& group : groups)
        for (auto id : group) {
            EXPECT_EQ(messageTextUtf8(id), messageTextUtf8(group.front())) << messageName(id);
            EXPECT_EQ(entry(id).english, entry(group.front()).english) << messageName(id);
        }
}

TEST(MessageCatalogue, TextsAreExactIncludingLineBreaksAndHalfWidthKana)
{
    // The texts are compared byte for byte as UTF-8, so full-width and half-width kana, CR LF
    // against LF breaks, printf placeholders such as %d and %03d, and leading or trailing
    // characters must all stay exactly as written.
    const struct
    {
        std::uint32_t id;
        const char* text;
    } cases[] = {
        {StatusStarted, "シリアル処理開始"},
        {StatusOpenError, "COMポートオープンエラー"},
        {StatusSendCompleted, "EV_TXEMPTY - 送信完了"},
        {StatusModemStatusError, "GetCommModemStatus エラー"},
        {StatusScriptErrorDetail, "ｽｸﾘﾌﾟﾄ ｴﾗｰ詳細"},
        {std::uint32_t(UiMessage::CaptionConnectionPort1), "ポート１"},
        {std::uint32_t(UiMessage::LogWriteError),
         "ログファイル書き込みエラー\n書き込みできません。"},
        {std::uint32_t(UiMessage::ElapsedTime), " 経過時間 %d.%03d sec"},
        {std::uint32_t(UiMessage::AskDeleteMarkers),
         "選択したエリアには現在マーカーが\r\n %d 件設定されています。\r\n\r\n削除してよろしいです"
         "か？"},
        {std::uint32_t(UiMessage::CsvHeader),
         "No,処理ポート,サブポート,日付,時刻,ミリ秒,タイプ,内容,内容2,バイト数,ダンプ1(16進),"
         "ダンプ2(ASCII),IP,PORT,\r\n"},
        {std::uint32_t(UiMessage::ScriptOnTimerError), "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnTimer))"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageTextUtf8(c.id), std::string_view(c.text)) << messageName(c.id);
}

TEST(MessageCatalogue, EveryTextSurvivesTheShiftJisOfFiles)
{
    int entries = 0;
    // Walks 10000 to 20100, skips numbers without text, and converts each text to Shift-JIS and
    // back. A character that Shift-JIS cannot hold is replaced, so the round trip would differ.
    for (std::uint32_t id = 10000; id <= 20100; ++id) {
        const QString text = MessageText(id);
        if (text.isEmpty()) continue;
        ++entries;
        EXPECT_EQ(sjisToQString(qStringToSjis(text)), text) << id;
    }
    EXPECT_EQ(entries, 148);
}

TEST(WinsockErrorTable, HasSeventyThreeRowsWithTheirSymbolicNames)
{
    std::vector<int> numbers;
    // A non-empty column 3 marks a row of the table; the scan must find 73 rows, the first named
    // WSAEINTR and the last WSA_QOS_GENERIC_ERROR.
    for (int n = 10000; n <= 11100; ++n)
        if (!winsockErrorTextUtf8(n, 3).empty()) numbers.push_back(n);
    ASSERT_EQ(numbers.size(), 73u);
    EXPECT_EQ(winsockErrorTextUtf8(numbers.front(), 3), "WSAEINTR");
    EXPECT_EQ(winsockErrorTextUtf8(numbers.back(), 3), "WSA_QOS_GENERIC_ERROR");
    // Every row has some text in columns 0 and 1, and column 1 must survive the round trip through
    // Shift-JIS.
    for (int n : numbers) {
        EXPECT_FALSE(winsockErrorTextUtf8(n, 0).empty()) << n;
        EXPECT_FALSE(winsockErrorTextUtf8(n, 1).empty()) << n;
        EXPECT_TRUE(winsockErrorTextUtf8(n, 3).starts_with("WSA")) << n;
        const QString japanese = WinsockErrorText(n, 1);
        EXPECT_EQ(sjisToQString(qStringToSjis(japanese)), japanese) << n;
    }
}

TEST(WinsockErrorTable, CellsFollowTheRowKind)
{
    const struct
    {
        int number;
        int column;
        const char* text;
    } cases[] = {
        {10061, 0, "Connection refused"},
        {10061, 1, "接続が拒否された。"},
        {10061, 2, "AAAAA"},
        {10061, 3, "WSAECONNREFUSED"},
        {10004, 2, "AAAAA"},
        {10035, 3, "WSAEWOULDBLOCK"},
        {10093, 3, "WSANOTINITIALISED"},
        // No English description: column 0 is the name, the Japanese stays.
        {10101, 0, "WSAEDISCON"},
        {10101, 2, "AAAAA"},
        {10112, 0, "WSAEREFUSED"},
        {10112, 3, "WSAEREFUSED"},
        // Name-only rows give their name in every column.
        {11005, 0, "WSA_QOS_RECEIVERS"},
        {11005, 1, "WSA_QOS_RECEIVERS"},
        {11005, 2, "WSA_QOS_RECEIVERS"},
        {11015, 1, "WSA_QOS_GENERIC_ERROR"},
        {11004, 3, "WSANO_DATA"},
        // Outside the table.
        {10061, 4, ""},
        {10061, -1, ""},
        {10005, 0, ""},
        {10072, 3, ""},
        {11016, 3, ""},
        {0, 2, ""},
    };
    // Only columns 0 to 3 exist, so -1 and 4 give empty text. Numbers between rows, such as 10005
    // and 10072, and numbers past the last row, such as 11016, also give empty text.
    for (const auto& c : cases)
        EXPECT_EQ(winsockErrorTextUtf8(c.number, c.column), std::string_view(c.text))
            << c.number << " column " << c.column;
    // 10101 has no English text, so column 0 falls back to the name while column 1 keeps the
    // Japanese text rather than the name.
    EXPECT_NE(winsockErrorTextUtf8(10101, 1), "WSAEDISCON");
    EXPECT_EQ(WinsockErrorText(10061, 1), u8("接続が拒否された。"));
}

TEST(MessageDetail, BuildsTheTextTheDetailWindowShows)
{
    // The expected texts contain the C library's message for the error, so they are built at run
    // time; error 2 must have a text for the comparison to mean anything.
    const QString enoent = systemErrorText(2);
    ASSERT_FALSE(enoent.isEmpty());
    // The detail text starts with the code's text. Data adds "\r\n" and the data up to its zero
    // byte, and a non-zero error adds "\r\n\r\nRESULT CODE = (n)\r\n" and the system text. Socket
    // codes add the Winsock name, the English text and the Japanese text instead. For example,
    // error 12345 is in no table row, so name and texts are empty: " (12345)\r\n\r\n". An unknown
    // code keeps the break before its data, and a negative code gives an empty QString.
    const struct
    {
        LogRecord record;
        QString text;
    } cases[] = {
        {statusRecord(StatusStarted, 0), u8("シリアル処理開始")},
        {statusRecord(StatusOpenError, 2),
         u8("COMポートオープンエラー\r\n\r\nRESULT CODE = (2)\r\n") + enoent},
        {statusRecord(StatusLineCommandError, 0, ByteBuffer("SETRTS\0", 7)),
         u8("EscapeCommFunction エラー\r\nSETRTS")},
        {statusRecord(StatusSocketConnectError, 10061),
         u8("接続失敗\r\n\r\nWSAECONNREFUSED (10061)\r\nConnection refused\r\n接続が拒否された。")},
        // The record's text and the error together; the text ends at its zero byte.
        {statusRecord(StatusReceiveOverflow, 75, ByteBuffer("abc\0junk", 8)),
         u8("受信データがバッファを超過しました。\r\nabc\r\n\r\nRESULT CODE = (75)\r\n") +
             systemErrorText(75)},
        // A stored record whose text lacks its zero byte still shows the whole text.
        {statusRecord(StatusScriptErrorDetail, 0, ByteBuffer("x.lua:3: oops")),
         u8("ｽｸﾘﾌﾟﾄ ｴﾗｰ詳細\r\nx.lua:3: oops")},
        // Shift-JIS bytes in a script's error message are shown as Japanese.
        {statusRecord(StatusScriptWarning, 0, ByteBuffer("\x83\x56\x83\x8A\0", 5)),
         u8("ｽｸﾘﾌﾟﾄ 警告\r\nシリ")},
        // An unknown code shows only what the record carries.
        {statusRecord(20037, 0, ByteBuffer("x\0", 2)), u8("\r\nx")},
        {statusRecord(StatusSocketConnectError, 12345), u8("接続失敗\r\n\r\n (12345)\r\n\r\n")},
        {statusRecord(-5, 0), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageDetailText(c.record), c.text) << c.record.code << " " << c.record.error;
}

TEST(MessageDetail, SystemErrorTextIsTheCLibrarysText)
{
    char buffer[256] = {};
    // 99999 is included so that a number with no errno of its own must also be passed through as
    // the C library words it.
    for (int error : {1, 2, 5, 13, 110, 99999}) {
        // The GNU strerror_r returns the text; the result is the same as strerror's.
        const std::string expected = strerror_r(error, buffer, sizeof buffer);
        EXPECT_EQ(systemErrorText(error).toStdString(), expected) << error;
    }
}

// With the English translation installed the catalogue, the record texts the program wrote and
// the CSV and text exports are English; a log file is byte for byte the same in both languages.
TEST(MessageCatalogue, TextsAndExportsFollowTheProgramsLanguage)
{
    // argc is passed by reference, and argv must stay valid as long as app lives; both are locals
    // in the same scope.
    int argc = 1;
    char name[] = "test_log";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    const CommSet display; // the store reads it while it lives
    LogStore store{display};
    LogRecord serial = statusRecord(StatusStarted, 0);
    store.AddLog(serial, false);
    // The second record holds, in Shift-JIS and with its zero byte, a catalogue text the program
    // writes. The third record holds text from no catalogue entry.
    LogRecord script =
        statusRecord(StatusScriptWarning, 0,
                     qStringToSjis(messageSourceText(UiMessage::ScriptLoadError)) + '\0');
    store.AddLog(script, false);
    LogRecord own = statusRecord(StatusScriptInformation, 0, qStringToSjis(u8("受信 [x]")) + '\0');
    store.AddLog(own, false);

    // Exports into a memory buffer and decodes the Shift-JIS result to Unicode for the checks. A
    // failed export is reported, but its output is still returned.
    const auto exported = [&store](auto exporter) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(exporter(store, buffer).ok());
        return sjisToQString(buffer.data());
    };
    // Keeps the raw bytes of the written log file, because the two languages are compared
    // undecoded.
    const auto logFile = [&store] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(WriteLogFile(store, buffer).ok());
        return buffer.data();
    };
    const struct
    {
        Language language;
        const char* header;
        const char* serial;
        const char* script;
    } cases[] = {
        {Language::English, "No,Port,Sub port,", "Serial processing started",
         "Script warning,Script load error,"},
        {Language::Japanese, "No,処理ポート,サブポート,", "シリアル処理開始",
         "ｽｸﾘﾌﾟﾄ 警告,ｽｸﾘﾌﾟﾄﾛｰﾄﾞｴﾗｰ,"},
    };
    // English is installed first and Japanese second, so the second pass also shows that a new
    // install replaces the earlier translation.
    ProgramTranslation translation;
    QByteArray firstLogFile;
    for (const auto& c : cases) {
        ASSERT_TRUE(translation.install(c.language));
        const std::string language = languageCode(c.language).toStdString();
        EXPECT_EQ(currentLanguage(), c.language);
        EXPECT_EQ(MessageText(std::uint32_t(StatusStarted)), u8(c.serial)) << language;

        const QString csv =
            exported([](const LogStore& s, QIODevice& d) { return ExportCsv(s, d); });
        EXPECT_TRUE(csv.startsWith(u8(c.header))) << csv.toStdString();
        EXPECT_TRUE(csv.contains(u8(c.serial))) << csv.toStdString();
        EXPECT_TRUE(csv.contains(u8(c.script))) << csv.toStdString();
        EXPECT_TRUE(csv.contains(u8(",受信 [x],"))) << csv.toStdString(); // the script's own text
        const QString text =
            exported([](const LogStore& s, QIODevice& d) { return ExportText(s, d); });
        EXPECT_TRUE(text.contains(u8(c.serial))) << text.toStdString();
        // section(',', 1, 1) takes the field between the first and second commas; for "Script
        // warning,Script load error," it gives "Script load error", the record text that the text
        // export shows without the CSV column before it.
        EXPECT_TRUE(text.contains(u8(c.script).section(QLatin1Char(','), 1, 1)))
            << text.toStdString();

        // The detail is the translated code text, then CR LF, then the record's own text, which is
        // translated because it was written from the catalogue.
        EXPECT_EQ(messageDetailText(script), MessageText(std::uint32_t(StatusScriptWarning)) +
                                                 QStringLiteral("\r\n") +
                                                 u8(c.script).section(QLatin1Char(','), 1, 1))
            << language;
        // The English pass writes the reference file, and the Japanese pass must produce the same
        // bytes, so nothing in a log file depends on the language.
        if (firstLogFile.isEmpty()) firstLogFile = logFile();
        EXPECT_EQ(logFile(), firstLogFile) << language;
    }
}

// In English the catalogue gives its English texts, and a record's own text that the program
// wrote (a catalogue text or a parameter error) is shown in English; any other text stays as
// the record has it.
TEST(MessageCatalogue, EnglishTextsOfTheCatalogueAndOfRecords)
{
    int argc = 1;
    char name[] = "test_log";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ProgramTranslation translation;
    // Installed before any lookup, so every MessageText below already gives English.
    ASSERT_TRUE(translation.install(Language::English));

    const struct
    {
        std::uint32_t id;
        const char* english;
    } texts[] = {
        {StatusStarted, "Serial processing started"},
        {StatusEmptySendItem, "Nothing to send (zero bytes)"},
        {StatusSocketAccepted, "Accept Port OK!"},
        {StatusBreakOn, "EV_BREAK Changed (ON)"},
        {std::uint32_t(UiMessage::ScriptOnTimerError), "Script run error (OnTimer)"},
        {std::uint32_t(UiMessage::CommandStoppedSuffix), " (stopped)"},
        {std::uint32_t(UiMessage::CaptionBehaviour), "Behavior"},
        {std::uint32_t(UiMessage::AskDeleteMarkers),
         "The selected area holds\r\n %d marker(s).\r\n\r\nDelete them?"},
        {std::uint32_t(UiMessage::CsvHeader),
         "No,Port,Sub port,Date,Time,Milliseconds,Type,Contents,Contents 2,Bytes,Dump 1 (hex),"
         "Dump 2 (ASCII),IP,PORT,\r\n"},
    };
    for (const auto& c : texts)
        EXPECT_EQ(MessageText(c.id), u8(c.english)) << messageName(c.id);

    for (const CatalogueEntry& entry : messageCatalogue()) {
        const QString english = QString::fromUtf8(entry.english);
        EXPECT_EQ(MessageText(entry.id), english) << entry.name;
        // recordDataText maps each catalogue entry's Japanese text exactly to its English text.
        EXPECT_EQ(recordDataText(QString::fromUtf8(entry.japanese)), english) << entry.name;
    }
    // Only exact matches are translated. A parameter error with its bracketed number becomes
    // English, but extra text after it, a trailing space, text from no catalogue entry and text
    // already in English all stay as they are, and empty stays empty.
    const struct
    {
        QString recorded;
        QString shown;
    } records[] = {
        {parameterErrorSourceText(2), u8("Parameter error [2]")},
        {parameterErrorSourceText(12), u8("Parameter error [12]")},
        {u8("ﾊﾟﾗﾒｰﾀｴﾗｰ"), u8("Parameter error")},
        {u8("ﾊﾟﾗﾒｰﾀｴﾗｰ [2] x"), u8("ﾊﾟﾗﾒｰﾀｴﾗｰ [2] x")},
        {u8("ｽｸﾘﾌﾟﾄﾛｰﾄﾞｴﾗｰ "), u8("ｽｸﾘﾌﾟﾄﾛｰﾄﾞｴﾗｰ ")},
        {u8("受信 [x]"), u8("受信 [x]")},
        {u8("Script load error"), u8("Script load error")},
        {QString(), QString()},
    };
    for (const auto& r : records)
        EXPECT_EQ(recordDataText(r.recorded), r.shown) << r.recorded.toStdString();

    // What the log's rows add to a record's own text follows the language too.
    const CommSet display;
    LogRecord failure = LogRecord::message(0, StatusOpenError, EACCES);
    // The row text adds the error as "(errno n)"; EACCES is 13 on Linux, as the expected string
    // assumes.
    EXPECT_EQ(logRowContentsText(failure, display), u8("COM port open error (errno 13)"));
    LogRecord overlong;
    overlong.kind = KindReceive;
    overlong.code = StatusOverlongFrame;
    overlong.data = "abc";
    // The row keeps the received data first and appends the translated reason in parentheses, so
    // only the end of the text is checked.
    EXPECT_TRUE(
        logRowContentsText(overlong, display).endsWith(u8(" (Overlong frame (no frame end))")))
        << logRowContentsText(overlong, display).toStdString();

    // Back in Japanese, every catalogue text and record text maps to itself, and a parameter error
    // takes its Japanese form with the number kept.
    ASSERT_TRUE(translation.install(Language::Japanese));
    for (const CatalogueEntry& entry : messageCatalogue()) {
        const QString japanese = QString::fromUtf8(entry.japanese);
        EXPECT_EQ(MessageText(entry.id), japanese) << entry.name;
        EXPECT_EQ(recordDataText(japanese), japanese) << entry.name;
    }
    EXPECT_EQ(recordDataText(parameterErrorSourceText(2)), u8("ﾊﾟﾗﾒｰﾀｴﾗｰ [2]"));
}
