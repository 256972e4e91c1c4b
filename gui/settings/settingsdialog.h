#pragma once
// The tree-of-pages frame of the settings dialogs: a tree on the left, one page at a time on
// the right, and OK, apply and cancel. Each page loads its controls from the dialog's state
// (LoadPage) and stores them back (StorePage).

#include <QDialog>
#include <QWidget>

#include <vector>

class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace quellmar {

class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void LoadPage() = 0;
    virtual void StorePage() = 0;
};

class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxPages = 16;
    // The tree images: group items, editable pages, pages that cannot be edited now.
    enum TreeImage { ImageGroup = 0, ImagePage = 1, ImageLocked = 2 };

    explicit SettingsDialog(const QString& title, QWidget* parent = nullptr);

    QTreeWidgetItem* addGroup(const QString& caption);
    // Adds `page` below `group`; a page that cannot be edited is disabled.
    QTreeWidgetItem* addPage(QTreeWidgetItem* group, const QString& caption, SettingsPage* page,
                             bool editable = true);
    static void setTreeImage(QTreeWidgetItem* item, int image);
    // A line shown above the page while it is shown: why it cannot be edited now.
    void setPageNote(int index, const QString& note);
    QLabel* pageNote() const { return m_note; }
    void showPage(int index);
    int currentPage() const { return m_current; }
    SettingsPage* page(int index) const { return m_pages[std::size_t(index)]; }
    int pageCount() const { return int(m_pages.size()); }
    QTreeWidget* tree() const { return m_tree; }
    QTreeWidgetItem* pageItem(int index) const { return m_items[std::size_t(index)]; }
    static int treeImageOf(const QTreeWidgetItem* item);

    // Stores the pages and makes them current; OK runs it and closes.
    virtual void apply() = 0;
    void accept() override;

private:
    QTreeWidget* m_tree;
    QStackedWidget* m_stack;
    QLabel* m_note;
    std::vector<SettingsPage*> m_pages;
    std::vector<QString> m_notes;
    std::vector<QTreeWidgetItem*> m_items;
    int m_current = 0;
};

} // namespace quellmar
