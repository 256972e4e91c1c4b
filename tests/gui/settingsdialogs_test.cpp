// The settings dialogs with real widgets: the communication settings (locked apply, the
// display notice, custom flow, the edits' rules, script mode, the port combo), the other
// settings, the random area dialogs, the library selection and a full round trip through the
// set file and `quellmar set show`.

#include "gui/hexedit/colorbutton.h"
#include "gui/hexedit/hexeditview.h"
#include "gui/settings/commsettingsdialog.h"
#include "gui/settings/commsettingspages.h"
#include "gui/settings/extensionpages.h"
#include "gui/settings/flowcontroldialog.h"
#include "gui/settings/othersettingsdialog.h"
#include "gui/settings/randomdialogs.h"

#include "extension/extensionlibrary.h"
#include "platform/codepage.h"
#include "settings/setfile.h"
#include "settings/setjson.h"
#include "support/programrun.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quellmar;

namespace {

// Runs `answer` on the next modal dialog `exec()` shows.
template <typename Dialog> void answerNextDialog(std::function<void(Dialog&)> answer)
{
    // The lambda runs on the event loop, and that loop only spins once the dialog's `exec()`
    // starts, so call this before the click that opens the dialog. The lambda holds its own copy
    // of `answer`, so the caller's argument may go out of scope first. ASSERT_NE inside a void
    // lambda only returns from the lambda. The test itself carries on.
    QTimer::singleShot(0, [answer] {
        // qobject_cast gives null when the active modal widget is missing or is another dialog
        // type, and the assertion below then fails.
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
}

// Holds the payload of the most recent `applied` emission. `count` tells a test how many applies
// reached the signal, so one click can be checked to emit exactly once.
struct Applied
{
    CommSet set;
    bool displayChanged = false;
    int count = 0;
};

// The lambda captures `applied` by reference, so the Applied object must stay alive for as long as
// the dialog can emit. Every test here keeps both as locals in the same scope.
void record(CommSettingsDialog& dialog, Applied& applied)
{
    QObject::connect(&dialog, &CommSettingsDialog::applied,
                     [&applied](const CommSet& set, bool changed) {
                         applied.set = set;
                         applied.displayChanged = changed;
                         ++applied.count;
                     });
}

// Replaces the text by selecting, deleting and typing real key clicks, not by calling
// QLineEdit::setText. This way the edit's validator, length limit and input mask act as they would
// for a user. Expectations such as "9x" ending up as "9" depend on that.
void setText(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
}

} // namespace

// A locked dialog marks every port page with the locked image. It disables them all except the two
// reply rules pages, which stay enabled but read-only. On apply, the name and the log colours pass
// through, while the port fields keep the values the dialog was built with.
TEST(CommSettingsDialog, ALockedDialogShowsLockedPortPagesAndStoresOnlyBasicAndLog)
{
    const CommSet current;
    CommSettingsDialog dialog(current, true, PageBasic);
    Applied applied;
    record(dialog, applied);
    for (int page = 0; page < kCommSettingsPageCount; ++page) {
        // The range test depends on the page enumeration putting every per-port page between
        // PageConnection1 and PageReplyRules2.
        const bool portPage = page >= PageConnection1 && page <= PageReplyRules2;
        // A locked rules page stays readable (it shows the hits) and changes nothing.
        const bool rulesPage = page == PageReplyRules1 || page == PageReplyRules2;
        EXPECT_EQ(SettingsDialog::treeImageOf(dialog.pageItem(page)),
                  portPage ? SettingsDialog::ImageLocked : SettingsDialog::ImagePage);
        EXPECT_EQ(dialog.page(page)->isEnabled(), !portPage || rulesPage);
    }
    // These controls are set programmatically because disabled widgets take no key clicks. The
    // assertions after the click show which of these edits apply keeps and which it drops.
    dialog.basicPage()->nameEdit()->setText(QStringLiteral("走行中"));
    dialog.connectionPage(0)->baudEdit()->setText(QStringLiteral("115200"));
    dialog.behaviourPage(1)->scriptBox()->setChecked(true);
    dialog.logDisplayPage()->textColorButton(0, KindReceive)->setColor(rgb(0, 200, 0));
    dialog.findChild<QPushButton*>(QStringLiteral("applyButton"))->click();
    ASSERT_EQ(applied.count, 1);
    EXPECT_EQ(sjisToQString(applied.set.setName), QStringLiteral("走行中"));
    EXPECT_EQ(applied.set.ports[0].logTextColor[KindReceive], rgb(0, 200, 0));
    // The edit was given 115200, yet the stored rate is still the one from `current`, because a
    // locked connection page contributes nothing.
    EXPECT_EQ(applied.set.ports[0].baudRate, current.ports[0].baudRate);
    EXPECT_EQ(applied.set.ports[1].scriptMode, 0);
    // The notice flag is true here only because the log text colour was changed.
    EXPECT_TRUE(applied.displayChanged);
}

TEST(CommSettingsDialog, TheDisplayNoticeComesOnlyWithADisplayChange)
{
    CommSettingsDialog dialog(CommSet{}, false, PageLogDisplay);
    Applied applied;
    record(dialog, applied);
    EXPECT_EQ(dialog.currentPage(), PageLogDisplay);
    // Applying the default set unchanged gives back an equal set with no display notice.
    dialog.apply();
    EXPECT_FALSE(applied.displayChanged);
    EXPECT_EQ(applied.set, CommSet{}) << "an apply without a change changes nothing";
    dialog.logDisplayPage()->textColorButton(1, KindSend)->setColor(rgb(1, 2, 3));
    dialog.apply();
    EXPECT_TRUE(applied.displayChanged);
    // The second identical apply reports no display change. The comparison is therefore against
    // the last applied display, not against the one the dialog was built with.
    dialog.apply();
    EXPECT_FALSE(applied.displayChanged) << "the same display again";
    // A sub-option follows its show box.
    LogDisplayPage* log = dialog.logDisplayPage();
    // Unchecking the send show box of port 0 disables that kind's detail box. The receive kind of
    // the same port keeps its detail box enabled.
    log->showBox(0, KindSend)->setChecked(false);
    EXPECT_FALSE(log->detailBox(0, KindSend, 1)->isEnabled());
    EXPECT_TRUE(log->detailBox(0, KindReceive, 1)->isEnabled());
}

TEST(CommSettingsDialog, CustomFlowStoresTheFlowDialogsValues)
{
    CommSet current;
    // A non-default value, so the flow dialog can be seen opening on the page's copy of these
    // values.
    current.ports[0].flow.fOutX = 1;
    CommSettingsDialog dialog(current, false, PageConnection1);
    Applied applied;
    record(dialog, applied);
    ConnectionPage* page = dialog.connectionPage(0);
    // The flow button stays disabled while the flow combo is at index 0. Index 1 is the custom
    // mode that enables it.
    EXPECT_FALSE(page->flowButton()->isEnabled());
    page->flowCombo()->setCurrentIndex(1);
    ASSERT_TRUE(page->flowButton()->isEnabled());
    answerNextDialog<FlowControlDialog>([](FlowControlDialog& flow) {
        // combo(6) shows TRUE because of the fOutX = 1 set on `current` above. This is checked
        // again after apply.
        EXPECT_EQ(flow.combo(6)->currentText(), QStringLiteral("TRUE")); // fOutX
        EXPECT_EQ(flow.xonCharEdit()->text(), QStringLiteral("11"));
        flow.combo(7)->setCurrentIndex(1); // fTXContinueOnXoff TRUE
        // Typed "g1" comes back upper-cased as "G1", so the edit changes case but accepts a
        // non-hex letter. After apply, XoffChar is 0, because "G1" does not give a byte value.
        setText(flow.xoffCharEdit(), QStringLiteral("g1"));
        EXPECT_EQ(flow.xoffCharEdit()->text(), QStringLiteral("G1"));
        flow.accept();
    });
    page->flowButton()->click();
    dialog.apply();
    EXPECT_EQ(applied.set.ports[0].flowMode, 1);
    EXPECT_EQ(applied.set.ports[0].flow.fTXContinueOnXoff, 1);
    EXPECT_EQ(applied.set.ports[0].flow.fOutX, 1);
    EXPECT_EQ(applied.set.ports[0].flow.XoffChar, 0);

    // Cancel of the flow dialog keeps the page's copy.
    answerNextDialog<FlowControlDialog>([](FlowControlDialog& flow) {
        flow.combo(7)->setCurrentIndex(0);
        flow.reject();
    });
    page->flowButton()->click();
    dialog.apply();
    EXPECT_EQ(applied.set.ports[0].flow.fTXContinueOnXoff, 1);
}

TEST(CommSettingsDialog, TheEditsRulesAsTyped)
{
    CommSettingsDialog dialog(CommSet{}, false, PageConnection1);
    Applied applied;
    record(dialog, applied);
    ConnectionPage* connection = dialog.connectionPage(0);
    // The digits-only validator drops the "x" as it is typed. The edit keeps "9", but apply stores
    // 16 for it, as checked below, so the stored limit is not always the typed number.
    setText(connection->rxLimitEdit(), QStringLiteral("9x"));
    EXPECT_EQ(connection->rxLimitEdit()->text(), QStringLiteral("9")) << "digits only";
    // An empty rate edit is stored as 9600.
    setText(connection->baudEdit(), QString());
    // Eleven digits are typed and only nine are kept, giving 123456789, which is also the stored
    // queue size.
    setText(connection->txQueueEdit(), QStringLiteral("12345678901"));
    EXPECT_EQ(connection->txQueueEdit()->text(), QStringLiteral("123456789")) << "nine at most";
    BehaviourPage* behaviour = dialog.behaviourPage(0);
    behaviour->replyBox()->setChecked(true);
    // As with the XOFF character, "G1" is not a byte value and is stored as reply byte 0.
    setText(behaviour->replyByteEdit(), QStringLiteral("G1"));
    dialog.apply();
    EXPECT_EQ(applied.set.ports[0].rxLimit, 16);
    EXPECT_EQ(applied.set.ports[0].baudRate, 9600);
    EXPECT_EQ(applied.set.ports[0].txQueueSize, 123456789);
    EXPECT_EQ(applied.set.ports[0].replyByte, 0);

    // Choosing a rate copies it into the edit; the framing controls follow the mode.
    connection->baudCombo()->setCurrentIndex(connection->baudCombo()->findText("57600"));
    // QComboBox::setCurrentIndex does not emit `activated`, which Qt sends only for user choices.
    // The test emits it by hand so that the rate is copied into the edit.
    emit connection->baudCombo()->activated(connection->baudCombo()->currentIndex());
    EXPECT_EQ(connection->baudEdit()->text(), QStringLiteral("57600"));
    // Frame mode 2 shows the character edit, hides the size edit and relabels the row. Mode 0
    // hides the label entirely.
    connection->frameCombo()->setCurrentIndex(2);
    EXPECT_TRUE(connection->frameCharsEdit()->isVisibleTo(connection));
    EXPECT_FALSE(connection->frameSizeEdit()->isVisibleTo(connection));
    EXPECT_EQ(connection->frameLabel()->text(), QStringLiteral("Char指定"));
    connection->frameCombo()->setCurrentIndex(0);
    EXPECT_FALSE(connection->frameLabel()->isVisibleTo(connection));
    // Turning the port off hides the COM part and disables the receive limit edit.
    connection->enabledBox()->setChecked(false);
    EXPECT_FALSE(connection->comPart()->isVisibleTo(connection));
    EXPECT_FALSE(connection->rxLimitEdit()->isEnabled());
}

TEST(CommSettingsDialog, SequenceAndIdleGapModesShowTheirEditsAndHints)
{
    CommSettingsDialog dialog(CommSet{}, false, PageConnection1);
    Applied applied;
    record(dialog, applied);
    ConnectionPage* page = dialog.connectionPage(0);
    const auto shown = [page](QWidget* w) { return w->isVisibleTo(page); };

    // Mode 3 shows only the byte sequence edit, hiding both the gap edit and the character edit.
    page->frameCombo()->setCurrentIndex(3);
    EXPECT_EQ(page->frameLabel()->text(), QStringLiteral("終端バイト列"));
    EXPECT_TRUE(shown(page->frameSequenceEdit()));
    EXPECT_FALSE(shown(page->frameGapEdit()) || shown(page->frameCharsEdit()));
    // "0d 0" has a lone hex digit at its fourth character. The error label appears and names that
    // position.
    setText(page->frameSequenceEdit(), QStringLiteral("0d 0"));
    EXPECT_TRUE(shown(page->frameSequenceError()));
    EXPECT_TRUE(page->frameSequenceError()->text().startsWith(QStringLiteral("4文字目")))
        << page->frameSequenceError()->text().toStdString();
    dialog.apply();
    EXPECT_EQ(applied.set.ports[0].frameMode, 3);
    // While the sequence is invalid, apply stores the frame mode but leaves the sequence empty.
    EXPECT_TRUE(applied.set.ports[0].frameSequence.isEmpty()) << "a bad sequence is not stored";
    // Typing "A" completes "0d 0A", which is bytes 0x0D 0x0A, and so "\r\n" is stored. The error
    // label hides again.
    QTest::keyClicks(page->frameSequenceEdit(), QStringLiteral("A"));
    EXPECT_FALSE(shown(page->frameSequenceError()));
    dialog.apply();
    EXPECT_EQ(applied.set.ports[0].frameSequence, QByteArray("\r\n"));

    page->frameCombo()->setCurrentIndex(4);
    EXPECT_EQ(page->frameLabel()->text(), QStringLiteral("無受信時間"));
    EXPECT_FALSE(shown(page->frameSequenceEdit()) || shown(page->frameSequenceError()));
    EXPECT_TRUE(shown(page->frameGapEdit()));
    // The hint follows the rate and framing. The three expected values match 3.5 character times
    // rounded up. At 9600 8N1, 10 bits take about 1.04 ms, and 3.5 of them are about 3.6, so 4. At
    // 1200 8N1 it is about 29.2, so 30. At 1200 8E1, 11 bits give about 32.1, so 33.
    EXPECT_TRUE(page->frameGapHint()->text().contains(QStringLiteral("4ミリ秒")))
        << "9600 8N1: " << page->frameGapHint()->text().toStdString();
    setText(page->baudEdit(), QStringLiteral("1200"));
    EXPECT_TRUE(page->frameGapHint()->text().contains(QStringLiteral("30ミリ秒")))
        << "1200 8N1: " << page->frameGapHint()->text().toStdString();
    page->parityCombo()->setCurrentIndex(2);
    EXPECT_TRUE(page->frameGapHint()->text().contains(QStringLiteral("33ミリ秒")))
        << "1200 8E1: " << page->frameGapHint()->text().toStdString();
    // The gap edit drops the "x" as well, and 5 is stored with mode 4.
    setText(page->frameGapEdit(), QStringLiteral("5x"));
    dialog.apply();
    EXPECT_EQ(applied.set.ports[0].frameMode, 4);
    EXPECT_EQ(applied.set.ports[0].frameGap, 5);
}

TEST(CommSettingsDialog, ScriptModeDisablesEveryOtherBehaviourControl)
{
    CommSettingsDialog dialog(CommSet{}, false, PageBehaviour1);
    BehaviourPage* page = dialog.behaviourPage(0);
    // Both boxes are turned on first, so the test below shows that script mode disables controls
    // whose own boxes are checked.
    page->idleBox()->setChecked(true);
    page->randomBox()->setChecked(true);
    EXPECT_TRUE(page->idleEdit()->isEnabled());
    EXPECT_TRUE(page->randomButton()->isEnabled());
    // Script mode disables every other behaviour control in the list. The script box itself stays
    // enabled so it can be turned off again.
    page->scriptBox()->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{
             page->idleBox(), page->idleEdit(), page->autoSendBox(), page->randomBox(),
             page->randomButton(), page->randomPerSendBox(), page->randomPeriodEdit(),
             page->disconnectAfterSendBox(), page->disconnectAfterReceiveBox(), page->replyBox(),
             page->replyTargetCombo(), page->replyKindButton(2), page->replyByteEdit(),
             page->extensionBox()})
        EXPECT_FALSE(w->isEnabled()) << w->accessibleName().toStdString();
    EXPECT_TRUE(page->scriptBox()->isEnabled());
    // Leaving script mode gives each control back the state its own box gives it. The idle edit
    // returns because its box was checked. The auto-send and reply byte edits stay off because
    // their boxes never were. The extension box is enabled again.
    page->scriptBox()->setChecked(false);
    EXPECT_TRUE(page->idleEdit()->isEnabled());
    EXPECT_FALSE(page->autoSendEdit()->isEnabled()) << "its own box is off";
    EXPECT_FALSE(page->replyByteEdit()->isEnabled());
    EXPECT_TRUE(page->extensionBox()->isEnabled());
}

TEST(CommSettingsDialog, ThePortComboOffersFoundDevicesNullModemEndsAndComPorts)
{
    CommSet current;
    // comPort is zero-based. Index 2 is shown as "COM3", and typing "COM9" below stores 8.
    current.ports[0].comPort = 2;
    CommSettingsDialog dialog(current, false, PageConnection1);
    Applied applied;
    record(dialog, applied);
    ConnectionPage* page = dialog.connectionPage(0);
    EXPECT_EQ(page->portCombo()->currentText(), QStringLiteral("COM3"));
    PortInfo usb;
    usb.path = "/dev/ttyUSB0";
    usb.description = "FT232R USB UART";
    usb.usbVendorId = 0x0403;
    usb.usbProductId = 0x6001;
    usb.byIdPath = "/dev/serial/by-id/usb-FTDI-if00";
    PortInfo nullB;
    nullB.path = "null-modem:B";
    // Installing the scanner rescans at once. The combo then holds the two found entries plus 128
    // COM entries, and the earlier choice survives the rescan.
    page->setPortScanner([=] { return std::vector<PortInfo>{usb, nullB}; });
    ASSERT_EQ(page->portCombo()->count(), 2 + 128);
    EXPECT_EQ(page->portCombo()->currentText(), QStringLiteral("COM3")) << "kept over a re-scan";
    page->portCombo()->setCurrentIndex(0);
    // Index 0 is the first found device. Apply stores its by-id path rather than its plain path.
    emit page->portCombo()->activated(0);
    dialog.apply();
    EXPECT_EQ(applied.set.ports[0].devicePath, QByteArray("/dev/serial/by-id/usb-FTDI-if00"));

    // Free text that is not a COM name is stored as the device path. "COM9" instead clears the
    // path and sets comPort 8.
    page->portCombo()->setEditText(QStringLiteral("/dev/ttyV7"));
    dialog.apply();
    EXPECT_EQ(applied.set.ports[0].devicePath, QByteArray("/dev/ttyV7"));
    page->portCombo()->setEditText(QStringLiteral("COM9"));
    dialog.apply();
    EXPECT_TRUE(applied.set.ports[0].devicePath.isEmpty());
    EXPECT_EQ(applied.set.ports[0].comPort, 8);
}

TEST(CommSettingsDialog, ThePortComboFollowsDevicesPluggedInAndOut)
{
    CommSet current;
    CommSettingsDialog dialog(current, false, PageConnection1);
    ConnectionPage* page = dialog.connectionPage(0);
    // Events published on the watcher make the page rescan through the scanner installed below.
    // `found` is captured by reference, so changing it changes what the next rescan returns.
    auto watcher = std::make_shared<DeviceWatcher>();
    page->setDeviceWatcher(watcher);
    std::vector<PortInfo> found;
    page->setPortScanner([&] { return found; });
    const int none = page->portCombo()->count();
    // The path is typed before any device exists.
    page->portCombo()->setEditText(QStringLiteral("/dev/ttyUSB0"));

    PortInfo usb;
    usb.path = "/dev/ttyUSB0";
    usb.description = "FT232R USB UART";
    found = {usb};
    watcher->publish({DeviceEvent::Kind::Appeared, usb.path});
    // The combo updates asynchronously after the event, so qWaitFor polls for up to five seconds
    // until one entry has been added.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->portCombo()->count() == none + 1; }, 5000));
    // What the user typed before the device came is the choice, now found in the list.
    EXPECT_EQ(page->portCombo()->currentIndex(), 0);
    found.clear();
    watcher->publish({DeviceEvent::Kind::Removed, usb.path});
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->portCombo()->count() == none; }, 5000));
    // After the device is removed, the entry disappears, but the typed path stays as the combo's
    // text.
    EXPECT_EQ(page->portCombo()->currentText(), QStringLiteral("/dev/ttyUSB0"));
}

