/*
 * Checks the per-port communication forms and how the dialog's forms are applied to a CommSet.
 * load() fills each form from a PortSettings or from flow values, the user edits it as text and
 * choices, and store() writes it back: it parses the texts, moves numbers into their ranges, and
 * keeps the old bytes when the hex input is bad. Further methods say which controls show or are
 * enabled for the current choices. applyCommSettings gathers all pages at once, obeys port locks
 * that keep a running port's fields, and returns whether the log display changed.
 */
#include "settings/commsetpages.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quellmar;

TEST(ConnectionForm, StoringParsesAndRaisesTheEditsTexts)
{
    // Each case starts from port 0's defaults with commType set to 0, so the last case shows that
    // store() writes 3 whatever was loaded.
    const struct
    {
        const char* what;
        std::function<void(ConnectionForm&)> edit;
        std::function<std::int32_t(const PortSettings&)> field;
        std::int32_t stored;
    } cases[] = {
        {"rxLimit 9 is raised to 16", [](ConnectionForm& f) { f.rxLimitText = "9"; },
         [](const PortSettings& p) { return p.rxLimit; }, 16},
        {"rxLimit 16 stays", [](ConnectionForm& f) { f.rxLimitText = "16"; },
         [](const PortSettings& p) { return p.rxLimit; }, 16},
        {"rxLimit empty is 16", [](ConnectionForm& f) { f.rxLimitText.clear(); },
         [](const PortSettings& p) { return p.rxLimit; }, 16},
        {"empty baud is 9600", [](ConnectionForm& f) { f.baudText.clear(); },
         [](const PortSettings& p) { return p.baudRate; }, 9600},
        {"baud 0 is 9600", [](ConnectionForm& f) { f.baudText = "0"; },
         [](const PortSettings& p) { return p.baudRate; }, 9600},
        {"baud 250000", [](ConnectionForm& f) { f.baudText = "250000"; },
         [](const PortSettings& p) { return p.baudRate; }, 250000},
        {"retry off stores 0", [](ConnectionForm& f) { f.retry = false, f.retryText = "500"; },
         [](const PortSettings& p) { return p.retryPeriod; }, 0},
        {"retry on stores the edit", [](ConnectionForm& f) { f.retry = true, f.retryText = "500"; },
         [](const PortSettings& p) { return p.retryPeriod; }, 500},
        {"frame size", [](ConnectionForm& f) { f.frameSizeText = "12x"; },
         [](const PortSettings& p) { return p.frameSize; }, 12},
        {"idle gap", [](ConnectionForm& f) { f.frameGapText = "25"; },
         [](const PortSettings& p) { return p.frameGap; }, 25},
        {"idle gap empty is the default 0", [](ConnectionForm& f) { f.frameGapText.clear(); },
         [](const PortSettings& p) { return p.frameGap; }, 0},
        {"idle gap above 65535 is lowered", [](ConnectionForm& f) { f.frameGapText = "99999"; },
         [](const PortSettings& p) { return p.frameGap; }, 65535},
        {"tx queue", [](ConnectionForm& f) { f.txQueueText = "123456789"; },
         [](const PortSettings& p) { return p.txQueueSize; }, 123456789},
        {"type is always COM", [](ConnectionForm&) {},
         [](const PortSettings& p) { return p.commType; }, 3},
    };
    for (const auto& c : cases) {
        PortSettings port = defaultPortSettings(0);
        port.commType = 0;
        ConnectionForm form = ConnectionForm::load(port);
        c.edit(form);
        form.store(port);
        EXPECT_EQ(c.field(port), c.stored) << c.what;
    }
}

