#pragma once
// The send data explorer: the file system as a tree (the root and the home folder on top),
// read folder by folder when expanded, and a file sent to the send data editor in one action.

#include <QHash>
#include <QPersistentModelIndex>
#include <QThreadPool>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QStandardItem;
class QStandardItemModel;
class QToolBar;
class QTreeView;

namespace quellmar {

// One entry of a folder as the explorer shows it; read off the window's thread.
struct FolderEntry
{
    QString name;
    QString path;
    bool folder = false;
    bool readable = true;  // a folder the user may list
    bool listable = false; // a folder with something to show
};
// Folders first, then files, each sorted by name; the facts of each entry with it.
std::vector<FolderEntry> readFolder(const QString& path);

class SendDataExplorer : public QWidget
{
    Q_OBJECT
public:
    enum Command { Refresh = 32835, SendToEditor = 32834 };

    explicit SendDataExplorer(QWidget* parent = nullptr);
    ~SendDataExplorer() override;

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

    // Folders are read on a thread of the explorer's own. A read that has not ended after the
    // read wait (kReadWaitMs unless set) leaves the folder showing "読み込み中..." and fills it
    // when it ends, so a hanging mount never holds the window.
    static constexpr int kReadWaitMs = 250;
    void setReadWait(int ms) { m_readWaitMs = ms; }
    using FolderReader = std::function<std::vector<FolderEntry>(const QString& path)>;
    void setFolderReader(FolderReader reader) { m_reader = std::move(reader); }
    // Folders whose read has not ended yet.
    int pendingReads() const { return int(m_pending.size()); }

public slots:
    // Builds the tree the first time (opened at the current folder); later re-reads the
    // folders on the way to the selected item and selects it again.
    void refresh();
    void sendToEditor();

signals:
    // A folder read that outlasted the wait has been shown.
    void folderRead(const QString& path);
    void captionChanged(const QString& caption);
    void sendFile(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QStandardItem* makeItem(const FolderEntry& entry);
    void fill(QStandardItem* item);
    void populate(QStandardItem* item, const std::vector<FolderEntry>& entries);
    void lateRead(const QString& path, const std::vector<FolderEntry>& entries);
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
    FolderReader m_reader = readFolder;
    int m_readWaitMs = kReadWaitMs;
    QThreadPool* m_readers; // see the destructor
    QHash<QString, QPersistentModelIndex> m_pending;
};

} // namespace quellmar
