/*
 * Shows a read-only report of the bytes from one hex view's caret, rebuilds it each time the view
 * emits edited, and highlights the analysed bytes in that view while the dialog is up. A guarded
 * pointer to the view, together with the view's destroyed signal, keeps the dialog from touching a
 * view that is gone. Both done and the destructor clear the highlight, so closing the dialog or
 * deleting it leaves the view unmarked.
 */
#include "gui/hexedit/analysisdialog.h"

#include "editor/analysis.h"
#include "gui/hexedit/hexeditview.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quellmar {

DataAnalysisDialog::DataAnalysisDialog(HexEditView* view, QWidget* parent)
    : QDialog(parent), m_view(view), m_report(new QPlainTextEdit(this))
{
    setWindowTitle(tr("データ解析"));
    // Closing deletes the dialog, so open makes a new one unless a visible dialog for the view
    // exists.
    setAttribute(Qt::WA_DeleteOnClose);
    m_report->setReadOnly(true);
    m_report->setAccessibleName(tr("データ解析"));
    m_report->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    m_report->setFont(font);
    // The report reads like the dialog's own text: the window's colours, text and background.
    QPalette palette = m_report->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    m_report->setPalette(palette);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("ｷｬﾝｾﾙ"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_report);
    layout->addWidget(buttons);
    resize(360, 420);

    // The view emits edited after keys, mouse releases and data changes, so the report follows the
    // caret as well as the bytes.
    connect(view, &HexEditView::edited, this, &DataAnalysisDialog::analyse);
    // The view announces its end from its destructor, when it is no view any more: the dialog
    // forgets it before closing, so nothing touches it.
    connect(view, &QObject::destroyed, this, [this] {
        m_view = nullptr;
        reject();
    });
    // Fills the report and sets the highlight before any edit arrives.
    analyse();
}

DataAnalysisDialog::~DataAnalysisDialog()
{
    // Covers deletion without done, for example together with the parent.
    clearHighlight();
}

DataAnalysisDialog* DataAnalysisDialog::open(HexEditView* view, QWidget* parent)
{
    // `parent` must not be null: its children are searched for an open dialog of the view. A
    // hidden dialog of the view is passed over and a new one is made.
    for (auto* dialog : parent->findChildren<DataAnalysisDialog*>()) {
        if (dialog->view() == view && dialog->isVisible()) {
            dialog->raise();
            dialog->activateWindow();
            return dialog;
        }
    }
    auto* dialog = new DataAnalysisDialog(view, parent);
    dialog->show();
    return dialog;
}

void DataAnalysisDialog::analyse()
{
    if (!m_view) return;
    CHexEdit& model = m_view->model();
    // For example, the caret at 16 in 20 bytes highlights 4 bytes; the clamp gives 0 when the
    // caret is at or past the end.
    const qsizetype caret = model.Caret();
    const ByteBuffer data = model.GetData();
    // The bytes that exist from the caret on, at most 8.
    model.SetHighlight(caret, std::clamp<qsizetype>(data.size() - caret, 0, kAnalysisBytes));
    m_view->viewport()->update();
    // m_text keeps the CR LF line ends; only the shown copy gets plain LF.
    m_text = QString::fromStdString(dataAnalysisReport(data, std::int32_t(caret)));
    QString shown = m_text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Skipping an unchanged text keeps the report's scroll position and selection across edits
    // that leave the report the same.
    if (shown != m_report->toPlainText()) m_report->setPlainText(shown);
}

void DataAnalysisDialog::clearHighlight()
{
    if (!m_view) return;
    m_view->model().ClearHighlight();
    m_view->viewport()->update();
}

void DataAnalysisDialog::done(int result)
{
    // Disconnecting first keeps a late edited signal from setting the highlight again after it is
    // cleared below.
    if (m_view) disconnect(m_view, nullptr, this, nullptr);
    clearHighlight();
    QDialog::done(result);
}

} // namespace quellmar