TEST(OtherSettingsDialog, AutoSaveControlsLogCountAndMenuAnimation)
{
    AppSettings current = defaultAppSettings();
    // 42 is not one of the combo's choices. The combo shows "(none)" and apply stores 0.
    current.menuEffect = 42;
    OtherSettingsDialog dialog(current, PageLog);
    QSignalSpy applied(&dialog, &OtherSettingsDialog::applied);
    LogPage* log = dialog.logPage();
    EXPECT_EQ(dialog.currentPage(), PageLog);
    // Unit index 0 disables the path, browse and prefix controls. Indexes 1 and 2 enable them.
    log->unitCombo()->setCurrentIndex(2);
    EXPECT_TRUE(log->pathEdit()->isEnabled());
    EXPECT_TRUE(log->browseButton()->isEnabled());
    EXPECT_TRUE(log->prefixEdit()->isEnabled());
    log->unitCombo()->setCurrentIndex(0);
    EXPECT_FALSE(log->pathEdit()->isEnabled());
    EXPECT_FALSE(log->prefixEdit()->isEnabled());
    // The injected browser stands in for the folder picker, so the test gets a fixed path without
    // a native dialog.
    log->setFolderBrowser([](const QString&, QWidget*) { return QStringLiteral("/tmp/logs"); });
    log->unitCombo()->setCurrentIndex(1);
    log->browseButton()->click();
    EXPECT_EQ(log->pathEdit()->text(), QStringLiteral("/tmp/logs"));
    // "3" is typed, but apply stores maxLog 10, as checked below.
    setText(log->countEdit(), QStringLiteral("3"));
    EXPECT_EQ(dialog.systemPage()->menuEffectCombo()->currentText(), QStringLiteral("(none)"));
    dialog.apply();
    ASSERT_EQ(applied.count(), 1);
    EXPECT_EQ(dialog.settings().maxLog, 10);
    EXPECT_EQ(dialog.settings().menuEffect, 0);
    EXPECT_EQ(dialog.settings().autoSaveUnit, 1);
    EXPECT_EQ(dialog.settings().autoSavePath, QStringLiteral("/tmp/logs"));
    // Argument 1 of the spied `applied` signal carries the change flags. The count change is
    // flagged and the font is not.
    const auto changes = applied.at(0).at(1).value<OtherSettingsChanges>();
    EXPECT_TRUE(changes.maxLog);
    EXPECT_FALSE(changes.logFont);
    // The static lastPage keeps the page the dialog was on, for the next time it opens.
    EXPECT_EQ(OtherSettingsDialog::lastPage, PageLog);
}

