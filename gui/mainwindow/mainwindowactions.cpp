// The main window's commands, menus, toolbar, status bar, panes and tray icon.

#include "gui/mainwindow/connectionpane.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/replyrulespane.h"

#include <QAction>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>

#include <algorithm>
#include <variant>

namespace quellmar {

namespace {

// A row of the command table: createActions turns each row into one QAction keyed by its command,
// and the captions and status tips marked here for translation are translated by tr() when the
// action is built.
struct CommandRow
{
    // The key of m_actions, so a second row with the same command would overwrite the first row's
    // action in the map.
    WindowCommand command;
    const char* name;    // objectName
    const char* caption; // menu text
    // Built when the actions are (standard keys need the application): a key, or a standard key.
    std::variant<QKeyCombination, QKeySequence::StandardKey> key;
    const char* icon;      // resource name, or nullptr
    const char* statusTip; // what it does, for the status bar and the tooltip
};

// Ctrl+1..6 run the port commands; F8 deletes the log, as the menu text says.
const CommandRow kCommands[] = {
    {WindowCommand::LoadLog, "actionLoadLog",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ﾛｸﾞﾌｧｲﾙの読込(&L)..."), QKeyCombination(), nullptr,
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ログファイルを読み込みます")},
    {WindowCommand::SaveLog, "actionSaveLog",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ﾛｸﾞﾌｧｲﾙの保存(&W)..."), QKeyCombination(), nullptr,
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ログをファイルに保存します")},
    {WindowCommand::ExportLog, "actionExportLog",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ﾛｸﾞをﾃｷｽﾄで出力(&C)..."), QKeyCombination(),
     nullptr, QT_TRANSLATE_NOOP("quellmar::MainWindow", "ログをCSVまたはテキストで出力します")},
    {WindowCommand::OpenSet, "actionOpenSet",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "通信設定ﾌｧｲﾙを開く(&O)..."), QKeySequence::Open,
     ":/icons/openset.svg",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "通信設定ファイルを読み込んで適用します")},
    {WindowCommand::SaveSet, "actionSaveSet",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "通信設定ﾌｧｲﾙの保存(&V)..."), QKeySequence::Save,
     ":/icons/saveset.svg",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "現在の通信設定をファイルに保存します")},
    {WindowCommand::Exit, "actionExit",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"), QKeyCombination(), nullptr,
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "アプリケーションを終了します")},
    {WindowCommand::CommSettings, "actionCommSettings",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "通信設定(&S)..."), QKeyCombination(Qt::Key_F12),
     ":/icons/commsettings.svg", QT_TRANSLATE_NOOP("quellmar::MainWindow", "通信設定")},
    {WindowCommand::OtherSettings, "actionOtherSettings",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "その他の設定(&D)..."), QKeyCombination(Qt::Key_F11),
     ":/icons/othersettings.svg", QT_TRANSLATE_NOOP("quellmar::MainWindow", "その他の設定")},
    {WindowCommand::TopMost, "actionTopMost",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "最前面に表示(&T)"), Qt::CTRL | Qt::Key_T,
     ":/icons/topmost.svg", QT_TRANSLATE_NOOP("quellmar::MainWindow", "最前面に表示")},
    {WindowCommand::AutoScroll, "actionAutoScroll",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "自動ｽｸﾛｰﾙ(&A)"), QKeyCombination(),
     ":/icons/autoscroll.svg", QT_TRANSLATE_NOOP("quellmar::MainWindow", "自動スクロール")},
    {WindowCommand::DeleteLog, "actionDeleteLog",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ﾛｸﾞ削除(&E)"), QKeyCombination(Qt::Key_F8),
     ":/icons/deletelog.svg", QT_TRANSLATE_NOOP("quellmar::MainWindow", "ログ削除")},
    {WindowCommand::StartPort1, "actionStartPort1",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "Port1 処理開始(&G)"), Qt::CTRL | Qt::Key_1,
     ":/icons/start1.svg", QT_TRANSLATE_NOOP("quellmar::MainWindow", "Port1 処理開始")},
    {WindowCommand::SendPort1, "actionSendPort1",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "Port1 ﾃﾞｰﾀ送信(&1)"), Qt::CTRL | Qt::Key_2,
     ":/icons/send1.svg", QT_TRANSLATE_NOOP("quellmar::MainWindow", "Port1 データ送信")},
    {WindowCommand::StopPort1, "actionStopPort1",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "Port1 処理終了(&H)"), Qt::CTRL | Qt::Key_3,
     ":/icons/stop1.svg", QT_TRANSLATE_NOOP("quellmar::MainWindow", "Port1 処理終了")},
    {WindowCommand::StartPort2, "actionStartPort2",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "Port2 処理開始(&J)"), Qt::CTRL | Qt::Key_4,
     ":/icons/start2.svg", QT_TRANSLATE_NOOP("quellmar::MainWindow", "Port2 処理開始")},
    {WindowCommand::SendPort2, "actionSendPort2",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "Port2 ﾃﾞｰﾀ送信(&2)"), Qt::CTRL | Qt::Key_5,
     ":/icons/send2.svg", QT_TRANSLATE_NOOP("quellmar::MainWindow", "Port2 データ送信")},
    {WindowCommand::StopPort2, "actionStopPort2",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "Port2 処理終了(&K)"), Qt::CTRL | Qt::Key_6,
     ":/icons/stop2.svg", QT_TRANSLATE_NOOP("quellmar::MainWindow", "Port2 処理終了")},
    {WindowCommand::CommandIssue, "actionCommandIssue",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ｺﾏﾝﾄﾞ発行ﾂｰﾙ(&N)..."), QKeyCombination(),
     ":/icons/commandissue.svg", QT_TRANSLATE_NOOP("quellmar::MainWindow", "コマンド発行ツール")},
    {WindowCommand::ComInfo, "actionComInfo",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "COMﾂｰﾙ(&C)..."), QKeyCombination(),
     ":/icons/comtool.svg", QT_TRANSLATE_NOOP("quellmar::MainWindow", "COMポートの情報")},
    {WindowCommand::ToggleToolBar, "actionToolBar",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ﾂｰﾙ ﾊﾞｰ(&T)"), QKeyCombination(), nullptr,
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ツールバーの表示/非表示")},
    {WindowCommand::ToggleStatusBar, "actionStatusBar",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"), QKeyCombination(), nullptr,
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ステータスバーの表示/非表示")},
    {WindowCommand::About, "actionAbout",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "Quellmar の情報(&A)..."), QKeyCombination(),
     ":/icons/about.svg", QT_TRANSLATE_NOOP("quellmar::MainWindow", "Quellmar の情報")},
    {WindowCommand::Help, "actionHelp",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ﾕｰｻﾞｰｶﾞｲﾄﾞ(&U)..."), QKeySequence::HelpContents,
     nullptr, QT_TRANSLATE_NOOP("quellmar::MainWindow", "ユーザーガイドを開きます")},
    {WindowCommand::ShowWindow, "actionShowWindow",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ｳｨﾝﾄﾞｳ表示(&D)"), QKeyCombination(), nullptr,
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ウィンドウを表示します")},
};

// One dock pane: createPanes builds a dock per row and stores the dock and its toggle action at
// the index given by id.
struct PaneRow
{
    PaneId id;
    const char* name;        // objectName of the dock widget
    const char* caption;     // the pane's title
    const char* menuCaption; // the view menu's text
};

// One row per PaneId up to kPaneCount; every name starts with "pane", which createPanes cuts off
// to name the pane's toggle action.
const PaneRow kPanes[kPaneCount] = {
    {PaneId::SendDataEditor, "paneSendDataEditor",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "送信ﾃﾞｰﾀｴﾃﾞｨﾀ"),
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "送信ﾃﾞｰﾀｴﾃﾞｨﾀ")},
    {PaneId::DetailLogData, "paneDetailLogData",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "詳細ﾛｸﾞﾃﾞｰﾀ"),
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "詳細ﾛｸﾞﾃﾞｰﾀ")},
    {PaneId::ConnectionStatus, "paneConnectionStatus",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "接続状況"),
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "接続状況")},
    {PaneId::SendDataExplorer, "paneSendDataExplorer",
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "送信ﾃﾞｰﾀｴｸｽﾌﾟﾛｰﾗ"),
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "送信ﾃﾞｰﾀｴｸｽﾌﾟﾛｰﾗ")},
    {PaneId::ComControl1, "paneComControl1", QT_TRANSLATE_NOOP("quellmar::MainWindow", "COM制御1"),
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "COMポート(1)制御")},
    {PaneId::ComControl2, "paneComControl2", QT_TRANSLATE_NOOP("quellmar::MainWindow", "COM制御2"),
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "COMポート(2)制御")},
    {PaneId::Script1, "paneScript1", QT_TRANSLATE_NOOP("quellmar::MainWindow", "ｽｸﾘﾌﾟﾄ1"),
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ｽｸﾘﾌﾟﾄ(1)")},
    {PaneId::Script2, "paneScript2", QT_TRANSLATE_NOOP("quellmar::MainWindow", "ｽｸﾘﾌﾟﾄ2"),
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "ｽｸﾘﾌﾟﾄ(2)")},
    {PaneId::ReplyRules, "paneReplyRules", QT_TRANSLATE_NOOP("quellmar::MainWindow", "返信ﾙｰﾙ"),
     QT_TRANSLATE_NOOP("quellmar::MainWindow", "返信ﾙｰﾙ")},
};

} // namespace

