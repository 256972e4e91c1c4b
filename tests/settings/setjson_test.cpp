/*
 * Checks the JSON form of a CommSet that commSetToJson, commSetToJsonText and commSetFromJsonText
 * convert to and from. The tests cover the exact key set, how each value is written (hex for byte
 * buffers, strings for texts, integers for numbers) and a full round trip. They also check that
 * missing keys keep defaults and that bad input fails with an error starting with the key's path.
 * The last tests require each example .vkr set file to equal the CommSet its .json file builds, so
 * the two cannot drift apart.
 */
#include "settings/setjson.h"

#include "platform/codepage.h"
#include "settings/setfile.h"
#include "support/testsets.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quellmar;
using quellmar::testing::distinctiveSet;

namespace {

// Sorts the keys so that key lists are compared without depending on the order the object returns
// them in.
QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Takes the list by value so that a braced literal can be sorted and returned directly.
QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

} // namespace

TEST(SetJson, HoldsExactlyTheKeysOfASet)
{
    // A default CommSet still writes every key, so any key added to or dropped from the writer
    // fails here.
    const QJsonObject json = commSetToJson(CommSet());
    EXPECT_EQ(sortedKeys(json), sorted({"setName", "comment", "autoStart", "dateFormat", "sendData",
                                        "sendMarkers", "detailMarkers", "ports"}));
    const QJsonArray ports = json.value("ports").toArray();
    // The set always writes both ports; ASSERT stops the test before the per-port checks run on a
    // wrong count.
    ASSERT_EQ(ports.size(), 2);
    const QStringList portKeys = sorted({
        "portEnabled",
        "commType",
        "rxLimit",
        "comPort",
        "baudRate",
        "dataBits",
        "parity",
        "stopBits",
        "flowMode",
        "fOutxCtsFlow",
        "fOutxDsrFlow",
        "fDtrControl",
        "fRtsControl",
        "fDsrSensitivity",
        "fInX",
        "fOutX",
        "fTXContinueOnXoff",
        "XonLim",
        "XoffLim",
        "XonChar",
        "XoffChar",
        "retryPeriod",
        "frameMode",
        "frameSize",
        "frameChars",
        "frameSequence",
        "frameGap",
        "rxQueueSize",
        "txQueueSize",
        "idleDisconnect",
        "idlePeriod",
        "autoSend",
        "autoSendPeriod",
        "randomArea",
        "randomPerSend",
        "randomPeriod",
        "randomAreas",
        "disconnectAfterSend",
        "disconnectAfterReceive",
        "replyOnReceive",
        "replyTarget",
        "replyKind",
        "replyByte",
        "replyRules",
        "extensionMode",
        "scriptMode",
        "dllName",
        "dllSettings",
        "devicePath",
        "scriptText",
        "logBackColor",
        "logTextColor",
        "logShow",
        "socketParams",
        "socketOptions",
        "flnetParams",
    });
    for (const QJsonValue& port : ports) {
        EXPECT_EQ(sortedKeys(port.toObject()), portKeys);
        // The nested flnetParams object has its own fixed key set, checked separately from the
        // port's keys.
        EXPECT_EQ(sortedKeys(port.toObject().value("flnetParams").toObject()),
                  sorted({"address", "nodeNumber", "name", "area1Top", "area1Size", "area2Top",
                          "area2Size", "tokenWatchTime", "minFrameInterval"}));
    }
}

