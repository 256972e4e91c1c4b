// The log file and set file commands of the main window: their dialogs and messages.

#include "gui/hexedit/hexeditwindows.h"
#include "gui/log/logtablemodel.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/script/scriptpanes.h"

#include "log/logfile.h"
#include "log/messages.h"
#include "platform/regularfile.h"
#include "settings/setfile.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quellmar {

namespace {

// The file dialogs' filters: the program's own file types, then every file.
const char kLogFilter[] =
    QT_TRANSLATE_NOOP("MainWindow", "Quellmar ログファイル (*.vkl);;すべてのファイル (*)");
const char kCsvFilter[] =
    QT_TRANSLATE_NOOP("MainWindow", "Quellmar CSV ファイル (*.csv);;すべてのファイル (*)");
const char kTextFilter[] =
    QT_TRANSLATE_NOOP("MainWindow", "Quellmar テキストファイル (*.txt);;すべてのファイル (*)");
const char kSetFilter[] =
    QT_TRANSLATE_NOOP("MainWindow", "Quellmar 通信設定ファイル (*.vkr);;すべてのファイル (*)");

QString pathText(const ByteBuffer& path)
{
    return QFile::decodeName(path);
}

// A chosen path gets the default extension when it has none.
QString withSuffix(QString path, const QString& suffix)
{
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + suffix;
    return path;
}

// The format dialog of the export: CSV (selected) or text. nullopt when cancelled.
std::optional<bool> askExportFormat(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("exportFormatDialog"));
    dialog.setWindowTitle(QApplication::translate("MainWindow", "保存形式"));
    auto* csv = new QRadioButton(QApplication::translate("MainWindow", "CSV(ﾀﾞｲｼﾞｪｽﾄ)"), &dialog);
    auto* text = new QRadioButton(QApplication::translate("MainWindow", "ﾃｷｽﾄ"), &dialog);
    csv->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(csv);
    layout->addWidget(text);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return csv->isChecked();
}

} // namespace

bool MainWindow::loadLogFile(const QString& path)
{
    // A FIFO or a device would block the window in its open.
    if (const auto refused = notRegularReason(path)) {
        ask(QMessageBox::Critical, fileMessageText(MessageText(13007), path, *refused),
            QMessageBox::Ok);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto askContinue = [this](int) {
        QApplication::restoreOverrideCursor();
        const bool goOn = ask(QMessageBox::Question, MessageText(13072),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return goOn;
    };
    const auto result = ReadLogFile(m_log, path, askContinue);
    m_logModel->flush();
    QApplication::restoreOverrideCursor();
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
    if (m_log.RecordCount() == 0) {
        ask(QMessageBox::NoIcon, MessageText(13005), QMessageBox::Ok);
        return false;
    }
    const auto result = WriteLogFile(m_log, path);
    if (!result) {
        ask(QMessageBox::Critical,
            fileMessageText(MessageText(13006), path, describeLogFileError(result.error())),
            QMessageBox::Ok);
        return false;
    }
    return true;
}

bool MainWindow::exportLog(const QString& path, bool csv)
{
    if (m_log.RecordCount() == 0) {
        ask(QMessageBox::NoIcon, MessageText(13005), QMessageBox::Ok);
        return false;
    }
    const auto result = csv ? ExportCsv(m_log, path) : ExportText(m_log, path);
    if (!result) {
        ask(QMessageBox::Critical, MessageText(13006), QMessageBox::Ok);
        return false;
    }
    return true;
}

bool MainWindow::dropLogFile(const QString& path)
{
    if (!acceptsDroppedLogFiles(windowState())) return false;
    const QString question = MessageText(13008).replace(QStringLiteral("%s"), path);
    if (ask(QMessageBox::Question, question, QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return false;
    return loadLogFile(path);
}

bool MainWindow::saveCommSet(const QString& path)
{
    CommSet set = *m_set;
    set.sendData = m_router->sendData().data();      // the editor's bytes as they are now
    if (m_sendEditor) m_sendEditor->storeInSet(set); // with the markers
    if (m_detailWindow) m_detailWindow->storeInSet(set);
    m_scripts->storeScripts(set);
    if (!writeCommSetFile(set, path)) {
        ask(QMessageBox::Critical, MessageText(13022), QMessageBox::Ok);
        return false;
    }
    m_set->setFilePath = QFile::encodeName(path);
    rememberRecentSet(path);
    return true;
}

void MainWindow::loadLogCommand()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("ﾛｸﾞﾌｧｲﾙの読込"),
                                                      pathText(m_set->logFilePath), tr(kLogFilter));
    if (path.isEmpty()) return;
    m_set->logFilePath = QFile::encodeName(path);
    loadLogFile(path);
}

void MainWindow::saveLogCommand()
{
    if (m_log.RecordCount() == 0) {
        ask(QMessageBox::NoIcon, MessageText(13005), QMessageBox::Ok);
        return;
    }
    const QString path =
        withSuffix(QFileDialog::getSaveFileName(this, tr("ﾛｸﾞﾌｧｲﾙの保存"),
                                                pathText(m_set->logFilePath), tr(kLogFilter)),
                   QStringLiteral("vkl"));
    if (path.isEmpty()) return;
    m_set->logFilePath = QFile::encodeName(path);
    saveLogFile(path);
}

void MainWindow::exportLogCommand()
{
    if (m_log.RecordCount() == 0) {
        ask(QMessageBox::NoIcon, MessageText(13005), QMessageBox::Ok);
        return;
    }
    const std::optional<bool> csv = askExportFormat(this);
    if (!csv) return;
    ByteBuffer& remembered = *csv ? m_set->csvFilePath : m_set->textFilePath;
    const QString path =
        withSuffix(QFileDialog::getSaveFileName(this, tr("ﾛｸﾞをﾃｷｽﾄで出力"), pathText(remembered),
                                                tr(*csv ? kCsvFilter : kTextFilter)),
                   *csv ? QStringLiteral("csv") : QStringLiteral("txt"));
    if (path.isEmpty()) return;
    remembered = QFile::encodeName(path);
    exportLog(path, *csv);
}

void MainWindow::openSetCommand()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("通信設定ﾌｧｲﾙを開く"),
                                                      pathText(m_set->setFilePath), tr(kSetFilter));
    if (path.isEmpty()) return;
    if (ApplyCommunicationSet(path, false)) rememberRecentSet(path);
}

void MainWindow::saveSetCommand()
{
    const QString path =
        withSuffix(QFileDialog::getSaveFileName(this, tr("通信設定ﾌｧｲﾙの保存"),
                                                pathText(m_set->setFilePath), tr(kSetFilter)),
                   QStringLiteral("vkr"));
    if (path.isEmpty()) return;
    saveCommSet(path);
}

} // namespace quellmar
