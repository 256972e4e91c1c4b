#pragma once
// The program's main window: the communication log in the middle, menus, toolbar, status bar,
// eight docking panes and the tray icon. It is the front end of one Session (the set, the port
// router, the hand-over of the workers' events, the log store, the auto-save and the Lua
// libraries): it carries out the user's commands through the session, shows what the session
// reports (the workers' events, taken on the window's thread), and applies communication set
// files. Which command is enabled when, the title and the tray rules come from windowrules and
// the table of port commands (GUI-free).

#include "engine/porthandover.h"
#include "engine/portrouter.h"
#include "engine/setchanges.h"
#include "engine/windowrules.h"
#include "gui/hexedit/comcontrolpane.h"
#include "gui/hexedit/hexeditwindows.h"
#include "gui/hexedit/senddataexplorer.h"
#include "log/logstore.h"
#include "session/session.h"
#include "settings/appsettings.h"
#include "settings/commset.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <array>
#include <map>
#include <memory>
#include <optional>

class QDockWidget;
class QLabel;
class QMenu;
class QSettings;
class QSystemTrayIcon;
class QToolBar;

namespace quellmar {

class ConnectionPane;
class LogTableModel;
class LogView;
class PortEventQueue;
class ReplyRulesPane;
class ScriptPanes;

// The docking panes, in the order of the view menu.
enum class PaneId {
    SendDataEditor,
    DetailLogData,
    ConnectionStatus,
    SendDataExplorer,
    ComControl1,
    ComControl2,
    Script1,
    Script2,
    ReplyRules,
};
constexpr int kPaneCount = 9;

class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kLayoutVersion = 1;
    static constexpr int kRecentSetCount = 5;
    static constexpr int kOtherSettingsLastPage = -1;
    static constexpr int kOtherSettingsLogPage = 1;
    static constexpr int kOtherSettingsEditorPage = 2;
    // Port events are taken in portions of this many; a turn of the event loop shows portions
    // until it has taken this long.
    static constexpr std::size_t kPortEventPortion = 256;
    static constexpr int kPortEventTurnMs = 8;

    // `settings` belongs to the application and outlives the window; `store` is the user's
    // settings store (layout, recent sets). The session loads the Lua function libraries of the
    // current directory and of QUELLMAR_LUA_PATH.
    MainWindow(AppSettings& settings, QSettings& store, QWidget* parent = nullptr);
    // Stops the ports and waits for their workers before anything they use goes.
    ~MainWindow() override;

    // --- operations ---
    void RefreshTitle();
    // The port's status-bar pane: the text of `textId` (" " and `extra` when given) and its icon.
    void ShowPortState(int port, int textId, const QString& extra = {});
    // Applies the set file at `path`; false (after the message) when it cannot be read, and the
    // set is then reset to its defaults.
    bool ApplyCommunicationSet(const QString& path, bool autoStart);
    // Replaces the current set (the next starts use it) and rebuilds the log under its display.
    void replaceCommSet(const CommSet& set);
    // Takes the set a settings dialog applied: the next starts use it and the log shows under
    // its display settings from the next rebuild on; the send data editor keeps its bytes.
    void takeCommSet(const CommSet& set);
    // What the settings dialogs ask for after they applied.
    enum class FrameRefresh {
        Displays = 0, // rebuild the log rows and apply the hex windows' display settings
        Title = 3,    // show the set's name and state in the title again
    };
    void frameRefresh(FrameRefresh request);
    // The page of the communication settings dialog shown last; 0 after a set was applied.
    int settingsPage() const { return m_settingsPage; }
    void setSettingsPage(int page) { m_settingsPage = page; }
    // The enabled state of every command from the ports and the log; called after each change.
    void refreshCommands();
    void refreshChangedCommands(); // only when the commands state changed
    WindowState windowState() const;