TEST(SetJson, ShowsBuffersAsHexTextsAsUtf8AndNumbersAsIntegers)
{
    const QJsonObject json = commSetToJson(distinctiveSet());
    EXPECT_EQ(json.value("setName").toString(), QString::fromUtf8("試験セット"));
    EXPECT_EQ(json.value("sendData").toString(), QStringLiteral("48454c4c4f0d0a"));
    EXPECT_EQ(json.value("sendMarkers").toString(), QStringLiteral("1000"));
    // An enumerated setting is written as a plain integer, not a name.
    EXPECT_EQ(json.value("dateFormat").toInt(), 0);
    const QJsonObject port1 = json.value("ports").toArray().at(0).toObject();
    const QJsonObject port2 = json.value("ports").toArray().at(1).toObject();
    EXPECT_EQ(port1.value("baudRate").toInt(), 115200);
    // Byte buffers become lowercase hex with two digits per byte, so the bytes 0x00 and 0xFF read
    // as "00ff".
    EXPECT_EQ(port1.value("dllSettings").toString(), QStringLiteral("00ff"));
    EXPECT_EQ(port2.value("frameChars").toString(), QStringLiteral("0d0a"));
    EXPECT_EQ(port1.value("replyByte").toInt(), 0xA5);
    EXPECT_EQ(port1.value("devicePath").toString(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(port2.value("scriptText").toString(), QString::fromUtf8("-- ２"));
    // toInteger reads a 64-bit value; colours and other unsigned fields are not limited to what
    // toInt returns.
    EXPECT_EQ(port1.value("logBackColor").toInteger(), 0x112233);
    EXPECT_EQ(port2.value("logTextColor").toArray(), (QJsonArray{0x0A0B0C, 0x0D0E0F, 0x101112}));
    EXPECT_EQ(port1.value("logShow").toArray(), (QJsonArray{3, 5, 7}));
    // socketParams is written as an array, and its length of 19 is part of the format.
    EXPECT_EQ(port1.value("socketParams").toArray().size(), 19);
    // 2048 hex digits are the 1024 bytes of socketOptions, written out in full even where they are
    // zero.
    EXPECT_EQ(port1.value("socketOptions").toString().size(), 2048);
    EXPECT_TRUE(port1.value("socketOptions").toString().startsWith("ab00"));
    const QJsonObject flnet = port2.value("flnetParams").toObject();
    // 0xC0A80002 is 3232235522, above the signed 32-bit maximum of 2147483647, so only toInteger
    // can read it back.
    EXPECT_EQ(flnet.value("address").toInteger(), 0xC0A80002);
    EXPECT_EQ(flnet.value("nodeNumber").toInt(), 0xBEF0);
    EXPECT_EQ(flnet.value("name").toString(), QStringLiteral("node-two-17-bytes"));
}

TEST(SetJson, RoundTripsEveryField)
{
    const CommSet original = distinctiveSet();
    // The round trip goes through the JSON text, so both the serializer and the parser are
    // exercised.
    const Result<CommSet, QString> back = commSetFromJsonText(commSetToJsonText(original));
    // The parse error is streamed so that a failure shows which key was rejected.
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    // Equality over the whole CommSet catches any field that the writer or the reader leaves out.
    EXPECT_EQ(*back, original);
}

TEST(SetJson, MissingKeysKeepTheirDefaults)
{
    // An empty object is a valid set that equals the default-constructed CommSet.
    const Result<CommSet, QString> empty = commSetFromJsonText("{}");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, CommSet());

    // The empty first port keeps every default, and the second port changes only three fields.
    const Result<CommSet, QString> some = commSetFromJsonText(
        R"({"comment": "x", "ports": [{}, {"baudRate": 300, "socketOptions": "0102",
            "flnetParams": {"nodeNumber": 9}}]})");
    ASSERT_TRUE(some.ok()) << some.error().toStdString();
    CommSet expected;
    expected.comment = "x";
    expected.ports[1].baudRate = 300;
    // A hex text shorter than the buffer fills it from the start: "0102" sets the first two bytes
    // and leaves the rest at their defaults.
    expected.ports[1].socketOptions[0] = 1;
    expected.ports[1].socketOptions[1] = 2;
    expected.ports[1].flnetParams.nodeNumber = 9;
    EXPECT_EQ(*some, expected);
}