TEST(ConnectionForm, LoadingShowsRetryAndTheControlsFollowTheChoices)
{
    PortSettings port = defaultPortSettings(0);
    // A retry period of 0 loads as unticked with the text "0"; any other period loads ticked,
    // showing its number.
    port.retryPeriod = 0;
    ConnectionForm form = ConnectionForm::load(port);
    EXPECT_FALSE(form.retry);
    EXPECT_EQ(form.retryText, QStringLiteral("0"));
    EXPECT_FALSE(form.retryEditEnabled());
    port.retryPeriod = 750;
    form = ConnectionForm::load(port);
    EXPECT_TRUE(form.retry);
    EXPECT_EQ(form.retryText, QStringLiteral("750"));

    // With the port disabled, the type choice and the COM part are off; the flow button needs a
    // flow mode other than 0.
    form.portEnabled = false;
    EXPECT_FALSE(form.typeEnabled());
    EXPECT_FALSE(form.comPartVisible());
    form.flowMode = 0;
    EXPECT_FALSE(form.flowButtonEnabled());
    form.flowMode = 1;
    EXPECT_TRUE(form.flowButtonEnabled());

    // Frame modes 0 to 4 each show one label and at most one input: none, size, delimiter
    // characters, end sequence or idle gap.
    const struct
    {
        int mode;
        FrameLabel label;
        bool size, chars, sequence, gap;
    } frames[] = {{0, FrameLabel::Hidden, false, false, false, false},
                  {1, FrameLabel::DataSize, true, false, false, false},
                  {2, FrameLabel::DelimiterChars, false, true, false, false},
                  {3, FrameLabel::EndSequence, false, false, true, false},
                  {4, FrameLabel::IdleGap, false, false, false, true}};
    for (const auto& f : frames) {
        form.frameMode = f.mode;
        EXPECT_EQ(form.frameLabel(), f.label) << f.mode;
        EXPECT_EQ(form.frameSizeVisible(), f.size) << f.mode;
        EXPECT_EQ(form.frameCharsVisible(), f.chars) << f.mode;
        EXPECT_EQ(form.frameSequenceVisible(), f.sequence) << f.mode;
        EXPECT_EQ(form.frameGapVisible(), f.gap) << f.mode;
    }
}

TEST(ConnectionForm, SequenceIsHexAndABadOneKeepsThePortsBytes)
{
    PortSettings port = defaultPortSettings(0);
    port.frameMode = 4;
    port.frameSequence = ByteBuffer("\r\n");
    port.frameGap = 7;
    ConnectionForm form = ConnectionForm::load(port);
    EXPECT_EQ(form.frameMode, 4);
    // The sequence shows as upper-case hex bytes separated by spaces.
    EXPECT_EQ(form.frameSequenceText, QStringLiteral("0D 0A"));
    EXPECT_EQ(form.frameGapText, QStringLiteral("7"));
    EXPECT_EQ(form.frameSequenceErrorAt(), -1);

    // frameSequenceErrorAt gives the character index of the first bad place, or -1: in "0D 0" it
    // is 3, the lone digit, and in "0G" it is 1. On an error, store keeps the port's earlier
    // bytes, while empty text stores no bytes.
    const struct
    {
        QString text;
        int errorAt;
        ByteBuffer stored;
    } cases[] = {
        {"03", -1, ByteBuffer("\x03")},  {"aa55 0d", -1, ByteBuffer("\xAA\x55\x0D")},
        {"", -1, ByteBuffer()},          {"0D 0", 3, ByteBuffer("\r\n")},
        {"0D x", 3, ByteBuffer("\r\n")}, {"0G", 1, ByteBuffer("\r\n")},
    };
    for (const auto& c : cases) {
        form.frameSequenceText = c.text;
        EXPECT_EQ(form.frameSequenceErrorAt(), c.errorAt) << c.text.toStdString();
        PortSettings stored = port;
        form.store(stored);
        EXPECT_EQ(stored.frameSequence, c.stored) << c.text.toStdString();
    }
}

TEST(ConnectionForm, DefaultGapFollowsTheLineSettingsShown)
{
    ConnectionForm form = ConnectionForm::load(defaultPortSettings(0));
    // 9600 8N1 is 35 bits, 3.65 ms, rounded up to 4; at 115200 it is 0.30 ms, raised to 1.
    EXPECT_EQ(form.defaultFrameGapMs(), 4) << "9600 8N1";
    form.baudText = "115200";
    EXPECT_EQ(form.defaultFrameGapMs(), 1);
    form.baudText = "1200";
    form.parity = 2;   // even
    form.stopBits = 2; // 2 bits: 12 bits a character, 42 bits in all
    // 42 bits at 1200 baud is exactly 35 ms.
    EXPECT_EQ(form.defaultFrameGapMs(), 35);
    form.baudText.clear(); // stored as 9600
    EXPECT_EQ(form.defaultFrameGapMs(), 5) << "12 bits at 9600: 4.375 ms, rounded up";
}

