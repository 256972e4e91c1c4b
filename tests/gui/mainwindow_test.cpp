// The main window with real widgets: commands through a port's life on the null-modem cable,
// accelerators, title, status bar, log delete, tray modes, dropped log files, log files and the
// saved layout.

#include "guifixture.h"

#include "gui/hexedit/hexeditview.h"
#include "gui/hexedit/hexeditwindows.h"
#include "gui/hexedit/markerdialogs.h"
#include "gui/log/logfindbar.h"
#include "gui/log/logfindpanel.h"
#include "gui/log/logtablemodel.h"
#include "gui/log/logview.h"
#include "gui/mainwindow/connectionpane.h"
#include "gui/script/scriptpanes.h"
#include "gui/script/scriptwindow.h"
#include "log/logfile.h"
#include "log/statuscodes.h"
#include "settings/setfile.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <functional>

#include <sys/stat.h>

using namespace quellmar;
using namespace quellmar::test;

namespace {

using C = WindowCommand;

// Eight flags for the expected enabled state of the commands, in this order: start, send and stop
// for Port 1, then for Port 2, then load and save. commandsAre also checks the export command
// against the save flag.
struct Enabled
{
    // Aggregate initialisation follows this field order, so a brace list such as {true, false,
    // false, true, false, false, true, false} reads as Port 1 may start, Port 2 may start, and a
    // log may be loaded but not saved.
    bool start1, send1, stop1, start2, send2, stop2, load, save;
};

::testing::AssertionResult commandsAre(MainWindow& w, const Enabled& e)
{
    // Each command paired with the state it should have. ExportLog reuses e.save because the tests
    // expect export to be enabled exactly when saving is.
    const std::pair<C, bool> expected[] = {
        {C::StartPort1, e.start1}, {C::SendPort1, e.send1}, {C::StopPort1, e.stop1},
        {C::StartPort2, e.start2}, {C::SendPort2, e.send2}, {C::StopPort2, e.stop2},
        {C::LoadLog, e.load},      {C::SaveLog, e.save},    {C::ExportLog, e.save},
    };
    // The window refreshes its commands when the port events have been shown: wait for it.
    const bool ok = QTest::qWaitFor(
        [&] {
            // The lambda returns false at the first mismatch so that qWaitFor polls again. It
            // succeeds only when all nine commands match at once, not one by one over the five
            // seconds.
            for (auto [command, enabled] : expected)
                if (w.action(command)->isEnabled() != enabled) return false;
            return true;
        },
        5000);
    // The window reached the expected state within the time limit, so the poll above already
    // proved it and nothing more is checked.
    if (ok) return ::testing::AssertionSuccess();
    // On timeout, every mismatching command is named by its objectName with the state it actually
    // has. When the expected state is enabled, the action was disabled, so the message reads "...
    // is disabled".
    auto failure = ::testing::AssertionFailure();
    for (auto [command, enabled] : expected)
        if (w.action(command)->isEnabled() != enabled)
            failure << w.action(command)->objectName().toStdString() << " is "
                    << (enabled ? "disabled " : "enabled ");
    return failure;
}

// Builds a send record for the given port with the given bytes, stamped with the current local
// time. The tests add these straight to the log store without running any port.
LogRecord sendRecord(int port, const char* bytes)
{
    // The remaining fields keep the defaults LogRecord gives them; only port, kind, data and time
    // are set below.
    LogRecord r;
    r.port = port;
    r.kind = KindSend;
    r.data = ByteBuffer(bytes);
    r.time = LocalTime::now();
    return r;
}

} // namespace