TEST(SetJson, BadValuesAreErrorsNamingTheirKey)
{
    const struct
    {
        const char* json;
        // Matching the colon too makes the test check the path format, such as
        // "ports[1].baudRate:", and not just the key name.
        const char* key; // the error starts with it
    } cases[] = {
        {R"({"setName": 5})", "setName:"},
        {R"({"autoStart": "1"})", "autoStart:"},
        {R"({"dateFormat": 1.5})", "dateFormat:"},
        {R"({"sendData": "123"})", "sendData:"},
        {R"({"sendData": "zz"})", "sendData:"},
        {R"({"sendData": "41 42"})", "sendData:"},
        {R"({"sendMarkers": 12})", "sendMarkers:"},
        {R"({"sendname": "x"})", "sendname:"},
        {R"({"ports": {}})", "ports:"},
        {R"({"ports": [{}, {}, {}]})", "ports:"},
        {R"({"ports": [1]})", "ports[0]:"},
        {R"({"ports": [{}, {"baudRate": 4294967296}]})", "ports[1].baudRate:"},
        {R"({"ports": [{"baudRate": null}]})", "ports[0].baudRate:"},
        {R"({"ports": [{"replyByte": 256}]})", "ports[0].replyByte:"},
        {R"({"ports": [{"replyByte": -1}]})", "ports[0].replyByte:"},
        {R"({"ports": [{"frameChars": "0g"}]})", "ports[0].frameChars:"},
        {R"({"ports": [{"logBackColor": -1}]})", "ports[0].logBackColor:"},
        {R"({"ports": [{"logTextColor": [1, 2]}]})", "ports[0].logTextColor:"},
        {R"({"ports": [{"logShow": [1, 2, "3"]}]})", "ports[0].logShow:"},
        {R"({"ports": [{"socketParams": 0}]})", "ports[0].socketParams:"},
        {R"({"ports": [{"scriptText": ["x"]}]})", "ports[0].scriptText:"},
        {R"({"ports": [{"dllName": "😀.so"}]})", "ports[0].dllName:"},
        {R"({"ports": [{"devicePath": 3}]})", "ports[0].devicePath:"},
        {R"({"ports": [{"flnetParams": []}]})", "ports[0].flnetParams:"},
        {R"({"ports": [{"flnetParams": {"nodeNumber": 65536}}]})",
         "ports[0].flnetParams.nodeNumber:"},
        {R"({"ports": [{"flnetParams": {"nane": ""}}]})", "ports[0].flnetParams.nane:"},
        {R"({"ports": [{"portenabled": 1}]})", "ports[0].portenabled:"},
    };
    // Each case must fail on its own, since each JSON text holds only one bad value.
    for (const auto& c : cases) {
        const Result<CommSet, QString> set = commSetFromJsonText(c.json);
        ASSERT_FALSE(set.ok()) << c.json;
        EXPECT_TRUE(set.error().startsWith(QString::fromUtf8(c.key)))
            << c.json << " -> " << set.error().toStdString();
    }

    // 2050 hex digits make 1025 bytes, one more than socketOptions holds, so the parser must
    // reject the over-long buffer.
    const std::string socketOptions =
        R"({"ports": [{"socketOptions": ")" + std::string(2050, '0') + R"("}]})";
    const Result<CommSet, QString> tooLong = commSetFromJsonText(socketOptions.c_str());
    ASSERT_FALSE(tooLong.ok());
    EXPECT_TRUE(tooLong.error().startsWith("ports[0].socketOptions:"));

    // Empty text, an unclosed brace, a top-level array and a missing value are all parse failures,
    // not defaults.
    for (const char* text : {"", "{", "[]", "{\"a\":}"})
        EXPECT_FALSE(commSetFromJsonText(text).ok()) << text;
}

