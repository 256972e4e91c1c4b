/*
 * Builds the three windows around HexEditView: the send data editor with its toolbar, file
 * loading, saving and clearing; the detail log window, which switches between a read-only text
 * page and a read-only hex page; and the pending view of a COM pane, which is itself a
 * HexEditView. EditorActions makes one QAction per entry of the command table, and toolbars and
 * context menus share those actions. Triggering an action emits `triggered(command)`, and each
 * window's `run` handles its own commands and passes the rest on through `commandRequested`. After
 * commands, view edits and clipboard changes, `updateActions` rebuilds an EditorState and enables
 * each action through `commandEnabled`.
 */
#include "gui/hexedit/hexeditwindows.h"

#include "log/messages.h"
#include "platform/regularfile.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

namespace quellmar {

namespace {

// Pairs a command id with its untranslated menu text. The texts are marked in the EditorActions
// translation context so that `tr()` in EditorActions finds their translations at run time.
struct CommandText
{
    int command;
    const char* text;
};

// The menu texts; toolbar tooltips are the same without the accelerator.
const CommandText kCommandTexts[] = {
    {CmdUndo, QT_TRANSLATE_NOOP("quellmar::EditorActions", "元に戻す(&U)\tCtrl+Z")},
    {CmdRedo, QT_TRANSLATE_NOOP("quellmar::EditorActions", "やりなおし(&Y)\tCtrl+Y")},
    {CmdSelectAll, QT_TRANSLATE_NOOP("quellmar::EditorActions", "全て選択(&A)\tCtrl+A")},
    {CmdCopy, QT_TRANSLATE_NOOP("quellmar::EditorActions", "ｺﾋﾟｰ(&C)\tCtrl+C")},
    {CmdCut, QT_TRANSLATE_NOOP("quellmar::EditorActions", "切り取り(&T)\tCtrl+X")},
    {CmdPaste, QT_TRANSLATE_NOOP("quellmar::EditorActions", "貼り付け(&P)\tCtrl+V")},
    {CmdAnalysis, QT_TRANSLATE_NOOP("quellmar::EditorActions", "ﾃﾞｰﾀ解析(&L)...")},
    {CmdMarker, QT_TRANSLATE_NOOP("quellmar::EditorActions", "マーカー(&M)...")},
    {CmdMarkerInfo, QT_TRANSLATE_NOOP("quellmar::EditorActions", "マーカー情報(&I)...")},
    {CmdDataClear, QT_TRANSLATE_NOOP("quellmar::EditorActions", "ﾃﾞｰﾀｸﾘｱ(&N)...")},
    {CmdLoadFile, QT_TRANSLATE_NOOP("quellmar::EditorActions", "ﾌｧｲﾙを読み込む(&R)...")},
    {CmdSaveFile, QT_TRANSLATE_NOOP("quellmar::EditorActions", "ﾌｧｲﾙに保存")},
    {CmdSaveAs, QT_TRANSLATE_NOOP("quellmar::EditorActions", "名前を付けて保存(&S)...")},
    {CmdTextInput, QT_TRANSLATE_NOOP("quellmar::EditorActions", "ﾃｷｽﾄ入力(&E)...")},
    {CmdProperties, QT_TRANSLATE_NOOP("quellmar::EditorActions", "ﾌﾟﾛﾊﾟﾃｨ...")},
    {CmdSendToEditor, QT_TRANSLATE_NOOP("quellmar::EditorActions", "送信ﾃﾞｰﾀｴﾃﾞｨﾀに送る(&T)\t")},
};

// The detail window's save command reads "save to file".
const char kDumpSaveAs[] = QT_TRANSLATE_NOOP("quellmar::EditorActions", "ﾌｧｲﾙに保存(&S)...");

// Turns a menu text into a tooltip. It keeps the part before the first tab (dropping the
// shortcut), removes a bracketed accelerator, then strips any remaining '&'. Example:
// "元に戻す(&U)\tCtrl+Z" becomes "元に戻す(&U)" and then "元に戻す".
QString plainText(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    return text.remove(QLatin1Char('&'));
}

// Fills EditorState in its field order. The data flag is true when the model holds at least one
// byte. Paste counts only when the model is both editable and able to paste. The file flag is true
// when a path is set. The dump window passes which page is shown.
EditorState stateOf(const HexEditView& view, const QString& filePath, bool showingHex = true)
{
    const CHexEdit& m = view.model();
    return EditorState{m.CanUndo(),
                       m.CanRedo(),
                       m.size() > 0,
                       m.HasSelection(),
                       m.editable() && m.CanPaste(),
                       !filePath.isEmpty(),
                       showingHex};
}

// Context menus open at the pointer, or from the keyboard 5 pixels into the window.
QPoint menuPoint(QWidget* window, QContextMenuEvent* event)
{
    // The window takes the focus before the menu opens. A keyboard-opened menu has no useful
    // pointer position, so a fixed point inside the window is used instead.
    window->setFocus(Qt::OtherFocusReason);
    return event->reason() == QContextMenuEvent::Keyboard ? window->mapToGlobal(QPoint(5, 5))
                                                          : event->globalPos();
}

void showReadFailure(QWidget* parent, const QString& path, const QString& reason)
{
    // Both failure dialogs have an empty title and a message built from the text, the path and the
    // reason. Their translations use the CHexEditSend context in every window.
    QMessageBox::critical(
        parent, QString(),
        fileMessageText(QCoreApplication::translate("quellmar::CHexEditSend",
                                                    "ファイルの読み込みに失敗しました。"),
                        path, reason));
}

void showSaveFailure(QWidget* parent, const QString& path, const QString& reason)
{
    QMessageBox::critical(
        parent, QString(),
        fileMessageText(
            QCoreApplication::translate("quellmar::CHexEditSend", "ファイルの保存に失敗しました。"),
            path, reason));
}

QString askSavePath(QWidget* parent, const QString& current)
{
    // The dialog starts at the current path. Cancelling returns an empty string, and every
    // saveFileAs treats that as doing nothing.
    return QFileDialog::getSaveFileName(parent, QString(), current, dataFileFilter());
}

} // namespace

// One translated filter string is shared by the open dialog and all save dialogs.
QString dataFileFilter()
{
    return QCoreApplication::translate("quellmar::CHexEditSend",
                                       "Quellmar バイナリデータ (*.bin);;すべてのファイル (*)");
}

// Returns the failure's reason text when writing fails, and nullopt when the whole file was
// replaced.
std::optional<QString> writeDataFile(const QString& path, const ByteBuffer& bytes)
{
    if (const auto failure = replaceFileWhole(path, bytes)) return failure->reason;
    return std::nullopt;
}

// --- actions ---

EditorActions::EditorActions(EditorWindow window, QWidget* parent)
    : QObject(parent), m_window(window)
{
    // The detail window shows its own Save As text; every other window and command uses the table
    // text.
    for (const auto& [command, text] : kCommandTexts) {
        const char* shown =
            window == EditorWindow::Dump && command == CmdSaveAs ? kDumpSaveAs : text;
        // The actions are parented to the window widget, not to this object, so they live as long
        // as the window.
        auto* action = new QAction(tr(shown), parent);
        action->setToolTip(plainText(tr(shown)));
        action->setObjectName(QStringLiteral("command%1").arg(command));
        action->setData(command);
        // The lambda captures the id, so one signal carries every command to the window. Using
        // `this` as the context drops the connection when EditorActions is destroyed.
        connect(action, &QAction::triggered, this, [this, command] { emit triggered(command); });
        // The map is keyed by command id; a repeated id in the table would replace the earlier
        // action in the lookup.
        m_actions[command] = action;
    }
}

QAction* EditorActions::action(int command) const
{
    const auto it = m_actions.find(command);
    // Returns null for ids not in the table, so fillToolBar and makeMenu skip unknown commands
    // without error.
    return it == m_actions.end() ? nullptr : it->second;
}

void EditorActions::fillToolBar(QToolBar* bar, std::span<const int> commands) const
{
    for (const int command : commands)
        if (QAction* a = action(command)) bar->addAction(a);
}

QMenu* EditorActions::makeMenu(std::span<const int> commands, QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    // A new menu is built for every context-menu event and deletes itself on close, so menus do
    // not pile up. The shared actions are only added to it, not owned by it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const int command : commands) {
        if (command == CmdSeparator)
            menu->addSeparator();
        else if (QAction* a = action(command))
            menu->addAction(a);
    }
    return menu;
}