// Runs one pass through both ports on the null-modem set. Each command triggered is followed by
// the enabled state of all commands, the status bar and the connection pane rows that should
// follow it.
TEST_F(WindowFixture, CommandsFollowAPortsLifeOnTheNullModemCable)
{
    // A freshly opened window still has the default communication set, in which only Port 1 is
    // usable.
    MainWindow& w = openWindow();
    // The default set: only Port 1 may start.
    EXPECT_TRUE(commandsAre(w, {true, false, false, false, false, false, true, false}));
    // The second argument is false here. In this test and others the ports are started by their
    // commands afterwards, whereas the closing test passes true and then waits for both ports
    // without triggering a start.
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(nullModemSet()), false));
    // Applying the null-modem set enables Port 2's start as well, while the log commands stay as
    // before: load enabled, save disabled because the log has no records yet.
    EXPECT_TRUE(commandsAre(w, {true, false, false, true, false, false, true, false}));
    // Before any start, index 0 of the status bar shows the idle text.
    EXPECT_EQ(w.portStatusText(0), QStringLiteral("None"));

    // Starting Port 1 turns off its start, turns on its send and stop, and disables load and save
    // while a port runs. Port 2 may still start.
    w.action(C::StartPort1)->trigger();
    EXPECT_TRUE(commandsAre(w, {false, true, true, true, false, false, false, false}));
    // The commands follow the router's flags, the status bar the worker's events: each comes
    // in its own turn of the event loop.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w.portStatusText(0) == QString::fromUtf8("接続中"); }, 5000));
    // Checked again after the wait, so that a timeout reports the text that was actually shown
    // rather than just false.
    EXPECT_EQ(w.portStatusText(0), QString::fromUtf8("接続中"));
    // The icon and the tooltip of the label's parent are checked too, since all three are updated
    // from the same port event.
    EXPECT_EQ(w.portStatusIcon(0), IconConnected);
    EXPECT_EQ(w.portStatusLabel(0)->parentWidget()->toolTip(), QString::fromUtf8("接続中"));
    // The connection pane gets its row in a later turn of the event loop, so it is awaited rather
    // than read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.connectionPane()->rows()->rowCount() == 1; }, 5000));
    // Column 1 shows the port number followed by "(-)", and column 3 the device side of the
    // null-modem pair.
    EXPECT_EQ(w.connectionPane()->rows()->item(0, 1)->text(), QStringLiteral("1:(-)"));
    EXPECT_EQ(w.connectionPane()->rows()->item(0, 3)->text(), QStringLiteral("null-modem:A"));
    // While any port runs, the log view refuses dropped files, matching the disabled load command.
    EXPECT_FALSE(w.logView()->acceptsFiles());

    // With both ports running, neither start is enabled, and load and save stay off.
    w.action(C::StartPort2)->trigger();
    EXPECT_TRUE(commandsAre(w, {false, true, true, false, true, true, false, false}));
    // Each running port has its own row, so two rows are expected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.connectionPane()->rows()->rowCount() == 2; }, 5000));
    // Sending reaches the other end: a receive record of Port 2.
    w.action(C::SendPort1)->trigger();
    // The search scans the whole store for a receive record on port index 1, which is Port 2. It
    // shows that bytes sent from Port 1 crossed the cable to the other end.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Records are indexed from 0 up to RecordCount; the store may also hold status
            // records, which the kind check skips.
            for (int i = 0; i < w.logStore().RecordCount(); ++i) {
                const LogRecord& r = w.logStore().RecordAt(i);
                if (r.port == 1 && r.kind == KindReceive) return true;
            }
            return false;
        },
        5000));

    // Stopping Port 1 while Port 2 still runs gives back start for Port 1 only; load and save stay
    // off until no port runs.
    w.action(C::StopPort1)->trigger();
    EXPECT_TRUE(commandsAre(w, {true, false, false, false, true, true, false, false}));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w.portStatusText(0) == QStringLiteral("None"); }, 5000));
    // One row remains, and it is Port 2's, as the next check confirms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.connectionPane()->rows()->rowCount() == 1; }, 5000));
    EXPECT_EQ(w.connectionPane()->rows()->item(0, 1)->text(), QStringLiteral("2:(-)"));
    // With both ports stopped, load and save are enabled again. Save is enabled because the log
    // now holds the records from the run.
    w.action(C::StopPort2)->trigger();
    EXPECT_TRUE(commandsAre(w, {true, false, false, true, false, false, true, true}));
    EXPECT_TRUE(w.logView()->acceptsFiles());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.connectionPane()->rows()->rowCount() == 0; }, 5000));
}

// A port disabled in the set when applied cannot start. Enabling it later through the settings
// path must make its start command usable at once, and keep it so after the other port stops.
TEST_F(WindowFixture, APortEnabledInTheSettingsWhileTheOtherRunsCanBeStarted)
{
    MainWindow& w = openWindow();
    CommSet set = nullModemSet();
    // Port 2 is switched off in the set before it is applied.
    set.ports[1].portEnabled = 0;
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(set), false));
    w.action(C::StartPort1)->trigger();
    // waitForPort is passed the port index and two flags, and it blocks until they hold for Port
    // 1.
    ASSERT_TRUE(waitForPort(0, true, true));
    EXPECT_FALSE(w.action(C::StartPort2)->isEnabled());

    // As the communication settings dialog applies and closes with OK.
    CommSet both = w.commSet();
    // The edit is made on a copy of the window's current set and handed back with takeCommSet, the
    // way the settings dialog does it.
    both.ports[1].portEnabled = 1;
    w.takeCommSet(both);
    // A title refresh alone is enough to recompute the start command for Port 2 while Port 1 is
    // running.
    w.frameRefresh(MainWindow::FrameRefresh::Title);
    EXPECT_TRUE(w.action(C::StartPort2)->isEnabled());

    // Still so once Port 1 has stopped, without another visit to the settings.
    w.action(C::StopPort1)->trigger();
    // The log commands only return once the stop has been processed, so the test waits for Port 1
    // to report that it is not running.
    ASSERT_TRUE(waitForPort(0, false, false));
    // Port 2 may still start without the settings being applied again, so the enabled flag set
    // above survived the refresh that followed the stop.
    EXPECT_TRUE(commandsAre(w, {true, false, false, true, false, false, true, true}));
    w.action(C::StartPort2)->trigger();
    EXPECT_TRUE(waitForPort(1, true, true));
}

// A device path that does not exist makes each open attempt fail. The port keeps retrying every
// retryPeriod until it is stopped, and counts as running all the while.
TEST_F(WindowFixture, AConnectionThatFailsWaitsAndRetriesUntilStopped)
{
    MainWindow& w = openWindow();
    CommSet set = nullModemSet();
    // The path lies in the fixture's directory and names no device, so every open fails with
    // StatusOpenError.
    set.ports[0].devicePath = QFile::encodeName(path(QStringLiteral("no-such-device")));
    // The retry period is 100 ms, short enough for two failures to be logged well inside the
    // five-second wait below.
    set.ports[0].retryPeriod = 100;
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(set), false));
    w.action(C::StartPort1)->trigger();
    // Two failed attempts: the port was restarted after the first.
    const auto openFailures = [&] {
        // Counts the failure records logged so far; each failed attempt adds one record with code
        // StatusOpenError.
        int n = 0;
        for (int i = 0; i < w.logStore().RecordCount(); ++i)
            n += w.logStore().RecordAt(i).code == StatusOpenError;
        return n;
    };
    // At least two failures proves the port was restarted after the first one, instead of staying
    // stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return openFailures() >= 2; }, 5000));
    // Meanwhile the port counts as running: stop enabled, start and the log files not.
    EXPECT_TRUE(w.action(C::StopPort1)->isEnabled());
    EXPECT_FALSE(w.action(C::StartPort1)->isEnabled());
    EXPECT_FALSE(w.action(C::LoadLog)->isEnabled());
    // Between attempts the status bar shows the waiting icon.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.portStatusIcon(0) == IconWaiting; }, 5000));
    w.action(C::StopPort1)->trigger();
    // Stopping ends the retries. The commands return to the idle state with save enabled, because
    // the failure records are now in the log.
    EXPECT_TRUE(commandsAre(w, {true, false, false, true, false, false, true, true}));
}

