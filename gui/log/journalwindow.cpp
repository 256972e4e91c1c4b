/*
 * Shows one or more log inputs as a single indexed journal in a table with a detail pane, and runs
 * indexing and searching on worker threads that report back through queued calls. runIndex keeps
 * at most one indexer thread; its progress reports refresh the model while it runs. When it ends,
 * onIndexed takes the last records, updates the fault label and follow watching, may continue a
 * search, and replays a pending follow. research builds a matcher from the find bar and scans
 * records from m_searchedUpTo to the record count; a result counts only while m_generation is
 * unchanged. applyFilter, findNext and goToTime map between journal positions and table rows
 * through the model.
 */
#include "gui/log/journalwindow.h"

#include "gui/log/journaltablemodel.h"
#include "gui/log/logfindbar.h"
#include "gui/log/logrowdelegate.h"
#include "gui/log/logview.h"
#include "log/logrows.h"
#include "log/messages.h"
#include "platform/codepage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace quellmar {

namespace {

// The dump of the detail pane stops here for very large records.
constexpr qsizetype kDetailBytes = 64 * 1024;

// Builds the detail pane text: a header with number, id and time, then the contents line. Send and
// receive records also get their byte count and a hex and ASCII dump of 16 bytes per line. Other
// kinds stop after the contents line.
QString detailText(const LogRecord& r, const CommSet& display)
{
    // The number is shown 1-based, so record number 0 reads No.1.
    QString text = QStringLiteral("No.%1  %2  %3\n")
                       .arg(qint64(r.number) + 1)
                       .arg(logRowIdText(r), logRowTimeText(r.time, 0));
    text += logRowContentsText(r, display) + QLatin1Char('\n');
    if (r.kind != KindSend && r.kind != KindReceive) return text;
    text += QStringLiteral("%1 Byte\n").arg(r.data.size());
    // Only the first kDetailBytes bytes are dumped: a 100000-byte record gives 4096 full lines of
    // 16 bytes, then the ellipsis line.
    const qsizetype shown = std::min(r.data.size(), kDetailBytes);
    for (qsizetype offset = 0; offset < shown; offset += 16) {
        // The last line may be short: for a 20-byte record the second line starts at offset 16 and
        // holds 4 bytes.
        const qsizetype count = std::min<qsizetype>(16, r.data.size() - offset);
        const char* bytes = r.data.constData() + offset;
        // Offsets print as 8 upper-case hex digits, so offset 32 reads 00000020.
        text += QStringLiteral("%1: ").arg(offset, 8, 16, QLatin1Char('0')).toUpper() +
                QString::fromLatin1(hexCells(bytes, count)) + QStringLiteral(" [") +
                QString::fromLatin1(asciiCells(bytes, count)) + QStringLiteral("]\n");
    }
    if (shown < r.data.size()) text += QStringLiteral("...\n");
    return text;
}

} // namespace