// Must run before createMenus, createToolBar and the tray menu use action(), which returns nullptr
// for any command not yet built.
void MainWindow::createActions()
{
    for (const CommandRow& row : kCommands) {
        auto* action = new QAction(tr(row.caption), this);
        action->setObjectName(QLatin1String(row.name));
        // The key holds either a QKeyCombination or a standard key; the generic lambda builds a
        // QKeySequence from whichever alternative is held, so a standard key resolves to the
        // platform's own binding.
        const QKeySequence key = std::visit([](auto k) { return QKeySequence(k); }, row.key);
        // A command without a key has an empty combination: no shortcut and no "()" in its tip.
        const QString keyText = key.toString(QKeySequence::NativeText);
        if (!keyText.isEmpty()) action->setShortcut(key);
        if (row.icon) action->setIcon(QIcon(QLatin1String(row.icon)));
        // The tooltip names the command and its key, so icon-only buttons have a name too.
        const QString tip = tr(row.statusTip);
        action->setStatusTip(tip);
        // For example, the CommSettings row gets its status tip followed by " (F12)"; the native
        // text form writes the key as the platform writes it.
        action->setToolTip(
            keyText.isEmpty() ? tip : tip + QStringLiteral(" (") + keyText + QLatin1Char(')'));
        const WindowCommand command = row.command;
        // The command is captured by value, so each action runs its own command through
        // runCommand, whether it is triggered from a menu, the toolbar, the tray menu or its
        // shortcut.
        connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
        m_actions[command] = action;
    }
    for (WindowCommand checkable : {WindowCommand::TopMost, WindowCommand::AutoScroll,
                                    WindowCommand::ToggleToolBar, WindowCommand::ToggleStatusBar})
        m_actions[checkable]->setCheckable(true);
    // The toolbar and the status bar start shown, so their toggles start checked; after that, the
    // toolbar's visibilityChanged handler keeps the toolbar check in step.
    m_actions[WindowCommand::ToggleToolBar]->setChecked(true);
    m_actions[WindowCommand::ToggleStatusBar]->setChecked(true);
    // Menu roles let Qt move Exit and About into the application menu on platforms that have one,
    // such as macOS.
    m_actions[WindowCommand::Exit]->setMenuRole(QAction::QuitRole);
    m_actions[WindowCommand::About]->setMenuRole(QAction::AboutRole);
    // Shortcuts work wherever the focus is in the window, docked panes included.
    for (auto& [command, action] : m_actions)
        action->setShortcutContext(Qt::WindowShortcut);
    // Adding every action to the window itself keeps its shortcut active even where no visible
    // menu or toolbar shows it, as for ShowWindow, which only the tray menu lists.
    addActions([this] {
        QList<QAction*> all;
        for (auto& [command, action] : m_actions)
            all.append(action);
        return all;
    }());
}

