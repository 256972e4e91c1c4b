/*
 * Builds the command issue tool's window and connects it both ways to the CommandIssueModel it
 * owns. The user's edits of the parameter and host, the chosen command and the execute button go
 * to the model. The model's signals write back the parameter, the command line, the status, the
 * help and output text, and the running state that locks the inputs. Help and output arrive as
 * pieces, which are appended with their CRs removed. Closing the window and pressing Esc both go
 * through the model's canClose().
 */
#include "gui/tools/commandissuedialog.h"

#include "gui/tools/toolfont.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quellmar {

namespace {

// Black on light yellow: the boxes the user reads but does not edit. Both colours are fixed, so
// a dark desktop's light text does not end up on the yellow.
const QColor kInfoBackground(0xFF, 0xFF, 0xE0);
const QColor kInfoText(0x00, 0x00, 0x00);

// Starts from the widget's current palette and changes only Base and Text, so every other role
// keeps the desktop's colours.
void paintInfo(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, kInfoBackground);
    palette.setColor(QPalette::Text, kInfoText);
    widget->setPalette(palette);
}

// Makes the read-only, unwrapped text box used for the help and the output; with no wrapping, a
// long line scrolls sideways instead of breaking.
QPlainTextEdit* textBox(QWidget* parent, const QString& objectName, const QString& accessible)
{
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(objectName);
    box->setAccessibleName(accessible);
    box->setReadOnly(true);
    box->setFont(toolFont());
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setUndoRedoEnabled(false); // nobody edits it: appends need no undo record
    return box;
}

// Appends a piece of the model's text at the end of `box`. The model keeps a CR before every
// LF; the box breaks lines at LF and would show a CR as a line break of its own.
void appendPiece(QPlainTextEdit* box, const QString& piece)
{
    // A separate cursor placed at the end, so each piece goes after the existing text wherever the
    // user has clicked. Example: the piece "ab\r\ncd" is inserted as "ab\ncd", which shows as two
    // lines.
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString(piece).remove(u'\r'));
}

} // namespace

