/*
 * Lists extension libraries to choose from and shows the library that a port's extension form has
 * chosen. DllSelectDialog fills a tree from a vector of descriptions and shows the full text of
 * the current row below it. On OK it keeps the selected row's file name in m_result. ExtensionPage
 * reads its form's library name and asks describeExtension for the type and comments, then enables
 * the clear and detail buttons from the answer. Choosing and clearing change the form first and
 * then call LoadPage again; the selector and the asker are replaceable functions.
 */
#include "gui/settings/extensionpages.h"

#include "gui/hexedit/questionbox.h"

#include "platform/codepage.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quellmar {

namespace {

// Formats the type as 0x and eight upper-case hex digits. toUpper also turns the prefix into 0X,
// so the replace puts the lower-case x back. For example, 255 gives 0x000000FF, and -1, read as
// unsigned, gives 0xFFFFFFFF.
QString typeText(std::int32_t type)
{
    return QStringLiteral("0x%1")
        .arg(std::uint32_t(type), 8, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QStringLiteral("0X"), QStringLiteral("0x"));
}

} // namespace

// The default asker: a message box titled with the application's name, returning the button that
// was pressed.
QMessageBox::StandardButton askUser(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons)
{
    return runMessageBox(parent, icon, QCoreApplication::applicationName(), text, buttons);
}

// Lists what listExtensions finds and hands it to the main constructor.
DllSelectDialog::DllSelectDialog(QWidget* parent) : DllSelectDialog(listExtensions(), parent) {}

DllSelectDialog::DllSelectDialog(std::vector<ExtensionDescription> entries, QWidget* parent)
    : QDialog(parent), m_entries(std::move(entries)), m_list(new QTreeWidget(this)),
      m_details(new QPlainTextEdit(this))
{
    setWindowTitle(tr("DLL選択"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Sorting stays off so that each row's index matches its entry in m_entries, which the
    // handlers below rely on.
    m_list->setSortingEnabled(false);
    m_list->setHeaderLabels({QStringLiteral("No."), QStringLiteral("Name"), QStringLiteral("Type"),
                             QStringLiteral("Comment")});
    m_list->header()->setSectionsClickable(false);
    // One width per column, in the order of the four header labels.
    const int widths[] = {34, 120, 100, 350};
    for (int c = 0; c < 4; ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_list->setAccessibleName(tr("DLL一覧"));
    m_details->setReadOnly(true);
    m_details->setAccessibleName(tr("DLLの説明"));
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const ExtensionDescription& e = m_entries[i];
        // Rows are numbered from 1 for display, while the row index itself stays 0-based.
        new QTreeWidgetItem(m_list, {QString::number(i + 1), QString::fromStdString(e.fileName),
                                     typeText(e.type), sjisToQString(e.comment1)});
    }
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // A null item, as when the list is cleared, gives -1 and leaves the details text as it
        // was.
        const int row = item ? m_list->indexOfTopLevelItem(item) : -1;
        if (row < 0) return;
        const ExtensionDescription& e = m_entries[std::size_t(row)];
        // Unlike the Type column, the type here has no 0x prefix: 255 shows as 000000FF.
        m_details->setPlainText(
            QStringLiteral("Name:%1\nType:%2\n\nComment(1):\n%3\n\nComment(2):\n%4")
                .arg(QString::fromStdString(e.fileName),
                     QStringLiteral("%1")
                         .arg(std::uint32_t(e.type), 8, 16, QLatin1Char('0'))
                         .toUpper(),
                     sjisToQString(e.comment1), sjisToQString(e.comment2)));
    });
    // A double click accepts only when there is a current item; accept then checks that the item
    // is also selected.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_list->currentItem()) accept();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("ｷｬﾝｾﾙ"));
    connect(buttons, &QDialogButtonBox::accepted, this, &DllSelectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 2);
    layout->addWidget(m_details, 1);
    layout->addWidget(buttons);
    resize(640, 420);
}

// Closes with a result only when the current item is also selected. Otherwise it warns through
// m_ask, and the dialog stays open with m_result unchanged.
void DllSelectDialog::accept()
{
    QTreeWidgetItem* item = m_list->currentItem();
    const int row = item && item->isSelected() ? m_list->indexOfTopLevelItem(item) : -1;
    if (row < 0) {
        m_ask(this, QMessageBox::Warning, tr("DLLが選択されていません"), QMessageBox::Ok);
        return;
    }
    m_result = QString::fromStdString(m_entries[std::size_t(row)].fileName);
    QDialog::accept();
}

