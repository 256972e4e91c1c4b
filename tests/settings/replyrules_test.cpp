// Reply rules in the set: version 104 files and the JSON form hold them, a set without them is
// still written as version 103 byte for byte, and a rule out of range or with a pattern that
// does not parse is refused with its key path, the offset and what was expected.

#include "platform/codepage.h"
#include "settings/replyrules.h"
#include "settings/setfile.h"
#include "settings/setjson.h"
#include "settings/setranges.h"
#include "support/testsets.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace quellmar;
using quellmar::testing::distinctiveSet;

namespace {

// Records a failure with the error's action text when writing fails. It then returns an empty
// buffer, so the caller's comparison fails instead of reading a failed result.
ByteBuffer serialize(const CommSet& set)
{
    const Result<ByteBuffer> bytes = serializeCommSetFile(set);
    EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : bytes.error().action);
    return bytes.ok() ? *bytes : ByteBuffer();
}

// The version is the little-endian 32-bit word at byte offset 16, so the file must have at least
// 20 bytes.
int versionOf(const ByteBuffer& file)
{
    return int(readLe32(file.constData() + 16));
}

// Bitwise reflected CRC-32 with polynomial 0xEDB88320, start value 0xFFFFFFFF and a final
// inversion. It is computed here without the program's checksum code.
std::uint32_t crc32Of(const ByteBuffer& bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return ~crc;
}

// Port 0 gets two rules and port 1 one rule, with names, match modes, targets, delays and all
// three kinds of trigger among them. This way both ports' rule sections and the numeric fields are
// written and read.
CommSet setWithRules()
{
    CommSet set = distinctiveSet();
    ReplyRule read;
    // The name is held as Shift-JIS bytes, and the JSON later has to show it as UTF-8.
    read.name = qStringToSjis(QStringLiteral("保持レジスタ読み出し"));
    read.match = "01 03 00 00 00 0A C5 CD";
    read.reply = "01 03 14 00 01 00 02 {crc16-modbus}";
    ReplyRule other;
    other.name = "exception";
    other.enabled = 0;
    other.match = "01 ?? *";
    other.how = RuleStartsWith;
    other.reply = "01 $1 02 {crc16-modbus}";
    other.target = 2;
    other.delayMs = 25;
    other.trigger = RuleRateLimited;
    other.perSecond = 5;
    set.ports[0].replyRules = {read, other};
    ReplyRule text;
    text.match = "\"AT\\r\"";
    text.reply = "\"OK\\r\\n\"";
    text.trigger = RuleOncePerConnection;
    set.ports[1].replyRules = {text};
    return set;
}

