/*
 * Checks CommSet, the whole communication set of two ports, and PortSettings, one port. The tests
 * cover the defaults of a new set, the default file paths built from the working folder, copy and
 * replace behaviour, which fields count as display, the extension library name and its settings,
 * and the idle gap derived from the line settings. Each test builds its own sets; the path test
 * changes the process's working folder and restores it at the end.
 */
#include "settings/commset.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace quellmar;

TEST(CommSet, DefaultsDescribeOneComPortAtNineThousandSixHundredBaud)
{
    // A set built by default holds two ports; only the first is enabled, and most fields are the
    // same in both.
    const CommSet set;
    const PortSettings& p1 = set.ports[0];
    const PortSettings& p2 = set.ports[1];
    EXPECT_EQ(p1.portEnabled, 1);
    EXPECT_EQ(p2.portEnabled, 0);
    for (const PortSettings& p : set.ports) {
        EXPECT_EQ(p.commType, 3);
        EXPECT_EQ(p.comPort, 0);
        EXPECT_EQ(p.baudRate, 9600);
        EXPECT_EQ(p.dataBits, 0); // 8 bits
        EXPECT_EQ(p.parity, 0);
        EXPECT_EQ(p.stopBits, 0);
        EXPECT_EQ(p.flowMode, 0);
        EXPECT_EQ(p.frameMode, 0);
        EXPECT_EQ(p.frameSize, 32);
        EXPECT_EQ(p.rxQueueSize, 2048);
        EXPECT_EQ(p.txQueueSize, 2048);
        EXPECT_EQ(p.rxLimit, 4096);
        EXPECT_EQ(p.retryPeriod, 0);
        EXPECT_EQ(p.flow.XonLim, 2048);
        EXPECT_EQ(p.flow.XoffLim, 2048);
        EXPECT_EQ(p.flow.XonChar, 0x11);
        EXPECT_EQ(p.flow.XoffChar, 0x13);
        EXPECT_EQ(p.idlePeriod, 5000);
        EXPECT_EQ(p.autoSendPeriod, 3000);
        EXPECT_EQ(p.randomPeriod, 10);
        EXPECT_EQ(p.logTextColor, (std::array<std::uint32_t, 3>{0x000000, 0xA00000, 0x0000A0}));
        EXPECT_EQ(p.logShow, (std::array<std::int32_t, 3>{1, 15, 15}));
        EXPECT_EQ(p.socketParams,
                  (std::array<std::int32_t, 19>{16777343, 0, 1024, 0, 0, 2000, 1000, 1024, 5, 0,
                                                16777343, 1024, 0, 16777343, 1024, 1, 0, 3000, 0}));
        EXPECT_EQ(p.socketOptions, ByteBuffer(1024, '\0'));
        EXPECT_EQ(p.flnetParams.address, 16777343u);
        EXPECT_TRUE(p.frameChars.isEmpty());
        EXPECT_TRUE(p.devicePath.isEmpty());
    }
    EXPECT_EQ(p1.logBackColor, 0xDDFFFFu); // RGB(255, 255, 221)
    EXPECT_EQ(p2.logBackColor, 0xDDFFDDu); // RGB(221, 255, 221)
    EXPECT_EQ(p1.flnetParams.nodeNumber, 1);
    EXPECT_EQ(p2.flnetParams.nodeNumber, 2);
    EXPECT_EQ(p2.flnetParams.area1Top, 8);
    EXPECT_EQ(p2.flnetParams.area2Top, 128);
    EXPECT_EQ(set.setName, ByteBuffer("Default"));
    EXPECT_EQ(set.comment, ByteBuffer("Please Config Comment..."));
    EXPECT_EQ(set.dateFormat, 1);
    EXPECT_EQ(set.autoStart, 0);
    // Index 0 maps to the first serial device path.
    EXPECT_EQ(set.devicePathOf(0), ByteBuffer("/dev/ttyS0"));
}

TEST(CommSet, PathsComeFromTheCurrentDirectoryAndResetKeepsThemOnRequest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    // Paths are taken when the set is built, so the working folder must change before
    // construction.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    CommSet set;
    const ByteBuffer base = QFile::encodeName(QDir::currentPath()) + "/default";
    EXPECT_EQ(set.setFilePath, base + ".vkr");
    EXPECT_EQ(set.logFilePath, base + ".vkl");
    EXPECT_EQ(set.csvFilePath, base + ".csv");
    EXPECT_EQ(set.textFilePath, base + ".txt");

    set.setFilePath = "auto.vkr";
    set.ports[1].baudRate = 300;
    // false keeps setFilePath and resets the rest, such as port 2's baud rate back to 9600; true
    // resets the path too.
    set.ResetToDefaults(false);
    EXPECT_EQ(set.setFilePath, ByteBuffer("auto.vkr"));
    EXPECT_EQ(set.ports[1].baudRate, 9600);
    set.ResetToDefaults(true);
    EXPECT_EQ(set.setFilePath, base + ".vkr");

    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("/")));
    // With the working folder at the root, the path is /default.vkr, with no doubled slash.
    EXPECT_EQ(CommSet().setFilePath, ByteBuffer("/default.vkr"));
    ASSERT_TRUE(QDir::setCurrent(previous));
}