// A port waiting for a missing device is listed in the connection pane with that path and a
// waiting state, and its row goes away on stop.
TEST_F(WindowFixture, APortWaitingForItsDeviceShowsInTheConnectionStatusPane)
{
    MainWindow& w = openWindow();
    CommSet set = nullModemSet();
    // The missing path is kept so that it can be compared with the device column of the row.
    const QString missing = path(QStringLiteral("unplugged-adapter"));
    set.ports[0].devicePath = QFile::encodeName(missing);
    // A retry period of 60000 ms keeps the port in its waiting state for the whole check; no
    // second attempt comes before the stop.
    set.ports[0].retryPeriod = 60000;
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(set), false));
    w.action(C::StartPort1)->trigger();
    // The model pointer stays valid across the waits; the row is read through it.
    QStandardItemModel* rows = w.connectionPane()->rows();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->rowCount() == 1; }, 5000));
    EXPECT_EQ(rows->item(0, 1)->text(), QStringLiteral("1:(-)"));
    // Column 3 holds the configured device path as given, and column 4 holds the waiting state
    // text.
    EXPECT_EQ(rows->item(0, 3)->text(), missing);
    EXPECT_EQ(rows->item(0, 4)->text(), QString::fromUtf8("デバイス待ち"));
    w.action(C::StopPort1)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows->rowCount() == 0; }, 5000));
}

// Each command's shortcut is first checked against the table, then several keys are pressed on the
// active window to show that they reach their commands.
TEST_F(WindowFixture, AcceleratorsReachTheirCommands)
{
    MainWindow& w = openWindow();
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(nullModemSet()), false));
    // Key clicks are only delivered as shortcuts to the active window, so the window is shown and
    // activated first.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The table lists each command with the QKeySequence it is expected to carry.
    const struct
    {
        C command;
        QKeySequence key;
    } keys[] = {
        {C::CommSettings, Qt::Key_F12},        {C::OtherSettings, Qt::Key_F11},
        {C::TopMost, Qt::CTRL | Qt::Key_T},    {C::DeleteLog, Qt::Key_F8},
        {C::StartPort1, Qt::CTRL | Qt::Key_1}, {C::SendPort1, Qt::CTRL | Qt::Key_2},
        {C::StopPort1, Qt::CTRL | Qt::Key_3},  {C::StartPort2, Qt::CTRL | Qt::Key_4},
        {C::SendPort2, Qt::CTRL | Qt::Key_5},  {C::StopPort2, Qt::CTRL | Qt::Key_6},
    };
    // The objectName is streamed with each check, so a mismatch names the action.
    for (const auto& k : keys)
        EXPECT_EQ(w.action(k.command)->shortcut(), k.key)
            << w.action(k.command)->objectName().toStdString();

    // F12 asks for the communication settings through a signal, which the spy counts; no dialog is
    // opened here.
    QSignalSpy settingsAsked(&w, &MainWindow::commSettingsRequested);
    QTest::keyClick(&w, Qt::Key_F12);
    EXPECT_EQ(settingsAsked.count(), 1);
    // F11 opens the other settings on the page shown last, the log's context menu on its page.
    QSignalSpy otherAsked(&w, &MainWindow::otherSettingsRequested);
    QTest::keyClick(&w, Qt::Key_F11);
    // The first entry of the log's context menu emits the same signal as F11, but with the log
    // page as its argument.
    w.logView()->contextMenu()->actions().first()->trigger();
    // The first recorded emission comes from F11 and the second from the context menu, so they are
    // compared in that order.
    ASSERT_EQ(otherAsked.count(), 2);
    EXPECT_EQ(otherAsked.at(0).at(0).toInt(), MainWindow::kOtherSettingsLastPage);
    EXPECT_EQ(otherAsked.at(1).at(0).toInt(), MainWindow::kOtherSettingsLogPage);
    // Ctrl+T sets the stay-on-top window flag, records the state and checks the action. A second
    // Ctrl+T clears the state.
    QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(w.isTopMost());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.action(C::TopMost)->isChecked());
    QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(w.isTopMost());
    // Changing window flags may hide and re-show the window, so activation is awaited again before
    // the next keys are sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    // Ctrl+1 starts Port 1 and Ctrl+3 stops it. The router's running flag is read directly as well
    // as the enabled states of the commands.
    QTest::keyClick(&w, Qt::Key_1, Qt::ControlModifier);
    EXPECT_TRUE(w.router().flags(0).running);
    ASSERT_TRUE(commandsAre(w, {false, true, true, true, false, false, false, false}));
    QTest::keyClick(&w, Qt::Key_3, Qt::ControlModifier);
    EXPECT_FALSE(w.router().flags(0).running);
    ASSERT_TRUE(commandsAre(w, {true, false, false, true, false, false, true, true}));
    // F8 deletes the log (after the question).
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.action(C::DeleteLog)->isEnabled(); }, 2000));
    answers.answer = QMessageBox::Ok;
    // F8 asks first; the Ok answer lets it delete, leaving no records.
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_EQ(w.logStore().RecordCount(), 0);
    // A disabled command's key does nothing.
    QTest::keyClick(&w, Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(w.logStore().RecordCount(), 0);
}