TEST(ReplyRuleSets, SetsWithoutRulesAreWrittenAsVersion103AsBefore)
{
    // Every example set is written back to the very bytes it was read from.
    const QDir examples(QStringLiteral(QUELLMAR_SOURCE_DIR "/examples"));
    const QStringList names = examples.entryList({QStringLiteral("*.vkr")}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile file(examples.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const ByteBuffer bytes = file.readAll();
        CommSet set;
        ASSERT_EQ(parseCommSetFile(set, bytes), SetFileOk) << name.toStdString();
        // Examples at the rules version are skipped here; only plain-version files must come back
        // byte for byte.
        if (versionOf(bytes) != kSetFilePlainVersion) continue; // an example with rules
        EXPECT_EQ(serialize(set), bytes) << name.toStdString();
    }
    // The test sets: the bytes the version 103 writer made, kept as the file's length and CRC-32
    // (the defaults also checked against that writer's `set make`).
    const struct
    {
        const char* name;
        CommSet set;
        qsizetype size;
        std::uint32_t crc;
    } sets[] = {
        {"defaults", CommSet(), 4099, 845805998u},
        {"distinctive", distinctiveSet(), 4134, 219266574u},
    };
    for (const auto& s : sets) {
        const ByteBuffer bytes = serialize(s.set);
        // With no rules a set stays at the plain version, and its length and CRC-32 must equal the
        // older writer's output.
        EXPECT_EQ(versionOf(bytes), kSetFilePlainVersion) << s.name;
        EXPECT_EQ(bytes.size(), s.size) << s.name;
        EXPECT_EQ(crc32Of(bytes), s.crc) << s.name;
    }
}

// Each JSON example must build, pass the range check and equal what the .vkr of the same base name
// parses to. chopped(5) drops ".json". The .vkr must be at the rules version exactly when port 0
// has rules.
TEST(ReplyRuleSets, EveryExampleSetIsWhatItsJsonMakes)
{
    const QDir examples(QStringLiteral(QUELLMAR_SOURCE_DIR "/examples"));
    const QStringList names = examples.entryList({QStringLiteral("*.json")}, QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        const QString base = examples.filePath(name.chopped(5));
        QFile json(base + QStringLiteral(".json"));
        ASSERT_TRUE(json.open(QIODevice::ReadOnly)) << name.toStdString();
        const Result<CommSet, QString> made = commSetFromJsonText(json.readAll());
        ASSERT_TRUE(made.ok()) << name.toStdString() << ": " << made.error().toStdString();
        EXPECT_FALSE(firstValueOutOfRange(*made)) << name.toStdString();
        QFile file(base + QStringLiteral(".vkr"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const ByteBuffer bytes = file.readAll();
        CommSet read;
        ASSERT_EQ(parseCommSetFile(read, bytes), SetFileOk) << name.toStdString();
        EXPECT_EQ(read, *made) << name.toStdString();
        EXPECT_EQ(versionOf(bytes),
                  made->ports[0].replyRules.empty() ? kSetFilePlainVersion : kSetFileRulesVersion)
            << name.toStdString();
    }
}

// Rules force the rules version, and the set survives the file and JSON round trips unchanged.
// Writing the parsed set again gives the same bytes.
TEST(ReplyRuleSets, RulesRoundTripThroughTheFileAndJson)
{
    const CommSet original = setWithRules();
    const ByteBuffer file = serialize(original);
    EXPECT_EQ(versionOf(file), kSetFileRulesVersion);
    CommSet read;
    ASSERT_EQ(parseCommSetFile(read, file), SetFileOk);
    EXPECT_EQ(read, original);
    EXPECT_EQ(serialize(read), file);

    const QByteArray json = commSetToJsonText(original);
    const Result<CommSet, QString> fromJson = commSetFromJsonText(json);
    ASSERT_TRUE(fromJson.ok()) << fromJson.error().toStdString();
    EXPECT_EQ(*fromJson, original);
    // The JSON shows the texts as UTF-8 and every key of a rule.
    const QJsonObject rule = QJsonDocument::fromJson(json)
                                 .object()
                                 .value("ports")
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value("replyRules")
                                 .toArray()
                                 .at(0)
                                 .toObject();
    EXPECT_EQ(rule.value("name").toString(), QStringLiteral("保持レジスタ読み出し"));
    // The first rule's object must have exactly nine keys, so a key added to or dropped from the
    // JSON writer shows up here.
    EXPECT_EQ(rule.keys().size(), 9);

    // Missing keys keep their defaults; a rule list replaces the one the set had.
    const auto partial =
        commSetFromJsonText(R"({"ports": [{"replyRules": [{"match": "\"AT\\r\""}]}]})");
    ASSERT_TRUE(partial.ok()) << partial.error().toStdString();
    ReplyRule expected;
    expected.match = "\"AT\\r\"";
    EXPECT_EQ(partial->ports[0].replyRules, std::vector<ReplyRule>{expected});
}