TEST(OtherSettingsDialog, DesignCopiesFollowTheWindowChoiceAndCancelLeavesThemAlone)
{
    const AppSettings current = defaultAppSettings();
    OtherSettingsDialog dialog(current, PageEditor);
    QSignalSpy applied(&dialog, &OtherSettingsDialog::applied);
    EditorPage* page = dialog.editorPage();
    // The window combo chooses which design copy the other controls edit. The preview follows each
    // control change at once.
    page->windowCombo()->setCurrentIndex(DesignDetail);
    // Combo index 2, labelled "4 Byte", is stored as groupSize 2.
    page->groupCombo()->setCurrentIndex(2); // 4 Byte
    EXPECT_EQ(page->preview()->display().groupSize, 2) << "the preview follows at once";
    // Switching to the editor design loads its unchanged values. Switching back to the detail
    // design shows that its edited group size was kept.
    page->windowCombo()->setCurrentIndex(DesignEditor);
    EXPECT_EQ(page->groupCombo()->currentIndex(), current.editorDesign.groupSize);
    EXPECT_EQ(page->preview()->display(), current.editorDesign);
    page->windowCombo()->setCurrentIndex(DesignDetail);
    EXPECT_EQ(page->groupCombo()->currentIndex(), 2);
    // Cancel emits nothing, and settings() still equals the input even though a design copy was
    // edited.
    dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(dialog.settings(), current);
}

