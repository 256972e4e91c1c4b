#pragma once
// The communication log view: a table over the LogTableModel with fixed row heights (the view
// measures nothing per row), auto-scroll that follows the newest row, the detail notices for
// the selected record, a context menu and log files dropped on it.

#include "log/logrecord.h"

#include <QTableView>

#include <optional>

class QMenu;

namespace quellmar {

class LogRowDelegate;
class LogTableModel;

class LogView final : public QTableView
{
    Q_OBJECT
public:
    LogView(LogTableModel* model, QWidget* parent = nullptr);

    LogTableModel* logModel() const { return m_model; }

    // The row font: 12, 14, 16 or 18 pixels high for the log font setting 0..3, fixed pitch.
    void updateLogFont(int logFont);
    static QFont rowFont(int logFont);

    // Which rows a find highlights (see LogRowDelegate::setHighlight).
    void setRowHighlight(std::function<bool(int row)> isHighlighted);

    void setAutoScroll(bool on) { m_autoScroll = on; }
    bool autoScrollsToNewest() const { return m_autoScroll; }

    // Whether dropped files are taken (only while no port runs).
    void setAcceptsFiles(bool on) { m_acceptsFiles = on; }
    bool acceptsFiles() const { return m_acceptsFiles; }

    // The menu of the context menu request; its actions are added by the window.
    QMenu* contextMenu() const { return m_menu; }
    // Where the context menu opens: at the mouse, or for a keyboard request at the view's
    // top-left corner plus (5, 5).
    QPoint contextMenuPosition(const QContextMenuEvent& event) const;

signals:
    // A row was selected as the current one: the detail pane shows this record.
    void showRecord(const quellmar::LogRecord& record);
    // The detail pane shows nothing any more.
    void detailCleared();
    // A file was dropped while files are accepted.
    void fileDropped(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void onRowsAppended(int last);
    void onCurrentRowChanged(const QModelIndex& current);
    QString droppedFile(const QMimeData* mime) const;

    // What the scroll bars and headers were last laid out for.
    struct LaidOut
    {
        int rows = 0;
        int columns = 0;
        int rowsLength = 0;
        int columnsLength = 0;
        int headerHeight = 0;
        QSize view;
        QSize viewport;
        bool operator==(const LaidOut&) const = default;
    };
    LaidOut laidOutNow() const;

    LogTableModel* m_model;
    std::optional<LaidOut> m_laidOut;
    QMenu* m_menu;
    LogRowDelegate* m_delegate;
    bool m_autoScroll = false;
    bool m_acceptsFiles = true;
};

} // namespace quellmar
