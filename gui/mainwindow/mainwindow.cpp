/*
 * Builds and runs the main window around a Session that provides the log store, the port router
 * and the current set, with a PortEventQueue carrying the ports' events to the window. Events are
 * drained in timed portions. Each event feeds the script failure view, the port status labels, the
 * connection pane, a COM control pane or the rule hits. Command enabling is recomputed from a
 * WindowState snapshot. Set changes are tracked by m_changes, and loading a set is bracketed by
 * beginApply/endApply so loaded content is not a user change. Teardown deletes the log view and
 * model before the session whose store they read.
 */
#include "gui/mainwindow/mainwindow.h"

#include "editor/markers.h"
#include "gui/hexedit/comcontrolpane.h"
#include "gui/hexedit/editordialogs.h"
#include "gui/hexedit/hexeditwindows.h"
#include "gui/hexedit/questionbox.h"
#include "gui/hexedit/senddataexplorer.h"
#include "gui/log/journalwindow.h"
#include "gui/log/logfindpanel.h"
#include "gui/log/logtablemodel.h"
#include "gui/log/logview.h"
#include "gui/mainwindow/connectionpane.h"
#include "gui/mainwindow/porteventqueue.h"
#include "gui/mainwindow/replyrulespane.h"
#include "gui/script/scriptpanes.h"
#include "log/logrows.h"
#include "log/messages.h"
#include "platform/codepage.h"
#include "platform/regularfile.h"
#include "settings/appearance.h"
#include "settings/appsettingspages.h"
#include "settings/commsetpages.h"
#include "settings/setfile.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <utility>

static void initIconResources()
{
    // Kept outside the namespace, where Q_INIT_RESOURCE has to be used.
    Q_INIT_RESOURCE(icons);
}