void EditorActions::update(const EditorState& state)
{
    // Every action's enabled state depends on both the window kind and the current state.
    for (const auto& [command, action] : m_actions)
        action->setEnabled(commandEnabled(m_window, command, state));
}

// --- the send data editor ---

CHexEditSend::CHexEditSend(std::shared_ptr<SharedBytes> buffer, QWidget* parent)
    : QWidget(parent), m_view(new HexEditView(std::move(buffer), this)),
      m_actions(new EditorActions(EditorWindow::Send, this)), m_toolBar(new QToolBar(this))
{
    setObjectName(QStringLiteral("sendDataEditor"));
    setAccessibleName(tr("送信ﾃﾞｰﾀｴﾃﾞｨﾀ"));
    setAcceptDrops(true);
    m_view->setAccessibleName(tr("送信ﾃﾞｰﾀｴﾃﾞｨﾀ"));
    // With NoContextMenu, the view passes right-clicks on to this widget's contextMenuEvent, which
    // shows the send menu.
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_toolBar->setAccessibleName(tr("送信ﾃﾞｰﾀｴﾃﾞｨﾀ"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_actions->fillToolBar(m_toolBar, kSendToolbar);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_view, 1);
    connect(m_actions, &EditorActions::triggered, this, &CHexEditSend::run);
    connect(m_view, &HexEditView::edited, this, &CHexEditSend::updateActions);
    // Clipboard changes can turn Paste on or off even when the view has not changed.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &CHexEditSend::updateActions);
    // Sets the initial enabled states before any edit happens.
    updateActions();
}

void CHexEditSend::SetSendData(const ByteBuffer& bytes)
{
    // On the window's own thread the view is replaced directly. From other threads, only the
    // shared buffer is written, and the view picks up the change on its own thread.
    if (QThread::currentThread() == thread())
        m_view->SetData(bytes);
    else
        m_view->model().buffer()->setData(bytes); // reaches the history on this thread
}

QString CHexEditSend::caption() const
{
    return sendEditorCaption(tr("送信ﾃﾞｰﾀｴﾃﾞｨﾀ"), m_filePath);
}

void CHexEditSend::setFilePath(const QString& path)
{
    m_filePath = path;
    updateActions();
    emit captionChanged(caption());
}

bool CHexEditSend::loadFile(const QString& path)
{
    // The chosen path stays tied to the editor even when reading fails.
    setFilePath(path);
    // A FIFO or a device would block the window in its open.
    if (const auto refused = notRegularReason(path)) {
        showReadFailure(this, path, *refused);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showReadFailure(this, path, file.errorString());
        return false;
    }
    // readAll can return partial data without any other signal, so the device error is checked
    // afterwards.
    const ByteBuffer bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        showReadFailure(this, path, file.errorString());
        return false;
    }
    // Bytes are replaced only after a full read. A failed load keeps the old bytes but still
    // changes the path.
    m_view->SetData(bytes);
    return true;
}