// Needs createActions and createPanes first, because the view menu lists m_paneActions, which
// createPanes fills; the tray menu built here must exist before createTray hands it to the icon.
void MainWindow::createMenus()
{
    QMenu* file = menuBar()->addMenu(tr("ﾌｧｲﾙ(&F)"));
    file->setObjectName(QStringLiteral("menuFile"));
    file->addAction(action(WindowCommand::LoadLog));
    file->addAction(action(WindowCommand::SaveLog));
    file->addAction(action(WindowCommand::ExportLog));
    file->addSeparator();
    file->addAction(action(WindowCommand::OpenSet));
    file->addAction(action(WindowCommand::SaveSet));
    // The submenu is kept in m_recentMenu; this method adds no entries to it.
    m_recentMenu = file->addMenu(tr("最近使った通信設定ﾌｧｲﾙ(&R)"));
    m_recentMenu->setObjectName(QStringLiteral("menuRecentSets"));
    file->addSeparator();
    file->addAction(action(WindowCommand::Exit));

    QMenu* settings = menuBar()->addMenu(tr("設定(&E)"));
    settings->setObjectName(QStringLiteral("menuSettings"));
    settings->addAction(action(WindowCommand::CommSettings));
    settings->addSeparator();
    for (WindowCommand command : {WindowCommand::OtherSettings, WindowCommand::TopMost,
                                  WindowCommand::AutoScroll, WindowCommand::DeleteLog})
        settings->addAction(action(command));

    QMenu* comm = menuBar()->addMenu(tr("通信(&C)"));
    comm->setObjectName(QStringLiteral("menuComm"));
    for (WindowCommand command :
         {WindowCommand::StartPort1, WindowCommand::SendPort1, WindowCommand::StopPort1,
          WindowCommand::StartPort2, WindowCommand::SendPort2, WindowCommand::StopPort2})
        comm->addAction(action(command));

    QMenu* tools = menuBar()->addMenu(tr("ﾂｰﾙ(&T)"));
    tools->setObjectName(QStringLiteral("menuTools"));
    tools->addAction(action(WindowCommand::CommandIssue));
    tools->addAction(action(WindowCommand::ComInfo));

    QMenu* view = menuBar()->addMenu(tr("表示(&V)"));
    view->setObjectName(QStringLiteral("menuView"));
    view->addAction(action(WindowCommand::ToggleToolBar));
    view->addAction(action(WindowCommand::ToggleStatusBar));
    view->addSeparator();
    // Pane toggles come in PaneId order, the order createPanes stored them in, not the order of
    // the default layout.
    for (QAction* paneToggle : m_paneActions)
        view->addAction(paneToggle);

    QMenu* help = menuBar()->addMenu(tr("ﾍﾙﾌﾟ(&H)"));
    help->setObjectName(QStringLiteral("menuHelp"));
    help->addAction(action(WindowCommand::About));
    help->addAction(action(WindowCommand::Help));

    // The tray menu shares the same QAction objects as the menu bar, so enabled and checked states
    // match in both.
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("menuTray"));
    m_trayMenu->addAction(action(WindowCommand::CommSettings));
    m_trayMenu->addSeparator();
    for (WindowCommand command :
         {WindowCommand::StartPort1, WindowCommand::SendPort1, WindowCommand::StopPort1,
          WindowCommand::StartPort2, WindowCommand::SendPort2, WindowCommand::StopPort2})
        m_trayMenu->addAction(action(command));
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(action(WindowCommand::ShowWindow));
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(action(WindowCommand::Exit));
}