namespace quellmar {

namespace {

constexpr char kRecentSetsKey[] = "recentSets";

SessionOptions windowSessionOptions(const AppSettings& settings)
{
    SessionOptions options;
    options.maxLog = settings.maxLog;
    return options;
}

} // namespace

// m_events is built from the session's hand-over, so it needs m_session made first.
MainWindow::MainWindow(AppSettings& settings, QSettings& store, QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_settingsStore(store),
      m_session(std::make_unique<Session>(CommSet{}, windowSessionOptions(settings))),
      m_events(std::make_unique<PortEventQueue>(m_session->handOver())),
      m_trayAvailable(QSystemTrayIcon::isSystemTrayAvailable())
{
    // Before the script panes: their editors know the libraries' function names.
    m_session->loadLuaLibraries();
    initIconResources();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/quellmar.svg")));
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks |
                   QMainWindow::AllowNestedDocks);

    // The model reads the session's store; the view sits inside the find panel, which becomes the
    // central widget.
    m_logModel = new LogTableModel(m_session->store(), this);
    m_logView = new LogView(m_logModel, this);
    m_logView->updateLogFont(m_settings.logFont);
    setCentralWidget(new LogFindPanel(m_logView, this));
    setFocusProxy(m_logView);

    // restoreLayout further down uses the panes, the tool bar, the status bar and the actions, so
    // it runs after all of them are made.
    createActions();
    createPanes();
    createScriptPanes();
    createMenus();
    createToolBar();
    createStatusBar();
    createTray();
    m_logView->contextMenu()->addAction(
        tr("ﾌﾟﾛﾊﾟﾃｨ..."), this, [this] { emit otherSettingsRequested(kOtherSettingsLogPage, -1); });
    addFindCommand(this);
    installJournalCommand(
        this, [this] { return m_session->autoSaveSettings().directory; },
        [this] { return commSet(); });
    // Each port starts with the None state text and its icon.
    for (int port = 0; port < kPortCount; ++port)
        ShowPortState(port, StateTextNone);
    restoreLayout();
    rebuildRecentMenu();

    connect(m_events.get(), &PortEventQueue::eventsWaiting, this, &MainWindow::handlePortEvents);
    createEditorPanes();
    updateAutoSave();

    connect(m_logView, &LogView::showRecord, this, &MainWindow::showRecordDetail);
    connect(m_logView, &LogView::detailCleared, this, [this] {
        if (m_detailWindow) m_detailWindow->clearRecord();
    });
    connect(m_logView, &LogView::fileDropped, this, &MainWindow::dropFile);
    connect(m_scripts, &ScriptPanes::scriptEdited, this, &MainWindow::markSetChanged);
    if (m_rulesPane)
        connect(m_rulesPane, &ReplyRulesPane::editRequested, this, [this](int port) {
            // The communication settings open on the port's rules.
            m_settingsPage = PageReplyRules1 + port;
            emit commSettingsRequested();
        });
    // Appended rows take the cheaper path, which refreshes only when the command state changed; a
    // model reset always refreshes.
    connect(m_logModel, &LogTableModel::rowsAppended, this, &MainWindow::refreshChangedCommands);
    connect(m_logModel, &QAbstractItemModel::modelReset, this, &MainWindow::refreshCommands);

    // Page 0 is the default for the next communication settings request; the rules pane's request
    // picks a rules page instead.
    m_settingsPage = 0;
    RefreshTitle();
    m_session->store().ClearLog();
}

MainWindow::~MainWindow()
{
    // m_closing silences later settings reports and stops a close from asking about the set again.
    m_closing = true;
    stopPorts();
    // The view and its model go before the store they read (children would go after it).
    delete m_logView;
    delete m_logModel;
    // The event queue goes before the session it was built from.
    m_events.reset();
    m_session.reset();
}

WindowState MainWindow::windowState() const
{
    WindowState state;
    for (int port = 0; port < kPortCount; ++port)
        state.ports[std::size_t(port)] = m_session->router().flags(port);
    state.recordCount = m_session->store().RecordCount();
    state.rowCount = m_logModel ? m_logModel->rowCount() : 0;
    return state;
}

void MainWindow::refreshCommands()
{
    const WindowState state = windowState();
    // The state is kept so refreshChangedCommands can skip the full pass while it stays the same.
    m_commandsShownFor = commandsState(state);
    for (auto& [command, action] : m_actions)
        action->setEnabled(isCommandEnabled(command, state));
    // The recent menu stays disabled while it has no entries, even when the command is allowed.
    m_recentMenu->setEnabled(isCommandEnabled(WindowCommand::RecentSet, state) &&
                             !m_recentMenu->isEmpty());
    // Taking dropped files follows the same state.
    m_logView->setAcceptsFiles(acceptsDroppedLogFiles(state));
}

void MainWindow::refreshChangedCommands()
{
    // Records alone change no command once the log holds some: a stream costs no pass over
    // every action at each turn.
    if (m_commandsShownFor != commandsState(windowState())) refreshCommands();
}

void MainWindow::RefreshTitle()
{
    const QString title =
        quellmar::windowTitle(sjisToQString(commSet().setName), m_changes.isModified());
    setWindowTitle(title);
    // The tray icon gets the title as its tooltip and is shown or hidden on every title refresh,
    // so a change of tray mode or availability takes effect here.
    if (wantsTrayIcon(m_settings.trayMode, m_trayAvailable)) {
        m_tray->setToolTip(title);
        m_tray->show();
    } else {
        m_tray->hide();
    }
    // The router's flags are refreshed before refreshCommands reads them through windowState.
    router().refreshFlags();
    refreshCommands();
}

void MainWindow::ShowPortState(int port, int textId, const QString& extra)
{
    // Ports outside 0..kPortCount-1 are ignored.
    if (port < 0 || port >= kPortCount) return;
    QString text;
    switch (textId) {
    case StateTextWaiting:
        text = tr("処理待機中");
        break;
    case StateTextTrying:
        text = tr("接続ﾄﾗｲ中");
        break;
    case StateTextConnected:
        text = tr("接続中");
        break;
    case StateTextAccepting:
    // Both accepting states show the same text.
    case StateTextAcceptingCount:
        text = tr("接続受付中");
        break;
    default:
        text = QStringLiteral("None");
        break;
    }
    // A non-empty extra is appended after one space; an empty one adds nothing.
    if (!extra.isEmpty()) text += QLatin1Char(' ') + extra;
    const auto p = std::size_t(port);
    m_portText[p] = text;
    m_portIcon[p] = portStateIcon(textId);
    // Ports are shown numbered from 1, so port 0 appears as "Port 1".
    m_portLabel[p]->setText(QStringLiteral("Port %1: %2").arg(port + 1).arg(text));
    m_portIconLabel[p]->setPixmap(
        QIcon(QStringLiteral(":/icons/state%1.svg").arg(m_portIcon[p])).pixmap(16, 16));
    // The tooltip and accessibility texts go on the label's parent widget, not on the label.
    m_portLabel[p]->parentWidget()->setToolTip(text);
    m_portLabel[p]->parentWidget()->setAccessibleName(QStringLiteral("Port %1").arg(port + 1));
    m_portLabel[p]->parentWidget()->setAccessibleDescription(text);
}

void MainWindow::rebuildConnectionPane()
{
    if (!m_connectionPane) return;
    m_connectionPane->RebuildConnectionList(
        m_channels,
        {QFile::decodeName(commSet().ports[0].devicePath),
         QFile::decodeName(commSet().ports[1].devicePath)},
        {router().isWaitingForDevice(0), router().isWaitingForDevice(1)},
        {commSet().ports[0].comPort, commSet().ports[1].comPort});
}

void MainWindow::showReplyRules()
{
    for (int port = 0; port < kPortCount; ++port) {
        const auto p = std::size_t(port);
        const std::vector<ReplyRule>& rules = commSet().ports[p].replyRules;
        if (m_rulesPane) m_rulesPane->showRules(port, rules);
        // Hit counts are cleared only when a port's rules differ from the ones they were counted
        // for; an unchanged rule list keeps its counts.
        if (rules == m_hitRules[p]) continue;
        m_hitRules[p] = rules;
        setRuleHits(port, {});
    }
}

void MainWindow::setRuleHits(int port, const std::vector<std::uint64_t>& hits)
{
    if (port < 0 || port >= kPortCount) return;
    // The stored hits, the rules pane and the ruleHitsChanged listeners all get the same counts.
    m_ruleHits[std::size_t(port)] = hits;
    if (m_rulesPane) m_rulesPane->setRuleHits(port, hits);
    emit ruleHitsChanged(port, hits);
}

void MainWindow::handlePortEvents()
{
    drainPortEvents(false);
}

void MainWindow::drainPortEvents(bool all)
{
    // Events are handled in portions; once a turn has taken its time, the rest waits for the
    // next turn of the event loop, so painting and input go on while a port floods the log.
    QElapsedTimer turn;
    turn.start();
    const Session::EventHandler show = [this](PortEvent& event) { showPortEvent(event); };
    // Each take handles at most kPortEventPortion events and returns how many it handled; the loop
    // ends once a call handles none.
    while (m_events->take(*m_session, kPortEventPortion, show) > 0) {
        // With all set, the loop empties the queue whatever the time. Otherwise, once
        // kPortEventTurnMs has passed, any rest is left for drainSoon.
        if (!all && turn.elapsed() >= kPortEventTurnMs) {
            if (!m_events->empty()) m_events->drainSoon();
            break;
        }
    }
    // Runs once per drain, not once per event.
    refreshChangedCommands();
    emit portEventsShown();
}

void MainWindow::showPortEvent(PortEvent& event)
{
    // A record enters the log store after this, in the session.
    if (auto* record = std::get_if<LogRecord>(&event)) {
        m_scripts->showFailure(*record);
    } else if (auto* state = std::get_if<PortStateEvent>(&event)) {
        onPortState(state->port, state->state);
        // A port that waits for its device has a row of its own.
        rebuildConnectionPane();
    } else if (auto* line = std::get_if<LineEvent>(&event)) {
        if (ComControlPane* pane = comControlPane(line->port))
            pane->portLine(line->request, line->word, line->pending);
    } else if (auto* channels = std::get_if<ChannelsEvent>(&event)) {
        // The channel list is moved out of the event.
        m_channels = std::move(channels->channels);
        rebuildConnectionPane();
    } else if (auto* hits = std::get_if<RuleHitsEvent>(&event)) {
        setRuleHits(hits->port, hits->hits);
    }
}

void MainWindow::onPortState(int port, int state)
{
    ShowPortState(port, portStateTextId(state));
}

void MainWindow::updateAutoSave()
{
    m_session->setAutoSave(AutoSaveSettings{m_settings.autoSaveUnit, m_settings.autoSavePath,
                                            qStringToSjis(m_settings.autoSavePrefix)});
}

void MainWindow::showRecordDetail(const LogRecord& record)
{
    if (m_detailWindow) m_detailWindow->showRecord(record);
}

void MainWindow::createEditorPanes()
{
    // The send editor works on the router's shared send data, the same bytes saveCommSet and
    // takeCommSet read from the router.
    m_sendEditor = new CHexEditSend(router().sharedSendData());
    connect(m_sendEditor, &CHexEditSend::captionChanged, pane(PaneId::SendDataEditor),
            &QDockWidget::setWindowTitle);
    setPaneWidget(PaneId::SendDataEditor, m_sendEditor);
    connect(m_sendEditor, &CHexEditSend::commandRequested, this,
            [this](int command) { runHexCommand(command, m_sendEditor->view(), DesignEditor); });
    m_explorer = new SendDataExplorer;
    connect(m_explorer, &SendDataExplorer::captionChanged, pane(PaneId::SendDataExplorer),
            &QDockWidget::setWindowTitle);
    // A file chosen in the explorer loads into the send editor.
    connect(m_explorer, &SendDataExplorer::sendFile, m_sendEditor,
            [this](const QString& path) { m_sendEditor->loadFile(path); });
    setPaneWidget(PaneId::SendDataExplorer, m_explorer);
    m_detailWindow = new CHexEditDump;
    connect(m_detailWindow, &CHexEditDump::sendToEditor, m_sendEditor, &CHexEditSend::SetSendData);
    setPaneWidget(PaneId::DetailLogData, m_detailWindow);
    connect(m_detailWindow, &CHexEditDump::commandRequested, this,
            [this](int command) { runHexCommand(command, m_detailWindow->view(), DesignDetail); });
    for (int port = 0; port < kPortCount; ++port) {
        auto* com = new ComControlPane(&router(), port);
        connect(com, &ComControlPane::sendToEditor, m_sendEditor, &CHexEditSend::SetSendData);
        connect(com, &ComControlPane::commandRequested, this, [this, com, port](int command) {
            runHexCommand(command, com->pendingView(), port == 0 ? DesignCom1 : DesignCom2);
        });
        m_comPanes[std::size_t(port)] = com;
        setPaneWidget(port == 0 ? PaneId::ComControl1 : PaneId::ComControl2, com);
    }
    // The set's send data enters the editor, then the undo history is emptied so the loaded bytes
    // cannot be undone.
    m_sendEditor->applySet(commSet());
    m_sendEditor->view()->model().ClearUndoHistory();
    // The editor's bytes and markers as they are now are the unchanged set's.
    connect(m_sendEditor->view(), &HexEditView::edited, this, &MainWindow::noteSendEditor);
    // The bracket keeps this first note from marking the set as changed.
    m_changes.beginApply();
    noteSendEditor();
    m_changes.endApply();
    applyDisplays();
}

void MainWindow::noteSendEditor()
{
    if (!m_sendEditor) return;
    const CHexEdit& model = m_sendEditor->view()->model();
    // The title is redrawn only when noteEditor reports a change of the set's mark.
    if (m_changes.noteEditor(model.revision(), encodeMarkerArray(model.markers()))) RefreshTitle();
}

void MainWindow::markSetChanged()
{
    if (m_changes.change()) RefreshTitle();
}

void MainWindow::runHexCommand(int command, HexEditView* view, int designWindow)
{
    // Properties: the other settings on their editor page, with this window's design chosen.
    if (command == CmdProperties)
        emit otherSettingsRequested(kOtherSettingsEditorPage, designWindow);
    else
        runEditorDialog(command, view, this);
}

void MainWindow::applyDisplays()
{
    // Each hex window takes its own design, and each COM pane takes its port's design.
    if (m_sendEditor) m_sendEditor->ApplyDisplay(m_settings.editorDesign);
    if (m_detailWindow) m_detailWindow->ApplyDisplay(m_settings.detailDesign);
    for (int port = 0; port < kPortCount; ++port)
        if (ComControlPane* com = m_comPanes[std::size_t(port)])
            com->ApplyDisplay(m_settings.comDesign[std::size_t(port)]);
}

void MainWindow::runCommand(WindowCommand command)
{
    // Every command is checked against the current state first; a disabled command does nothing.
    if (!isCommandEnabled(command, windowState())) return;
    switch (command) {
    case WindowCommand::LoadLog:
        return loadLogCommand();
    case WindowCommand::SaveLog:
        return saveLogCommand();
    case WindowCommand::ExportLog:
        return exportLogCommand();
    case WindowCommand::OpenSet:
        return openSetCommand();
    case WindowCommand::SaveSet:
        return saveSetCommand();
    case WindowCommand::RecentSet:
        // Recent sets run from their own menu entries, not through this switch.
        return;
    case WindowCommand::Exit:
        close();
        return;
    case WindowCommand::CommSettings:
        emit commSettingsRequested();
        return;
    case WindowCommand::OtherSettings:
        emit otherSettingsRequested(kOtherSettingsLastPage, -1);
        return;
    case WindowCommand::TopMost:
        setTopMost(!m_topMost);
        return;
    case WindowCommand::AutoScroll:
        // The setting, the view and the check mark are kept in step.
        m_settings.autoScroll = !m_settings.autoScroll;
        m_logView->setAutoScroll(m_settings.autoScroll);
        action(WindowCommand::AutoScroll)->setChecked(m_settings.autoScroll);
        return;
    case WindowCommand::DeleteLog:
        deleteLog();
        return;
    case WindowCommand::StartPort1:
    case WindowCommand::StartPort2: {
        // The scripts as edited now go into the set before the port starts.
        takeScripts();
        const int port = command == WindowCommand::StartPort1 ? 0 : 1;
        // Each start counts the rules' hits from 0.
        if (m_session->runCommand({PortCommandKind::Start, port}) == PortRefusal::None)
            setRuleHits(port, {});
        break;
    }
    case WindowCommand::SendPort1:
    case WindowCommand::SendPort2:
        m_session->runCommand({PortCommandKind::Send, command == WindowCommand::SendPort1 ? 0 : 1});
        break;
    case WindowCommand::StopPort1:
    case WindowCommand::StopPort2:
        m_session->runCommand({PortCommandKind::Stop, command == WindowCommand::StopPort1 ? 0 : 1});
        break;
    case WindowCommand::CommandIssue:
        emit commandIssueRequested();
        return;
    case WindowCommand::ComInfo:
        emit comInfoRequested();
        return;
    case WindowCommand::ToggleToolBar:
        m_toolBar->setVisible(action(command)->isChecked());
        return;
    case WindowCommand::ToggleStatusBar:
        statusBar()->setVisible(action(command)->isChecked());
        return;
    case WindowCommand::TogglePane:
        // Nothing is done here for a pane toggle.
        return;
    case WindowCommand::About:
        emit aboutRequested();
        return;
    case WindowCommand::Help:
        emit helpRequested();
        return;
    case WindowCommand::ShowWindow:
        showWindow();
        return;
    }
    // Reached only through the breaks of the start, send and stop cases; every other case returns
    // before this.
    refreshCommands();
}

void MainWindow::setTopMost(bool on)
{
    m_topMost = on;
    const bool visible = isVisible();
    // Changing window flags hides a shown window, so it is shown again if it was visible.
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) show();
    action(WindowCommand::TopMost)->setChecked(on);
}