// This page does not use the port number.
ExtensionPage::ExtensionPage(int, ExtensionForm& form, QWidget* parent)
    : SettingsPage(parent), m_form(form), m_name(new QLineEdit(this)), m_type(new QLineEdit(this)),
      m_comment1(new QLineEdit(this)), m_comment2(new QLineEdit(this)),
      m_selectButton(new QPushButton(tr("DLLを選択..."), this)),
      m_clearButton(new QPushButton(tr("DLLをクリア..."), this)),
      m_detailButton(new QPushButton(tr("詳細設定..."), this))
{
    // The default selector opens the selection dialog modally and ignores the current name;
    // cancelling gives nullopt.
    m_select = [](const QString&, QWidget* parent) -> std::optional<QString> {
        DllSelectDialog dialog(parent);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.resultName();
    };
    auto* form2 = new QFormLayout(this);
    const struct
    {
        QLineEdit* edit;
        QString label;
    } edits[] = {{m_name, tr("選択中のDLL")},
                 {m_type, QStringLiteral("Type")},
                 {m_comment1, QStringLiteral("Comment(1)")},
                 {m_comment2, QStringLiteral("Comment(2)")}};
    for (const auto& e : edits) {
        e.edit->setReadOnly(true);
        e.edit->setAccessibleName(e.label);
        form2->addRow(e.label, e.edit);
    }
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_selectButton, m_clearButton, m_detailButton}) {
        b->setAccessibleName(b->text());
        buttons->addWidget(b);
    }
    form2->addRow(buttons);
    connect(m_selectButton, &QPushButton::clicked, this, &ExtensionPage::chooseLibrary);
    connect(m_clearButton, &QPushButton::clicked, this, &ExtensionPage::clearLibrary);
    connect(m_detailButton, &QPushButton::clicked, this, &ExtensionPage::editDetails);
    // Filling the controls here makes the page show the form as soon as it is built.
    LoadPage();
}

void ExtensionPage::LoadPage()
{
    // The type, the comments and both action buttons are reset before probing. An empty name, or
    // one that describeExtension cannot describe, leaves them empty and disabled, while the name
    // itself is still shown.
    m_clearButton->setEnabled(false);
    m_detailButton->setEnabled(false);
    m_type->clear();
    m_comment1->clear();
    m_comment2->clear();
    if (!m_form.dllName.isEmpty()) {
        // The name's bytes go in as a view of the form's own buffer, which only has to last for
        // this call.
        const auto described = describeExtension(
            std::string_view(m_form.dllName.constData(), std::size_t(m_form.dllName.size())),
            ExtensionProbe::SettingsPage);
        if (described) {
            const ExtensionDescription& e = *described;
            m_clearButton->setEnabled(true);
            m_type->setText(typeText(e.type));
            m_comment1->setText(sjisToQString(e.comment1));
            m_comment2->setText(sjisToQString(e.comment2));
            // The detail button depends on whether the library asks for parameter data.
            m_detailButton->setEnabled(e.wantsParameterData);
        }
    }
    m_name->setText(QString::fromUtf8(m_form.dllName));
}

void ExtensionPage::chooseLibrary()
{
    if (!m_select) return;
    const std::optional<QString> chosen = m_select(QString::fromUtf8(m_form.dllName), this);
    // Cancelling, or picking the name already chosen, leaves the form alone and skips the reload.
    if (!chosen || chosen->toUtf8() == m_form.dllName) return;
    m_form.choose(chosen->toUtf8());
    LoadPage();
}

void ExtensionPage::clearLibrary()
{
    // With nothing chosen there is nothing to ask about, so no question is shown.
    if (m_form.dllName.isEmpty()) return;
    // Only Ok clears; Cancel or any other answer keeps the library.
    if (m_ask(this, QMessageBox::Question,
              tr("選択されているDLLをクリアします。\nよろしいですか？"),
              QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    m_form.clear();
    LoadPage();
}

void ExtensionPage::editDetails()
{
    const auto edited = editExtensionParameters(
        std::string_view(m_form.dllName.constData(), std::size_t(m_form.dllName.size())),
        m_form.dllSettings);
    // The settings change only when both the result and the value inside it are present; otherwise
    // the form keeps its old settings.
    if (edited && *edited) m_form.dllSettings = **edited;
}

} // namespace quellmar
