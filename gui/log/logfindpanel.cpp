/*
 * Keeps a find over the log view: the bar's settings become a matcher, each model row is tested
 * against it, and the ascending list of matching rows drives the highlight, the count, the hiding
 * of rows that don't match, and next and previous. Rows appended at the end and rows dropped from
 * the front are handled one batch at a time. Any other insertion or removal, a model reset, or a
 * settings change scans every row again. Every step checks searching() first, so a hidden bar, a
 * bad pattern or a setting that takes every row does nothing.
 */
#include "gui/log/logfindpanel.h"

#include "gui/log/logfindbar.h"
#include "gui/log/logtablemodel.h"
#include "gui/log/logview.h"
#include "gui/log/matchdelegate.h"

#include <QAction>
#include <QCheckBox>
#include <QMainWindow>
#include <QMenu>
#include <QVBoxLayout>

namespace quellmar {

LogFindPanel::LogFindPanel(LogView* view, QWidget* parent)
    : QWidget(parent), m_view(view), m_bar(new LogFindBar(this)),
      m_find(new QAction(tr("検索(&F)..."), this))
{
    setObjectName(QStringLiteral("logFindPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_view, 1);
    m_bar->hide();
    setFocusProxy(m_view);

    m_find->setObjectName(QStringLiteral("findInLog"));
    m_find->setShortcut(QKeySequence::Find);
    // With the window context, Ctrl+F works from anywhere in the window, not just when the panel
    // has focus.
    m_find->setShortcutContext(Qt::WindowShortcut);
    m_find->setToolTip(tr("ログを検索します (Ctrl+F)"));
    addAction(m_find);
    // The delegate asks the panel about each row as it paints, so a repaint of the viewport is
    // enough to show new matches.
    m_view->setItemDelegate(
        new MatchHighlightDelegate([this](int row) { return isHighlighted(row); }, m_view));

    connect(m_find, &QAction::triggered, this, [this] {
        m_bar->open();
        research();
    });
    connect(m_bar, &LogFindBar::settingsChanged, this, &LogFindPanel::research);
    connect(m_bar, &LogFindBar::filterToggled, this, &LogFindPanel::applyRowFilter);
    connect(m_bar, &LogFindBar::nextRequested, this, [this] { findNext(true); });
    connect(m_bar, &LogFindBar::previousRequested, this, [this] { findNext(false); });
    connect(m_bar, &LogFindBar::closed, this, &LogFindPanel::close);

    QAbstractItemModel* model = m_view->model();
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { onRowsInserted(first, last); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { onRowsRemoved(first, last); });
    connect(model, &QAbstractItemModel::modelReset, this, &LogFindPanel::research);
}

bool LogFindPanel::searching() const
{
    // An empty pattern still counts as searching when the filter excludes some rows, so the row
    // filter can work without a pattern.
    return m_bar->isVisibleTo(this) && m_matcher &&
           !(m_matcher->pattern.isEmpty() && m_matcher->filter.takesEverything());
}

bool LogFindPanel::isHighlighted(int row) const
{
    // Filter-only settings hide rows but highlight none.
    return searching() && !m_matcher->pattern.isEmpty() && m_matches.contains(row);
}

void LogFindPanel::research()
{
    QString problem;
    m_matcher = makeLogMatcher(m_bar->settings(), &problem);
    m_matches.clear();
    if (!m_matcher) {
        m_bar->setProblem(problem);
    } else {
        // The last row is rowCount() - 1, so onRowsInserted takes its append path and does not
        // call research() again. With no rows it is -1 and the loop is empty.
        if (searching()) onRowsInserted(0, m_view->model()->rowCount() - 1);
        m_bar->setCount(m_matches.count());
    }
    applyRowFilter();
    m_view->viewport()->update();
}

void LogFindPanel::onRowsInserted(int first, int last)
{
    if (!searching()) return;
    // The matches are appended in row order, which keeps them ascending only when the new rows
    // come after every known row.
    if (last != m_view->model()->rowCount() - 1) {
        research(); // rows inserted before others: count again
        return;
    }
    const LogTableModel* model = m_view->logModel();
    for (int row = first; row <= last; ++row) {
        const LogRecord* record = model->recordOfRow(row);
        if (record && m_matcher->matches(*record)) m_matches.append(row);
    }
    m_bar->setCount(m_matches.count());
    if (m_bar->filterOnly())
        for (int row = first; row <= last; ++row)
            m_view->setRowHidden(row, !m_matches.contains(row));
}

void LogFindPanel::onRowsRemoved(int first, int last)
{
    if (!searching()) return;
    if (first != 0) {
        research();
        return;
    }
    // Front rows 0..last are gone, so last + 1 rows are dropped. For example, removing rows 0..9
    // gives 10.
    m_matches.dropFront(last + 1);
    m_bar->setCount(m_matches.count());
    // The view's header learns of the removal after this slot; the hidden rows are set again
    // once it has.
    if (m_bar->filterOnly())
        QMetaObject::invokeMethod(this, &LogFindPanel::applyRowFilter, Qt::QueuedConnection);
}

void LogFindPanel::applyRowFilter()
{
    const bool filter = searching() && m_bar->filterOnly();
    const int rows = m_view->model()->rowCount();
    qint64 next = 0; // index into the matches
    for (int row = 0; row < rows; ++row) {
        bool hide = false;
        if (filter) {
            // This is a merge walk over the ascending matches, linear in rows plus matches. For
            // matches {2, 5}, row 3 moves next past 2 onto 5, which is not 3, so row 3 is hidden.
            while (next < m_matches.count() && m_matches.at(next) < row)
                ++next;
            hide = !(next < m_matches.count() && m_matches.at(next) == row);
        }
        m_view->setRowHidden(row, hide);
    }
    if (const QModelIndex current = m_view->currentIndex(); current.isValid())
        m_view->scrollTo(current);
}

bool LogFindPanel::findNext(bool forward)
{
    if (!searching()) return false;
    // With no current row, -1 is passed, so a forward search starts from the top.
    const int current = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
    const std::optional<qint64> row = m_matches.next(current, forward);
    if (!row) return false;
    const QModelIndex index = m_view->model()->index(int(*row), 0);
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_view->scrollTo(index);
    return true;
}

void LogFindPanel::close()
{
    // With the matches empty, no row is highlighted. The filter pass then sets each row's hidden
    // state again before focus goes back to the view.
    m_matches.clear();
    applyRowFilter();
    m_view->viewport()->update();
    m_view->setFocus(Qt::OtherFocusReason);
}

void addFindCommand(QMainWindow* window)
{
    // Only the first panel found in the window gets the command. The settings menu is optional.
    auto* panel = window->findChild<LogFindPanel*>();
    if (!panel) return;
    panel->view()->contextMenu()->addAction(panel->findAction());
    if (auto* menu = window->findChild<QMenu*>(QStringLiteral("menuSettings"))) {
        menu->addSeparator();
        menu->addAction(panel->findAction());
    }
}

} // namespace quellmar