bool CHexEditSend::saveFile()
{
    // With no path set, nothing is written and no message is shown.
    if (m_filePath.isEmpty()) return false;
    if (const auto failure = writeDataFile(m_filePath, GetSendData())) {
        showSaveFailure(this, m_filePath, *failure);
        return false;
    }
    return true;
}

bool CHexEditSend::saveFileAs(const QString& path)
{
    if (path.isEmpty()) return false;
    // The path is set before writing, so a failed save still ties the editor to the new path.
    setFilePath(path);
    return saveFile();
}

bool CHexEditSend::dataClear()
{
    // Cancel is the default button, so pressing Enter does not clear anything.
    const auto answer = QMessageBox::question(
        this, QString(),
        tr("現在のデータとUNDO履歴、ファイルの関連を削除します。\nよろしいですか？"),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Ok) return false;
    // First the bytes are emptied, then the history is cleared so the clearing itself cannot be
    // undone, and finally the file link is dropped.
    m_view->SetData({});
    m_view->model().ClearUndoHistory();
    setFilePath({});
    return true;
}

void CHexEditSend::applySet(const CommSet& set)
{
    SetSendData(set.sendData);
    m_view->model().LoadMarkers(set.sendMarkers);
    // The markers were loaded through the model, so the view needs a layout and a redraw.
    m_view->refresh();
}

void CHexEditSend::storeInSet(CommSet& set) const
{
    set.sendData = GetSendData();
    set.sendMarkers = encodeMarkerArray(m_view->model().markers());
}