// Builds the table, detail pane, toolbar and status bar, and wires the actions, find bar,
// selection and file watcher to their handlers. m_model receives m_journal and m_display, which
// works because both are declared before it in the header. Nothing is indexed until start().
JournalWindow::JournalWindow(const QStringList& inputs, const CommSet& display, QWidget* parent)
    : QMainWindow(parent), m_journal(inputs), m_display(display),
      m_model(new JournalTableModel(m_journal, m_display, this)), m_view(new QTableView(this)),
      m_bar(new LogFindBar(this)), m_detail(new QPlainTextEdit(this)),
      m_progress(new QProgressBar(this)), m_faults(new QLabel(this)),
      m_find(new QAction(tr("検索(&F)..."), this)), m_cancel(new QAction(tr("索引の中止"), this)),
      m_follow(new QAction(tr("追従(&A)"), this)),
      m_goToTime(new QAction(tr("時刻へ移動(&G)..."), this)),
      m_export(new QAction(tr("エクスポート(&E)..."), this)),
      m_watcher(new QFileSystemWatcher(this)), m_unfinishedCheck(new QTimer(this))
{
    setObjectName(QStringLiteral("journalWindow"));
    setWindowTitle(tr("ジャーナル - %1").arg(inputs.join(QStringLiteral(", "))));

    m_view->setObjectName(QStringLiteral("journalView"));
    m_view->setAccessibleName(tr("ジャーナル"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    // Every row gets the same fixed height, the font height plus 4 pixels.
    m_view->setFont(LogView::rowFont(0));
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const QFontMetrics metrics(m_view->font());
    m_view->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->horizontalHeader()->setSectionsClickable(false);
    // Column widths are measured on sample texts of the widest expected value, eight digits for
    // the number and a full date-time with milliseconds, each plus 8 pixels.
    m_view->setColumnWidth(JournalTableModel::ColumnNumber,
                           metrics.horizontalAdvance(QStringLiteral("00000000")) + 8);
    m_view->setColumnWidth(JournalTableModel::ColumnId, 60);
    m_view->setColumnWidth(JournalTableModel::ColumnTime,
                           metrics.horizontalAdvance(QStringLiteral("0000/00/00 00:00:00.000")) +
                               8);
    auto* rows = new LogRowDelegate(m_view);
    // The delegate asks the window about each painted row, so highlighting follows m_matches
    // without the model knowing about the search.
    rows->setHighlight([this](int row) { return isHighlighted(row); });
    m_view->setItemDelegate(rows);

    m_detail->setObjectName(QStringLiteral("journalDetail"));
    m_detail->setAccessibleName(tr("詳細ログデータ"));
    m_detail->setReadOnly(true);
    m_detail->setFont(LogView::rowFont(0));
    m_detail->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    auto* top = new QWidget(splitter);
    auto* layout = new QVBoxLayout(top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_view, 1);
    splitter->addWidget(top);
    splitter->addWidget(m_detail);
    // The table part gets three shares of the height and the detail pane one.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    // The bar starts hidden, and searching() treats a hidden bar as no search, so nothing is
    // searched until Find opens it.
    m_bar->hide();

    m_find->setShortcut(QKeySequence::Find);
    m_find->setToolTip(tr("ジャーナルを検索します (Ctrl+F)"));
    m_cancel->setToolTip(tr("索引の作成を中止します"));
    m_cancel->setEnabled(false);
    m_follow->setCheckable(true);
    m_follow->setToolTip(tr("書き込まれる新しい記録を表示し続けます"));
    m_goToTime->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    m_goToTime->setToolTip(tr("指定した時刻の記録へ移動します (Ctrl+G)"));
    m_export->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_export->setToolTip(tr("選択範囲または表示中の行をファイルに出力します (Ctrl+E)"));
    QToolBar* tools = addToolBar(tr("ジャーナル"));
    tools->setObjectName(QStringLiteral("journalToolBar"));
    // Each action is also added to the window itself, so its shortcut is active for the whole
    // window.
    for (QAction* action : {m_find, m_goToTime, m_export, m_follow, m_cancel}) {
        tools->addAction(action);
        addAction(action);
    }
    // The bar counts in tenths of a percent; showIndexProgress scales bytes indexed into 0..1000.
    m_progress->setRange(0, 1000);
    m_progress->setAccessibleName(tr("索引の進み具合"));
    m_progress->setMaximumWidth(200);
    statusBar()->addPermanentWidget(m_faults);
    statusBar()->addPermanentWidget(m_progress);
    m_faults->setAccessibleName(tr("読めないファイル"));

    connect(m_find, &QAction::triggered, this, [this] {
        m_bar->open();
        research(false);
    });
    // The same action cancels a running index or, when none runs, resumes one; onIndexed relabels
    // it to match.
    connect(m_cancel, &QAction::triggered, this, [this] {
        if (m_indexer)
            m_cancelIndex = true;
        else
            runIndex(false); // goes on where it was stopped
    });
    connect(m_follow, &QAction::toggled, this, &JournalWindow::setFollow);
    connect(m_goToTime, &QAction::triggered, this, &JournalWindow::askGoToTime);
    connect(m_export, &QAction::triggered, this, &JournalWindow::askExport);
    connect(m_bar, &LogFindBar::settingsChanged, this, [this] { research(false); });
    connect(m_bar, &LogFindBar::filterToggled, this, &JournalWindow::applyFilter);
    connect(m_bar, &LogFindBar::nextRequested, this, [this] { findNext(true); });
    connect(m_bar, &LogFindBar::previousRequested, this, [this] { findNext(false); });
    // Closing the bar cancels any search and clears the matches first, so applyFilter, seeing no
    // search, drops the row filter.
    connect(m_bar, &LogFindBar::closed, this, [this] {
        stopSearch();
        m_matches.clear();
        applyFilter();
        m_view->setFocus();
    });
    // The detail pane follows the current row, not the whole selection.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { showDetail(current.row()); });
    // A changed file and a changed folder both lead to runIndex(true), which reads what was
    // appended.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &JournalWindow::followNow);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &JournalWindow::followNow);
    // Once its writer would have finished it, a record still being written is whole, or its
    // file is damaged there (Journal::kWriterPause); either shows after another look.
    m_unfinishedCheck->setSingleShot(true);
    // Waiting 100 ms beyond Journal::kWriterPause lets the next index start only after that pause
    // has fully passed.
    m_unfinishedCheck->setInterval(Journal::kWriterPause + std::chrono::milliseconds(100));
    connect(m_unfinishedCheck, &QTimer::timeout, this, [this] { runIndex(false); });
    resize(1000, 640);
}

// Sets both cancel flags, then waits for each worker before deleting it, since their lambdas use
// this window's members.
JournalWindow::~JournalWindow()
{
    m_cancelIndex = true;
    m_cancelSearch = true;
    for (QThread* thread : {m_indexer, m_searcher}) {
        if (!thread) continue;
        thread->wait();
        delete thread;
    }
}

// Opens the journal and starts the first full index; when the open fails no thread is started and
// false is returned.
bool JournalWindow::start(QString* problem)
{
    if (!m_journal.open(problem)) return false;
    runIndex(false);
    return true;
}

// While an indexer runs, a follow request is remembered in m_followPending for onIndexed to
// replay, and a non-follow request is dropped. The cancel flag is reset before the new thread
// starts, so an earlier cancel does not stop it at once.
void JournalWindow::runIndex(bool follow)
{
    if (m_indexer) {
        m_followPending = m_followPending || follow;
        return;
    }
    m_cancelIndex = false;
    m_cancel->setText(tr("索引の中止"));
    m_cancel->setToolTip(tr("索引の作成を中止します"));
    m_cancel->setEnabled(true);
    m_progress->show();
    m_indexer = QThread::create([this, follow] {
        const auto progress = [this](qint64, qint64) {
            // At most one report waits for the window: the index grows faster than the window
            // takes reports, and a queue of thousands of them would hold off its painting and
            // input until the index is complete. The report shows the state when it is taken.
            if (m_progressQueued.exchange(true)) return;
            // The queued call runs showIndexProgress on the window's thread, which clears the flag
            // so the next report can be posted.
            QMetaObject::invokeMethod(this, &JournalWindow::showIndexProgress,
                                      Qt::QueuedConnection);
        };
        // Follow passes no progress callback, so the bar does not move while appended data is
        // read.
        if (follow)
            m_journal.follow(&m_cancelIndex);
        else
            m_journal.index(&m_cancelIndex, progress);
    });
    // finished is emitted in the worker thread, but with this window as context onIndexed runs on
    // the window's thread.
    connect(m_indexer, &QThread::finished, this, &JournalWindow::onIndexed);
    m_indexer->start();
}

// The flag is cleared before reading the state, so a report taken after this point queues a fresh
// call.
void JournalWindow::showIndexProgress()
{
    m_progressQueued = false;
    const qint64 total = m_journal.bytesTotal();
    // A journal of 0 bytes counts as done; with 250 of 1000 bytes indexed the bar reads 250.
    m_progress->setValue(total > 0 ? int(m_journal.bytesIndexed() * 1000 / total) : 1000);
    m_model->takeNewRecords();
}

// Runs once for each indexer thread, after that thread has ended, so deleting it here is the only
// cleanup it needs.
void JournalWindow::onIndexed()
{
    delete m_indexer; // finished: nothing runs in it any more
    m_indexer = nullptr;
    const bool complete = m_journal.isIndexed();
    // Cancel stays enabled only for an incomplete index, where it becomes a resume action.
    m_cancel->setEnabled(!complete);
    if (!complete) {
        m_cancel->setText(tr("索引の再開"));
        m_cancel->setToolTip(tr("中止した索引の作成を続けます"));
    }
    // The row count from before taking the new records decides whether to scroll and whether
    // recordsAdded is emitted.
    const qint64 before = m_model->rowCount();
    m_model->takeNewRecords();
    m_progress->setValue(1000);
    if (complete) m_progress->hide();
    // A record still being written schedules one more index after the timer, which finds it whole
    // or reports it as a fault.
    if (m_journal.hasUnfinishedRecord()) m_unfinishedCheck->start();
    const QList<JournalFault> faults = m_journal.faults();
    m_faults->setText(faults.isEmpty() ? QString() : tr("読めない箇所: %1").arg(faults.size()));
    QStringList described;
    for (const JournalFault& fault : faults)
        described << describeJournalFault(fault);
    m_faults->setToolTip(described.join(QLatin1Char('\n')));
    // With follow on, a newest file that a follow pass found and that is not yet watched is added;
    // the view scrolls to the end only when rows were added.
    if (m_follow->isChecked()) {
        const QStringList files = m_journal.files();
        if (!files.isEmpty() && !m_watcher->files().contains(files.last()))
            m_watcher->addPath(files.last());
        if (m_model->rowCount() > before) m_view->scrollToBottom();
    }
    // A search that covered fewer records than now exist goes on over the new ones when no search
    // thread runs; a running one is continued from onSearched.
    if (searching() && !m_searcher && m_searchedUpTo < m_journal.recordCount()) research(true);
    emit indexFinished();
    // The record count is compared too, since with the row filter on the model can gain no rows
    // while records were added.
    if (m_model->rowCount() > before || m_journal.recordCount() > before) emit recordsAdded();
    // Replays a follow request that arrived while this indexer ran.
    if (m_followPending) {
        m_followPending = false;
        runIndex(true);
    }
}

void JournalWindow::followNow()
{
    runIndex(true);
}

// Clears every watched path, then with follow on watches the newest file, each folder input and
// each file's folder, and reads what was appended at once. Turning it off only stops watching; a
// running index finishes.
void JournalWindow::setFollow(bool on)
{
    if (!m_watcher->files().isEmpty()) m_watcher->removePaths(m_watcher->files());
    if (!m_watcher->directories().isEmpty()) m_watcher->removePaths(m_watcher->directories());
    if (!on) return;
    QStringList watched;
    const QStringList files = m_journal.files();
    if (!files.isEmpty()) watched << files.last();
    // The folders, where new files appear.
    for (const QString& input : m_journal.inputs())
        if (QFileInfo(input).isDir() && !watched.contains(input)) watched << input;
    for (const QString& path : files) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!watched.contains(folder)) watched << folder;
    }
    m_watcher->addPaths(watched);
    followNow();
}