TEST(CommSet, CopiesOwnTheirBuffers)
{
    CommSet first;
    first.sendData = ByteBuffer("\x01\x00\x02", 3);
    first.ports[0].frameChars = "\r\n";
    first.scriptTexts[1] = "print(1)";
    // Writes through the copy to three kinds of buffer, then checks that the original is
    // unchanged.
    CommSet copy = first;
    copy.sendData[0] = 'X';
    copy.ports[0].frameChars.append('\0');
    copy.scriptTexts[1].clear();
    EXPECT_EQ(first.sendData, ByteBuffer("\x01\x00\x02", 3));
    EXPECT_EQ(first.ports[0].frameChars, ByteBuffer("\r\n"));
    EXPECT_EQ(first.scriptTexts[1], ByteBuffer("print(1)"));
}

// Only dateFormat and each port's log back colour, three text colours and three show flags count;
// each case is checked in both orders.
TEST(CommSet, DisplayDiffersOnlyForTheDisplayFields)
{
    using Change = std::function<void(CommSet&)>;
    const struct
    {
        const char* what;
        Change change;
        bool differs;
    } cases[] = {
        {"dateFormat", [](CommSet& s) { s.dateFormat = 0; }, true},
        {"back colour of Port 2", [](CommSet& s) { s.ports[1].logBackColor = 1; }, true},
        {"message colour", [](CommSet& s) { s.ports[0].logTextColor[0] = 1; }, true},
        {"send colour", [](CommSet& s) { s.ports[1].logTextColor[1] = 1; }, true},
        {"receive colour", [](CommSet& s) { s.ports[0].logTextColor[2] = 1; }, true},
        {"message shown", [](CommSet& s) { s.ports[0].logShow[0] = 0; }, true},
        {"send digest", [](CommSet& s) { s.ports[1].logShow[1] = 7; }, true},
        {"receive shown", [](CommSet& s) { s.ports[1].logShow[2] = 14; }, true},
        {"baud rate", [](CommSet& s) { s.ports[0].baudRate = 1200; }, false},
        {"set name", [](CommSet& s) { s.setName = "x"; }, false},
    };
    for (const auto& c : cases) {
        const CommSet a;
        CommSet b = a;
        c.change(b);
        EXPECT_EQ(CommSet::DisplayDiffers(a, b), c.differs) << c.what;
        EXPECT_EQ(CommSet::DisplayDiffers(b, a), c.differs) << c.what;
    }
}

TEST(CommSet, ChangingOrClearingTheDllNameEmptiesItsSettings)
{
    PortSettings port;
    // The same name keeps dllSettings, a new name empties them, and clearing the name empties them
    // even when it was already empty.
    port.setDllName("a.so");
    port.dllSettings = "\x01\x02";
    port.setDllName("a.so");
    EXPECT_EQ(port.dllSettings, ByteBuffer("\x01\x02")) << "the same name keeps the settings";
    port.setDllName("b.so");
    EXPECT_TRUE(port.dllSettings.isEmpty());
    port.dllSettings = "\x03";
    port.setDllName("");
    EXPECT_TRUE(port.dllName.isEmpty());
    EXPECT_TRUE(port.dllSettings.isEmpty());
    port.dllSettings = "\x04";
    port.setDllName("");
    EXPECT_TRUE(port.dllSettings.isEmpty()) << "clearing the DLL always empties its settings";
}

TEST(CommSet, ReplaceWithLeavesUnchangedPortBuffersInPlace)
{
    CommSet current;
    current.ports[0].frameChars = "\n";
    current.ports[1].frameChars = "\r";
    CommSet edited = current;
    edited.ports[0].frameChars.detach(); // a dialog's copy need not share the buffers
    edited.ports[1].frameChars = "\x03";
    edited.setName = "edited";
    // Records where port 1's unchanged bytes live, so the check can show that replaceWith kept the
    // current buffer rather than taking the edited one.
    const char* before = current.ports[0].frameChars.constData();
    current.replaceWith(edited);
    EXPECT_EQ(current, edited);
    // Equal content alone would not show this, so the pointer must match too.
    EXPECT_EQ(current.ports[0].frameChars.constData(), before);
}

TEST(CommSet, IdleGapIsThreeAndAHalfCharactersRoundedUpUnlessSet)
{
    // The gap is 3.5 character times, where a character is a start bit plus data, parity and stop
    // bits; 8N1 is 10 bits, and 35 bits at 9600 baud is 3.65 ms, rounded up to 4. A set frameGap
    // is used as it is, and the result is at least 1 ms.
    const struct
    {
        const char* line;
        std::int32_t baud, dataBits, parity, stopBits, frameGap, gapMs;
    } cases[] = {
        {"9600 8N1: 35 bits, 3.65 ms", 9600, 0, 0, 0, 0, 4},
        {"19200 8E1: 38.5 bits, 2.01 ms", 19200, 0, 2, 0, 0, 3},
        {"115200 8N1: 0.30 ms, at least 1", 115200, 0, 0, 0, 0, 1},
        {"300 5N1.5: 26.25 bits, 87.5 ms", 300, 3, 0, 1, 0, 88},
        {"1200 7O2: 38.5 bits, 32.08 ms", 1200, 1, 1, 2, 0, 33},
        {"2400 8N1, 10 ms set", 2400, 0, 0, 0, 10, 10},
        {"bad indexes count as 8N1, baud 0 as 9600", 0, 9, 0, -1, 0, 4},
    };
    for (const auto& c : cases) {
        PortSettings port = defaultPortSettings(0);
        port.baudRate = c.baud;
        port.dataBits = c.dataBits;
        port.parity = c.parity;
        port.stopBits = c.stopBits;
        // In the last case, dataBits 9 and stopBits -1 fall back to 8 and 1, and baud 0 to 9600,
        // which gives the 8N1 result of 4.
        port.frameGap = c.frameGap;
        EXPECT_EQ(idleGapMs(port), c.gapMs) << c.line;
    }
}