// Editing and file commands are handled here; the rest go to the owner. The state is updated after
// every command, because the history, data or path may have changed.
void CHexEditSend::run(int command)
{
    switch (command) {
    case CmdUndo:
        m_view->undo();
        break;
    case CmdRedo:
        m_view->redo();
        break;
    case CmdSelectAll:
        m_view->selectAll();
        break;
    case CmdCopy:
        m_view->copy();
        break;
    case CmdCut:
        m_view->cut();
        break;
    case CmdPaste:
        m_view->paste();
        break;
    case CmdDataClear:
        dataClear();
        break;
    case CmdLoadFile: {
        const QString path =
            QFileDialog::getOpenFileName(this, QString(), m_filePath, dataFileFilter());
        // A cancelled open dialog returns an empty path and loads nothing.
        if (!path.isEmpty()) loadFile(path);
        break;
    }
    case CmdSaveFile:
        saveFile();
        break;
    case CmdSaveAs:
        saveFileAs(askSavePath(this, m_filePath));
        break;
    default:
        emit commandRequested(command);
        break;
    }
    updateActions();
}

void CHexEditSend::updateActions()
{
    m_actions->update(stateOf(*m_view, m_filePath));
}

void CHexEditSend::contextMenuEvent(QContextMenuEvent* event)
{
    // The enabled states are refreshed right before the menu opens, so they match the current data
    // and clipboard.
    updateActions();
    m_view->setFocus(Qt::OtherFocusReason);
    m_actions->makeMenu(kSendMenu, this)->popup(menuPoint(m_view, event));
}

void CHexEditSend::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that carry URLs are accepted; dropEvent then checks that the first one is a local
    // file.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CHexEditSend::dropEvent(QDropEvent* event)
{
    // Only the first dropped file is loaded.
    const auto urls = event->mimeData()->urls();
    // If the first URL is not a local file, the whole drop is refused, even when later URLs are
    // local.
    if (urls.isEmpty() || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    loadFile(urls.front().toLocalFile());
}

// --- the detail log data window ---

CHexEditDump::CHexEditDump(QWidget* parent)
    : QWidget(parent), m_view(new HexEditView(nullptr, this)), m_text(new QPlainTextEdit(this)),
      m_stack(new QStackedWidget(this)), m_actions(new EditorActions(EditorWindow::Dump, this))
{
    setObjectName(QStringLiteral("detailLogData"));
    setAccessibleName(tr("詳細ﾛｸﾞﾃﾞｰﾀ"));
    // The detail hex view is read-only; it only shows record bytes.
    m_view->SetEditable(false);
    m_view->setAccessibleName(tr("詳細ﾛｸﾞﾃﾞｰﾀ"));
    m_text->setReadOnly(true);
    m_text->setAccessibleName(tr("詳細ﾛｸﾞﾃﾞｰﾀ"));
    m_text->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    auto* toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_actions->fillToolBar(toolBar, kDumpToolbar);
    // The text page is added first. showHex picks the page by widget, not by index.
    m_stack->addWidget(m_text);
    m_stack->addWidget(m_view);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_stack, 1);
    connect(m_actions, &EditorActions::triggered, this, &CHexEditDump::run);
    connect(m_view, &HexEditView::edited, this, &CHexEditDump::updateActions);
    connect(m_text, &QPlainTextEdit::selectionChanged, this, &CHexEditDump::updateActions);
    connect(m_text, &QPlainTextEdit::textChanged, this, &CHexEditDump::updateActions);
    // The window starts on the text page, and the default design sets the text page's font and
    // colours.
    showHex(false);
    ApplyDisplay(DisplayDesign{});
}

void CHexEditDump::ApplyDisplay(const DisplayDesign& design)
{
    m_view->ApplyDisplay(design);
    // The text view follows the same font size and colours.
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(m_view->fontHeight());
    m_text->setFont(font);
    QPalette palette = m_text->palette();
    // Colours are stored with red in the low byte: 0x00FF0000 gives red 0, green 0, blue 255.
    auto color = [](std::uint32_t c) {
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    };
    palette.setColor(QPalette::Base, color(design.backColor));
    palette.setColor(QPalette::Text, color(design.textColor));
    m_text->setPalette(palette);
}

void CHexEditDump::showHex(bool hex)
{
    m_showingHex = hex;
    // The cast gives both branches of the conditional a common pointer type.
    m_stack->setCurrentWidget(hex ? static_cast<QWidget*>(m_view) : m_text);
    updateActions();
}

void CHexEditDump::showRecord(const LogRecord& record)
{
    // Kinds 1 and 2 show bytes on the hex page, and kind 0 shows text on the text page. Any other
    // kind leaves both pages and the shown page unchanged.
    if (record.kind == 1 || record.kind == 2) {
        m_view->SetData(record.data);
        showHex(true);
    } else if (record.kind == 0) {
        m_text->setPlainText(messageDetailText(record));
        showHex(false);
    }
}