// A search is active only while the bar is visible, the matcher was built, and there is a pattern
// or a filter that does not take every record.
bool JournalWindow::searching() const
{
    return m_bar->isVisibleTo(this) && m_matcher &&
           !(m_matcher->pattern.isEmpty() && m_matcher->filter.takesEverything());
}

// Rows are highlighted only for a text pattern; a search by port or kind alone filters without
// highlighting.
bool JournalWindow::isHighlighted(int row) const
{
    return searching() && !m_matcher->pattern.isEmpty() &&
           m_matches.contains(m_model->positionOfRow(row));
}

// Raising the generation first makes any result the old searcher already queued be ignored, even
// when no thread is left to cancel.
void JournalWindow::stopSearch()
{
    ++m_generation;
    if (!m_searcher) return;
    m_cancelSearch = true;
    m_searcher->wait();
    delete m_searcher;
    m_searcher = nullptr;
}

// Without goOn, stops any search, rebuilds the matcher from the bar and searches from record 0. A
// matcher that fails to build leaves its problem in the count label.
void JournalWindow::research(bool goOn)
{
    // A search that goes on where the last one ended keeps its matches.
    const bool goesOn = goOn && m_matcher && m_searchedUpTo > 0 && !m_searcher && searching();
    if (!goesOn) {
        stopSearch();
        QString problem;
        m_matcher = makeLogMatcher(m_bar->settings(), &problem);
        m_matches.clear();
        m_searchedUpTo = 0;
        if (!m_matcher) m_bar->setProblem(problem);
    }
    // With no active search any row filter is dropped and highlights are repainted; the count is
    // reset only for a built matcher, so a problem text stays shown.
    if (!searching()) {
        if (m_matcher) m_bar->setCount(0);
        applyFilter();
        m_view->viewport()->update();
        emit searchFinished();
        return;
    }
    m_bar->setProblem(tr("検索中..."));
    m_cancelSearch = false;
    // The thread gets copies of the matcher and of its range. The range ends at the record count
    // taken now; records indexed later are left to a later goOn search.
    const quint64 generation = ++m_generation;
    const qint64 from = m_searchedUpTo;
    const qint64 to = m_journal.recordCount();
    const LogMatcher matcher = *m_matcher;
    m_searcher = QThread::create([this, generation, from, to, matcher] {
        std::vector<qint64> rows;
        // scan returns false when cancelled, and then nothing is posted; the callback returns true
        // to go on to the next record.
        const bool whole = m_journal.scan(
            from, to,
            [&](qint64 position, const char* record, qsizetype size) {
                if (matcher.matchesSerialized(record, size)) rows.push_back(position);
                return true;
            },
            &m_cancelSearch);
        if (!whole) return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, to, rows = std::move(rows)]() mutable {
                // A result from a search that has since been stopped or restarted carries an older
                // generation and is dropped.
                if (generation != m_generation) return;
                for (const qint64 row : rows)
                    m_matches.append(row);
                m_searchedUpTo = to;
                onSearched(generation, {});
            },
            Qt::QueuedConnection);
    });
    m_searcher->start();
}