// Ctrl+F opens the log's find bar with focus in it. F3 and Shift+F3 move to the next and previous
// match, wrapping at both ends, and Escape closes the bar and clears the highlights.
TEST_F(WindowFixture, FindKeysReachTheLogAndTheJournalIsInTheToolsMenu)
{
    MainWindow& w = openWindow();
    // Three receive records are added with no port set. Two of them contain "hello" when case is
    // ignored: rows 0 and 2.
    for (const char* data : {"hello", "other", "HELLO"}) {
        LogRecord r;
        r.kind = KindReceive;
        r.data = data;
        w.logStore().AddLog(r, false);
    }
    // Records reach the table model only after a flush, so the view has its three rows before the
    // search starts.
    w.logModel()->flush();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* panel = w.findChild<LogFindPanel*>();
    ASSERT_NE(panel, nullptr);
    LogFindBar* bar = panel->bar();
    // Reads the row of the view's current index, which F3 moves.
    const auto current = [&] { return w.logView()->currentIndex().row(); };

    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    // The focus moves to the text field asynchronously, so it is awaited before typing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->textEdit()->hasFocus(); }, 2000));
    // Typing "hello" finds "hello" and "HELLO" but not "other", so the count shows 2.
    QTest::keyClicks(bar->textEdit(), QStringLiteral("hello"));
    EXPECT_EQ(bar->countText(), QStringLiteral("2 件"));
    // Starting from row 1, which does not match: F3 goes forward to row 2, then wraps to row 0,
    // and Shift+F3 goes back, wrapping to row 2.
    w.logView()->setCurrentIndex(w.logModel()->index(1, 0));
    QTest::keyClick(&w, Qt::Key_F3);
    EXPECT_EQ(current(), 2);
    QTest::keyClick(&w, Qt::Key_F3);
    EXPECT_EQ(current(), 0);
    QTest::keyClick(&w, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(current(), 2);
    // Escape is sent to the text field, which closes the bar and removes the highlight from row 0.
    QTest::keyClick(bar->textEdit(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(panel->isHighlighted(0));

    // The tools menu is found by object name, and the journal command must be among its actions.
    auto* tools = w.findChild<QMenu*>(QStringLiteral("menuTools"));
    ASSERT_NE(tools, nullptr);
    const QList<QAction*> actions = tools->actions();
    EXPECT_TRUE(std::any_of(actions.begin(), actions.end(), [](QAction* a) {
        return a->objectName() == QStringLiteral("openJournal");
    }));
}

// Checks the menu bar titles in order, every toolbar button, the tray menu's last entry, two named
// actions, and each dock pane's name, caption, default area and accessible name.
TEST_F(WindowFixture, MenusToolbarAndPanes)
{
    MainWindow& w = openWindow();
    QStringList menus;
    // The menus are compared by their text, including the "&" that marks each mnemonic key.
    for (QAction* menu : w.menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, QStringList({QString::fromUtf8("ﾌｧｲﾙ(&F)"), QString::fromUtf8("設定(&E)"),
                                  QString::fromUtf8("通信(&C)"), QString::fromUtf8("ﾂｰﾙ(&T)"),
                                  QString::fromUtf8("表示(&V)"), QString::fromUtf8("ﾍﾙﾌﾟ(&H)")}));
    // Every toolbar button has a tooltip and an icon; the tray menu ends with the exit command.
    int buttons = 0;
    // Separators are skipped, and each remaining action counts as a button and must have a tooltip
    // and an icon.
    for (QAction* a : w.toolBar()->actions()) {
        if (a->isSeparator()) continue;
        ++buttons;
        EXPECT_FALSE(a->toolTip().isEmpty()) << a->objectName().toStdString();
        // A tooltip must not contain an empty pair of parentheses.
        EXPECT_FALSE(a->toolTip().contains(QStringLiteral("()"))) << a->objectName().toStdString();
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
    }
    // Thirteen buttons besides separators, at the default icon size of 24 by 24.
    EXPECT_EQ(buttons, 13);
    EXPECT_EQ(w.toolBar()->iconSize(), QSize(24, 24));
    EXPECT_EQ(w.trayMenu()->actions().last(), w.action(C::Exit));
    EXPECT_NE(w.findChild<QAction*>(QStringLiteral("actionComInfo")), nullptr);
    EXPECT_NE(w.findChild<QAction*>(QStringLiteral("actionCommandIssue")), nullptr);
    // Each pane's id is paired with its object name, its title and the dock area it starts in.
    const struct
    {
        PaneId id;
        const char* name;
        const char* caption;
        Qt::DockWidgetArea area;
    } panes[] = {
        {PaneId::SendDataEditor, "paneSendDataEditor", "送信ﾃﾞｰﾀｴﾃﾞｨﾀ", Qt::RightDockWidgetArea},
        {PaneId::DetailLogData, "paneDetailLogData", "詳細ﾛｸﾞﾃﾞｰﾀ", Qt::BottomDockWidgetArea},
        {PaneId::ConnectionStatus, "paneConnectionStatus", "接続状況", Qt::BottomDockWidgetArea},
        {PaneId::SendDataExplorer, "paneSendDataExplorer", "送信ﾃﾞｰﾀｴｸｽﾌﾟﾛｰﾗ",
         Qt::BottomDockWidgetArea},
        {PaneId::ComControl1, "paneComControl1", "COM制御1", Qt::BottomDockWidgetArea},
        {PaneId::ComControl2, "paneComControl2", "COM制御2", Qt::BottomDockWidgetArea},
        {PaneId::Script1, "paneScript1", "ｽｸﾘﾌﾟﾄ1", Qt::RightDockWidgetArea},
        {PaneId::Script2, "paneScript2", "ｽｸﾘﾌﾟﾄ2", Qt::RightDockWidgetArea},
        {PaneId::ReplyRules, "paneReplyRules", "返信ﾙｰﾙ", Qt::BottomDockWidgetArea},
    };
    for (const auto& p : panes) {
        QDockWidget* dock = w.pane(p.id);
        EXPECT_EQ(dock->objectName(), QLatin1String(p.name));
        EXPECT_EQ(dock->windowTitle(), QString::fromUtf8(p.caption));
        EXPECT_EQ(w.dockWidgetArea(dock), p.area) << p.name;
        // The widget inside each pane needs an accessible name, since screen readers announce it.
        EXPECT_FALSE(dock->widget()->accessibleName().isEmpty()) << p.name;
    }
    // The pane's toggle action in the view menu has its own text, which can differ from the pane's
    // caption.
    EXPECT_EQ(w.paneAction(PaneId::ComControl1)->text(), QString::fromUtf8("COMポート(1)制御"));
    // A later part fills a pane.
    auto* editor = new QLabel(QStringLiteral("editor"));
    w.setPaneWidget(PaneId::SendDataEditor, editor);
    EXPECT_EQ(w.pane(PaneId::SendDataEditor)->widget(), editor);
}

// Auto-scroll starts off, and each trigger flips the action, the log view and the stored
// application setting together.
TEST_F(WindowFixture, AutoScrollIsOffAtStartAndToggledByItsCommand)
{
    MainWindow& w = openWindow();
    EXPECT_FALSE(w.action(C::AutoScroll)->isChecked());
    EXPECT_FALSE(w.logView()->autoScrollsToNewest());
    w.action(C::AutoScroll)->trigger();
    EXPECT_TRUE(w.action(C::AutoScroll)->isChecked());
    EXPECT_TRUE(w.logView()->autoScrollsToNewest());
    EXPECT_TRUE(w.appSettings().autoScroll);
    w.action(C::AutoScroll)->trigger();
    EXPECT_FALSE(w.logView()->autoScrollsToNewest());
}

// Set before the window opens: a toolbarSize of 1 gives 16 by 16 icons instead of the default 24
// by 24.
TEST_F(WindowFixture, SmallToolbarAtTheNextStart)
{
    settings.toolbarSize = 1;
    EXPECT_EQ(openWindow().toolBar()->iconSize(), QSize(16, 16));
}

// Every widget that can take focus and would be visible in the shown window must have an
// accessible name.
TEST_F(WindowFixture, EveryControlTheKeyboardReachesHasAName)
{
    MainWindow& w = openWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    int checked = 0;
    for (QWidget* widget : w.findChildren<QWidget*>()) {
        // Widgets that cannot take focus, or that are hidden inside the window, cannot be reached
        // by keyboard and are skipped.
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(&w)) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        ++checked;
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    }
    // At least three widgets must have been checked, so the loop cannot pass by finding none.
    EXPECT_GE(checked, 3); // the log, the connection list, the detail pane at least
}

// Each save writes the current set, including the send data as edited, and puts the file at the
// head of the recent list. The list is capped at kRecentSetCount and kept in the settings. A
// failed or refused save shows a message and leaves the list as it was.
TEST_F(WindowFixture, SavedSetsReadBackAndTheLastFiveAreListed)
{
    MainWindow& w = openWindow();
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(nullModemSet()), false));
    // The send data is edited after the set is applied, so the file can only contain "edited" if
    // the save reads the current data.
    w.router().sendData().setData("edited");
    QStringList saved;
    for (int i = 0; i < 7; ++i) {
        // Each file is prepended, so saved ends with the newest first, the same order as the
        // recent list. With seven saves, the oldest ones fall beyond the cap.
        saved.prepend(path(QStringLiteral("saved%1.vkr").arg(i)));
        ASSERT_TRUE(w.saveCommSet(saved.front()));
    }
    CommSet back;
    ASSERT_EQ(ReadCommSetFile(back, saved.front()), SetFileOk);
    EXPECT_EQ(back.sendData, ByteBuffer("edited")); // the send data as it is now
    EXPECT_EQ(back.ports, w.commSet().ports);
    // The recent list and its menu both hold the newest kRecentSetCount paths.
    EXPECT_EQ(w.recentSets(), saved.mid(0, MainWindow::kRecentSetCount));
    EXPECT_EQ(w.recentSetsMenu()->actions().size(), MainWindow::kRecentSetCount);
    // A set that cannot be written: the message, and the list stays.
    EXPECT_FALSE(w.saveCommSet(path(QStringLiteral("no-dir/x.vkr"))));
    EXPECT_TRUE(answers.texts.back().startsWith(
        QString::fromUtf8("ファイルの保存に失敗しました。\n\n") +
        path(QStringLiteral("no-dir/x.vkr")) + QStringLiteral("\nwrite ")))
        << answers.texts.back().toStdString();
    // A FIFO would be replaced by the new file: refused, with the reason, and left as it is.
    const QString fifo = path(QStringLiteral("fifo.vkr"));
    // mkfifo creates a named pipe with mode 0600; a return of 0 means it was created.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(w.saveCommSet(fifo));
    EXPECT_EQ(answers.texts.back(), QString::fromUtf8("ファイルの保存に失敗しました。\n\n") + fifo +
                                        QStringLiteral("\na FIFO, not a regular file"));
    // The FIFO is still there and was not replaced by a regular file.
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    // The refused saves did not change the list size.
    EXPECT_EQ(w.recentSets().size(), MainWindow::kRecentSetCount);
    // The list lives in the settings: a new window shows it too.
    EXPECT_EQ(openWindow().recentSets(), saved.mid(0, MainWindow::kRecentSetCount));
}

