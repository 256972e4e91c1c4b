#include "log/logfile.h"
#include "log/logmatch.h"
#include "log/logsearch.h"
#include "log/statuscodes.h"
#include "logtestutil.h"
#include "platform/codepage.h"
#include "settings/commset.h"
#include "settings/replyrules.h"

#include <gtest/gtest.h>

using namespace quellmar;
using namespace quellmar::test;

namespace {

struct HexCase
{
    const char* pattern;
    const char* data; // hex
    qsizetype found;  // -1 when absent; ignored when the pattern is bad
    bool valid = true;
};

TEST(LogPatternTest, HexPatternsFindTheirFirstMatchOrRefuseBadInput)
{
    const HexCase cases[] = {
        {"48454c4c4f", "00 48 45 4C 4C 4F 00", 1},
        {"48 45 4C", "48 45 4C", 0},             // at the very start and end
        {"4C4C4F", "48 45 4C 4C", -1},           // would run past the end
        {"06", "15 15 15", -1},                  // absent
        {"02 ?? ?? 03", "02 41 02 42 43 03", 2}, // the first candidate fails the length
        {"?? 03", "03 03", 0},                   // wildcard at the start
        {"41 ??", "00 41", -1},                  // wildcard past the end
        {"????", "01", -1},                      // wildcards only, too short
        {"????", "01 02", 0},                    //
        {"0d0A", "41 0D 0A", 1},                 // either case of digits
        {"48 45 4C", "48 48 45 4C", 1},          // a false start on the first byte
        {"\"NAK\"", "02 15 4E 41 4B", 2},        // the reply rules' language: quoted text,
        {"\"nak\"", "4E 41 4B", -1},             // byte for byte
        {"\"AT\\r\"", "41 41 54 0D", 1},         // with C escapes,
        {"02 * 03", "00 02 41 42 03", 1},        // a run of any bytes,
        {"02 * 03", "03 02 41", -1},             //
        {"4F/F0 0D", "39 0D 45 0D", 2},          // a masked byte (40..4F)
        {"\"NAK", "", -1, false},                // an unclosed quote
        {"4F/", "", -1, false},                  // a mask without its bits
        {"4", "", -1, false},                    // odd digit
        {"4?", "", -1, false},                   // a single question mark
        {"GG", "", -1, false},                   // not hex
        {"  ", "", -1, false},                   // nothing
    };
    for (const HexCase& c : cases) {
        QString problem;
        const auto pattern = LogPattern::fromHex(QString::fromLatin1(c.pattern), &problem);
        ASSERT_EQ(pattern.has_value(), c.valid) << c.pattern;
        if (!c.valid) {
            EXPECT_FALSE(problem.isEmpty()) << c.pattern;
            continue;
        }
        const QByteArray data = hex(c.data);
        EXPECT_EQ(pattern->find(data.constData(), data.size()), c.found) << c.pattern;
        EXPECT_EQ(pattern->isFoundIn(data.constData(), data.size()), c.found >= 0) << c.pattern;
    }
    // The place of a fault in the rules' language and what was expected there.
    QString problem;
    EXPECT_FALSE(LogPattern::fromHex(QStringLiteral("02 \"NAK"), &problem));
    EXPECT_TRUE(problem.contains(QStringLiteral("at character 8, expected a closing quote")))
        << problem.toStdString();
    // Counted as set make counts them: characters from 1, a Shift-JIS character once.
    const QString kana = QStringLiteral("\"ソソ\" 0G");
    EXPECT_FALSE(LogPattern::fromHex(kana, &problem));
    EXPECT_TRUE(problem.contains(QStringLiteral("at character 7, expected a second hex digit")))
        << problem.toStdString();
    CommSet set;
    ReplyRule rule;
    rule.match = qStringToSjis(kana);
    set.ports[0].replyRules = {rule};
    EXPECT_EQ(firstReplyRuleFault(set).value_or(QString()).toStdString(),
              "ports[0].replyRules[0].match: at character 7, expected a second hex digit");
    // Long data is searched another way than a record's few bytes.
    QByteArray longData(5000, 'H');
    longData.replace(4000, 5, "HELLO");
    const auto hello = LogPattern::fromHex(QStringLiteral("48 45 4C 4C ?? "));
    EXPECT_EQ(hello->find(longData.constData(), longData.size()), 4000);
    EXPECT_EQ(hello->find(longData.constData(), 4004), -1);
}

struct TextCase
{
    const char* text; // UTF-8
    bool matchCase;
    QByteArray data; // Shift-JIS bytes
    qsizetype found;
};

TEST(LogPatternTest, TextIsSearchedInShiftJisOnCharacterStarts)
{
    const QByteArray katakanaA("\x83\x41", 2); // "ア": its second byte is the code of 'A'
    const TextCase cases[] = {
        {"nak", false, "xxNAKxx", 2},
        {"nak", true, "xxNAKxx", -1},
        {"NAK", true, "xxNAKxx", 2},
        {"A", true, katakanaA, -1},       // never inside a double-byte character
        {"a", false, katakanaA + "a", 2}, // the one after it is found
        {"ア", true, "x" + katakanaA, 1}, // a Japanese text by its Shift-JIS bytes
        {"ｱ", true, "\xB1", 0},           // a half-width kana is one byte
        {"ok", false, "", -1},
    };
    for (const TextCase& c : cases) {
        const LogPattern pattern = LogPattern::fromText(QString::fromUtf8(c.text), c.matchCase);
        EXPECT_EQ(pattern.find(c.data.constData(), c.data.size()), c.found)
            << c.text << " case " << c.matchCase;
    }
}

TEST(LogPatternTest, RecordsMatchByDataOrByTheShownMessageText)
{
    const LogRecord send = dataRecord(0, 1, "\x02NAK\x03");
    const LogRecord message = messageRecord(1, StatusLineCommandError, "SETRTS");
    LogRecord other = dataRecord(0, 7, "NAK");
    const auto hexNak = *LogPattern::fromHex(QStringLiteral("4E414B"));
    const auto textNak = LogPattern::fromText(QStringLiteral("nak"), false);
    const auto textSetrts = LogPattern::fromText(QStringLiteral("setrts"), false);

    struct Case
    {
        const LogPattern& pattern;
        const LogRecord& record;
        bool matches;
    } cases[] = {
        {hexNak, send, true},          {textNak, send, true},     {hexNak, message, false},
        {textSetrts, message, true},   {textNak, message, false}, {hexNak, other, false},
        {LogPattern(), message, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.pattern.matches(c.record), c.matches);
        const ByteBuffer bytes = serializeLogRecord(c.record);
        EXPECT_EQ(c.pattern.matchesSerialized(bytes.constData(), bytes.size()), c.matches);
    }
}

TEST(LogFilterTest, PortKindAndTimeCombine)
{
    LogFilter port2Received;
    port2Received.ports = {false, true};
    port2Received.kinds = {false, false, true};
    LogFilter window;
    window.from = timeOf(2015, 3, 7, 14, 0, 0, 0);
    window.to = timeOf(2015, 3, 7, 14, 37, 5, 123);

    LogRecord late = dataRecord(1, 2, "x");
    late.time = timeOf(2015, 3, 7, 14, 37, 5, 124);
    struct Case
    {
        const LogFilter& filter;
        LogRecord record;
        bool passes;
    } cases[] = {
        {port2Received, dataRecord(1, 2, "x"), true},
        {port2Received, dataRecord(0, 2, "x"), false},
        {port2Received, dataRecord(1, 1, "x"), false},
        {port2Received, dataRecord(4, 2, "x"), false}, // unknown port: only when all are on
        {LogFilter(), dataRecord(4, 9, "x"), true},
        {window, dataRecord(1, 2, "x"), true}, // the upper end is inclusive
        {window, late, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.filter.passes(c.record), c.passes);
        LogMatcher matcher{LogPattern(), c.filter};
        const ByteBuffer bytes = serializeLogRecord(c.record);
        EXPECT_EQ(matcher.matchesSerialized(bytes.constData(), bytes.size()), c.passes);
    }
}

TEST(LogTimeTest, TimesOfTheCommandLine)
{
    struct Case
    {
        const char* text;
        std::optional<LocalTime> time;
    } cases[] = {
        {"2026-12-13 14:05:09.25", timeOf(2026, 12, 13, 14, 5, 9, 250)},
        {"2026/12/13 14:05", timeOf(2026, 12, 13, 14, 5, 0, 0)},
        {"2026-12-13T14:05:09", timeOf(2026, 12, 13, 14, 5, 9, 0)},
        {"2026-12-13", timeOf(2026, 12, 13, 0, 0, 0, 0)},
        {"2026-13-01", std::nullopt},
        {"2026-12-13 24:00", std::nullopt},
        {"14:05", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseLogTime(QString::fromLatin1(c.text)), c.time) << c.text;
}

} // namespace

namespace {

TEST(LogMatchListTest, NextAndPreviousGoRoundAndFollowTheDroppedFront)
{
    LogMatchList list;
    EXPECT_FALSE(list.next(-1, true).has_value());
    list.assign({2, 5, 9});
    struct Case
    {
        qint64 from;
        bool forward;
        qint64 row;
        bool wrapped;
    } cases[] = {
        {-1, true, 2, false}, {2, true, 5, false}, {9, true, 2, true},   {10, true, 2, true},
        {5, false, 2, false}, {2, false, 9, true}, {3, false, 2, false}, {-1, false, 9, true},
    };
    for (const Case& c : cases) {
        bool wrapped = false;
        EXPECT_EQ(list.next(c.from, c.forward, &wrapped), c.row) << c.from << c.forward;
        EXPECT_EQ(wrapped, c.wrapped) << c.from << c.forward;
    }
    list.dropFront(3); // rows 0..2 left the log
    EXPECT_EQ(list.count(), 2);
    EXPECT_TRUE(list.contains(2));
    EXPECT_TRUE(list.contains(6));
    EXPECT_EQ(list.lowerBound(3), 1);
}

TEST(LogMatchListTest, TheFindBarsSettingsMakeTheMatcher)
{
    LogSearchSettings settings;
    settings.text = QStringLiteral("0?");
    settings.hex = true;
    QString problem;
    EXPECT_FALSE(makeLogMatcher(settings, &problem).has_value());
    EXPECT_FALSE(problem.isEmpty());
    settings.text = QStringLiteral("41");
    settings.port = 2;
    settings.kinds = {false, true, false};
    const auto matcher = makeLogMatcher(settings);
    ASSERT_TRUE(matcher.has_value());
    EXPECT_TRUE(matcher->matches(dataRecord(1, 1, "xA")));
    EXPECT_FALSE(matcher->matches(dataRecord(0, 1, "xA")));
    EXPECT_FALSE(matcher->matches(dataRecord(1, 2, "xA")));
    settings.text.clear();
    EXPECT_TRUE(makeLogMatcher(settings)->pattern.isEmpty());
}

} // namespace
