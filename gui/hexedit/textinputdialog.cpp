/*
 * Lets the user edit the editor's data as text. The constructor decodes the Shift-JIS bytes into a
 * plain-text editor with LF breaks, the toolbar actions choose the code to apply and accept, and
 * text turns the edit back into Shift-JIS with CR LF. runTextInput converts the data with
 * TextFromData, runs the dialog, and on accept replaces the data with DataFromText of text, code
 * and line end. The line-end choice is read from, and written back to, rememberedLineEnd.
 */
#include "gui/hexedit/textinputdialog.h"

#include "gui/hexedit/hexeditview.h"
#include "platform/codepage.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quellmar {

namespace {

struct CommandText
{
    int command;
    const char* text; // status text, "\n", tooltip (the button's name)
};

const CommandText kCommands[] = {
    {TextApply, QT_TRANSLATE_NOOP("quellmar::TextInputDialog",
                                  "現在の文字ｺｰﾄﾞでｴﾃﾞｨﾀに反映します。\nｴﾃﾞｨﾀに反映")},
    {TextApplyShiftJis, QT_TRANSLATE_NOOP("quellmar::TextInputDialog",
                                          "SHIFTJISｺｰﾄﾞでｴﾃﾞｨﾀに反映します。\nSHIFTJISで反映")},
    {TextApplyJis,
     QT_TRANSLATE_NOOP("quellmar::TextInputDialog", "JISｺｰﾄﾞでｴﾃﾞｨﾀに反映します。\nJISで反映")},
    {TextApplyEuc,
     QT_TRANSLATE_NOOP("quellmar::TextInputDialog", "EUCｺｰﾄﾞでｴﾃﾞｨﾀに反映します。\nEUCで反映")},
    {TextApplyUtf8,
     QT_TRANSLATE_NOOP("quellmar::TextInputDialog", "UTF8ｺｰﾄﾞでｴﾃﾞｨﾀに反映します。\nUTF8で反映")},
    {TextClose,
     QT_TRANSLATE_NOOP("quellmar::TextInputDialog", "変更をｷｬﾝｾﾙしてﾀﾞｲｱﾛｸﾞを閉じます。\n閉じる")},
};

} // namespace

TextInputDialog::TextInputDialog(const ByteBuffer& text, std::int32_t code, QWidget* parent)
    : QDialog(parent), m_toolBar(new QToolBar(this)), m_edit(new QPlainTextEdit(this)),
      m_lineEnd(new QComboBox(this)), m_code(code)
{
    setWindowTitle(tr("ﾃｷｽﾄ入力") + QStringLiteral(" - ") + charCodeName(code));
    for (const CommandText& c : kCommands) {
        // value() gives an empty string for a missing part, so a translation without the newline
        // still yields a status tip.
        const QStringList parts = tr(c.text).split(QLatin1Char('\n'));
        auto* action = new QAction(parts.value(1), this);
        action->setStatusTip(parts.value(0));
        action->setToolTip(parts.value(1));
        m_actions[c.command] = action;
        connect(action, &QAction::triggered, this, [this, command = c.command] {
            // Close rejects; any other command sets the code through textInputCode from the
            // current one and accepts.
            if (command == TextClose) return reject();
            m_code = textInputCode(command, m_code);
            accept();
        });
    }
    m_toolBar->addAction(m_actions[TextApply]);
    m_toolBar->addSeparator();
    for (int command : {TextApplyShiftJis, TextApplyJis, TextApplyEuc, TextApplyUtf8})
        m_toolBar->addAction(m_actions[command]);
    m_lineEnd->addItems({QStringLiteral("CR+LF"), QStringLiteral("LF")});
    // Index 1 is LF and 0 is CR+LF, the order the items were added above; lineEnd reads the choice
    // back by its text.
    m_lineEnd->setCurrentIndex(rememberedLineEnd() == LineEnd::Lf ? 1 : 0);
    m_lineEnd->setAccessibleName(tr("改行"));
    m_lineEnd->setToolTip(tr("改行"));
    addAction(m_actions[TextClose]);

    QString shown = sjisToQString(text);
    // The editor works with LF only; text() turns each LF back into CR LF.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_edit->setPlainText(shown);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setAccessibleName(tr("ﾃｷｽﾄ入力"));
    m_edit->setTabChangesFocus(false);

    // The line-end choice stands beside the toolbar, never in its overflow menu, and the dialog
    // opens wide enough for both.
    auto* bar = new QHBoxLayout;
    bar->setSpacing(4);
    bar->addWidget(m_toolBar);
    bar->addStretch(1);
    bar->addWidget(m_lineEnd);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    layout->setSpacing(4);
    layout->addLayout(bar);
    layout->addWidget(m_edit);
    const QMargins margins = layout->contentsMargins();
    const int barWidth = m_toolBar->sizeHint().width() + bar->spacing() +
                         m_lineEnd->sizeHint().width() + margins.left() + margins.right();
    // Example: a toolbar 400 wide, spacing 4, a combo 80 wide and margins of 4 and 4 give 492, so
    // the dialog opens 492 wide; anything under 480 opens at 480.
    resize(std::max(480, barWidth), 360);
}

ByteBuffer TextInputDialog::text() const
{
    QString text = m_edit->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return qStringToSjis(text);
}

LineEnd TextInputDialog::lineEnd() const
{
    return m_lineEnd->currentText() == QStringLiteral("LF") ? LineEnd::Lf : LineEnd::CrLf;
}

void TextInputDialog::done(int result)
{
    // This runs on accept and reject alike, so the line-end choice is remembered even when the
    // dialog is closed without applying.
    rememberedLineEnd() = lineEnd();
    QDialog::done(result);
}

void runTextInput(HexEditView* view, QWidget* parent)
{
    CHexEdit& model = view->model();
    const TextFromDataResult read = TextFromData(model.GetData(), model.charCode());
    if (read.failed) {
        QMessageBox::critical(
            parent, QString(),
            TextInputDialog::tr("文字列の変換に失敗しました。\r\nアドレス=[%1]")
                .arg(QStringLiteral("%1").arg(read.position, 8, 16, QLatin1Char('0')).toUpper()));
        return;
    }
    TextInputDialog dialog(read.text, model.charCode(), parent);
    if (dialog.exec() != QDialog::Accepted) return;
    // code() is the editor's code unless an apply command changed it.
    view->SetData(DataFromText(dialog.text(), dialog.code(), dialog.lineEnd()));
}

} // namespace quellmar