// The title is the set's name followed by " - Quellmar"; the default set's name is "Default".
TEST_F(WindowFixture, TitleWithAndWithoutASetName)
{
    MainWindow& w = openWindow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Default - Quellmar"));
    CommSet set = nullModemSet();
    // The set name is stored as raw bytes, and the title must show them decoded, as checked below.
    set.setName = "\x8e\x8e\x8c\xb1"; // "試験" in Shift-JIS
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(set), false));
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("試験 - Quellmar"));
    // An empty name still gets the separator, so the title starts with a space.
    set.setName.clear();
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(set), false));
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" - Quellmar"));
}

// Delete is disabled on an empty log. With a record present it asks a question with the Question
// icon: Cancel keeps the record and Ok removes it, which disables delete again.
TEST_F(WindowFixture, LogDeleteAsksAndKeepsTheLogOnCancel)
{
    MainWindow& w = openWindow();
    EXPECT_FALSE(w.action(C::DeleteLog)->isEnabled());
    w.logStore().AddLog(sendRecord(0, "A"), false);
    // The flush makes the record visible to the model, and delete becomes enabled because of it.
    w.logModel()->flush();
    ASSERT_TRUE(w.action(C::DeleteLog)->isEnabled());
    answers.answer = QMessageBox::Cancel;
    w.action(C::DeleteLog)->trigger();
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0], QString::fromUtf8("表示中のログを削除します。\nよろしいですか？"));
    EXPECT_EQ(answers.icons[0], QMessageBox::Question);
    EXPECT_EQ(w.logStore().RecordCount(), 1);
    answers.answer = QMessageBox::Ok;
    w.action(C::DeleteLog)->trigger();
    EXPECT_EQ(w.logStore().RecordCount(), 0);
    EXPECT_FALSE(w.action(C::DeleteLog)->isEnabled());
}