// Messages give the key path, then the wrong type, the range, or for a pattern a one-based
// character: offset 4 in "01 0G" is character 5. Characters count the JSON string, not Shift-JIS
// bytes, so the G at byte offset 8 of "ソソ" 0G is character 7.
TEST(ReplyRuleSets, FaultsNameTheRuleTheCharacterAndWhatWasExpected)
{
    const struct
    {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"ports": [{"replyRules": {}}]})",
         "ports[0].replyRules: expected an array of rule objects"},
        {R"({"ports": [{}, {"replyRules": [1]}]})", "ports[1].replyRules[0]: expected an object"},
        {R"({"ports": [{"replyRules": [{"mtch": "01"}]}]})",
         "ports[0].replyRules[0].mtch: unknown key"},
        {R"({"ports": [{"replyRules": [{"match": 1}]}]})",
         "ports[0].replyRules[0].match: expected a string"},
        {R"({"ports": [{"replyRules": [{"match": "01", "how": "x"}]}]})",
         "ports[0].replyRules[0].how: expected an integer"},
        {R"({"ports": [{"replyRules": [{"match": "01"}, {"match": "01", "how": 4}]}]})",
         "ports[0].replyRules[1].how: 4 is outside 0..3 (0 equals, 1 starts with, 2 contains, 3 "
         "ends with)"},
        {R"({"ports": [{"replyRules": [{"match": "01", "perSecond": 0}]}]})",
         "ports[0].replyRules[0].perSecond: 0 is outside 1..10000"},
        {R"({"ports": [{"replyRules": [{"match": "01", "delayMs": -1}]}]})",
         "ports[0].replyRules[0].delayMs: -1 is outside 0..3600000"},
        {R"({"ports": [{"replyRules": [{"match": "01 0G"}]}]})",
         "ports[0].replyRules[0].match: at character 5, expected a second hex digit"},
        {R"({"ports": [{"replyRules": [{}]}]})",
         "ports[0].replyRules[0].match: at character 1, expected a hex byte, a quoted text, ??, "
         "* or a {checksum}"},
        {R"({"ports": [{}, {"replyRules": [{"match": "01 ??", "reply": "$2"}]}]})",
         "ports[1].replyRules[0].reply: at character 2, expected a capture number from 0 to 1"},
        // Characters, not the bytes of their Shift-JIS form: ソ is two bytes there.
        {R"({"ports": [{"replyRules": [{"match": "\"ソソ\" 0G"}]}]})",
         "ports[0].replyRules[0].match: at character 7, expected a second hex digit"},
        {R"({"ports": [{"replyRules": [{"match": "01", "reply": "\"ソ\" $1"}]}]})",
         "ports[0].replyRules[0].reply: at character 6, expected $0 (the match pattern has no "
         "?? or *)"},
    };
    for (const auto& c : cases) {
        const Result<CommSet, QString> set = commSetFromJsonText(c.json);
        // A set that parses may still fail the range check, so either message is used. A prefix
        // match allows for trailing words such as the meanings in parentheses.
        const QString error =
            set.ok() ? firstValueOutOfRange(*set).value_or(QString()) : set.error();
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error)))
            << c.json << " -> " << error.toStdString();
    }
}

