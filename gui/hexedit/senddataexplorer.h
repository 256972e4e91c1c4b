#pragma once
// The send data explorer: the file system as a tree (the root and the home folder on top),
// read folder by folder when expanded, and a file sent to the send data editor in one action.

#include <QWidget>

class QAction;
class QStandardItem;
class QStandardItemModel;
class QToolBar;
class QTreeView;

namespace quellmar {

class SendDataExplorer : public QWidget
{
    Q_OBJECT
public:
    enum Command { Refresh = 32835, SendToEditor = 32834 };

    explicit SendDataExplorer(QWidget* parent = nullptr);

    QAction* action(int command) const;
    QTreeView* tree() const { return m_tree; }
    QStandardItemModel* model() const { return m_model; }
    bool built() const { return m_built; }
    const QString& selectedPath() const { return m_selectedPath; }
    QString caption() const;
    // Selects the item of `path` (a folder or a file), reading the folders on the way.
    bool selectPath(const QString& path);
    // The full path of an item.
    QString pathOf(const QModelIndex& index) const;

public slots:
    // Builds the tree the first time (opened at the current folder); later re-reads the
    // folders on the way to the selected item and selects it again.
    void refresh();
    void sendToEditor();

signals:
    void captionChanged(const QString& caption);
    void sendFile(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QStandardItem* makeItem(const QString& name, const QString& path, bool folder);
    void fill(QStandardItem* item);
    void unfill(QStandardItem* item);
    void selectionChanged();
    QStandardItem* walk(const QString& path, bool reread);

    QToolBar* m_toolBar;
    QTreeView* m_tree;
    QStandardItemModel* m_model;
    QAction* m_refresh;
    QAction* m_send;
    QString m_selectedPath;
    bool m_built = false;
    bool m_filling = false;
};

} // namespace quellmar