// Clearing the asker makes the window show a real QMessageBox. onNextModal answers it once it is
// shown.
TEST_F(WindowFixture, LogDeleteWithTheRealQuestionBox)
{
    MainWindow& w = openWindow();
    w.setAsker({});
    w.show();
    w.logStore().AddLog(sendRecord(0, "A"), false);
    w.logModel()->flush();
    // Answers the box once it is up; bounded by the number of tries. A bare Enter keeps the
    // log (Cancel is the default button); OK deletes it.
    for (const bool enter : {true, false}) {
        onNextModal<QMessageBox>([enter](QMessageBox* box) {
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()),
                      box->button(QMessageBox::Cancel));
            if (enter)
                QTest::keyClick(box, Qt::Key_Return);
            else
                box->button(QMessageBox::Ok)->click();
        });
        w.action(C::DeleteLog)->trigger();
        EXPECT_EQ(w.logStore().RecordCount(), enter ? 1 : 0);
    }
}

// Enter on a question that would delete something keeps it: the send data (data clear), a
// script (initialise) and the markers of a selection all have No or Cancel as the default.
TEST_F(WindowFixture, EnterOnADestructiveQuestionDeletesNothing)
{
    // The three questions share one send editor, its marker model and the first script window.
    MainWindow& w = openWindow();
    w.show();
    // editor is the hex editor's model behind the send editor's view; markers and selection live
    // there.
    CHexEdit& editor = w.sendEditor()->view()->model();
    ScriptWindow* script = w.scriptPanes()->window(0);
    // Each entry pairs a label for failure messages, an action that raises a question, and a check
    // that the item survived.
    const struct
    {
        const char* what;
        std::function<void()> ask;
        std::function<bool()> kept;
    } questions[] = {
        {"data clear", [&] { w.sendEditor()->dataClear(); },
         [&] { return w.sendEditor()->GetSendData() == ByteBuffer("keep"); }},
        {"script initialise", [&] { script->clearAction()->trigger(); },
         [&] { return script->getScript() == ByteBuffer("mine"); }},
        {"marker delete",
         [&] {
             editor.SelectAll();
             runMarkerCommand(w.sendEditor()->view(), &w);
         },
         [&] { return editor.markers().size() == 1; }},
    };
    // Before each question, the send data, one marker and the script are all reset, so each check
    // sees only what its own question could have deleted.
    for (const auto& q : questions) {
        w.sendEditor()->SetSendData("keep");
        editor.ClearMarkers();
        // One marker over the first two bytes; the marker check expects exactly one afterwards.
        editor.AddMarker(0, 2, 0x0000FF, 0xFFFFFF, "mark");
        script->setScript("mine");
        bool asked = false;
        int tries = 0;
        QTimer answer;
        answer.setInterval(10);
        // The timer polls every 10 ms for a modal box. It gives up after 500 tries, about five
        // seconds, so a question that never appears cannot hang the test.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (++tries > 500) return answer.stop();
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            answer.stop();
            asked = true;
            // No is preferred when the box has it and Cancel otherwise. Either must be the default
            // button, so the Return pressed next picks it.
            QAbstractButton* safe = box->button(QMessageBox::No) ? box->button(QMessageBox::No)
                                                                 : box->button(QMessageBox::Cancel);
            EXPECT_NE(safe, nullptr) << q.what;
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), safe) << q.what;
            QTest::keyClick(box, Qt::Key_Return);
        });
        answer.start();
        // ask blocks in the modal box until the timer's keypress closes it, then asked and kept
        // are checked.
        q.ask();
        EXPECT_TRUE(asked) << q.what;
        EXPECT_TRUE(q.kept()) << q.what;
    }
}