TEST(FlowForm, CustomFlowKeepsEveryValueOfItsOwn)
{
    PortSettings port = defaultPortSettings(0);
    port.flow.fOutX = 1;
    // Characters show as hex without a prefix, so 0x11 shows as "11", and limits show as decimal.
    FlowForm form = FlowForm::load(port.flow);
    EXPECT_EQ(form.xonCharText, QStringLiteral("11"));
    EXPECT_EQ(form.xoffCharText, QStringLiteral("13"));
    EXPECT_EQ(form.xonLimText, QStringLiteral("2048"));
    form.choices[7] = 1; // fTXContinueOnXoff TRUE
    form.choices[2] = 2; // DTR handshake
    form.xoffCharText = "G1";
    form.xonLimText = "100";
    // The bad hex "G1" stores 0 for XoffChar; fields left alone keep their loaded values, and
    // fOutX stays 1 as loaded from the port.
    const FlowValues values = form.store();
    EXPECT_EQ(values.fTXContinueOnXoff, 1);
    EXPECT_EQ(values.fOutX, 1);
    EXPECT_EQ(values.fDtrControl, 2);
    EXPECT_EQ(values.XoffChar, 0);
    EXPECT_EQ(values.XonChar, 0x11);
    EXPECT_EQ(values.XonLim, 100);
    EXPECT_EQ(values.XoffLim, 2048);
}

TEST(BehaviourForm, ReplyByteIsHexadecimalAndAnUnknownKindChecksTheFirst)
{
    PortSettings port = defaultPortSettings(0);
    // A reply kind outside the list loads as 0, the first choice; the byte shows as two upper-case
    // hex digits.
    port.replyKind = 7;
    port.replyByte = 0x0A;
    BehaviourForm form = BehaviourForm::load(port);
    EXPECT_EQ(form.replyKind, 0);
    EXPECT_EQ(form.replyByteText, QStringLiteral("0A"));
    const struct
    {
        const char* text;
        int stored;
    } bytes[] = {{"G1", 0}, {"", 0}, {"ff", 0xFF}, {"7", 7}, {"A5", 0xA5}};
    for (const auto& b : bytes) {
        form.replyByteText = b.text;
        form.store(port);
        EXPECT_EQ(port.replyByte, b.stored) << b.text;
    }
}

TEST(BehaviourForm, ScriptOrExtensionModeDisablesEveryOtherControl)
{
    BehaviourForm form;
    form.idleDisconnect = true;
    form.randomArea = true;
    form.replyOnReceive = true;
    // With neither mode ticked, each period follows its own box: autoSendPeriod stays disabled
    // because only idle disconnect, random area and reply were ticked, and both mode boxes are
    // enabled.
    BehaviourEnabling free = form.enabling();
    EXPECT_TRUE(free.idlePeriod);
    EXPECT_FALSE(free.autoSendPeriod);
    EXPECT_TRUE(free.randomButton);
    EXPECT_TRUE(free.randomPeriod);
    EXPECT_TRUE(free.replyControls);
    EXPECT_TRUE(free.scriptMode && free.extensionMode);

    form.scriptMode = true;
    const BehaviourEnabling script = form.enabling();
    BehaviourEnabling none{};
    // Either mode turns all 14 controls off except its own box.
    none = {false, false, false, false, false, false, false,
            false, false, false, false, false, false, false};
    none.scriptMode = true;
    EXPECT_EQ(script, none);

    form.scriptMode = false;
    form.extensionMode = true;
    none.scriptMode = false;
    none.extensionMode = true;
    EXPECT_EQ(form.enabling(), none);

    form.extensionMode = false;
    EXPECT_EQ(form.enabling(), free);
    // Random per send disables the random period.
    form.randomPerSend = true;
    EXPECT_FALSE(form.enabling().randomPeriod);
}