// A set file whose rule section holds what `set make` refuses, or does not add up, is refused
// with the port, the rule's number and the field: the reader, `set make` and the writer share
// one check. Nothing is allocated for a count or a length before it is checked.
TEST(ReplyRuleSets, AFileWithABrokenRuleIsRefusedAndNamesTheRuleAndTheField)
{
    // The one rule sits on port index 1, so its rule section is the file's last item and the
    // offsets below can count back from the end.
    CommSet set;
    ReplyRule rule;
    rule.match = "01 03";
    set.ports[1].replyRules = {rule};
    const ByteBuffer good = serialize(set);
    // Port 2's item is the file's last: its length, then the count, six integers (enabled, how,
    // target, delayMs, trigger, perSecond), the name (empty), the match "01 03", the reply
    // (empty). Offsets count back from the file's end.
    constexpr qsizetype kSection = 4 + 6 * 4 + 4 + 4 + 5 + 4;
    const auto at = [&](qsizetype fromEnd) { return good.size() - fromEnd; };
    const qsizetype length = at(kSection + 4), count = at(kSection);
    const auto integer = [&](int index) { return count + 4 + 4 * index; };
    // The match length word is 13 bytes from the end, and its five bytes are 9 from the end,
    // before the 4-byte empty reply length.
    const qsizetype matchLength = at(4 + 5 + 4), match = at(4 + 5);
    // Pins the layout before any patch depends on it.
    ASSERT_EQ(readLe32(good.constData() + length), std::uint32_t(kSection));
    ASSERT_EQ(good.mid(match, 5), "01 03");

    // Makes a patch that overwrites one little-endian 32-bit word at a fixed offset.
    const auto setWord = [](qsizetype offset, std::uint32_t value) {
        return [offset, value](ByteBuffer& file) { writeLe32(file.data() + offset, value); };
    };
    // A rule needs at least six integers and three lengths, 36 bytes, and 41 bytes follow the
    // count word. So a count of 2 needs 72 bytes, and 0x7fffffff needs 2147483647 * 36 =
    // 77309411292. A null sameInJson marks faults that only a file can hold.
    const struct
    {
        const char* name;
        std::function<void(ByteBuffer&)> patch;
        std::function<void(ReplyRule&)> sameInJson; // the same values given to `set make`
        const char* fault;
    } cases[] = {
        {"how 7", setWord(integer(1), 7), [](ReplyRule& r) { r.how = 7; },
         "ports[1].replyRules[0].how: 7 is outside 0..3 (0 equals, 1 starts with, 2 contains, 3 "
         "ends with)"},
        {"target 9", setWord(integer(2), 9), [](ReplyRule& r) { r.target = 9; },
         "ports[1].replyRules[0].target: 9 is outside 0..2 (0 the receiving port, 1 all "
         "connections of Port 1, 2 all connections of Port 2)"},
        {"enabled 2", setWord(integer(0), 2), [](ReplyRule& r) { r.enabled = 2; },
         "ports[1].replyRules[0].enabled: 2 is outside 0..1 (0 off, 1 on)"},
        {"negative delay", setWord(integer(3), 0xffffffffu), [](ReplyRule& r) { r.delayMs = -1; },
         "ports[1].replyRules[0].delayMs: -1 is outside 0..3600000 (milliseconds before the "
         "reply, 0 at once)"},
        {"trigger 3", setWord(integer(4), 3), [](ReplyRule& r) { r.trigger = 3; },
         "ports[1].replyRules[0].trigger: 3 is outside 0..2 (0 every time, 1 once per "
         "connection, 2 at most perSecond a second)"},
        {"perSecond 0", setWord(integer(5), 0), [](ReplyRule& r) { r.perSecond = 0; },
         "ports[1].replyRules[0].perSecond: 0 is outside 1..10000 (answers a second with "
         "trigger 2)"},
        {"a pattern that does not parse", [&](ByteBuffer& file) { file[match + 4] = 'G'; },
         [](ReplyRule& r) { r.match = "01 0G"; },
         "ports[1].replyRules[0].match: at character 5, expected a second hex digit"},
        {"a count far above the bytes there are", setWord(count, 0x7fffffffu), nullptr,
         "ports[1].replyRules: a count of 2147483647 rules needs at least 77309411292 bytes, the "
         "section has 41 after it"},
        {"a count of one rule more", setWord(count, 2), nullptr,
         "ports[1].replyRules: a count of 2 rules needs at least 72 bytes, the section has 41 "
         "after it"},
        {"a text running past the section", setWord(matchLength, 100), nullptr,
         "ports[1].replyRules[0].match: a length of 100 runs past the section's end (9 bytes "
         "left)"},
        {"a section running past the file", setWord(length, kSection + 1000), nullptr,
         "ports[1].replyRules: a section of 1045 bytes runs past the file's end (45 bytes left)"},
        {"bytes left after the last rule",
         [&](ByteBuffer& file) {
             // The length grows by 3 along with the 3 appended bytes, so the section still ends at
             // the file's end and only the leftover bytes are wrong.
             writeLe32(file.data() + length, kSection + 3);
             file.append("xyz");
         },
         nullptr, "ports[1].replyRules: 3 bytes are left after the last rule"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.vkr"));
    for (const auto& c : cases) {
        ByteBuffer broken = good;
        c.patch(broken);
        sealSetFile(broken);
        // Reading starts from distinctiveSet, so any rule left in place after a refusal would show
        // in the check below.
        CommSet read = distinctiveSet();
        EXPECT_EQ(parseCommSetFile(read, broken), SetFileBadRule) << c.name;
        EXPECT_TRUE(read.ports[0].replyRules.empty() && read.ports[1].replyRules.empty())
            << c.name << ": no rule of a refused file is kept";
        // The bytes also go to a file because setFileFailureReason takes a path; its text is a
        // fixed prefix plus the fault.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    file.write(broken) == broken.size());
        file.close();
        EXPECT_EQ(setFileFailureReason(path, SetFileBadRule).toStdString(),
                  std::string("a reply rule is unsound: ") + c.fault)
            << c.name;
        // Faults with a JSON form must be refused by the range check in exactly the same words,
        // and writing must refuse them too.
        if (!c.sameInJson) continue;
        CommSet made = set;
        c.sameInJson(made.ports[1].replyRules[0]);
        EXPECT_EQ(firstValueOutOfRange(made).value_or(QString()).toStdString(), c.fault)
            << c.name << ": set make refuses the same values with the same words";
        EXPECT_FALSE(serializeCommSetFile(made).ok()) << c.name << ": nor are they written";
    }
    // One byte after an encoded rule list makes decoding fail, and the plain encoding decodes back
    // to the single rule.
    EXPECT_FALSE(decodeReplyRules(encodeReplyRules({rule}) + "x").ok());
    const auto decoded = decodeReplyRules(encodeReplyRules({rule}));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, std::vector<ReplyRule>{rule});
}

} // namespace
