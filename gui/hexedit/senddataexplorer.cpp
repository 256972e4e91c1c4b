/*
 * Shows the file system as a tree that is read one folder at a time. A folder item with something
 * to list carries one placeholder child so it can be expanded; expanding it runs fill and
 * collapsing it runs unfill. fill hands the read to a private thread pool and waits a bounded
 * time. A read that outlasts the wait leaves a loading row, is recorded in m_pending, and is
 * finished by lateRead through a call queued to the application's thread. walk expands items along
 * a path for selectPath and refresh, and the current item drives the caption and the send action.
 */
#include "gui/hexedit/senddataexplorer.h"

#include "editor/editorcommands.h"
#include "editor/explorerpath.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace quellmar {

namespace {

// These roles sit above Qt::UserRole. Placeholder rows set no path, so pathOf gives them an empty
// string.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kFolderRole = Qt::UserRole + 2;
constexpr int kPlaceholderRole = Qt::UserRole + 3;

// A folder with something to list: any folder, or a file that is not hidden. Stops at the
// first entry, so a large folder costs no more than a small one.
bool hasSomethingToList(const QString& path)
{
    // Hidden entries are listed so that hidden folders count, while the check below skips hidden
    // files: a folder holding only hidden files gives false.
    QDirIterator it(path, QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden |
                              QDir::System);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (info.isDir() || !info.isHidden()) return true;
    }
    return false;
}

bool readableFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isReadable() && info.isExecutable();
}

QStandardItem* placeholder(const QString& text = {})
{
    auto* item = new QStandardItem(text);
    item->setData(true, kPlaceholderRole);
    item->setEditable(false);
    item->setSelectable(false);
    return item;
}

FolderEntry entryOf(const QFileInfo& info, bool folder)
{
    FolderEntry entry{info.fileName(), info.absoluteFilePath(), folder};
    if (folder) {
        entry.readable = readableFolder(entry.path);
        entry.listable = entry.readable && hasSomethingToList(entry.path);
    }
    return entry;
}

// What a read leaves for the window: taken by whichever comes first, the window's bounded
// wait or the queued call after a late end.
struct ReadState
{
    std::mutex mutex;
    std::condition_variable ready;
    // done is set by the worker under the mutex. taken marks that the entries were moved out,
    // either by fill's wait when it succeeds or else by the queued call, so they are used once.
    bool done = false;
    bool taken = false;
    std::vector<FolderEntry> entries;
};

} // namespace

std::vector<FolderEntry> readFolder(const QString& path)
{
    std::vector<FolderEntry> entries;
    const QDir dir(path);
    const auto sort = QDir::Name | QDir::IgnoreCase;
    // Readable and listable are worked out here, on the reader's thread, so makeItem needs no disk
    // access for them.
    for (const QFileInfo& info : dir.entryInfoList(
             QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, sort))
        entries.push_back(entryOf(info, true));
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, sort))
        entries.push_back(entryOf(info, false));
    return entries;
}

// The refresh text is translated with its tab and key and then cut at the tab, so the action shows
// only the part before it while F5 is set as the real shortcut below.
SendDataExplorer::SendDataExplorer(QWidget* parent)
    : QWidget(parent), m_toolBar(new QToolBar(this)), m_tree(new QTreeView(this)),
      m_model(new QStandardItemModel(this)),
      m_refresh(new QAction(tr("最新に更新(&R)\tF5").section(QLatin1Char('\t'), 0, 0), this)),
      m_send(new QAction(tr("送信ﾃﾞｰﾀｴﾃﾞｨﾀに送る(&S)"), this)), m_readers(new QThreadPool)
{
    // The pool has no parent, so the destructor alone decides its fate. With four threads a fifth
    // read queues, and its bounded wait runs while it is still queued.
    m_readers->setMaxThreadCount(4);
    setAccessibleName(tr("送信ﾃﾞｰﾀｴｸｽﾌﾟﾛｰﾗ"));
    m_refresh->setToolTip(tr("最新に更新"));
    m_refresh->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 fires only while focus is in the explorer or its children; addAction below makes the
    // shortcut live without any menu showing it.
    m_refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_send->setToolTip(tr("送信ﾃﾞｰﾀｴﾃﾞｨﾀに送る"));
    m_send->setEnabled(false);
    addAction(m_refresh);
    connect(m_refresh, &QAction::triggered, this, &SendDataExplorer::refresh);
    connect(m_send, &QAction::triggered, this, &SendDataExplorer::sendToEditor);
    m_toolBar->addAction(m_refresh);
    m_toolBar->addAction(m_send);

    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setAccessibleName(tr("送信ﾃﾞｰﾀｴｸｽﾌﾟﾛｰﾗ"));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->installEventFilter(this);
    m_tree->hide();
    connect(m_tree, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { fill(m_model->itemFromIndex(index)); });
    connect(m_tree, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { unfill(m_model->itemFromIndex(index)); });
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &SendDataExplorer::selectionChanged);
    connect(m_tree, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.data(kFolderRole).toBool()) sendToEditor();
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(m_send);
        menu.addSeparator();
        menu.addAction(m_refresh);
        menu.exec(m_tree->viewport()->mapToGlobal(at));
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_tree, 1);
}