// Joins the finished search thread, updates the count, filter and highlights, and goes on with a
// goOn search while records remain and no index runs; when an index runs, onIndexed goes on
// instead.
void JournalWindow::onSearched(quint64, std::vector<qint64>)
{
    if (m_searcher) {
        m_searcher->wait();
        delete m_searcher;
        m_searcher = nullptr;
    }
    m_bar->setCount(m_matches.count());
    applyFilter();
    m_view->viewport()->update();
    emit searchFinished();
    if (m_searchedUpTo < m_journal.recordCount() && !m_indexer) research(true);
}

// Switches the model between all rows and only the matched positions, keeping the current record
// current: its position is read before the switch and mapped back to a row after it. With no
// filter wanted and none set, it returns without changes.
void JournalWindow::applyFilter()
{
    const bool filter = searching() && m_bar->filterOnly();
    const qint64 current = m_model->positionOfRow(m_view->currentIndex().row());
    if (filter)
        m_model->setRowFilter(&m_matches);
    else if (m_model->isFiltered())
        m_model->setRowFilter(nullptr);
    else
        return;
    // A current record that the filter hides maps to a negative row, and the current index is then
    // not moved.
    const int row = m_model->rowOfPosition(current);
    if (row >= 0) {
        m_view->setCurrentIndex(m_model->index(row, 0));
        m_view->scrollTo(m_model->index(row, 0));
    }
}

