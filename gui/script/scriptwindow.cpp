/*
 * Builds a port's script window: a toolbar that clears, opens, saves and saves as, over a
 * ColorEditWnd that shares one colouriser. Text reaches the editor from the template, from a set's
 * bytes through takeScript, from a file through load, or from a dropped local file after a
 * confirmation. takeScript keeps both the bytes it was given and the editor's rendering of them,
 * so getScript can hand back those exact bytes while the text is unedited. Dialogs and messages go
 * through virtual methods that tests can replace.
 */
#include "gui/script/scriptwindow.h"

#include "gui/script/coloreditwnd.h"
#include "log/messages.h"
#include "platform/regularfile.h"
#include "script/scripttemplate.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMessageBox>
#include <QMimeData>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace quellmar {

namespace {

const char* const kFileFilter =
    QT_TRANSLATE_NOOP("quellmar::ScriptWindow", "Lua スクリプト (*.lua);;すべてのファイル (*)");

} // namespace

ScriptWindow::ScriptWindow(std::shared_ptr<LuaColorizer> colorizer,
                           const std::vector<std::string>& libraryFunctions, QWidget* parent)
    : QWidget(parent)
{
    // A fixed-pitch 12-pixel font; the editor, a child widget, inherits it.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    setFont(font);

    m_toolBar = new QToolBar(this);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setFixedHeight(24);
    // Each action takes its icon from the style, uses `tip` as both text and tooltip, and runs
    // `slot` on this window.
    const auto make = [this](QStyle::StandardPixmap icon, const QString& tip, auto slot) {
        auto* action = m_toolBar->addAction(style()->standardIcon(icon), tip);
        action->setToolTip(tip);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_clear = make(QStyle::SP_FileIcon, tr("ﾃﾞｰﾀｸﾘｱ"), &ScriptWindow::initialise);
    m_open = make(QStyle::SP_DialogOpenButton, tr("ﾌｧｲﾙを選択して開く"), &ScriptWindow::open);
    m_save = make(QStyle::SP_DialogSaveButton, tr("上書き保存"), &ScriptWindow::save);
    m_saveAs = make(QStyle::SP_DriveFDIcon, tr("名前を付けて保存"), &ScriptWindow::saveAs);
    // Save stays disabled until setFilePath gives the window a non-empty path.
    m_save->setEnabled(false);

    m_editor = new ColorEditWnd(this, 4, true);
    m_editor->widenCells(2);
    // The words go into the colouriser before it is handed to the editor.
    addScriptKeywords(*colorizer, libraryFunctions);
    m_editor->setColorizer(std::move(colorizer));
    m_editor->setSelectionBackground(kColorBlack);
    m_editor->setReadOnly(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_editor, 1);
    setFocusProxy(m_editor);
    setAcceptDrops(true);

    // A new window starts with the template text and an empty history.
    loadTemplate();
}

void ScriptWindow::loadTemplate()
{
    const std::string_view text = scriptTemplate();
    m_editor->setText(ByteBuffer(text.data(), qsizetype(text.size())));
    m_editor->resetHistory();
    // Null markers make getScript return the editor's text as it is, until takeScript sets them
    // again.
    m_loadedBytes = ByteBuffer();
    m_loadedText = ByteBuffer();
}

ByteBuffer ScriptWindow::getScript() const
{
    ByteBuffer text = m_editor->text();
    // While the editor still holds exactly what takeScript put there, the original bytes are
    // returned instead of the editor's rebuilt text; e.g. if the editor rejoins LF-ended lines
    // with CR LF, the set still gets the LF bytes.
    if (!m_loadedText.isNull() && text == m_loadedText) return m_loadedBytes;
    return text;
}

void ScriptWindow::takeScript(const ByteBuffer& bytes)
{
    // Only the bytes before the first zero byte are kept; m_loadedText records how the editor
    // renders them, for getScript's comparison.
    const qsizetype zero = bytes.indexOf('\0');
    m_loadedBytes = zero < 0 ? bytes : bytes.left(zero);
    m_editor->setText(m_loadedBytes);
    m_editor->resetHistory();
    m_loadedText = m_editor->text();
}

void ScriptWindow::setScript(const ByteBuffer& script)
{
    // An empty script, or one starting with a zero byte, counts as none and gives the template.
    if (script.isEmpty() || script.front() == '\0') {
        loadTemplate();
    } else {
        takeScript(script);
    }
    // A set's script has no file, so Save is disabled and the title loses its path.
    setFilePath(QString());
}

void ScriptWindow::setPane(const QString& baseTitle, QWidget* pane)
{
    m_baseTitle = baseTitle;
    m_pane = pane;
    setAccessibleName(baseTitle);
    m_editor->setAccessibleName(baseTitle);
    // Re-applies the current path so the new pane and the title pick it up.
    setFilePath(m_filePath);
}

QString ScriptWindow::title() const
{
    // E.g. base "Port 1" with path "a.lua" gives "Port 1 - a.lua".
    return m_filePath.isEmpty() ? m_baseTitle : m_baseTitle + QStringLiteral(" - ") + m_filePath;
}

void ScriptWindow::setFilePath(const QString& path)
{
    m_filePath = path;
    m_save->setEnabled(!m_filePath.isEmpty());
    const QString text = title();
    setWindowTitle(text);
    // m_pane is a QPointer, so a pane already destroyed is skipped.
    if (m_pane) m_pane->setWindowTitle(text);
    emit titleChanged(text);
}

void ScriptWindow::showLine(int lineNumber)
{
    // Lua counts lines from 1, the editor from 0.
    m_editor->selectLine(lineNumber - 1);
    m_editor->setFocus(Qt::OtherFocusReason);
}

// --- Commands ---

void ScriptWindow::initialise()
{
    // Cancel leaves the text, the history and the path untouched.
    if (!confirm(MessageText(UiMessage::AskInitialiseScript))) return;
    loadTemplate();
    setFilePath(QString());
}

void ScriptWindow::open()
{
    const QString path = askOpenFileName();
    if (!path.isEmpty()) openFile(path);
}

bool ScriptWindow::openFile(const QString& path)
{
    // The path is set before reading, so it stays even when load fails.
    setFilePath(path);
    return load();
}

bool ScriptWindow::load()
{
    // A FIFO or a device would block the window in its open.
    if (const auto refused = notRegularReason(m_filePath)) {
        showError(fileMessageText(MessageText(UiMessage::FileReadFailed), m_filePath, *refused));
        return false;
    }
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        showError(fileMessageText(MessageText(UiMessage::FileReadFailed), m_filePath,
                                  file.errorString()));
        return false;
    }
    // A read error after a successful open still aborts and leaves the editor's text as it was.
    const ByteBuffer bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        showError(fileMessageText(MessageText(UiMessage::FileReadFailed), m_filePath,
                                  file.errorString()));
        return false;
    }
    m_editor->setText(bytes);
    m_editor->resetHistory();
    // A file's text is taken as it is, so the markers from a set's bytes are dropped.
    m_loadedBytes = ByteBuffer();
    m_loadedText = ByteBuffer();
    return true;
}