TEST(SetJson, UpperCaseHexIsAccepted)
{
    // Hex digits of either case are accepted on input, even though the writer emits lowercase.
    const Result<CommSet, QString> set = commSetFromJsonText(R"({"sendData": "0A0b"})");
    ASSERT_TRUE(set.ok());
    EXPECT_EQ(set->sendData, ByteBuffer("\x0a\x0b"));
}

// The example devices: each set file is what its JSON makes, and the AT modem's script is the
// one of examples/scripts, so that neither drifts from the other.
TEST(ExampleSets, EachFileEqualsWhatItsJsonMakes)
{
    // Each example set exists as a .json source and a .vkr file that must stay identical in
    // content.
    for (const char* name : {"modbus-device", "at-modem", "extension_device"}) {
        // Names the example in any failure message, because the loop runs the same assertions
        // three times.
        SCOPED_TRACE(name);
        const QString base = QStringLiteral(QUELLMAR_SOURCE_DIR "/examples/") + QLatin1String(name);
        QFile json(base + QStringLiteral(".json"));
        ASSERT_TRUE(json.open(QIODevice::ReadOnly));
        const Result<CommSet, QString> made = commSetFromJsonText(json.readAll());
        ASSERT_TRUE(made.ok()) << made.error().toStdString();
        CommSet read;
        // The .vkr file is read by the same reader used for set files, not by the JSON code.
        ASSERT_EQ(ReadCommSetFile(read, base + QStringLiteral(".vkr")), SetFileOk);
        EXPECT_EQ(read, *made);
    }
    QFile script(QStringLiteral(QUELLMAR_SOURCE_DIR "/examples/scripts/at_modem.lua"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    CommSet modem;
    ASSERT_EQ(ReadCommSetFile(modem, QStringLiteral(QUELLMAR_SOURCE_DIR "/examples/at-modem.vkr")),
              SetFileOk);
    // The script text stored in the AT modem set must equal examples/scripts/at_modem.lua byte for
    // byte.
    EXPECT_EQ(modem.scriptTexts[0], script.readAll());
    // The script only takes effect with the port's scriptMode set to 1, so the example must enable
    // it.
    EXPECT_EQ(modem.ports[0].scriptMode, 1);
}

TEST(DemoSet, FileEqualsWhatItsJsonMakes)
{
    QFile json(QStringLiteral(QUELLMAR_SOURCE_DIR "/examples/demo.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const Result<CommSet, QString> made = commSetFromJsonText(json.readAll());
    ASSERT_TRUE(made.ok()) << made.error().toStdString();
    CommSet read;
    ASSERT_EQ(ReadCommSetFile(read, QStringLiteral(QUELLMAR_SOURCE_DIR "/examples/demo.vkr")),
              SetFileOk);
    EXPECT_EQ(read, *made);

    // setName is stored as Shift-JIS bytes and must be converted before it can be compared with a
    // QString.
    EXPECT_EQ(sjisToQString(read.setName), QStringLiteral("Demo: null-modem echo"));
    EXPECT_EQ(read.sendData, ByteBuffer("HELLO\r\n"));
    EXPECT_EQ(read.ports[0].devicePath, ByteBuffer("null-modem:A"));
    EXPECT_EQ(read.ports[1].devicePath, ByteBuffer("null-modem:B"));
    EXPECT_EQ(read.ports[1].portEnabled, 1);
    EXPECT_EQ(read.ports[0].autoSend, 1);
    EXPECT_EQ(read.ports[0].autoSendPeriod, 1000);
    EXPECT_EQ(read.ports[1].replyOnReceive, 1);
    EXPECT_EQ(read.ports[1].replyKind, 1);
    EXPECT_EQ(read.ports[1].replyTarget, 0);
    // Both ports split received data on a newline, so the two ends of the null-modem echo frame
    // data the same way.
    for (const PortSettings& port : read.ports) {
        EXPECT_EQ(port.frameMode, 2);
        EXPECT_EQ(port.frameChars, ByteBuffer("\n"));
    }
}