    // The log files; each shows the messages of a failure and returns false then.
    bool loadLogFile(const QString& path);
    bool saveLogFile(const QString& path);
    bool exportLog(const QString& path, bool csv);
    // Asks, and clears the log on OK. False when cancelled or there is nothing to delete.
    bool deleteLog();
    // A file dropped on the log view: refused while a port runs, else asked and loaded.
    bool dropLogFile(const QString& path);
    // A dropped file: a set file (.vkr) opens as a set (openSetFile), any other as a log file.
    bool dropFile(const QString& path);
    // Opens a set file from the recent list or a drop: asks first when the set was changed
    // (confirmSetChange), then applies it and lists it first among the recent sets.
    bool openSetFile(const QString& path);
    // Before the set is replaced or the window closes: a changed set asks 保存 / 破棄 /
    // ｷｬﾝｾﾙ (ｷｬﾝｾﾙ the default). True when the window may go on.
    bool confirmSetChange();
    // Whether the set holds changes that no set file has (the title's leading "*").
    bool isSetModified() const { return m_changes.isModified(); }
    // Writes the current set (with the send data) as a set file (version 103 unless it needs 104).
    bool saveCommSet(const QString& path);

    void setTopMost(bool on);
    bool isTopMost() const { return m_topMost; }
    // Restores, shows and raises the window (the tray's "show window").
    void showWindow();

    // Stops both ports and waits for their workers (the events still queued are shown).
    bool stopPorts();
    void saveLayout();

    // A later pane widget replaces the placeholder; the window takes ownership.
    void setPaneWidget(PaneId pane, QWidget* widget);
    QDockWidget* pane(PaneId pane) const { return m_panes[std::size_t(pane)]; }
    QAction* action(WindowCommand command) const;
    QAction* paneAction(PaneId pane) const;
    QMenu* trayMenu() const { return m_trayMenu; }
    QMenu* recentSetsMenu() const { return m_recentMenu; }
    QToolBar* toolBar() const { return m_toolBar; }

    // Whether the desktop has a system tray (tests may say).
    void setTrayAvailable(bool available);
    bool trayIconShown() const;
    QSystemTrayIcon* trayIcon() const { return m_tray; }

    QString portStatusText(int port) const { return m_portText[std::size_t(port)]; }
    int portStatusIcon(int port) const { return m_portIcon[std::size_t(port)]; }
    QLabel* portStatusLabel(int port) const { return m_portLabel[std::size_t(port)]; }

    const CommSet& commSet() const { return m_session->commSet(); }
    Session& session() { return *m_session; }
    const Session& session() const { return *m_session; }
    LogStore& logStore() { return m_session->store(); }
    LogView* logView() const { return m_logView; }
    LogTableModel* logModel() const { return m_logModel; }
    PortRouter& router() { return m_session->router(); }
    ConnectionPane* connectionPane() const { return m_connectionPane; }
    ReplyRulesPane* replyRulesPane() const { return m_rulesPane; }
    // How often each reply rule of the port answered since the port's start, by the rules'
    // positions in the set; empty before the first report. The router reports the counts
    // while the port runs; a set whose rules of the port differ starts from none.
    void setRuleHits(int port, const std::vector<std::uint64_t>& hits);
    const std::vector<std::uint64_t>& ruleHits(int port) const
    {
        return m_ruleHits[std::size_t(port)];
    }
    // The script windows of Port 1 and Port 2.
    ScriptPanes* scriptPanes() const { return m_scripts; }
    // The editor windows in their panes: the send data editor's bytes are what the ports send.
    CHexEditSend* sendEditor() const { return m_sendEditor.data(); }
    SendDataExplorer* explorer() const { return m_explorer.data(); }
    CHexEditDump* detailWindow() const { return m_detailWindow.data(); }
    ComControlPane* comControlPane(int port) const { return m_comPanes[std::size_t(port)].data(); }
    // The display settings of every hex window from the application settings (at start and
    // after the other-settings dialog applied).
    void applyDisplays();
    // The real-time auto-save as the application settings say, for the records that follow (at
    // start and after the other-settings dialog applied).
    void updateAutoSave();
    AppSettings& appSettings() { return m_settings; }
    QStringList recentSets() const;

    // Saves the application settings (at close, and when the other settings are applied).
    void saveAppSettings();
    // Tells of settings that cannot be saved, once a run: on standard error, and in a message
    // box unless the window is closing. Nothing for nullopt.
    void reportSettingsProblem(const std::optional<SettingsStoreProblem>& problem);