TEST(ExtensionForm, ADifferentLibraryForgetsTheSettingsTheSameKeepsThem)
{
    // Choosing the same library keeps its settings; choosing a different one, or calling clear(),
    // empties them, just as PortSettings::setDllName does.
    ExtensionForm form{"a.so", "data"};
    form.choose("a.so");
    EXPECT_EQ(form.dllSettings, ByteBuffer("data"));
    form.choose("b.so");
    EXPECT_EQ(form.dllName, ByteBuffer("b.so"));
    EXPECT_TRUE(form.dllSettings.isEmpty());
    form.dllSettings = "x";
    form.clear();
    EXPECT_TRUE(form.dllName.isEmpty());
    EXPECT_TRUE(form.dllSettings.isEmpty());
}

TEST(CommSettingsApply, ALockedApplyStoresOnlyTheBasicAndLogDisplayPages)
{
    CommSet current;
    CommSettingsForms forms = CommSettingsForms::load(current);
    forms.basic.setName = QStringLiteral("試験セット");
    forms.connection[0].baudText = "115200";
    forms.behaviour[1].scriptMode = true;
    forms.extension[0].choose("x.so");
    forms.logDisplay.ports[1].textColor[KindSend] = rgb(1, 2, 3);

    CommSet locked = current;
    // A locked apply stores only the basic page and the log display, here the set name as Shift
    // JIS bytes and port 2's send colour; the connection, behaviour and extension edits are
    // dropped.
    EXPECT_TRUE(applyCommSettings(locked, forms, true));
    EXPECT_EQ(locked.setName, qStringToSjis(QStringLiteral("試験セット")));
    EXPECT_EQ(locked.ports[1].logTextColor[KindSend], rgb(1, 2, 3));
    EXPECT_EQ(locked.ports[0].baudRate, current.ports[0].baudRate);
    EXPECT_EQ(locked.ports[1].scriptMode, 0);
    EXPECT_TRUE(locked.ports[0].dllName.isEmpty());

    CommSet unlocked = current;
    applyCommSettings(unlocked, forms, false);
    EXPECT_EQ(unlocked.ports[0].baudRate, 115200);
    EXPECT_EQ(unlocked.ports[1].scriptMode, 1);
    EXPECT_EQ(unlocked.ports[0].dllName, ByteBuffer("x.so"));

    // Port 2 runs: Port 1's pages are stored, Port 2's fields stay.
    CommSet port2Runs = current;
    // Unlike the single flag above, PortLocks takes one flag for each port.
    applyCommSettings(port2Runs, forms, PortLocks{false, true});
    EXPECT_EQ(port2Runs.ports[0].baudRate, 115200);
    EXPECT_EQ(port2Runs.ports[0].dllName, ByteBuffer("x.so"));
    EXPECT_EQ(port2Runs.ports[1].scriptMode, 0);
    EXPECT_EQ(port2Runs.setName, locked.setName);
    EXPECT_EQ(port2Runs.ports[1].logTextColor[KindSend], rgb(1, 2, 3));
}

TEST(CommSettingsApply, TheDisplayNoticeOnlyWhenTheLogDisplayChanged)
{
    CommSet current;
    current.ports[0].retryPeriod = 300;
    current.ports[1].frameChars = ByteBuffer("\r\n");
    const CommSet before = current;
    CommSettingsForms forms = CommSettingsForms::load(current);
    // Forms loaded from the set and applied unchanged leave it equal, including a non-zero retry
    // period and port 2's frame characters, which pass through the form texts and back.
    EXPECT_FALSE(applyCommSettings(current, forms, false));
    EXPECT_EQ(current, before) << "an apply without changes changes nothing";

    forms.connection[0].baudText = "19200";
    // A connection change is applied but returns false, since only the log display fields count.
    EXPECT_FALSE(applyCommSettings(current, forms, false));
    forms.logDisplay.ports[0].textColor[KindMessage] = rgb(9, 9, 9);
    EXPECT_TRUE(applyCommSettings(current, forms, false));
    forms.logDisplay.dateFormat = 0;
    // dateFormat belongs to the log display, so changing only it also returns true.
    EXPECT_TRUE(applyCommSettings(current, forms, false));
}
