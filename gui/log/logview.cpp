#include "gui/log/logview.h"

#include "gui/log/logrowdelegate.h"
#include "gui/log/logtablemodel.h"
#include "settings/appsettings.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>

namespace quellmar {

LogView::LogView(LogTableModel* model, QWidget* parent)
    : QTableView(parent), m_model(model), m_menu(new QMenu(this)),
      m_delegate(new LogRowDelegate(this))
{
    setObjectName(QStringLiteral("logView"));
    setAccessibleName(tr("通信ログ"));
    setModel(model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    // Fixed heights: the view never measures a row's contents.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    // The header shows no selection; on the view's own it would repaint whole at each new
    // selected row (a row spans every column).
    horizontalHeader()->setSelectionModel(new QItemSelectionModel(model, horizontalHeader()));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    updateLogFont(0);
    // The scroll bars paint their whole area: a change of their range (new rows) repaints them
    // alone, not the view's frame and the windows behind it.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        bar->setAutoFillBackground(true);
        if (QWidget* container = bar->parentWidget(); container && container != this)
            container->setAutoFillBackground(true);
    }

    // Every cell fills its own background: the viewport fills only what lies beyond the rows
    // and columns (paintEvent), not its whole area again under each repaint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    connect(model, &LogTableModel::rowsAppended, this, &LogView::onRowsAppended);
    connect(model, &LogTableModel::frontRowsLeaving, this, [this](int count) {
        // The selected record has left the store: nothing is selected, rather than the row
        // that moves into its place.
        if (currentIndex().isValid() && currentIndex().row() < count) selectionModel()->clear();
    });
    connect(model, &LogTableModel::detailCleared, this, &LogView::detailCleared);
    connect(model, &QAbstractItemModel::modelReset, this, &LogView::detailCleared);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { onCurrentRowChanged(current); });
}

QFont LogView::rowFont(int logFont)
{
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setWeight(QFont::Normal);
    font.setPixelSize(fontPointSize(logFont));
    return font;
}

void LogView::updateLogFont(int logFont)
{
    const QFont font = rowFont(logFont);
    m_delegate->forgetTexts();
    setFont(font);
    const QFontMetrics metrics(font);
    verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    verticalHeader()->setMinimumSectionSize(metrics.height() + 4);
    // The widths the texts need at this font, never narrower than the usual widths.
    const int pad = metrics.horizontalAdvance(QLatin1Char(' ')) * 2;
    setColumnWidth(LogTableModel::ColumnNumber,
                   std::max(40, metrics.horizontalAdvance(QStringLiteral("0000")) + pad));
    setColumnWidth(LogTableModel::ColumnId,
                   std::max(50, metrics.horizontalAdvance(QStringLiteral("2:(99)")) + pad));
    setColumnWidth(LogTableModel::ColumnTime,
                   std::max(100, metrics.horizontalAdvance(QStringLiteral("00:00:00.000")) + pad));
    setColumnWidth(LogTableModel::ColumnContents, 600);
    viewport()->update();
}

void LogView::paintEvent(QPaintEvent* event)
{
    const QRect cells(-horizontalHeader()->offset(), -verticalHeader()->offset(),
                      horizontalHeader()->length(), verticalHeader()->length());
    const QRegion beyond = event->region() - cells;
    if (!beyond.isEmpty()) {
        QPainter painter(viewport());
        const QBrush& base = palette().brush(QPalette::Base);
        for (const QRect& rect : beyond)
            if (base.style() == Qt::SolidPattern)
                painter.fillRect(rect, base.color());
            else
                painter.fillRect(rect, base);
    }
    QTableView::paintEvent(event);
}

LogView::LaidOut LogView::laidOutNow() const
{
    return {model()->rowCount(),
            model()->columnCount(),
            verticalHeader()->length(),
            horizontalHeader()->length(),
            horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height(),
            size(),
            viewport()->size()};
}

void LogView::updateGeometries()
{
    // Once the store is full, each flush takes as many rows from the top as it adds at the
    // bottom: nothing the layout depends on has changed, and laying the scroll area out again
    // would repaint both scroll bars (it raises each of them).
    // A view not yet shown, or still being built (headers and model are set one by one), is
    // laid out every time.
    if (!isVisible() || !model() || !verticalHeader() || !horizontalHeader()) {
        m_laidOut.reset();
        return QTableView::updateGeometries();
    }
    const LaidOut now = laidOutNow();
    if (m_laidOut == now) {
        // Rows leaving stop the hidden row header's updates until the next layout.
        if (!verticalHeader()->updatesEnabled()) verticalHeader()->setUpdatesEnabled(true);
        return;
    }
    QTableView::updateGeometries();
    // The layout may show or hide a scroll bar, which changes the viewport: what it ends with
    // is what the next layout compares against.
    m_laidOut = laidOutNow();
}

void LogView::onRowsAppended(int last)
{
    if (!m_autoScroll) return;
    const QModelIndex newest = m_model->index(last, 0);
    selectionModel()->setCurrentIndex(newest, QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
    scrollToBottom();
}

void LogView::onCurrentRowChanged(const QModelIndex& current)
{
    const LogRecord* record = current.isValid() ? m_model->recordOfRow(current.row()) : nullptr;
    if (!record) return;
    m_model->store().setDetailNumber(record->number);
    emit showRecord(*record);
}

QPoint LogView::contextMenuPosition(const QContextMenuEvent& event) const
{
    if (event.reason() == QContextMenuEvent::Keyboard)
        return mapToGlobal(contentsRect().topLeft() + QPoint(5, 5));
    return event.globalPos();
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    m_menu->popup(contextMenuPosition(*event));
    event->accept();
}

QString LogView::droppedFile(const QMimeData* mime) const
{
    if (!m_acceptsFiles || !mime || !mime->hasUrls()) return {};
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

void LogView::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppedFile(event->mimeData()).isEmpty()) return event->ignore();
    event->acceptProposedAction();
}

void LogView::dragMoveEvent(QDragMoveEvent* event)
{
    if (droppedFile(event->mimeData()).isEmpty()) return event->ignore();
    event->acceptProposedAction();
}

void LogView::dropEvent(QDropEvent* event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty()) return event->ignore();
    event->acceptProposedAction();
    emit fileDropped(path);
}

void LogView::setRowHighlight(std::function<bool(int row)> isHighlighted)
{
    m_delegate->setHighlight(std::move(isHighlighted));
    viewport()->update();
}

} // namespace quellmar