void MainWindow::showWindow()
{
    // A minimised window, which may also have been hidden to the tray, is restored before it is
    // raised and activated.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

bool MainWindow::deleteLog()
{
    // With no rows, nothing is asked and false is returned.
    if (m_logModel->rowCount() == 0) return false;
    if (ask(QMessageBox::Question, MessageText(UiMessage::AskClearLog),
            QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    m_session->store().ClearLog();
    refreshCommands();
    return true;
}

void MainWindow::createScriptPanes()
{
    // The editors get the Lua libraries' function names, which the constructor loaded before this.
    m_scripts = new ScriptPanes(m_session->luaLibraries().functionNames(), this);
    for (int port = 0; port < kPortCount; ++port) {
        const PaneId id = port == 0 ? PaneId::Script1 : PaneId::Script2;
        setPaneWidget(id, m_scripts->window(port));
        m_scripts->window(port)->setPane(pane(id)->windowTitle(), pane(id));
    }
    // A script failure brings its port's script pane to the front.
    connect(m_scripts, &ScriptPanes::failureShown, this, [this](int port) {
        QDockWidget* dock = pane(port == 0 ? PaneId::Script1 : PaneId::Script2);
        dock->show();
        dock->raise();
    });
}

void MainWindow::takeScripts()
{
    // A new set for the next start; running workers keep the one they started with.
    m_session->updateSet([this](CommSet& set) { m_scripts->storeScripts(set); });
}

void MainWindow::replaceCommSet(const CommSet& set)
{
    m_session->applySet(set);
    // The set's send data enters the editor as an undoable change, with its markers.
    if (m_sendEditor) m_sendEditor->applySet(commSet());
    if (m_detailWindow) m_detailWindow->applySet(commSet());
    showReplyRules();
    // The store's log is rebuilt and the model flushed, so the view shows the rebuilt rows.
    m_session->store().RebuildLog();
    m_logModel->flush();
}

void MainWindow::takeCommSet(const CommSet& set)
{
    CommSet next = set;
    // The send data is made equal to the current set's only for the comparison, so edits to the
    // send bytes alone never count as a set change here; then the router's current bytes go in.
    next.sendData = commSet().sendData;
    const bool changed = !(next == commSet());
    next.sendData = router().sendData().data();
    m_session->applySet(std::move(next));
    showReplyRules();
    if (changed) markSetChanged();
}

void MainWindow::frameRefresh(FrameRefresh request)
{
    if (request == FrameRefresh::Displays) {
        applyDisplays(); // the other settings may have changed the hex windows' look
        m_session->store().RebuildLog();
        m_logModel->flush();
        refreshCommands();
    } else if (request == FrameRefresh::Title) {
        RefreshTitle();
    }
}

bool MainWindow::ApplyCommunicationSet(const QString& path, bool autoStart)
{
    m_settingsPage = 0;
    CommSet loaded = commSet();
    // A FIFO or a device would block the window in its open: only regular files are read.
    const auto refused = notRegularReason(path);
    // A refused path never reaches the reader; otherwise the reader fills loaded, which starts as
    // a copy of the current set.
    const int result = refused ? SetFileUnreadable : ReadCommSetFile(loaded, path);
    // What reaches the editors now is the file's (or the defaults'), not a change of the user.
    m_changes.beginApply();
    // On failure the window falls back to the current set reset with ResetToDefaults(false), still
    // inside the apply bracket, so the reset does not mark the set as changed.
    if (result != SetFileOk) {
        ask(QMessageBox::Critical,
            fileMessageText(MessageText(UiMessage::FileReadFailed), path,
                            refused ? *refused : setFileFailureReason(path, result)),
            QMessageBox::Ok);
        CommSet fresh = commSet();
        fresh.ResetToDefaults(false);
        replaceCommSet(fresh);
        m_scripts->loadScripts(commSet());
        noteSendEditor();
        m_changes.endApply();
        RefreshTitle();
        return false;
    }
    // The file's path is recorded in the set before it replaces the current one, so a later save
    // without a dialog goes there.
    loaded.setFilePath = QFile::encodeName(path);
    replaceCommSet(loaded);
    m_scripts->loadScripts(commSet());
    noteSendEditor();
    m_changes.endApply();
    RefreshTitle();
    // Ports start when the caller asks or the loaded set asks itself; the scripts are taken into
    // the set first.
    if (autoStart || commSet().autoStart) {
        takeScripts();
        m_session->startEnabledPorts();
    }
    refreshCommands();
    return true;
}

bool MainWindow::stopPorts()
{
    // The events still queued are shown before the workers' ends are known.
    const bool ended = m_session->stop([this](PortEvent& event) { showPortEvent(event); });
    refreshChangedCommands();
    emit portEventsShown();
    return ended;
}

QMessageBox::StandardButton MainWindow::ask(QMessageBox::Icon icon, const QString& text,
                                            QMessageBox::StandardButtons buttons)
{
    // When m_asker is set, it answers in place of a message box.
    if (m_asker) return m_asker(icon, text, buttons);
    return runMessageBox(this, icon, QStringLiteral("Quellmar"), text, buttons);
}

void MainWindow::setTrayAvailable(bool available)
{
    // Redrawing the title also shows or hides the tray icon for the new availability.
    m_trayAvailable = available;
    RefreshTitle();
}

bool MainWindow::trayIconShown() const
{
    return m_tray->isVisible();
}

void MainWindow::saveLayout()
{
    m_settingsStore.beginGroup(QLatin1String(kWindowLayoutGroup));
    m_settingsStore.setValue(QStringLiteral("geometry"), saveGeometry());
    // The dock state carries kLayoutVersion, and restoreLayout passes the same version to
    // restoreState.
    m_settingsStore.setValue(QStringLiteral("state"), saveState(kLayoutVersion));
    m_settingsStore.endGroup();
}

void MainWindow::restoreLayout()
{
    defaultLayout();
    m_settingsStore.beginGroup(QLatin1String(kWindowLayoutGroup));
    const QByteArray geometry = m_settingsStore.value(QStringLiteral("geometry")).toByteArray();
    const QByteArray state = m_settingsStore.value(QStringLiteral("state")).toByteArray();
    m_settingsStore.endGroup();
    // A missing or unusable saved geometry falls back to 1200 by 760.
    if (geometry.isEmpty() || !restoreGeometry(geometry)) resize(1200, 760);
    keepOnScreens();
    // Only a restored geometry is checked again at the first show.
    m_keepOnScreensWhenShown = !geometry.isEmpty();
    // Docks are fitted at show only while no saved dock state has been restored.
    if (!state.isEmpty() && restoreState(state, kLayoutVersion)) m_fitDocks = false;
    action(WindowCommand::ToggleToolBar)->setChecked(!m_toolBar->isHidden());
    action(WindowCommand::ToggleStatusBar)->setChecked(!statusBar()->isHidden());
}

// A saved geometry may come from other screens or be garbage: the window fits the screens'
// available area and lies on it whole, when restored and again when first shown.
void MainWindow::keepOnScreens()
{
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown) return;
    const QRect area = shown->availableVirtualGeometry();
    if (!area.isValid()) return;
    // The frame (once the platform knows it) lies on the screens too.
    const QSize frame = (frameGeometry().size() - this->size()).expandedTo(QSize(0, 0));
    const QSize size = this->size().boundedTo(area.size() - frame);
    const QSize outer = size + frame;
    // Each coordinate is clamped so the outer rectangle fits. For example, with an area from 0 to
    // 1919 and an outer width of 1210, the upper bound is 1920 - 1210 = 710, so x = 1500 becomes
    // 710. The max keeps the bound at or above the left edge, which std::clamp needs.
    const QPoint topLeft(
        std::clamp(x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
        std::clamp(y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    if (size != this->size()) resize(size);
    if (topLeft != pos()) move(topLeft);
}

QStringList MainWindow::recentSets() const
{
    return m_settingsStore.value(QLatin1String(kRecentSetsKey)).toStringList();
}

void MainWindow::rememberRecentSet(const QString& path)
{
    QStringList sets = recentSets();
    // A path already in the list moves to the front instead of appearing twice, and the list is
    // cut to kRecentSetCount entries.
    sets.removeAll(path);
    sets.prepend(path);
    while (sets.size() > kRecentSetCount)
        sets.removeLast();
    m_settingsStore.setValue(QLatin1String(kRecentSetsKey), sets);
    rebuildRecentMenu();
}

void MainWindow::rebuildRecentMenu()
{
    m_recentMenu->clear();
    const QStringList sets = recentSets();
    int number = 1;
    for (const QString& path : sets) {
        // Entries are numbered from 1 with an & mnemonic, so the first one reads "&1" followed by
        // its path.
        QAction* entry = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(path));
        connect(entry, &QAction::triggered, this, [this, path] {
            // The state is checked when the entry runs, because it may have changed since the menu
            // was built.
            if (!isCommandEnabled(WindowCommand::RecentSet, windowState())) return;
            openSetFile(path);
        });
    }
    m_recentMenu->setEnabled(!sets.isEmpty());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A changed set is saved or discarded first; ｷｬﾝｾﾙ keeps the window and its ports running.
    if (!m_closing && !confirmSetChange()) {
        event->ignore();
        return;
    }
    // Set before the ports stop, so a later destructor asks nothing and settings problems found
    // while closing show no box.
    m_closing = true;
    stopPorts();
    m_tray->hide();
    saveLayout();
    saveAppSettings();
    event->accept();
}

void MainWindow::saveAppSettings()
{
    reportSettingsProblem(SaveAppSettings(m_settingsStore, m_settings));
}

void MainWindow::reportSettingsProblem(const std::optional<SettingsStoreProblem>& problem)
{
    // A problem is shown only when m_settingsReport lets it through and the window is not closing.
    if (!m_settingsReport.report(problem) || m_closing) return;
    ask(QMessageBox::Warning,
        MessageText(UiMessage::SettingsNotSaved) + QStringLiteral("\n\n") + problem->reason(),
        QMessageBox::Ok);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Its layout may have grown the window to its smallest size since the geometry was restored.
    if (std::exchange(m_keepOnScreensWhenShown, false)) keepOnScreens();
    // Docks are fitted on each show while m_fitDocks is set; restoreLayout clears it when it
    // restores a saved dock state.
    if (m_fitDocks) fitDefaultDocks();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    // Hiding is put off with a zero-delay timer until the minimise has finished, and it is skipped
    // if the window was restored in the meantime.
    if (isMinimized() && hidesWhenMinimised(m_settings.trayMode, m_trayAvailable))
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) hide();
        });
}

} // namespace quellmar
