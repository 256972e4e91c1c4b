// The log file and set file commands of the main window: their dialogs and messages.

#include "gui/hexedit/hexeditwindows.h"
#include "gui/log/logtablemodel.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/script/scriptpanes.h"

#include "log/logfile.h"
#include "log/messages.h"
#include "platform/codepage.h"
#include "platform/regularfile.h"
#include "settings/setfile.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quellmar {

namespace {

// The file dialogs' filters: the program's own file types, then every file.
const char kLogFilter[] = QT_TRANSLATE_NOOP("quellmar::MainWindow",
                                            "Quellmar ログファイル (*.vkl);;すべてのファイル (*)");
const char kCsvFilter[] = QT_TRANSLATE_NOOP("quellmar::MainWindow",
                                            "Quellmar CSV ファイル (*.csv);;すべてのファイル (*)");
const char kTextFilter[] = QT_TRANSLATE_NOOP(
    "quellmar::MainWindow", "Quellmar テキストファイル (*.txt);;すべてのファイル (*)");
const char kSetFilter[] = QT_TRANSLATE_NOOP(
    "quellmar::MainWindow", "Quellmar 通信設定ファイル (*.vkr);;すべてのファイル (*)");

// Turns stored path bytes into a QString in the file system's encoding; chosen paths are stored
// with QFile::encodeName.
QString pathText(const ByteBuffer& path)
{
    return QFile::decodeName(path);
}

// A chosen path gets the default extension when it has none.
QString withSuffix(QString path, const QString& suffix)
{
    // An empty path from a cancelled dialog stays empty, so callers can still test for it. For
    // example, "log" with suffix "vkl" becomes "log.vkl", while "log.old" is kept because its
    // suffix is "old".
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + suffix;
    return path;
}

// The format dialog of the export: CSV (selected) or text. nullopt when cancelled.
std::optional<bool> askExportFormat(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("exportFormatDialog"));
    dialog.setWindowTitle(QApplication::translate("quellmar::MainWindow", "保存形式"));
    auto* csv =
        new QRadioButton(QApplication::translate("quellmar::MainWindow", "CSV(ﾀﾞｲｼﾞｪｽﾄ)"), &dialog);
    auto* text = new QRadioButton(QApplication::translate("quellmar::MainWindow", "ﾃｷｽﾄ"), &dialog);
    csv->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(csv);
    layout->addWidget(text);
    layout->addWidget(buttons);
    // Cancel and Escape both reject the dialog, so they give nullopt.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // true means CSV, false means text.
    return csv->isChecked();
}

} // namespace