void ScriptWindow::save()
{
    // Without a path there is nothing to do; saveAs sets one first.
    if (m_filePath.isEmpty()) return;
    const ByteBuffer text = m_editor->text();
    // An empty editor is refused rather than written as an empty file.
    if (text.isEmpty()) {
        showError(MessageText(UiMessage::NoData));
        return;
    }
    // A returned failure carries the reason shown in the message; success returns nothing.
    if (const auto failure = replaceFileWhole(m_filePath, text))
        showError(
            fileMessageText(MessageText(UiMessage::FileSaveFailed), m_filePath, failure->reason));
}

void ScriptWindow::saveAs()
{
    const QString path = askSaveFileName();
    if (path.isEmpty()) return;
    // The new path is kept even if the save then fails.
    setFilePath(path);
    save();
}

// --- Dialogs ---

QString ScriptWindow::askOpenFileName()
{
    // The dialog starts at the current path, and ExistingFile accepts only a file that exists.
    QFileDialog dialog(this, QString(), m_filePath, tr(kFileFilter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("lua"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString ScriptWindow::askSaveFileName()
{
    // Unlike the open dialog, a new name is allowed: saving under a new name is the point.
    QFileDialog dialog(this, QString(), m_filePath, tr(kFileFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("lua"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

bool ScriptWindow::confirm(const QString& text)
{
    // Cancel is the default button, so Enter alone does not confirm.
    return QMessageBox::question(this, windowTitle(), text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

void ScriptWindow::showError(const QString& text)
{
    QMessageBox::critical(this, windowTitle(), text);
}

// --- Dropped files ---

void ScriptWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Only the first URL is checked, and it must be a local file.
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().front().isLocalFile())
        event->acceptProposedAction();
}

void ScriptWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile()) return;
    // The drop is accepted before the question, so a cancelled confirmation still ends the drag as
    // accepted.
    event->acceptProposedAction();
    const QString path = urls.front().toLocalFile();
    // "%s" in the message is replaced by the dropped path.
    if (confirm(MessageText(UiMessage::AskLoadDroppedScript).replace(QStringLiteral("%s"), path)))
        openFile(path);
}

} // namespace quellmar