CommandIssueDialog::CommandIssueDialog(QWidget* parent, std::vector<ToolCommand> commands)
    : QDialog(parent), m_model(std::move(commands))
{
    setWindowTitle(tr("コマンド発行ツール"));
    setSizeGripEnabled(true);
    const QFont font = toolFont();

    m_commands = new QTreeWidget(this);
    m_commands->setObjectName(QStringLiteral("commandList"));
    m_commands->setAccessibleName(tr("コマンド一覧"));
    m_commands->setHeaderHidden(true);
    m_commands->setRootIsDecorated(false);
    m_commands->setFont(font);
    // One icon is fetched once and marks every item.
    const QIcon icon = style()->standardIcon(QStyle::SP_CommandLink);
    // Items are added in the model's order, so an item's row equals its index in commands().
    for (const ToolCommand& command : m_model.commands()) {
        auto* item = new QTreeWidgetItem(m_commands, QStringList{command.name});
        item->setIcon(0, icon);
    }

    m_hostLabel = new QLabel(tr("ホスト名称(IP)"), this);
    m_host = new QLineEdit(m_model.host(), this);
    m_host->setObjectName(QStringLiteral("hostEdit"));
    m_host->setAccessibleName(tr("ホスト名称(IP)"));
    m_host->setFont(font);
    m_hostLabel->setBuddy(m_host);
    // The host label and field start hidden; onRunningChanged only enables or disables the field
    // and never shows it.
    m_hostLabel->hide();
    m_host->hide();

    m_parameter = new QLineEdit(m_model.parameter(), this);
    m_parameter->setObjectName(QStringLiteral("parameterEdit"));
    m_parameter->setAccessibleName(tr("パラメータ"));
    m_parameter->setFont(font);
    m_commandLine = new QLineEdit(m_model.commandLine(), this);
    m_commandLine->setObjectName(QStringLiteral("commandLineEdit"));
    m_commandLine->setAccessibleName(tr("コマンド"));
    m_commandLine->setReadOnly(true);
    m_commandLine->setFont(font);
    paintInfo(m_commandLine);
    m_status = new QLineEdit(this);
    m_status->setObjectName(QStringLiteral("statusEdit"));
    m_status->setAccessibleName(tr("状況"));
    m_status->setReadOnly(true);
    m_status->setFont(font);
    paintInfo(m_status);

    m_execute = new QPushButton(tr("実行"), this);
    m_execute->setObjectName(QStringLiteral("executeButton"));
    // As the default button, it is pressed by Enter in the dialog's line edits.
    m_execute->setDefault(true);

    m_help = textBox(this, QStringLiteral("helpBox"), tr("ヘルプ"));
    paintInfo(m_help);
    m_output = textBox(this, QStringLiteral("outputBox"), tr("出力"));
    // The box keeps the newest lines, as the model does.
    m_output->setMaximumBlockCount(int(CommandIssueModel::kOutputLines) + 1);
    m_outputNote = new QLabel(this);
    m_outputNote->setObjectName(QStringLiteral("outputNote"));
    m_outputNote->setWordWrap(true);
    // Stays hidden until the model reports dropped output; outputCleared hides it again.
    m_outputNote->hide();

    auto* fields = new QFormLayout;
    fields->addRow(m_hostLabel, m_host);
    fields->addRow(tr("パラメータ"), m_parameter);
    fields->addRow(tr("コマンド"), m_commandLine);
    fields->addRow(tr("状況"), m_status);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(m_execute, 0, Qt::AlignRight);
    auto* top = new QHBoxLayout;
    // Stretch 1 to 3 gives the command list a quarter of the top row's width. Below it, help and
    // output share the height 1 to 2.
    top->addWidget(m_commands, 1);
    top->addLayout(right, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(top);
    layout->addWidget(m_help, 1);
    layout->addWidget(m_outputNote);
    layout->addWidget(m_output, 2);
    resize(640, 560);

    connect(m_commands, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // A null item comes when no item is current; it selects nothing.
        if (item) m_model.selectCommand(m_commands->indexOfTopLevelItem(item));
    });
    // textEdited fires only for the user's edits, not for setText, so the model's parameterChanged
    // below can write the field back without calling setParameter again.
    connect(m_parameter, &QLineEdit::textEdited, &m_model, &CommandIssueModel::setParameter);
    connect(m_host, &QLineEdit::textEdited, &m_model, &CommandIssueModel::setHost);
    // Every click goes to execute; onRunningChanged changes only the button's caption.
    connect(m_execute, &QPushButton::clicked, &m_model, &CommandIssueModel::execute);

    connect(&m_model, &CommandIssueModel::parameterChanged, m_parameter, &QLineEdit::setText);
    connect(&m_model, &CommandIssueModel::commandLineChanged, m_commandLine, &QLineEdit::setText);
    connect(&m_model, &CommandIssueModel::statusChanged, m_status, &QLineEdit::setText);
    connect(&m_model, &CommandIssueModel::helpCleared, m_help, &QPlainTextEdit::clear);
    connect(&m_model, &CommandIssueModel::outputCleared, this, [this] {
        m_output->clear();
        m_outputNote->hide();
    });
    // lines and chars fill %1 and %2 in that order; the note stays shown until outputCleared.
    connect(&m_model, &CommandIssueModel::outputDropped, this, [this](qint64 lines, qint64 chars) {
        m_outputNote->setText(tr("出力が多いため、先頭の %1 行 (%2 文字) を省きました。"
                                 "最新の出力を表示しています。")
                                  .arg(lines)
                                  .arg(chars));
        m_outputNote->show();
    });
    connect(&m_model, &CommandIssueModel::helpAppended, this,
            [this](const QString& piece) { appendPiece(m_help, piece); });
    connect(&m_model, &CommandIssueModel::outputAppended, this,
            [this](const QString& piece) { appendPiece(m_output, piece); });
    connect(&m_model, &CommandIssueModel::runningChanged, this,
            &CommandIssueDialog::onRunningChanged);
    connect(&m_model, &CommandIssueModel::finished, this, &CommandIssueDialog::onFinished);
    connect(&m_model, &CommandIssueModel::startFailed, this, &CommandIssueDialog::showStartFailure);
}

// Locks the command list and the parameter during a run. The host field is enabled only when no
// run is active and the model's hostEnabled() also holds.
void CommandIssueDialog::onRunningChanged(bool running)
{
    m_execute->setText(running ? tr("中断") : tr("実行"));
    m_commands->setEnabled(!running);
    m_parameter->setEnabled(!running);
    m_host->setEnabled(!running && m_model.hostEnabled());
}

void CommandIssueDialog::onFinished()
{
    // Only a visible window is brought to the front; a hidden one stays hidden when a run ends.
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

void CommandIssueDialog::showStartFailure()
{
    // Shown window-modal with open() rather than exec(), so this slot returns at once;
    // WA_DeleteOnClose frees the box when it closes.
    auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(),
                                tr("コマンド起動に失敗しました。"), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void CommandIssueDialog::reject()
{
    // While canClose() is false, Esc does nothing and the dialog stays open.
    if (m_model.canClose()) QDialog::reject();
}

void CommandIssueDialog::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open, the same rule reject() applies to Esc.
    if (!m_model.canClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace quellmar