TEST(RandomDialogs, InputMessagesAndClamps)
{
    std::vector<QString> messages;
    // The asker stands in for the message box. It records each text and answers Ok, so no modal
    // box blocks the test.
    auto asker = [&](QWidget*, QMessageBox::Icon, const QString& text,
                     QMessageBox::StandardButtons) {
        messages.push_back(text);
        return QMessageBox::Ok;
    };
    RandomInputDialog dialog(nullptr);
    dialog.setAsker(asker);
    // A new dialog starts on type char, with a minimum of -128.
    EXPECT_EQ(dialog.typeCombo()->currentText(), QStringLiteral("char"));
    EXPECT_EQ(dialog.minEdit()->text(), QStringLiteral("-128"));
    // The hex field drops "xyz" as it is typed, and start becomes 0x10.
    setText(dialog.startEdit(), QStringLiteral("10xyz"));
    EXPECT_EQ(dialog.startEdit()->text(), QStringLiteral("10"));
    // The end 0x0F lies before the start 0x10. Accept shows one message and the dialog is not
    // accepted.
    setText(dialog.endEdit(), QStringLiteral("0F"));
    dialog.accept();
    ASSERT_EQ(messages.size(), 1u);
    // Each message names the wrong field, what it holds and what it may hold.
    EXPECT_EQ(messages[0],
              QStringLiteral("入力アドレスが誤っています。\n終了アドレス(16進) [0F] が開始アドレス"
                             "(16進) [10] より前です。終了アドレスには開始アドレス以上の値 (10 ～ "
                             "FFFFFFFF) を入れてください。"));
    EXPECT_FALSE(dialog.result() == QDialog::Accepted);
    setText(dialog.endEdit(), QStringLiteral("1F"));
    // Equal minimum and maximum are refused, so the minimum must be strictly smaller. The maximum
    // edit keeps the user's text.
    setText(dialog.minEdit(), QStringLiteral("5"));
    setText(dialog.maxEdit(), QStringLiteral("5"));
    dialog.accept();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1],
              QStringLiteral("ランダム範囲が誤っています。\n最小値(10進) [5] は最大値(10進) [5] "
                             "より小さくしてください。char で使える範囲は -128 ～ 127 です。"));
    EXPECT_EQ(dialog.maxEdit()->text(), QStringLiteral("5")) << "the user's text stays";
    dialog.typeCombo()->setCurrentIndex(RandomByte);
    // Choosing byte through the activated signal resets the maximum edit to 255.
    emit dialog.typeCombo()->activated(RandomByte);
    EXPECT_EQ(dialog.maxEdit()->text(), QStringLiteral("255"));
    // 300 is out of range for a byte. Accept still succeeds with no message and stores an
    // unsignedMax of 255.
    setText(dialog.maxEdit(), QStringLiteral("300"));
    dialog.accept();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.area().start, 0x10u);
    EXPECT_EQ(dialog.area().unsignedMax, 255u);
}