// Builds four groups of actions divided by separators, so createActions must have run;
// defaultLayout places the toolbar in the top area again.
void MainWindow::createToolBar()
{
    m_toolBar = addToolBar(tr("ﾂｰﾙﾊﾞｰ"));
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    // A toolbarSize setting of 1 gives 16-pixel icons; any other value gives 24.
    const int size = m_settings.toolbarSize == 1 ? 16 : 24;
    m_toolBar->setIconSize(QSize(size, size));
    const std::initializer_list<std::initializer_list<WindowCommand>> groups = {
        {WindowCommand::CommSettings},
        {WindowCommand::OtherSettings, WindowCommand::TopMost, WindowCommand::AutoScroll,
         WindowCommand::DeleteLog},
        {WindowCommand::StartPort1, WindowCommand::SendPort1, WindowCommand::StopPort1,
         WindowCommand::StartPort2, WindowCommand::SendPort2, WindowCommand::StopPort2},
        {WindowCommand::CommandIssue, WindowCommand::About},
    };
    // first suppresses the separator before the first group, so separators only fall between
    // groups.
    bool first = true;
    for (const auto& group : groups) {
        if (!first) m_toolBar->addSeparator();
        first = false;
        for (WindowCommand command : group)
            m_toolBar->addAction(action(command));
    }
    // visibilityChanged also fires when the user closes the toolbar from its context menu, so the
    // view menu's check follows; while m_closing is set, the check is left as it was.
    connect(m_toolBar, &QToolBar::visibilityChanged, this, [this](bool visible) {
        if (!m_closing) action(WindowCommand::ToggleToolBar)->setChecked(visible);
    });
}

