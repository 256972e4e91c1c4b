#pragma once
// The journal window: a folder of auto-save files, a list of log files or one log file of any
// size as one history in time order, with the log view's columns and colours, the record's
// bytes below the rows, the find bar and its filters, go to time, export of the selected rows or
// of the rows found (log file, CSV, text), and a follow switch that shows new records as the
// running program writes them. The index is built on a worker thread; rows show as soon as
// the first ones are indexed.

#include "log/journal.h"
#include "log/journalexport.h"
#include "log/logsearch.h"
#include "settings/commset.h"

#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <optional>

class QAction;
class QFileSystemWatcher;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTableView;
class QThread;
class QTimer;

namespace quellmar {

class JournalTableModel;
class LogFindBar;

class JournalWindow final : public QMainWindow
{
    Q_OBJECT
public:
    // `display` gives the columns' texts and colours (copied).
    JournalWindow(const QStringList& inputs, const CommSet& display, QWidget* parent = nullptr);
    // Stops the workers first.
    ~JournalWindow() override;

    // Lists the files and starts the index; false (with the reason) when an input is missing.
    bool start(QString* problem = nullptr);

    Journal& journal() { return m_journal; }
    JournalTableModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }
    LogFindBar* findBar() const { return m_bar; }
    QProgressBar* progressBar() const { return m_progress; }
    QPlainTextEdit* detail() const { return m_detail; }
    QAction* findAction() const { return m_find; }
    QAction* cancelAction() const { return m_cancel; }
    QAction* followAction() const { return m_follow; }
    QAction* goToTimeAction() const { return m_goToTime; }
    QAction* exportAction() const { return m_export; }

    bool isIndexing() const { return m_indexer != nullptr; }
    bool isSearching() const { return m_searcher != nullptr; }
    const LogMatchList& matches() const { return m_matches; }
    bool isHighlighted(int row) const;

    // Selects the first row at or after `time`; false when no record is that late.
    bool goToTime(const LocalTime& time);
    // Writes the selected rows (from the first to the last selected, as far as shown) or all
    // shown rows: with the find's filter on, only the rows found.
    Result<JournalExportSummary, LogFileError>
    exportRows(const QString& path, JournalExportFormat format, bool selectionOnly);
    // Reads what was added to the files (the follow switch does it on every change).
    void followNow();

signals:
    void indexFinished();
    void searchFinished();
    void recordsAdded();

private:
    void runIndex(bool follow);
    void showIndexProgress();
    void onIndexed();
    // Searches again, or with `goOn` only the records indexed since the last search.
    void research(bool goOn);
    void onSearched(quint64 generation, std::vector<qint64> rows);
    void applyFilter();
    void findNext(bool forward);
    void showDetail(int row);
    void askGoToTime();
    void askExport();
    void setFollow(bool on);
    void stopSearch();
    bool searching() const;

    Journal m_journal;
    CommSet m_display;
    JournalTableModel* m_model;
    QTableView* m_view;
    LogFindBar* m_bar;
    QPlainTextEdit* m_detail;
    QProgressBar* m_progress;
    QLabel* m_faults;
    QAction* m_find;
    QAction* m_cancel;
    QAction* m_follow;
    QAction* m_goToTime;
    QAction* m_export;
    QFileSystemWatcher* m_watcher;
    QTimer* m_unfinishedCheck; // looks again at a record still being written

    QThread* m_indexer = nullptr;
    std::atomic_bool m_cancelIndex{false};
    std::atomic_bool m_progressQueued{false}; // a progress report waits in the event queue
    bool m_followPending = false;
    QThread* m_searcher = nullptr;
    std::atomic_bool m_cancelSearch{false};
    quint64 m_generation = 0;
    std::optional<LogMatcher> m_matcher;
    LogMatchList m_matches;
    qint64 m_searchedUpTo = 0;
};

// Adds "ジャーナル(&J)..." to the window's tools menu: it opens the journal of the auto-save
// folder `autoSaveFolder()` names (when it names one) or of a folder or files the user picks.
void installJournalCommand(QMainWindow* window, std::function<QString()> autoSaveFolder,
                           std::function<CommSet()> display);

} // namespace quellmar