TEST(RandomDialogs, DeletingTheLastOfThreeRowsSelectsTheNewLastRow)
{
    // Three areas at starts 0, 4 and 8. Column 1 of the list shows each start as eight hex digits.
    std::vector<RandomArea> areas(3);
    for (std::uint32_t i = 0; i < 3; ++i) {
        areas[i].start = i * 4;
        areas[i].end = i * 4 + 1;
        areas[i].signedMax = 9;
    }
    RandomSettingsDialog dialog(encodeRandomAreas(areas));
    int asked = 0;
    dialog.setAsker([&](QWidget*, QMessageBox::Icon icon, const QString& text,
                        QMessageBox::StandardButtons) {
        ++asked;
        EXPECT_EQ(icon, QMessageBox::Question);
        EXPECT_EQ(text, QStringLiteral("選択されたランダムデータを削除します。\nよろしいですか？"));
        return QMessageBox::Ok;
    });
    QTreeWidget* list = dialog.list();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("00000004"));
    // With no current item, deleteArea neither asks nor deletes.
    dialog.deleteArea();
    EXPECT_EQ(asked, 0) << "nothing selected, nothing asked";
    // Deleting the last of three rows selects the new last row, index 1.
    list->setCurrentItem(list->topLevelItem(2));
    dialog.deleteArea();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.model().selected(), 1);
    EXPECT_TRUE(list->topLevelItem(1)->isSelected());
    // moveUp swaps row 1 (start 4) above row 0, and the selection moves with it.
    dialog.moveUp();
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("00000004"));
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    // Adding through the input dialog appends and selects.
    dialog.setAreaInput([](const RandomArea*, QWidget*) -> std::optional<RandomArea> {
        RandomArea area;
        area.start = 0x20;
        area.end = 0x21;
        area.signedMax = 1;
        return area;
    });
    dialog.addArea();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_TRUE(list->topLevelItem(2)->isSelected());
    // areas() returns the encoded form, so it is decoded to check the new third entry.
    EXPECT_EQ(decodeRandomAreas(dialog.areas())[2].start, 0x20u);
}