bool MainWindow::loadLogFile(const QString& path)
{
    // A FIFO or a device would block the window in its open.
    if (const auto refused = notRegularReason(path)) {
        ask(QMessageBox::Critical,
            fileMessageText(MessageText(UiMessage::LogReadError), path, *refused), QMessageBox::Ok);
        return false;
    }
    // The wait cursor covers the read; the question callback lifts it while the user answers and
    // sets it again afterwards.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Handed to ReadLogFile; its int argument is unused, and it returns true only for Yes.
    const auto askContinue = [this](int) {
        QApplication::restoreOverrideCursor();
        const bool goOn = ask(QMessageBox::Question, MessageText(UiMessage::AskLoadBeyondCapacity),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return goOn;
    };
    const auto result = ReadLogFile(m_session->store(), path, askContinue);
    // Flushed before the result is checked, so the view catches up with the store whether the read
    // succeeded or not.
    m_logModel->flush();
    QApplication::restoreOverrideCursor();
    // The commands depend on the record count, which the load may have changed.
    refreshCommands();
    if (!result) {
        ask(QMessageBox::Critical,
            fileMessageText(MessageText(logFileErrorMessageId(result.error())), path,
                            describeLogFileError(result.error())),
            QMessageBox::Ok);
        return false;
    }
    return true;
}

bool MainWindow::saveLogFile(const QString& path)
{
    // An empty store is refused with a notice before any file is written.
    if (m_session->store().RecordCount() == 0) {
        ask(QMessageBox::NoIcon, MessageText(UiMessage::LogNoData), QMessageBox::Ok);
        return false;
    }
    const auto result = WriteLogFile(m_session->store(), path);
    if (!result) {
        ask(QMessageBox::Critical,
            fileMessageText(MessageText(UiMessage::LogWriteError), path,
                            describeLogFileError(result.error())),
            QMessageBox::Ok);
        return false;
    }
    return true;
}

bool MainWindow::exportLog(const QString& path, bool csv)
{
    if (m_session->store().RecordCount() == 0) {
        ask(QMessageBox::NoIcon, MessageText(UiMessage::LogNoData), QMessageBox::Ok);
        return false;
    }
    // Both exports read the same store and differ only in format.
    const auto result =
        csv ? ExportCsv(m_session->store(), path) : ExportText(m_session->store(), path);
    if (!result) {
        ask(QMessageBox::Critical,
            fileMessageText(MessageText(UiMessage::LogWriteError), path,
                            describeLogFileError(result.error())),
            QMessageBox::Ok);
        return false;
    }
    return true;
}

bool MainWindow::dropLogFile(const QString& path)
{
    // In window states where acceptsDroppedLogFiles refuses drops, the drop returns false before
    // any question is asked.
    if (!acceptsDroppedLogFiles(windowState())) return false;
    const QString question =
        MessageText(UiMessage::AskLoadLogFile).replace(QStringLiteral("%s"), path);
    if (ask(QMessageBox::Question, question, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return false;
    return loadLogFile(path);
}

bool MainWindow::saveCommSet(const QString& path)
{
    // The set is built from its parts before writing: the router's current send bytes, then the
    // editor's markers, the detail window's part and the scripts.
    CommSet set = commSet();
    set.sendData = m_session->router().sendData().data(); // the editor's bytes as they are now
    if (m_sendEditor) m_sendEditor->storeInSet(set);      // with the markers
    if (m_detailWindow) m_detailWindow->storeInSet(set);
    m_scripts->storeScripts(set);
    if (const Result<void> written = writeCommSetFile(set, path); !written) {
        // If the path is not a regular file, that reason is shown; otherwise the writer's failed
        // action is shown.
        const QString reason =
            notRegularReason(path).value_or(QString::fromStdString(written.error().action));
        ask(QMessageBox::Critical,
            fileMessageText(MessageText(UiMessage::FileSaveFailed), path, reason), QMessageBox::Ok);
        return false;
    }
    // The set remembers the path, and the recent list takes it, only after a successful write.
    m_session->updateSet([&](CommSet& set) { set.setFilePath = QFile::encodeName(path); });
    rememberRecentSet(path);
    // The title is redrawn only when clearing the change mark reports that something changed.
    if (m_changes.clear()) RefreshTitle();
    return true;
}

bool MainWindow::dropFile(const QString& path)
{
    // A name ending in .vkr, in any letter case, opens as a set; every other name goes through the
    // log file drop with its own question.
    if (!path.endsWith(QStringLiteral(".vkr"), Qt::CaseInsensitive)) return dropLogFile(path);
    // Sets are refused in the same window states as dropped log files.
    if (!acceptsDroppedLogFiles(windowState())) return false;
    return openSetFile(path);
}

bool MainWindow::openSetFile(const QString& path)
{
    // A changed set is saved or discarded first; cancelling leaves the current set in place.
    if (!confirmSetChange()) return false;
    return applySetAndRemember(path);
}

bool MainWindow::applySetAndRemember(const QString& path)
{
    // false asks for no autostart from this call; the set's own autoStart can still start the
    // ports.
    if (!ApplyCommunicationSet(path, false)) return false;
    rememberRecentSet(path);
    return true;
}

bool MainWindow::confirmSetChange()
{
    // mayLeave receives the question and the save as callbacks.
    return m_changes.mayLeave([this] { return askSetChange(); },
                              [this] { return saveForQuestion(); });
}

SetChangeAnswer MainWindow::askSetChange()
{
    const QString name = sjisToQString(commSet().setName);
    const QString text = tr("通信設定「%1」は変更されています。\n変更を保存しますか？").arg(name);
    QMessageBox::StandardButton answer;
    // When m_asker is set, it answers in place of the dialog, with the same three standard
    // buttons.
    if (m_asker) {
        answer = m_asker(QMessageBox::Warning, text,
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    } else {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Quellmar"), text,
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        box.button(QMessageBox::Save)->setText(tr("保存"));
        box.button(QMessageBox::Discard)->setText(tr("破棄"));
        box.button(QMessageBox::Cancel)->setText(tr("ｷｬﾝｾﾙ"));
        // Enter keeps the changes: throwing them away takes a deliberate choice.
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        box.exec();
        // Escape counts as the Cancel button, and a box closed another way gives no known button.
        answer = box.standardButton(box.clickedButton());
    }
    switch (answer) {
    case QMessageBox::Save:
        return SetChangeAnswer::Save;
    case QMessageBox::Discard:
        return SetChangeAnswer::Discard;
    // Any other answer, including none, counts as Cancel and keeps the changes.
    default:
        return SetChangeAnswer::Cancel;
    }
}

bool MainWindow::saveForQuestion()
{
    // A set that was never saved has no path, so the save dialog asks for one; a set that has a
    // path is saved there without a dialog.
    QString path = pathText(commSet().setFilePath);
    if (path.isEmpty())
        path = withSuffix(
            QFileDialog::getSaveFileName(this, tr("通信設定ﾌｧｲﾙの保存"), path, tr(kSetFilter)),
            QStringLiteral("vkr"));
    // A cancelled dialog gives an empty path, which counts as not saved.
    return !path.isEmpty() && saveCommSet(path);
}

void MainWindow::loadLogCommand()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("ﾛｸﾞﾌｧｲﾙの読込"), pathText(commSet().logFilePath), tr(kLogFilter));
    if (path.isEmpty()) return;
    // The chosen path is remembered as the next dialog's start, even if the load then fails.
    m_session->updateSet([&](CommSet& set) { set.logFilePath = QFile::encodeName(path); });
    loadLogFile(path);
}

void MainWindow::saveLogCommand()
{
    // Checked before the dialog, so no path is asked for when there is nothing to save.
    if (m_session->store().RecordCount() == 0) {
        ask(QMessageBox::NoIcon, MessageText(UiMessage::LogNoData), QMessageBox::Ok);
        return;
    }
    const QString path =
        withSuffix(QFileDialog::getSaveFileName(this, tr("ﾛｸﾞﾌｧｲﾙの保存"),
                                                pathText(commSet().logFilePath), tr(kLogFilter)),
                   QStringLiteral("vkl"));
    if (path.isEmpty()) return;
    // Remembered before the write, and kept even if the write fails.
    m_session->updateSet([&](CommSet& set) { set.logFilePath = QFile::encodeName(path); });
    saveLogFile(path);
}

void MainWindow::exportLogCommand()
{
    if (m_session->store().RecordCount() == 0) {
        ask(QMessageBox::NoIcon, MessageText(UiMessage::LogNoData), QMessageBox::Ok);
        return;
    }
    const std::optional<bool> csv = askExportFormat(this);
    if (!csv) return;
    // CSV and text keep separate remembered paths; the chosen format picks which path starts the
    // dialog and which one the new path replaces.
    const ByteBuffer& remembered = *csv ? commSet().csvFilePath : commSet().textFilePath;
    const QString path =
        withSuffix(QFileDialog::getSaveFileName(this, tr("ﾛｸﾞをﾃｷｽﾄで出力"), pathText(remembered),
                                                tr(*csv ? kCsvFilter : kTextFilter)),
                   *csv ? QStringLiteral("csv") : QStringLiteral("txt"));
    if (path.isEmpty()) return;
    m_session->updateSet([&](CommSet& set) {
        (*csv ? set.csvFilePath : set.textFilePath) = QFile::encodeName(path);
    });
    exportLog(path, *csv);
}

void MainWindow::openSetCommand()
{
    // The question comes before the file dialog; a set that stays changed is asked about again.
    if (!confirmSetChange()) return;
    const QString path = QFileDialog::getOpenFileName(
        this, tr("通信設定ﾌｧｲﾙを開く"), pathText(commSet().setFilePath), tr(kSetFilter));
    if (path.isEmpty()) return;
    // The result is not needed here, because ApplyCommunicationSet reports its own failures.
    applySetAndRemember(path);
}

void MainWindow::saveSetCommand()
{
    // Save always asks for a path, starting from the remembered one.
    const QString path =
        withSuffix(QFileDialog::getSaveFileName(this, tr("通信設定ﾌｧｲﾙの保存"),
                                                pathText(commSet().setFilePath), tr(kSetFilter)),
                   QStringLiteral("vkr"));
    if (path.isEmpty()) return;
    saveCommSet(path);
}

} // namespace quellmar
