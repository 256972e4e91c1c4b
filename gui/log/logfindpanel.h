#pragma once
// The log view with its find bar above it (Ctrl+F): every matching row highlighted, next and
// previous going round the end, the count, and the switch that hides the rows that do not
// match. The matches follow the rows as the log grows and drops its oldest rows. The view and
// its model stay as they are: the highlight is drawn by the view's item delegate and the
// filter hides rows of the view.

#include "log/logsearch.h"

#include <QWidget>

#include <optional>

class QAction;
class QMainWindow;

namespace quellmar {

class LogFindBar;
class LogView;

class LogFindPanel final : public QWidget
{
    Q_OBJECT
public:
    // Takes `view` into its layout.
    explicit LogFindPanel(LogView* view, QWidget* parent = nullptr);

    LogFindBar* bar() const { return m_bar; }
    LogView* view() const { return m_view; }
    // "検索..." with Ctrl+F: opens the bar.
    QAction* findAction() const { return m_find; }

    const LogMatchList& matches() const { return m_matches; }
    // Whether the row is drawn as a match.
    bool isHighlighted(int row) const;

    // Selects the next or previous match around the end; false when nothing matches.
    bool findNext(bool forward);

private:
    void research();
    void onRowsInserted(int first, int last);
    void onRowsRemoved(int first, int last);
    void applyRowFilter();
    void close();
    bool searching() const;

    LogView* m_view;
    LogFindBar* m_bar;
    QAction* m_find;
    std::optional<LogMatcher> m_matcher;
    LogMatchList m_matches;
};

// Puts the find command of the window's log panel into the log's context menu and the window's
// settings menu (beside the other log commands).
void addFindCommand(QMainWindow* window);

} // namespace quellmar