TEST(ExtensionDialogs, TheSelectionListsType65AndANullCommentShowsEmpty)
{
    // The list comes from the fixed plugin directory. Each row holds a 1-based number, the file
    // name, the type as eight hex digits, and the comment.
    DllSelectDialog dialog(listExtensions({FIXED_PLUGIN_DIR}));
    std::vector<QString> messages;
    dialog.setAsker(
        [&](QWidget*, QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
            messages.push_back(text);
            return QMessageBox::Ok;
        });
    QTreeWidget* list = dialog.list();
    QTreeWidgetItem* type65 = nullptr;
    QTreeWidgetItem* nullComment = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        EXPECT_EQ(item->text(0), QString::number(i + 1));
        if (item->text(1) == QStringLiteral("type65.so")) type65 = item;
        if (item->text(1) == QStringLiteral("null_comment.so")) nullComment = item;
    }
    ASSERT_NE(type65, nullptr);
    ASSERT_NE(nullComment, nullptr);
    EXPECT_EQ(type65->text(2), QStringLiteral("0x00000065"));
    EXPECT_EQ(type65->text(3), QStringLiteral("Type 65 library"));
    EXPECT_EQ(nullComment->text(3), QString());
    // Accepting with no row selected shows one message and does not accept.
    dialog.accept();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("DLLが選択されていません"));
    list->setCurrentItem(nullComment);
    // A library with a null comment shows "Comment(1):" followed by an empty line in the details.
    EXPECT_TRUE(dialog.details()->toPlainText().contains(QStringLiteral("Comment(1):\n\n")));
    list->setCurrentItem(type65);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.resultName(), QStringLiteral("type65.so"));
}

TEST(ExtensionDialogs, TheExtensionPageShowsTheLibraryAndClearsItAfterAsking)
{
    ::setenv(kExtensionPathVariable, FIXED_PLUGIN_DIR, 1);
    // The page writes into `form` itself. After the selection its dllName changes and the old
    // settings are cleared.
    ExtensionForm form{"type65.so", "old"};
    ExtensionPage page(0, form);
    // The page loads the named library from the directory set in the environment above, and shows
    // its type and both comments.
    EXPECT_EQ(page.typeEdit()->text(), QStringLiteral("0x00000065"));
    EXPECT_EQ(page.commentEdit(0)->text(), QStringLiteral("Type 65 library"));
    EXPECT_EQ(page.commentEdit(1)->text(), QStringLiteral("second comment"));
    EXPECT_TRUE(page.clearButton()->isEnabled());
    // The selector receives the current name and returns the new one in place of the selection
    // dialog.
    page.setSelector([](const QString& current, QWidget*) -> std::optional<QString> {
        EXPECT_EQ(current, QStringLiteral("type65.so"));
        return QStringLiteral("null_comment.so");
    });
    page.selectButton()->click();
    EXPECT_EQ(form.dllName, QByteArray("null_comment.so"));
    EXPECT_TRUE(form.dllSettings.isEmpty());
    EXPECT_EQ(page.commentEdit(0)->text(), QString());
    EXPECT_EQ(page.commentEdit(1)->text(), QStringLiteral("two"));
    // `answer` is captured by reference, so each click can get a different reply. Cancel keeps the
    // library, and Ok clears the name, the type and both buttons.
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    page.setAsker([&](QWidget*, QMessageBox::Icon, const QString&, QMessageBox::StandardButtons) {
        return answer;
    });
    page.clearButton()->click();
    EXPECT_FALSE(form.dllName.isEmpty());
    answer = QMessageBox::Ok;
    page.clearButton()->click();
    EXPECT_TRUE(form.dllName.isEmpty());
    EXPECT_FALSE(page.clearButton()->isEnabled());
    EXPECT_FALSE(page.detailButton()->isEnabled());
    EXPECT_TRUE(page.typeEdit()->text().isEmpty());
    ::unsetenv(kExtensionPathVariable);
}