QAction* SendDataExplorer::action(int command) const
{
    return command == Refresh ? m_refresh : command == SendToEditor ? m_send : nullptr;
}

QString SendDataExplorer::caption() const
{
    return sendEditorCaption(tr("送信ﾃﾞｰﾀｴｸｽﾌﾟﾛｰﾗ"), m_selectedPath);
}

QString SendDataExplorer::pathOf(const QModelIndex& index) const
{
    return index.data(kPathRole).toString();
}

void SendDataExplorer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The tree is built 100 ms after the first show so the widget appears before folders are read.
    // m_built is checked again because a refresh or an earlier timer may have built it meanwhile.
    if (!m_built)
        QTimer::singleShot(100, this, [this] {
            if (!m_built) refresh();
        });
}

bool SendDataExplorer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            sendToEditor();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Deleting a QThreadPool waits for its running tasks, hence the check on active threads.
SendDataExplorer::~SendDataExplorer()
{
    // A read still hanging in a mount keeps its thread: the pool is left to the process then.
    if (m_readers->activeThreadCount() == 0) delete m_readers;
}

QStandardItem* SendDataExplorer::makeItem(const FolderEntry& entry)
{
    // Icons by kind: asking the file system here could hang the window.
    static QFileIconProvider icons;
    auto* item = new QStandardItem(icons.icon(entry.folder ? QAbstractFileIconProvider::Folder
                                                           : QAbstractFileIconProvider::File),
                                   entry.name);
    item->setEditable(false);
    item->setData(entry.path, kPathRole);
    item->setData(entry.folder, kFolderRole);
    item->setToolTip(entry.path);
    // A listable folder gets one placeholder child for the expand arrow; an empty or unreadable
    // one gets none and cannot be expanded.
    if (entry.folder) {
        if (!entry.readable) {
            // Shown, but greyed and never expanded: there is nothing it lets us read.
            item->setForeground(QApplication::palette().brush(QPalette::Disabled, QPalette::Text));
            item->setToolTip(entry.path + QStringLiteral("\n") + tr("アクセスできません"));
        } else if (entry.listable) {
            item->appendRow(placeholder());
        }
    }
    return item;
}

void SendDataExplorer::build()
{
    m_built = true;
    // The roots are read when opened, like every folder.
    for (const QString& root : explorerRoots())
        m_model->appendRow(
            makeItem(FolderEntry{QDir::toNativeSeparators(root), root, true, true, true}));
    selectPath(QDir::currentPath());
    m_tree->show();
}

void SendDataExplorer::fill(QStandardItem* item)
{
    // m_filling is set while this class rewrites an item's children, so expand or collapse signals
    // raised then are ignored instead of starting or undoing a read.
    if (!item || m_filling) return;
    const QString path = item->data(kPathRole).toString();
    auto state = std::make_shared<ReadState>();
    QPointer<SendDataExplorer> self(this);
    // The reader is copied, so a later setFolderReader leaves this read alone; the shared state
    // lives as long as the task or its queued call holds it.
    m_readers->start([state, reader = m_reader, path, self] {
        std::vector<FolderEntry> entries = reader(path);
        {
            const std::lock_guard lock(state->mutex);
            state->entries = std::move(entries);
            state->done = true;
        }
        state->ready.notify_all();
        // This call is posted in every case; when fill's wait already took the entries, it finds
        // taken set and returns.
        QMetaObject::invokeMethod(
            qApp,
            [state, path, self] {
                std::vector<FolderEntry> late;
                {
                    const std::lock_guard lock(state->mutex);
                    if (state->taken) return;
                    state->taken = true;
                    late = std::move(state->entries);
                }
                // self becomes null once the explorer is destroyed, so a result that ends after
                // that is dropped.
                if (self) self->lateRead(path, late);
            },
            Qt::QueuedConnection);
    });
    std::unique_lock lock(state->mutex);
    // Example: with the 250 ms default, a read taking 30 ms is populated here. One taking 5 s
    // times out, shows the loading row, and is filled by lateRead when it ends.
    if (state->ready.wait_for(lock, std::chrono::milliseconds(m_readWaitMs),
                              [&] { return state->done; })) {
        state->taken = true;
        const std::vector<FolderEntry> entries = std::move(state->entries);
        lock.unlock();
        // A read that ends in time clears any older pending entry for this path, so a late result
        // from an earlier read of it is ignored.
        m_pending.remove(path);
        populate(item, entries);
        return;
    }
    lock.unlock();
    // Still reading: the folder says so until the read ends.
    m_filling = true;
    item->removeRows(0, item->rowCount());
    item->appendRow(placeholder(tr("読み込み中...")));
    m_filling = false;
    m_pending.insert(path, QPersistentModelIndex(item->index()));
}