void CHexEditDump::clearRecord()
{
    // Only the text is cleared; the hex view keeps the last bytes it was given.
    m_text->clear();
    showHex(false);
}

bool CHexEditDump::saveFileAs(const QString& path)
{
    if (path.isEmpty()) return false;
    // The chosen path is kept even when saving fails; here it only serves as the dialog's starting
    // point.
    m_filePath = path;
    if (const auto failure = writeDataFile(path, m_view->GetData())) {
        showSaveFailure(this, path, *failure);
        return false;
    }
    return true;
}

void CHexEditDump::applySet(const CommSet& set)
{
    // Only the markers come from the set; the detail bytes come from records.
    m_view->model().LoadMarkers(set.detailMarkers);
    m_view->refresh();
}

void CHexEditDump::storeInSet(CommSet& set) const
{
    set.detailMarkers = encodeMarkerArray(m_view->model().markers());
}

void CHexEditDump::run(int command)
{
    switch (command) {
    case CmdSelectAll:
        // Select All and Copy act on whichever page is shown.
        if (m_showingHex)
            m_view->selectAll();
        else
            m_text->selectAll();
        break;
    case CmdCopy:
        if (m_showingHex)
            m_view->copy();
        else
            m_text->copy();
        break;
    case CmdSaveAs:
        saveFileAs(askSavePath(this, m_filePath));
        break;
    case CmdSendToEditor:
        // Sends the hex view's bytes whichever page is shown.
        emit sendToEditor(m_view->GetData());
        break;
    default:
        emit commandRequested(command);
        break;
    }
    updateActions();
}

void CHexEditDump::updateActions()
{
    EditorState state = stateOf(*m_view, m_filePath, m_showingHex);
    // On the text page, the data and selection flags come from the text document instead of the
    // hex model.
    if (!m_showingHex) {
        state.hasData = !m_text->document()->isEmpty();
        state.hasSelection = m_text->textCursor().hasSelection();
    }
    m_actions->update(state);
}

void CHexEditDump::contextMenuEvent(QContextMenuEvent* event)
{
    updateActions();
    QWidget* shown = m_showingHex ? static_cast<QWidget*>(m_view) : m_text;
    // The text page's menu offers only selection, copy and properties.
    static constexpr std::array<int, 4> kTextMenu = {CmdSelectAll, CmdCopy, CmdSeparator,
                                                     CmdProperties};
    const std::span<const int> commands =
        m_showingHex ? std::span<const int>(kDumpMenu) : std::span<const int>(kTextMenu);
    m_actions->makeMenu(commands, this)->popup(menuPoint(shown, event));
}

// --- the pending view of a COM control pane ---

CHexEditCom::CHexEditCom(int port, QWidget* parent)
    : HexEditView(nullptr, parent), m_port(port),
      m_actions(new EditorActions(EditorWindow::Com, this))
{
    // The object name counts ports from 1: port 0 is named "pendingView1".
    setObjectName(QStringLiteral("pendingView%1").arg(port + 1));
    // The pending view only shows received data and cannot be edited.
    SetEditable(false);
    setAccessibleName(tr("受信保留データ"));
    connect(m_actions, &EditorActions::triggered, this, &CHexEditCom::run);
    connect(this, &HexEditView::edited, this, &CHexEditCom::updateActions);
    updateActions();
}

bool CHexEditCom::saveFileAs(const QString& path)
{
    if (path.isEmpty()) return false;
    m_filePath = path;
    if (const auto failure = writeDataFile(path, GetData())) {
        showSaveFailure(this, path, *failure);
        return false;
    }
    return true;
}

void CHexEditCom::run(int command)
{
    // No updateActions follows the switch here. The view commands emit `edited`, which is
    // connected to updateActions.
    switch (command) {
    case CmdSelectAll:
        selectAll();
        break;
    case CmdCopy:
        copy();
        break;
    case CmdSaveAs:
        saveFileAs(askSavePath(this, m_filePath));
        break;
    case CmdSendToEditor:
        emit sendToEditor(GetData());
        break;
    default:
        emit commandRequested(command);
        break;
    }
}

void CHexEditCom::updateActions()
{
    m_actions->update(stateOf(*this, m_filePath));
}

void CHexEditCom::contextMenuEvent(QContextMenuEvent* event)
{
    updateActions();
    // The view is the window itself, so menuPoint gives it the focus and positions the
    // keyboard-opened menu inside it.
    m_actions->makeMenu(kComMenu, this)->popup(menuPoint(this, event));
}

} // namespace quellmar