// Every field of both ports changed through the dialog's controls, the set written with the set
// writer and read back by `quellmar set show`.
TEST(CommSettingsDialog, EveryFieldOfBothPortsRoundTripsThroughTheSetFile)
{
    ::setenv(kExtensionPathVariable, FIXED_PLUGIN_DIR, 1);
    // One apply after changing every control on both ports. The expectations then check each
    // field, and the file round trip compares the JSON forms.
    CommSettingsDialog dialog(CommSet{}, false, PageBasic);
    Applied applied;
    record(dialog, applied);
    dialog.basicPage()->nameEdit()->setText(QStringLiteral("全項目"));
    dialog.basicPage()->commentEdit()->setPlainText(QStringLiteral("説明\n二行目"));

    // A single byte-type area, handed to both ports through the injected area editor.
    const QByteArray areas = encodeRandomAreas(
        {RandomArea{.start = 1, .end = 2, .type = RandomByte, .unsignedMin = 3, .unsignedMax = 4}});
    for (int p = 0; p < kPortCount; ++p) {
        // n is "1" or "2". Appended to a prefix it gives different values for each port, for
        // example "100" + n gives 1001 and 1002.
        const QString n = QString::number(p + 1);
        ConnectionPage* c = dialog.connectionPage(p);
        // Port 0's box goes off and then on, so its toggle handling runs both ways. Port 1's is
        // simply set on. Both ports end up enabled.
        c->enabledBox()->setChecked(p == 1);
        c->enabledBox()->setChecked(true);
        setText(c->rxLimitEdit(), "100" + n);
        // "COM7" becomes comPort 6 with an empty device path. The null-modem name is kept as the
        // path.
        c->portCombo()->setEditText(p == 0 ? QStringLiteral("COM7")
                                           : QStringLiteral("null-modem:B"));
        setText(c->baudEdit(), "1920" + n);
        // Port 1 picks data bits 2, parity 3 and stop bits 2, as checked below.
        c->dataBitsCombo()->setCurrentIndex(1 + p);
        c->parityCombo()->setCurrentIndex(2 + p);
        c->stopBitsCombo()->setCurrentIndex(1 + p);
        c->flowCombo()->setCurrentIndex(1);
        answerNextDialog<FlowControlDialog>([p](FlowControlDialog& flow) {
            for (int i = 0; i < 8; ++i)
                flow.combo(i)->setCurrentIndex(i == 2 || i == 3 ? 2 - p : 1 - p % 2);
            setText(flow.xonLimEdit(), QString::number(100 + p));
            setText(flow.xoffLimEdit(), QString::number(200 + p));
            // The lower-case "fe" is stored as 0xFE, just as upper-case "FD" is.
            setText(flow.xonCharEdit(), p == 0 ? QStringLiteral("01") : QStringLiteral("fe"));
            setText(flow.xoffCharEdit(), p == 0 ? QStringLiteral("02") : QStringLiteral("FD"));
            flow.accept();
        });
        c->flowButton()->click();
        // Port 0 gets mode 2, the characters mode, and port 1 gets mode 1, the size mode with 62.
        c->frameCombo()->setCurrentIndex(2 - p);
        setText(c->frameSizeEdit(), "6" + n);
        c->frameCharsEdit()->SetData(p == 0 ? QByteArray("\r\n") : QByteArray("\x03"));
        // Kept while another mode is chosen, like the size and the characters.
        c->frameSequenceEdit()->setText(p == 0 ? QStringLiteral("0d 0a") : QStringLiteral("03"));
        c->frameGapEdit()->setText("1" + n);
        // The port number is appended to the prefix, giving 4091 for port 0 and 8192 for port 1's
        // receive queue.
        setText(c->txQueueEdit(), "409" + n);
        setText(c->rxQueueEdit(), "819" + n);
        c->retryBox()->setChecked(true);
        setText(c->retryEdit(), "150" + n);

        BehaviourPage* b = dialog.behaviourPage(p);
        b->idleBox()->setChecked(true);
        setText(b->idleEdit(), "70" + n);
        b->autoSendBox()->setChecked(true);
        setText(b->autoSendEdit(), "90" + n);
        b->randomBox()->setChecked(true);
        // The area editor returns the fixed encoded areas whatever it is handed. That value is
        // what is stored as randomAreas.
        b->setAreaEditor(
            [&](const ByteBuffer&, QWidget*) { return std::optional<ByteBuffer>(areas); });
        b->randomButton()->click();
        setText(b->randomPeriodEdit(), "2" + n);
        b->randomPerSendBox()->setChecked(true);
        b->disconnectAfterSendBox()->setChecked(true);
        b->disconnectAfterReceiveBox()->setChecked(true);
        b->replyBox()->setChecked(true);
        b->replyTargetCombo()->setCurrentIndex(1 + p);
        b->replyKindButton(1 + p)->setChecked(true);
        setText(b->replyByteEdit(), p == 0 ? QStringLiteral("a5") : QStringLiteral("5A"));
        (p == 0 ? b->scriptBox() : b->extensionBox())->setChecked(true);

        ExtensionPage* e = dialog.extensionPage(p);
        e->setSelector([p](const QString&, QWidget*) {
            return std::optional<QString>(p == 0 ? "type65.so" : "null_comment.so");
        });
        e->selectButton()->click();

        LogDisplayPage* l = dialog.logDisplayPage();
        // The blue part carries p, so port 1's background is stored as rgb(10, 20, 31). Its
        // receive text colour is expected as 42, 50, 61.
        l->backColorButton(p)->setColor(rgb(10, 20, 30 + p));
        for (int kind = 0; kind < kLogKindCount; ++kind) {
            l->textColorButton(p, kind)->setColor(rgb(40 + kind, 50, 60 + p));
            // Each port unchecks a different detail index and hides its message kind. The
            // resulting logShow values differ, 13 against 11, with 0 for the hidden message entry.
            if (kind != KindMessage) l->detailBox(p, kind, p)->setChecked(false);
        }
        l->showBox(p, KindMessage)->setChecked(false);
    }
    dialog.logDisplayPage()->dateFormatCombo()->setCurrentIndex(0);
    // Exactly one emission is expected for the whole set of changes.
    dialog.apply();
    ASSERT_EQ(applied.count, 1);
    const CommSet& set = applied.set;

    // What was entered, field by field.
    const PortSettings& p1 = set.ports[0];
    const PortSettings& p2 = set.ports[1];
    EXPECT_EQ(p1.portEnabled, 1);
    EXPECT_EQ(p2.portEnabled, 1);
    EXPECT_EQ(p1.rxLimit, 1001);
    EXPECT_EQ(p1.comPort, 6);
    EXPECT_TRUE(p1.devicePath.isEmpty());
    EXPECT_EQ(p2.devicePath, QByteArray("null-modem:B"));
    EXPECT_EQ(p2.baudRate, 19202);
    EXPECT_EQ(p2.dataBits, 2);
    EXPECT_EQ(p2.parity, 3);
    EXPECT_EQ(p2.stopBits, 2);
    EXPECT_EQ(p1.flowMode, 1);
    EXPECT_EQ(p1.flow.fDtrControl, 2);
    EXPECT_EQ(p2.flow.fRtsControl, 1);
    EXPECT_EQ(p1.flow.fInX, 1);
    EXPECT_EQ(p1.flow.fOutX, 1);
    EXPECT_EQ(p2.flow.fOutX, 0);
    EXPECT_EQ(p2.flow.XonLim, 101);
    EXPECT_EQ(p2.flow.XoffLim, 201);
    EXPECT_EQ(p2.flow.XonChar, 0xFE);
    EXPECT_EQ(p1.flow.XoffChar, 0x02);
    EXPECT_EQ(p1.frameMode, 2);
    EXPECT_EQ(p1.frameChars, QByteArray("\r\n"));
    EXPECT_EQ(p2.frameMode, 1);
    EXPECT_EQ(p2.frameSize, 62);
    EXPECT_EQ(p1.frameSequence, QByteArray("\r\n"));
    EXPECT_EQ(p2.frameSequence, QByteArray("\x03"));
    EXPECT_EQ(p2.frameGap, 12);
    EXPECT_EQ(p1.txQueueSize, 4091);
    EXPECT_EQ(p2.rxQueueSize, 8192);
    EXPECT_EQ(p2.retryPeriod, 1502);
    EXPECT_EQ(p1.idleDisconnect, 1);
    EXPECT_EQ(p1.idlePeriod, 701);
    EXPECT_EQ(p2.autoSendPeriod, 902);
    EXPECT_EQ(p1.randomAreas, areas);
    EXPECT_EQ(p2.randomPeriod, 22);
    EXPECT_EQ(p2.randomPerSend, 1);
    EXPECT_EQ(p1.disconnectAfterSend, 1);
    EXPECT_EQ(p2.disconnectAfterReceive, 1);
    EXPECT_EQ(p2.replyTarget, 2);
    EXPECT_EQ(p2.replyKind, 2);
    EXPECT_EQ(p1.replyByte, 0xA5);
    EXPECT_EQ(p1.scriptMode, 1);
    EXPECT_EQ(p2.extensionMode, 1);
    EXPECT_EQ(p1.dllName, QByteArray("type65.so"));
    EXPECT_EQ(p2.dllName, QByteArray("null_comment.so"));
    EXPECT_EQ(p2.logBackColor, rgb(10, 20, 31));
    EXPECT_EQ(p2.logTextColor[KindReceive], rgb(42, 50, 61));
    EXPECT_EQ(p1.logShow, (std::array<std::int32_t, 3>{0, 13, 13}));
    EXPECT_EQ(p2.logShow, (std::array<std::int32_t, 3>{0, 11, 11}));
    EXPECT_EQ(set.dateFormat, 0);

    // Written by the set writer and read back by the headless command.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("all.vkr"));
    ASSERT_TRUE(writeCommSetFile(set, path));
    const test::ProgramRun run =
        test::runQuellmar({QStringLiteral("set"), QStringLiteral("show"), path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // fromJson on output that does not parse gives an empty object. The assertion below catches
    // that before the comparisons run.
    const QJsonObject shown = QJsonDocument::fromJson(run.out).object();
    const QJsonObject entered = commSetToJson(set);
    ASSERT_FALSE(shown.isEmpty());
    // Only these four keys are compared, between the command's output and the JSON of the applied
    // set.
    for (const QString& key : {QStringLiteral("ports"), QStringLiteral("setName"),
                               QStringLiteral("comment"), QStringLiteral("dateFormat")})
        EXPECT_EQ(shown.value(key), entered.value(key)) << key.toStdString();
    ::unsetenv(kExtensionPathVariable);
}