// Finds the next or previous match from the current record's position and makes its row current
// and selected; with no match, or a match not shown, nothing changes.
void JournalWindow::findNext(bool forward)
{
    if (!searching()) return;
    const qint64 current = m_model->positionOfRow(m_view->currentIndex().row());
    const std::optional<qint64> position = m_matches.next(current, forward);
    if (!position) return;
    const int row = m_model->rowOfPosition(*position);
    if (row < 0) return;
    const QModelIndex index = m_model->index(row, 0);
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

// A row with no record gives an empty pane.
void JournalWindow::showDetail(int row)
{
    const std::optional<LogRecord> record = m_model->recordOfRow(row);
    m_detail->setPlainText(record ? detailText(*record, m_display) : QString());
}

// With the filter on and the record at that time hidden, the row becomes the first match at or
// after it, since in the filtered model row i is entry i of m_matches.
bool JournalWindow::goToTime(const LocalTime& time)
{
    const qint64 position = m_journal.positionOfTime(time);
    // A position at or past the record count means no record is that late.
    if (position >= m_journal.recordCount()) return false;
    int row = m_model->rowOfPosition(position);
    if (row < 0 && m_model->isFiltered()) {
        const qint64 index = m_matches.lowerBound(position);
        if (index >= m_matches.count()) return false;
        row = int(index);
    }
    if (row < 0) return false;
    const QModelIndex index = m_model->index(row, 0);
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_view->scrollTo(index, QAbstractItemView::PositionAtTop);
    return true;
}

// An empty or cancelled dialog does nothing; unreadable text and a time after the last record each
// get a message.
void JournalWindow::askGoToTime()
{
    const QString text =
        QInputDialog::getText(this, tr("時刻へ移動"), tr("時刻 (2026-12-13 14:05:09.250):"));
    if (text.isEmpty()) return;
    const std::optional<LocalTime> time = parseLogTime(text);
    if (!time) {
        QMessageBox::warning(this, tr("時刻へ移動"), tr("時刻を読めません: %1").arg(text));
        return;
    }
    if (!goToTime(*time))
        QMessageBox::information(this, tr("時刻へ移動"), tr("その時刻以降の記録はありません。"));
}

// Exports all records, or the range from the first to the last selected row, including any rows
// between them. With the row filter on, the find's matcher limits the output to matches; otherwise
// the default matcher takes every record.
Result<JournalExportSummary, LogFileError>
JournalWindow::exportRows(const QString& path, JournalExportFormat format, bool selectionOnly)
{
    LogMatcher matcher; // every record of the range
    if (m_model->isFiltered()) matcher = *m_matcher;
    qint64 from = 0;
    qint64 to = m_journal.recordCount();
    if (selectionOnly) {
        // INT_MAX and -1 seed the minimum and maximum so any selected row replaces them; last
        // still -1 means nothing is selected, reported as EmptyLog.
        int first = INT_MAX;
        int last = -1;
        for (const QModelIndex& index : m_view->selectionModel()->selectedRows()) {
            first = std::min(first, index.row());
            last = std::max(last, index.row());
        }
        if (last < 0) {
            LogFileError error;
            error.kind = LogFileError::EmptyLog;
            return error;
        }
        from = m_model->positionOfRow(first);
        // The end is exclusive: selected records at positions 10 to 14 give from 10 and to 15.
        to = m_model->positionOfRow(last) + 1;
    }
    // The export runs on the window's thread, and the wait cursor covers it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto written = exportJournal(m_journal, from, to, matcher, format, m_display, path);
    QApplication::restoreOverrideCursor();
    return written;
}

// Asks for the format, with CSV preselected at index 1, then for the scope when more than one row
// is selected, then for a path; cancelling any dialog ends it. The format's index picks from
// kinds, listed in the same order as formats.
void JournalWindow::askExport()
{
    const QStringList formats{tr("ログファイル (*.vkl)"), tr("CSV (*.csv)"),
                              tr("テキスト (*.txt)")};
    bool ok = false;
    const QString format =
        QInputDialog::getItem(this, tr("エクスポート"), tr("保存形式"), formats, 1, false, &ok);
    if (!ok) return;
    const int chosen = int(formats.indexOf(format));
    bool selectionOnly = false;
    if (m_view->selectionModel()->selectedRows().size() > 1) {
        const QStringList scopes{tr("選択範囲"), tr("表示中のすべての行")};
        const QString scope =
            QInputDialog::getItem(this, tr("エクスポート"), tr("範囲"), scopes, 0, false, &ok);
        if (!ok) return;
        selectionOnly = scope == scopes.first();
    }
    // The chosen format text also serves as the save dialog's file filter.
    const QString path = QFileDialog::getSaveFileName(this, tr("エクスポート"), {}, format);
    if (path.isEmpty()) return;
    const JournalExportFormat kinds[] = {JournalExportFormat::Log, JournalExportFormat::Csv,
                                         JournalExportFormat::Text};
    const auto written = exportRows(path, kinds[chosen], selectionOnly);
    if (!written)
        QMessageBox::warning(this, tr("エクスポート"),
                             MessageText(logFileErrorMessageId(written.error())) +
                                 QStringLiteral("\n") + describeLogFileError(written.error()));
}

// Adds an action that asks for log files and, when none are chosen, for a folder, then opens a
// JournalWindow as a separate window that deletes itself when closed. The action goes into the
// menu named menuTools when there is one, and into the window itself.
void installJournalCommand(QMainWindow* window, std::function<QString()> autoSaveFolder,
                           std::function<CommSet()> display)
{
    auto* tools = window->findChild<QMenu*>(QStringLiteral("menuTools"));
    auto* open = new QAction(QObject::tr("ジャーナル(&J)..."), window);
    open->setObjectName(QStringLiteral("openJournal"));
    open->setToolTip(QObject::tr("自動保存フォルダやログファイルを一つの履歴として開きます"));
    QObject::connect(open, &QAction::triggered, window, [=] {
        const QString folder = autoSaveFolder();
        QStringList inputs = QFileDialog::getOpenFileNames(
            window, QObject::tr("ジャーナルを開く (キャンセルでフォルダを選択)"), folder,
            QObject::tr("Velkaro Log file(*.vkl);;All Files(*)"));
        if (inputs.isEmpty()) {
            const QString chosen = QFileDialog::getExistingDirectory(
                window, QObject::tr("ジャーナルのフォルダ"), folder);
            if (chosen.isEmpty()) return;
            inputs << chosen;
        }
        // display() is read once here, so the journal keeps the display settings of the moment it
        // opened. If start fails, the window is deleted before it is ever shown.
        auto* journal = new JournalWindow(inputs, display(), window);
        journal->setWindowFlag(Qt::Window);
        journal->setAttribute(Qt::WA_DeleteOnClose);
        QString problem;
        if (!journal->start(&problem)) {
            QMessageBox::warning(window, QObject::tr("ジャーナル"), problem);
            delete journal;
            return;
        }
        journal->show();
    });
    if (tools) tools->addAction(open);
    window->addAction(open);
}

} // namespace quellmar