    // The message boxes of the window; a test may answer them instead of a user.
    using Asker = std::function<QMessageBox::StandardButton(
        QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)>;
    void setAsker(Asker asker) { m_asker = std::move(asker); }

signals:
    // Commands whose windows come with their own parts. The other settings open on `page`:
    // kOtherSettingsLastPage (the command), kOtherSettingsLogPage (the log's context menu) or
    // kOtherSettingsEditorPage with `designWindow` (a DesignWindow) chosen (a hex window's
    // properties command); `designWindow` is -1 otherwise.
    void commSettingsRequested();
    void otherSettingsRequested(int page, int designWindow);
    void comInfoRequested();
    void commandIssueRequested();
    void aboutRequested();
    void helpRequested();
    // The queued port events were shown.
    void portEventsShown();
    // The hit counts of the port's reply rules changed (setRuleHits).
    void ruleHitsChanged(int port, const std::vector<std::uint64_t>& hits);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void createPanes();
    void createEditorPanes();
    void createTray();
    void defaultLayout();
    // The first layout's sizes, once the window has its size: the send data editor as wide as
    // its columns where the window allows, the log at least half the height and width.
    void fitDefaultDocks();
    void restoreLayout();
    void keepOnScreens();
    void runCommand(WindowCommand command);
    void handlePortEvents();
    void rebuildConnectionPane();
    // The reply rules pane shows the set's rules; a port whose rules changed loses its counts.
    void showReplyRules();
    // Shows queued port events: for one turn's time, or `all` of them.
    void drainPortEvents(bool all);
    void showPortEvent(PortEvent& event);
    void createScriptPanes();
    // A start takes the text of the port's script window: the windows' scripts go into the set.
    void takeScripts();
    void onPortState(int port, int state);
    void showRecordDetail(const LogRecord& record);
    // A command of a hex window that the main window carries out (dialogs, properties).
    void runHexCommand(int command, HexEditView* view, int designWindow);
    void rememberRecentSet(const QString& path);
    void rebuildRecentMenu();
    void openSetCommand();
    void saveSetCommand();
    // A change through a settings dialog, a script window or the send data editor.
    void markSetChanged();
    void noteSendEditor();
    SetChangeAnswer askSetChange();
    // Save of the question: to the set's own file, else to a file the user names.
    bool saveForQuestion();
    bool applySetAndRemember(const QString& path);
    void loadLogCommand();
    void saveLogCommand();
    void exportLogCommand();
    QMessageBox::StandardButton ask(QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons);

    AppSettings& m_settings;
    QSettings& m_settingsStore;
    // Goes last, after the queue that wakes the window for its events and after the log's model
    // (which the destructor deletes before it).
    std::unique_ptr<Session> m_session;
    std::unique_ptr<PortEventQueue> m_events;

    LogTableModel* m_logModel = nullptr;
    LogView* m_logView = nullptr;
    ConnectionPane* m_connectionPane = nullptr;
    std::vector<ChannelInfo> m_channels; // the registered connections the pane shows
    ReplyRulesPane* m_rulesPane = nullptr;
    std::array<std::vector<ReplyRule>, kPortCount> m_hitRules; // the rules the counts are of
    std::array<std::vector<std::uint64_t>, kPortCount> m_ruleHits;
    ScriptPanes* m_scripts = nullptr;
    // A pane may be given another widget (setPaneWidget): the pointers then become null.
    QPointer<CHexEditSend> m_sendEditor;
    QPointer<SendDataExplorer> m_explorer;
    QPointer<CHexEditDump> m_detailWindow;
    std::array<QPointer<ComControlPane>, kPortCount> m_comPanes{};
    std::array<QDockWidget*, kPaneCount> m_panes{};
    std::map<WindowCommand, QAction*> m_actions;
    std::array<QAction*, kPaneCount> m_paneActions{};
    QMenu* m_trayMenu = nullptr;
    QMenu* m_recentMenu = nullptr;
    QToolBar* m_toolBar = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    std::array<QLabel*, kPortCount> m_portIconLabel{};
    std::array<QLabel*, kPortCount> m_portLabel{};
    std::array<QString, kPortCount> m_portText;
    std::array<int, kPortCount> m_portIcon{};
    bool m_trayAvailable = false;
    bool m_topMost = false;
    bool m_closing = false;
    SettingsProblemReport m_settingsReport;
    std::optional<WindowState> m_commandsShownFor; // what the commands were last enabled for
    bool m_fitDocks = false;               // no saved layout: the docks are sized at the first show
    bool m_keepOnScreensWhenShown = false; // a saved geometry: checked again at the first show
    int m_settingsPage = 0;
    Asker m_asker;
    SetChanges m_changes;
};

} // namespace quellmar