// Each of the three tray modes is tried with and without a system tray. The icon shows only when a
// tray exists and the mode is not 0. Minimizing hides the window only in mode 2 with a tray.
TEST_F(WindowFixture, TrayModesWithAndWithoutATray)
{
    for (bool available : {false, true}) {
        for (int mode : {0, 1, 2}) {
            settings.trayMode = mode;
            MainWindow& w = openWindow();
            // Tray availability is forced per window so that both cases run on any test host.
            w.setTrayAvailable(available);
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            // The streamed mode and flag identify the failing combination.
            EXPECT_EQ(w.trayIconShown(), available && mode != 0) << mode << available;
            if (w.trayIconShown()) {
                EXPECT_EQ(w.trayIcon()->toolTip(), w.windowTitle());
            }
            w.showMinimized();
            // Without a tray, hiding on minimize would leave no way back, so only mode 2 with a
            // tray hides.
            const bool hides = available && mode == 2;
            // Hidden (off the taskbar) only with a tray to come back from.
            EXPECT_EQ(QTest::qWaitFor([&] { return !w.isVisible(); }, hides ? 2000 : 100), hides)
                << mode << available;
            // The tray's "show window" brings it back.
            w.action(C::ShowWindow)->trigger();
            EXPECT_TRUE(w.isVisible());
            EXPECT_FALSE(w.isMinimized());
            // Each combination opens a fresh window, so the old one is closed first.
            closeWindow();
        }
    }
}

// A dropped log file is refused with no question while a port runs. Once no port runs, it is
// loaded after a question that names the file.
TEST_F(WindowFixture, DroppedLogFileIsTakenOnlyWhileNoPortRuns)
{
    MainWindow& w = openWindow();
    // A log of two records to drop.
    {
        // A separate store with its own set writes a two-record file, leaving the window's log
        // untouched.
        CommSet display;
        LogStore other(display);
        other.AddLog(sendRecord(0, "one"), false);
        other.AddLog(sendRecord(1, "two"), false);
        ASSERT_TRUE(bool(WriteLogFile(other, path(QStringLiteral("drop.vkl")))));
    }
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(nullModemSet()), false));
    w.action(C::StartPort1)->trigger();
    ASSERT_TRUE(waitForPort(0, true, true));
    EXPECT_FALSE(w.dropLogFile(path(QStringLiteral("drop.vkl"))));
    // Neither the refusal nor anything else asked a question, so no text was recorded.
    EXPECT_TRUE(answers.texts.empty()); // refused without a question
    w.action(C::StopPort1)->trigger();
    // Load is enabled again only after the stop has been processed, so the drop below is no longer
    // refused for a running port.
    ASSERT_TRUE(commandsAre(w, {true, false, false, true, false, false, true, true}));
    answers.answer = QMessageBox::Ok;
    EXPECT_TRUE(w.dropLogFile(path(QStringLiteral("drop.vkl"))));
    ASSERT_EQ(answers.texts.size(), 1u);
    // The question begins with the path of the dropped file.
    EXPECT_TRUE(answers.texts[0].startsWith(path(QStringLiteral("drop.vkl"))));
    EXPECT_EQ(w.logStore().RecordCount(), 2);
    EXPECT_EQ(w.logModel()->rowCount(), 2);
}