// One permanent box per port, each holding an icon label and a text label, saved in
// m_portIconLabel and m_portLabel by zero-based port index; this method sets neither label's
// content.
void MainWindow::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    for (int port = 0; port < kPortCount; ++port) {
        auto* box = new QWidget(bar);
        // Object names count from one: port 0 gives statusPort1 and statusPort1Text.
        box->setObjectName(QStringLiteral("statusPort%1").arg(port + 1));
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->setSpacing(4);
        auto* icon = new QLabel(box);
        auto* text = new QLabel(box);
        text->setObjectName(QStringLiteral("statusPort%1Text").arg(port + 1));
        // The text label keeps at least 110 pixels, so the box does not shrink as its text gets
        // shorter.
        text->setMinimumWidth(110);
        layout->addWidget(icon);
        layout->addWidget(text);
        m_portIconLabel[std::size_t(port)] = icon;
        m_portLabel[std::size_t(port)] = text;
        // Permanent widgets sit at the right end of the status bar, and temporary messages do not
        // cover them.
        bar->addPermanentWidget(box);
    }
}

// Only the connection-status and reply-rules panes get their real widgets here; every other pane
// holds an empty centered label until setPaneWidget replaces it.
void MainWindow::createPanes()
{
    for (const PaneRow& row : kPanes) {
        auto* dock = new QDockWidget(tr(row.caption), this);
        dock->setObjectName(QLatin1String(row.name));
        QWidget* content = nullptr;
        switch (row.id) {
        case PaneId::ConnectionStatus:
            // The typed pointers are set here and again in setPaneWidget, which keeps them
            // matching the widget the dock holds.
            content = m_connectionPane = new ConnectionPane(dock);
            break;
        case PaneId::ReplyRules:
            content = m_rulesPane = new ReplyRulesPane(dock);
            break;
        default: {
            auto* placeholder = new QLabel(dock);
            placeholder->setAlignment(Qt::AlignCenter);
            content = placeholder;
            break;
        }
        }
        // The accessible name takes the pane's title, since the placeholder label has no text of
        // its own.
        content->setAccessibleName(tr(row.caption));
        dock->setWidget(content);
        QAction* toggle = dock->toggleViewAction();
        // The dock gives its action the pane's title (which may show a path); the menu keeps
        // its own caption.
        const QString menuCaption = tr(row.menuCaption);
        toggle->setText(menuCaption);
        // A dock's toggle action takes on its window title; resetting the text on every title
        // change keeps the view menu's caption fixed.
        connect(dock, &QWidget::windowTitleChanged, toggle,
                [toggle, menuCaption] { toggle->setText(menuCaption); });
        // row.name + 4 drops the "pane" prefix, so "paneScript1" gives "actionShowScript1".
        toggle->setObjectName(QStringLiteral("actionShow") + QLatin1String(row.name + 4));
        m_panes[std::size_t(row.id)] = dock;
        m_paneActions[std::size_t(row.id)] = toggle;
    }
}

