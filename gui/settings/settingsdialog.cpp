/*
 * Keeps a stack of pages beside a tree and keeps both pointing at the same page. addPage appends
 * to m_pages and m_items in step and stores the page's index in its tree item. A tree click
 * reaches the page through that index, and showPage reaches the item through m_items. OK and apply
 * both call the derived class's apply, and OK then closes.
 */
#include "gui/settings/settingsdialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quellmar {

namespace {

// These item data roles hold the image number, which treeImageOf reads back, and the page index.
// Group items carry no page index, so selecting one changes no page.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kPageRole = Qt::UserRole + 2;

// Draws the 16 by 16 icons at run time; ImageLocked, or any other number, gets the grey sheet with
// a bar.
QIcon treeIcon(int image)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (image) {
    case SettingsDialog::ImageGroup: // a folder
        p.setBrush(QColor(230, 190, 80));
        p.setPen(QColor(150, 110, 30));
        p.drawRect(1, 4, 13, 10);
        p.drawRect(1, 2, 6, 3);
        break;
    case SettingsDialog::ImagePage: // a sheet
        p.setBrush(Qt::white);
        p.setPen(QColor(60, 90, 160));
        p.drawRect(3, 1, 10, 13);
        p.drawLine(5, 5, 11, 5);
        p.drawLine(5, 8, 11, 8);
        break;
    default: // a grey sheet with a bar: not editable now
        p.setBrush(QColor(210, 210, 210));
        p.setPen(QColor(120, 120, 120));
        p.drawRect(3, 1, 10, 13);
        p.setPen(QPen(QColor(180, 40, 40), 2));
        p.drawLine(2, 14, 14, 2);
        break;
    }
    return QIcon(pixmap);
}

} // namespace

SettingsDialog::SettingsDialog(const QString& title, QWidget* parent)
    : QDialog(parent), m_tree(new QTreeWidget(this)), m_stack(new QStackedWidget(this))
{
    setWindowTitle(title);
    m_tree->setHeaderHidden(true);
    m_tree->setFixedWidth(160);
    m_tree->setAccessibleName(tr("設定項目"));
    // A starting minimum that addPage only ever enlarges.
    m_stack->setMinimumSize(536, 354);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton* applyButton = buttons->addButton(tr("適用"), QDialogButtonBox::ApplyRole);
    QPushButton* cancel = buttons->addButton(tr("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setAccessibleName(QStringLiteral("OK"));
    applyButton->setObjectName(QStringLiteral("applyButton"));
    applyButton->setAccessibleName(tr("適用"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAccessibleName(tr("ｷｬﾝｾﾙ"));
    connect(ok, &QPushButton::clicked, this, &SettingsDialog::accept);
    // Runs apply without closing the dialog.
    connect(applyButton, &QPushButton::clicked, this, [this] { apply(); });
    connect(cancel, &QPushButton::clicked, this, &SettingsDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(m_tree);
    top->addWidget(m_stack, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        const QVariant page = item->data(0, kPageRole);
        if (page.isValid()) showPage(page.toInt());
    });
}

QTreeWidgetItem* SettingsDialog::addGroup(const QString& caption)
{
    auto* item = new QTreeWidgetItem(m_tree, {caption});
    item->setIcon(0, treeIcon(ImageGroup));
    item->setData(0, kImageRole, int(ImageGroup));
    item->setExpanded(true);
    return item;
}

QTreeWidgetItem* SettingsDialog::addPage(QTreeWidgetItem* group, const QString& caption,
                                         SettingsPage* page, bool editable)
{
    // The page limit is checked only in builds where Q_ASSERT is active.
    Q_ASSERT(int(m_pages.size()) < kMaxPages);
    const int image = editable ? ImagePage : ImageLocked;
    auto* item =
        group ? new QTreeWidgetItem(group, {caption}) : new QTreeWidgetItem(m_tree, {caption});
    item->setIcon(0, treeIcon(image));
    item->setData(0, kImageRole, image);
    // The page's index is the count before it is added, for example 0 for the first page, which
    // matches its position in m_pages and m_items.
    item->setData(0, kPageRole, int(m_pages.size()));
    // A page that cannot be edited is still shown, but disabling it also disables all its child
    // controls.
    page->setEnabled(editable);
    m_stack->addWidget(page);
    // The pages' area is at least as large as every page needs.
    m_stack->setMinimumSize(m_stack->minimumSize().expandedTo(page->minimumSizeHint()));
    m_pages.push_back(page);
    m_items.push_back(item);
    if (group) group->setExpanded(true);
    return item;
}

void SettingsDialog::setTreeImage(QTreeWidgetItem* item, int image)
{
    item->setIcon(0, treeIcon(image));
    item->setData(0, kImageRole, image);
}

int SettingsDialog::treeImageOf(const QTreeWidgetItem* item)
{
    return item->data(0, kImageRole).toInt();
}

void SettingsDialog::showPage(int index)
{
    if (index < 0 || index >= int(m_pages.size())) return;
    m_current = index;
    m_stack->setCurrentWidget(m_pages[std::size_t(index)]);
    // Setting the tree item emits currentItemChanged, which calls showPage again. The item is then
    // already current, so this check ends that round trip.
    if (m_tree->currentItem() != m_items[std::size_t(index)])
        m_tree->setCurrentItem(m_items[std::size_t(index)]);
}

void SettingsDialog::accept()
{
    // The pages are applied before the dialog closes, so OK keeps what the pages hold.
    apply();
    QDialog::accept();
}

} // namespace quellmar