// Saving an empty log is refused with a message. A saved log of two records has the expected size
// and loads back. Write and read failures and FIFOs are reported with the file and the reason.
TEST_F(WindowFixture, LogFilesSaveLoadExportAndTheirMessages)
{
    MainWindow& w = openWindow();
    EXPECT_FALSE(w.saveLogFile(path(QStringLiteral("empty.vkl"))));
    EXPECT_EQ(answers.texts.back(), QString::fromUtf8("ログデータはありません。"));
    w.logStore().AddLog(sendRecord(0, "ABC"), false);
    w.logStore().AddLog(sendRecord(1, "DEFG"), false);
    EXPECT_TRUE(w.saveLogFile(path(QStringLiteral("log.vkl"))));
    // The file is a 32-byte header plus two records. Each record has 60 fixed bytes and then its
    // data, 3 and 4 bytes, for 32 + 120 + 7 = 159 bytes.
    EXPECT_EQ(QFileInfo(path(QStringLiteral("log.vkl"))).size(), 32 + 2 * 60 + 3 + 4);
    // Two exports: true with the CSV file and false with the text file.
    EXPECT_TRUE(w.exportLog(path(QStringLiteral("log.csv")), true));
    EXPECT_TRUE(w.exportLog(path(QStringLiteral("log.txt")), false));
    EXPECT_GT(QFileInfo(path(QStringLiteral("log.csv"))).size(), 0);
    EXPECT_FALSE(w.saveLogFile(path(QStringLiteral("no-dir/log.vkl"))));
    EXPECT_EQ(answers.texts.back(),
              QString::fromUtf8("ログファイル書き込みエラー\n書き込みできません。\n\n") +
                  path(QStringLiteral("no-dir/log.vkl")) +
                  QStringLiteral("\ncannot create the file (") +
                  path(QStringLiteral("no-dir/log.vkl")) +
                  QStringLiteral(": No such file or directory)"));
    // Write errors use the Critical icon.
    EXPECT_EQ(answers.icons.back(), QMessageBox::Critical);
    // An export names the file and the reason as well; a FIFO is refused, not written into.
    const QString csvFifo = path(QStringLiteral("fifo.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(csvFifo).constData(), 0600), 0);
    // A FIFO target for an export is refused before anything is written. The reason names the FIFO
    // inside the "cannot create the file" text.
    EXPECT_FALSE(w.exportLog(csvFifo, true));
    EXPECT_EQ(answers.texts.back(),
              QString::fromUtf8("ログファイル書き込みエラー\n書き込みできません。\n\n") + csvFifo +
                  QStringLiteral("\ncannot create the file (") + csvFifo +
                  QStringLiteral(" is a FIFO, not a regular file)"));

    // The store is cleared first, so the two rows afterwards come from the file alone.
    w.logStore().ClearLog();
    EXPECT_TRUE(w.loadLogFile(path(QStringLiteral("log.vkl"))));
    EXPECT_EQ(w.logModel()->rowCount(), 2);
    EXPECT_EQ(w.logModel()->recordOfRow(1)->data, ByteBuffer("DEFG"));
    // A file with an entry length of 0 after one good entry: the message, the first record kept.
    QFile file(path(QStringLiteral("log.vkl")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The first entry covers 4 length bytes, 56 more and its 3 data bytes, so it occupies 32 to
    // 94. Offset 95 is the second entry's length field, which is then set to zero.
    file.seek(32 + 4 + 56 + 3);
    file.write(QByteArray(4, '\0'));
    file.close();
    // The load fails on entry 2 at offset 95, matching the bytes written above, yet keeps the
    // first record it read.
    EXPECT_FALSE(w.loadLogFile(path(QStringLiteral("log.vkl"))));
    EXPECT_EQ(answers.texts.back(), QString::fromUtf8("ログファイル読み込みエラー\n\n") +
                                        path(QStringLiteral("log.vkl")) +
                                        QStringLiteral("\nentry 2 at offset 95: entry length 0"));
    EXPECT_EQ(w.logModel()->rowCount(), 1);
    // A FIFO would block the window in its open: refused before it, naming it.
    const QString fifo = path(QStringLiteral("fifo.vkl"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Refused before the open, which could block waiting for a writer. The model still has the
    // single record from before.
    EXPECT_FALSE(w.loadLogFile(fifo));
    EXPECT_EQ(answers.texts.back(), QString::fromUtf8("ログファイル読み込みエラー\n\n") + fifo +
                                        QStringLiteral("\na FIFO, not a regular file"));
    EXPECT_EQ(w.logModel()->rowCount(), 1);
}

// With room for 10 records, loading 25 asks before each record that would overflow a full log. Yes
// drops the oldest records and goes on; No stops loading but keeps what was loaded.
TEST_F(WindowFixture, LoadingMoreThanTheLogHoldsAsksBeforeEachFullLog)
{
    settings.maxLog = 10;
    MainWindow& w = openWindow();
    {
        CommSet display;
        LogStore other(display);
        // The writing store is given room for 100 records, so all 25 records, holding "0" to "24",
        // reach the file.
        other.setMaxLog(100);
        for (int i = 0; i < 25; ++i)
            other.AddLog(sendRecord(0, QByteArray::number(i).constData()), false);
        ASSERT_TRUE(bool(WriteLogFile(other, path(QStringLiteral("many.vkl")))));
    }
    answers.answer = QMessageBox::Yes;
    // Yes to both questions, asked before records 11 and 21, leaves the last ten records, "15" to
    // "24", so row 9 holds "24".
    EXPECT_TRUE(w.loadLogFile(path(QStringLiteral("many.vkl"))));
    EXPECT_EQ(answers.texts.size(), 2u); // before records 11 and 21
    EXPECT_EQ(w.logModel()->rowCount(), 10);
    EXPECT_EQ(w.logModel()->recordOfRow(9)->data, ByteBuffer("24"));
    answers = {};
    // No at the first question, before record 11, stops there. Rows 0 to 9 then hold "0" to "9",
    // and the load still counts as done.
    answers.answer = QMessageBox::No;
    EXPECT_TRUE(w.loadLogFile(path(QStringLiteral("many.vkl"))));
    EXPECT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(w.logModel()->recordOfRow(9)->data, ByteBuffer("9"));
}

// One window changes the layout: it closes Script2, moves the detail pane to the left and hides
// the toolbar. After a close and reopen, each change holds, and the matching view actions are
// unchecked.
TEST_F(WindowFixture, SavedLayoutIsRestoredAfterARestart)
{
    {
        MainWindow& w = openWindow();
        w.show();
        EXPECT_TRUE(w.pane(PaneId::Script2)->isVisibleTo(&w));
        w.pane(PaneId::Script2)->close();
        // The pane is removed and added back to the left area, then shown, because re-adding a
        // dock widget may leave it hidden.
        w.removeDockWidget(w.pane(PaneId::DetailLogData));
        w.addDockWidget(Qt::LeftDockWidgetArea, w.pane(PaneId::DetailLogData));
        w.pane(PaneId::DetailLogData)->show();
        w.toolBar()->hide();
        closeWindow(); // saves the layout
    }
    // A new window over the same settings store reads the saved layout.
    MainWindow& again = openWindow();
    again.show();
    EXPECT_FALSE(again.pane(PaneId::Script2)->isVisibleTo(&again));
    EXPECT_FALSE(again.paneAction(PaneId::Script2)->isChecked());
    EXPECT_EQ(again.dockWidgetArea(again.pane(PaneId::DetailLogData)), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(again.toolBar()->isVisibleTo(&again));
    EXPECT_FALSE(again.action(C::ToggleToolBar)->isChecked());
}

// Both ports are started with a busy load, Port 1 sending every period of 1 and Port 2 replying to
// what it receives. The close must still end their workers and save the settings.
TEST_F(WindowFixture, ClosingWithRunningPortsEndsTheirWorkers)
{
    MainWindow& w = openWindow();
    CommSet set = nullModemSet();
    set.ports[0].autoSend = 1;
    set.ports[0].autoSendPeriod = 1;
    set.ports[1].replyOnReceive = 1;
    set.ports[1].replyKind = 1;
    // Passing true starts the ports as part of applying the set, so no start command is triggered
    // here.
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(set), true));
    ASSERT_TRUE(waitForPort(0, true, true));
    ASSERT_TRUE(waitForPort(1, true, true));
    // The close is accepted, and afterwards the router reports no running port.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.router().anyPortRunning());
    // The settings were saved at the close.
    EXPECT_TRUE(store->contains(QStringLiteral("CMN/MAXLOG")));
    // The fixture's window is dropped here once the close has been checked.
    window.reset();
}