// Needs the toolbar and every pane built. It docks each pane, floating or closed ones included,
// into two tabbed groups and sets m_fitDocks, which fitDefaultDocks clears after sizing the groups
// again.
void MainWindow::defaultLayout()
{
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    // The first pane in the list is added to the area and the rest are tabbed onto it; the
    // returned dock stands for its tab group in the resizeDocks calls below.
    const auto dockTogether = [this](Qt::DockWidgetArea area, std::initializer_list<PaneId> ids) {
        QDockWidget* first = nullptr;
        for (PaneId id : ids) {
            QDockWidget* dock = pane(id);
            dock->setFloating(false);
            dock->show();
            if (!first) {
                addDockWidget(area, dock);
                first = dock;
            } else {
                tabifyDockWidget(first, dock);
            }
        }
        // Raising the first pane makes it the front tab for now; the raises after both calls
        // choose the final front tabs.
        first->raise();
        return first;
    };
    QDockWidget* right = dockTogether(Qt::RightDockWidgetArea,
                                      {PaneId::Script1, PaneId::Script2, PaneId::SendDataEditor});
    QDockWidget* bottom =
        dockTogether(Qt::BottomDockWidgetArea,
                     {PaneId::ConnectionStatus, PaneId::ReplyRules, PaneId::ComControl2,
                      PaneId::ComControl1, PaneId::SendDataExplorer, PaneId::DetailLogData});
    // The panes a user works with first are in front.
    pane(PaneId::SendDataEditor)->raise();
    pane(PaneId::DetailLogData)->raise();
    // Starting sizes: the right group is 300 pixels wide and the bottom group 250 pixels high.
    resizeDocks({right}, {300}, Qt::Horizontal);
    resizeDocks({bottom}, {250}, Qt::Vertical);
    m_fitDocks = true;
}

// Sizes the editor column to the send editor's preferred width and the bottom group to a quarter
// of the window's height, each within bounds.
void MainWindow::fitDefaultDocks()
{
    m_fitDocks = false;
    // Without a send editor, the width starts from 300.
    const int editor =
        m_sendEditor ? m_sendEditor->view()->sizeHint().width() + 8 : 300; // the dock's frame
    // The width is held between 200 and half the window width less 24, never below 200: a
    // 1000-pixel window allows up to 476, so a 300-pixel editor keeps 300; a 300-pixel window
    // gives a range of 200 to 200.
    const int right = std::clamp(editor, 200, std::max(200, width() / 2 - 24));
    // A quarter of the height, held to 120..250: a height of 800 gives 200, 1200 gives 250 and 400
    // gives 120.
    const int bottom = std::clamp(height() / 4, 120, 250);
    resizeDocks({pane(PaneId::SendDataEditor)}, {right}, Qt::Horizontal);
    resizeDocks({pane(PaneId::DetailLogData)}, {bottom}, Qt::Vertical);
}

// Needs createMenus first, because the tray's context menu is m_trayMenu; creating the icon does
// not show it.
void MainWindow::createTray()
{
    m_tray = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/quellmar.svg")), this);
    m_tray->setObjectName(QStringLiteral("trayIcon"));
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Trigger is a single click, and the context menu covers the right click; any
                // other activation is ignored.
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                    showWindow();
            });
}

// Returns nullptr for a command that has no action, as happens before createActions has run.
QAction* MainWindow::action(WindowCommand command) const
{
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

// Indexes by the pane's numeric id with no check, so it is valid only after createPanes has filled
// every slot.
QAction* MainWindow::paneAction(PaneId pane) const
{
    return m_paneActions[std::size_t(pane)];
}

// Swaps a pane's content; when the new widget is not of the pane's typed kind, qobject_cast leaves
// m_connectionPane or m_rulesPane null instead of pointing at the old widget.
void MainWindow::setPaneWidget(PaneId id, QWidget* widget)
{
    QDockWidget* dock = pane(id);
    QWidget* old = dock->widget();
    if (id == PaneId::ConnectionStatus) m_connectionPane = qobject_cast<ConnectionPane*>(widget);
    if (id == PaneId::ReplyRules) m_rulesPane = qobject_cast<ReplyRulesPane*>(widget);
    dock->setWidget(widget);
    // The old widget is deleted on a later turn of the event loop, and not at all when the same
    // widget is set again.
    if (old && old != widget) old->deleteLater();
}

} // namespace quellmar