void SendDataExplorer::populate(QStandardItem* item, const std::vector<FolderEntry>& entries)
{
    m_filling = true;
    m_tree->setUpdatesEnabled(false);
    item->removeRows(0, item->rowCount());
    for (const FolderEntry& entry : entries)
        item->appendRow(makeItem(entry));
    m_tree->setUpdatesEnabled(true);
    m_filling = false;
}

void SendDataExplorer::lateRead(const QString& path, const std::vector<FolderEntry>& entries)
{
    const auto it = m_pending.find(path);
    if (it == m_pending.end()) return;
    const QPersistentModelIndex index = it.value();
    m_pending.erase(it);
    // The persistent index is invalid if the item was removed meanwhile, as when its parent was
    // collapsed; the entries are then dropped without a signal.
    if (QStandardItem* item = index.isValid() ? m_model->itemFromIndex(index) : nullptr) {
        populate(item, entries);
        emit folderRead(path);
    }
}

void SendDataExplorer::unfill(QStandardItem* item)
{
    if (!item || m_filling) return;
    // The placeholder keeps the expand arrow, and the next expand reads the folder afresh.
    item->removeRows(0, item->rowCount());
    item->appendRow(placeholder());
}

QStandardItem* SendDataExplorer::walk(const QString& path, bool reread)
{
    const auto target = explorerTarget(path, explorerRoots());
    if (!target) return nullptr;
    QStandardItem* item = nullptr;
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->item(row)->data(kPathRole).toString() == target->root)
            item = m_model->item(row);
    if (!item) return nullptr;
    // Children are matched by displayed name, so a folder still showing its loading row has no
    // match and the walk stops there.
    const auto childNamed = [](QStandardItem* parent, const QString& name) -> QStandardItem* {
        for (int row = 0; row < parent->rowCount(); ++row)
            if (parent->child(row)->text() == name) return parent->child(row);
        return nullptr;
    };
    QStringList steps = target->steps;
    if (!target->file.isEmpty()) steps.append(target->file);
    // Re-reading a folder makes new, collapsed items of its children: an item on the way that
    // is still expanded is one from before and is read again, a collapsed one is expanded.
    const QModelIndex selected = m_tree->currentIndex();
    // This is taken before the loop because re-reading a parent replaces the items, and with them
    // the current index.
    const bool selectedExpanded = selected.isValid() && m_tree->isExpanded(selected) &&
                                  pathOf(selected) == QFileInfo(path).absoluteFilePath();
    for (const QString& step : steps) {
        if (!item->data(kFolderRole).toBool()) break;
        const QModelIndex index = item->index();
        // expand emits expanded, which runs fill at once, so a read that ends in time has its
        // children ready for childNamed below.
        if (!m_tree->isExpanded(index))
            m_tree->expand(index); // reads the folder
        else if (reread)
            fill(item);
        QStandardItem* next = childNamed(item, step);
        if (!next) break;
        item = next;
    }
    // The target itself is re-read only when it was the selected, expanded folder. Once its parent
    // is re-read it is a new, collapsed item, so it is expanded instead.
    if (reread && selectedExpanded && item->data(kFolderRole).toBool()) {
        if (m_tree->isExpanded(item->index()))
            fill(item);
        else
            m_tree->expand(item->index());
    }
    // Returns the deepest item reached, which is a folder on the way when the rest of the path is
    // not found.
    return item;
}

bool SendDataExplorer::selectPath(const QString& path)
{
    QStandardItem* item = walk(path, false);
    if (!item) return false;
    m_tree->setCurrentIndex(item->index());
    m_tree->scrollTo(item->index());
    return true;
}

void SendDataExplorer::refresh()
{
    // The first refresh builds the tree instead.
    if (!m_built) return build();
    QStandardItem* item = walk(m_selectedPath, true);
    if (!item) return;
    m_tree->setCurrentIndex(item->index());
    m_tree->scrollTo(item->index());
    selectionChanged();
}

void SendDataExplorer::selectionChanged()
{
    const QString path = pathOf(m_tree->currentIndex());
    // The caption is compared before and after the change so captionChanged fires only when the
    // text differs.
    const QString before = caption();
    m_selectedPath = path;
    m_send->setEnabled(isSendablePath(path));
    if (caption() != before) emit captionChanged(caption());
}

void SendDataExplorer::sendToEditor()
{
    if (isSendablePath(m_selectedPath)) emit sendFile(m_selectedPath);
}

} // namespace quellmar
