// The log view over the log store: row texts and colours, batched insertion, eviction,
// auto-scroll, the detail notices, the context menu and dropped files.

#include "gui/log/logrowdelegate.h"
#include "gui/log/logtablemodel.h"
#include "gui/log/logview.h"

#include "log/statuscodes.h"
#include "settings/commset.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quellmar;

namespace {

LogRecord record(int port, int kind, ByteBuffer data = {}, int code = 0)
{
    LogRecord r;
    r.port = port;
    r.kind = kind;
    r.code = code;
    r.data = std::move(data);
    r.time = {2026, 12, 0, 13, 9, 5, 7, 42};
    return r;
}

QString cell(const LogTableModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role).toString();
}

QColor colour(const LogTableModel& model, int row, int role)
{
    return model.data(model.index(row, 0), role).value<QBrush>().color();
}

struct LogViewFixture : ::testing::Test
{
    CommSet display;
    LogStore store{display};
    LogTableModel model{store};
    LogView view{&model};

    void add(const LogRecord& r) { store.AddLog(r, true); }
    void flushed()
    {
        // Rows reach the view with the model's flush; the test waits for it with a bound.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.hasPendingRows(); }, 2000));
    }
};

} // namespace

TEST_F(LogViewFixture, RowTextsAndColoursOfEveryKind)
{
    display.ports[1].logBackColor = rgb(0, 0, 64);
    display.ports[1].logTextColor = {rgb(1, 2, 3), rgb(4, 5, 6), rgb(7, 8, 9)};
    add(record(0, KindMessage, ByteBuffer("SETRTS\0", 7), StatusStarted));
    add(record(0, KindSend, ByteBuffer("ABC\r\n")));
    add(record(1, KindReceive, {}));
    LogRecord sub = record(1, KindMessage, {}, StatusStopped);
    sub.subId = 3;
    add(sub);
    model.flush();
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(cell(model, 0, 0), QStringLiteral("0001"));
    EXPECT_EQ(cell(model, 0, 1), QStringLiteral("1:(-)"));
    EXPECT_EQ(cell(model, 0, 2), QStringLiteral("09:05:07.042"));
    EXPECT_TRUE(cell(model, 0, 3).endsWith(QStringLiteral(" (SETRTS)")))
        << cell(model, 0, 3).toStdString();
    EXPECT_EQ(cell(model, 1, 3), QStringLiteral("Send:0005:4142 430D 0A") +
                                     QString(28, QLatin1Char(' ')) + QStringLiteral(":[ABC..") +
                                     QString(11, QLatin1Char(' ')) + QLatin1Char(']'));
    EXPECT_EQ(cell(model, 2, 3), QStringLiteral("Recv:0000:") + QString(40, QLatin1Char(' ')) +
                                     QStringLiteral(":[") + QString(16, QLatin1Char(' ')) +
                                     QLatin1Char(']'));
    EXPECT_EQ(cell(model, 2, 1), QStringLiteral("2:(-)"));
    EXPECT_EQ(cell(model, 3, 1), QStringLiteral("2:(3)"));
    // Port 1: the defaults; Port 2: its own background and the kind's text colour.
    EXPECT_EQ(colour(model, 0, Qt::ForegroundRole), QColor(0, 0, 0));
    EXPECT_EQ(colour(model, 1, Qt::ForegroundRole), QColor(0, 0, 160));
    EXPECT_EQ(colour(model, 2, Qt::ForegroundRole), QColor(7, 8, 9));
    EXPECT_EQ(colour(model, 3, Qt::ForegroundRole), QColor(1, 2, 3));
    EXPECT_EQ(colour(model, 2, Qt::BackgroundRole), QColor(0, 0, 64));
    // The long date format reaches every row at the rebuild.
    display.dateFormat = 0;
    store.RebuildLog();
    model.flush();
    EXPECT_EQ(cell(model, 3, 2), QStringLiteral("2026/12/13 09:05:07.042"));
}

TEST_F(LogViewFixture, RowsArriveInOneBatchAndEvictedRowsLeaveInOne)
{
    store.setMaxLog(100);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    for (int i = 0; i < 250; ++i)
        add(record(0, KindReceive, ByteBuffer(1, char(i))));
    // Nothing reaches the view before the flush; what it knows stays readable.
    EXPECT_EQ(model.rowCount(), 0);
    flushed();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 0);
    ASSERT_EQ(model.rowCount(), 100);
    EXPECT_EQ(model.recordOfRow(0)->data, ByteBuffer(1, char(150)));
    for (int i = 0; i < 30; ++i)
        add(record(0, KindReceive, ByteBuffer(1, char(i))));
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_EQ(model.recordOfRow(0), nullptr); // already evicted, not yet removed from the view
    EXPECT_EQ(model.recordOfRow(30)->data, ByteBuffer(1, char(180)));
    flushed();
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 1);
    ASSERT_EQ(model.rowCount(), 100);
    EXPECT_EQ(model.recordOfRow(99)->data, ByteBuffer(1, char(29)));
    // A hidden kind adds a record but no row.
    store.setMaxLog(1000);
    display.ports[0].logShow[KindSend] = 0;
    add(record(0, KindSend, ByteBuffer("x")));
    EXPECT_FALSE(model.hasPendingRows());
}

TEST_F(LogViewFixture, AStreamReachesTheViewTenTimesASecondAndRowsAfterAPauseAtOnce)
{
    const auto addRows = [&](int count) {
        for (int i = 0; i < count; ++i)
            add(record(0, KindReceive, ByteBuffer("x")));
    };
    EXPECT_EQ(model.pendingFlushInterval(), -1);
    addRows(LogTableModel::kStreamRows);
    EXPECT_EQ(model.pendingFlushInterval(), LogTableModel::kFlushIntervalMs);
    flushed();
    // A full batch and the next row at once: a stream.
    addRows(1);
    EXPECT_EQ(model.pendingFlushInterval(), LogTableModel::kStreamFlushIntervalMs);
    model.flush();
    // A small batch: rows a reader follows come at the short interval.
    addRows(1);
    EXPECT_EQ(model.pendingFlushInterval(), LogTableModel::kFlushIntervalMs);
    addRows(LogTableModel::kStreamRows);
    model.flush();
    // After a pause as long as the short interval, the next rows come at it again.
    QElapsedTimer paused;
    paused.start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return paused.elapsed() > LogTableModel::kFlushIntervalMs; }, 2000));
    addRows(1);
    EXPECT_EQ(model.pendingFlushInterval(), LogTableModel::kFlushIntervalMs);
    flushed();
    EXPECT_EQ(model.rowCount(), 2 * LogTableModel::kStreamRows + 3);
}

TEST_F(LogViewFixture, AutoScrollFollowsTheNewestRowAndShowsItsDetail)
{
    view.resize(600, 200);
    view.show();
    QSignalSpy shown(&view, &LogView::showRecord);
    view.setAutoScroll(true);
    for (int i = 0; i < 200; ++i)
        add(record(0, KindReceive, ByteBuffer(1, char(i))));
    flushed();
    EXPECT_EQ(view.currentIndex().row(), 199);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(199, {}));
    ASSERT_GE(shown.count(), 1);
    EXPECT_EQ(shown.last().at(0).value<LogRecord>().data, ByteBuffer(1, char(199)));
    EXPECT_EQ(store.detailNumber(), model.recordOfRow(199)->number);
    // The last row is in view once the view has laid out.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view.indexAt(QPoint(5, view.viewport()->height() - 3)).row() == 199; }, 2000));

    // Off: the selection and the scroll position stay where they are.
    view.setAutoScroll(false);
    view.selectRow(3);
    view.scrollTo(model.index(3, 0));
    QApplication::processEvents();
    const int topRow = view.indexAt(QPoint(5, 5)).row();
    for (int i = 0; i < 20; ++i)
        add(record(0, KindReceive, ByteBuffer(1, 'z')));
    flushed();
    QApplication::processEvents();
    EXPECT_EQ(view.currentIndex().row(), 3);
    EXPECT_EQ(view.indexAt(QPoint(5, 5)).row(), topRow);
}

// Counts the paint events of the widgets it watches.
class PaintCounter final : public QObject
{
public:
    int count(const QObject* widget) const { return m_counts.value(widget); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++m_counts[watched];
        return false;
    }

private:
    QHash<const QObject*, int> m_counts;
};

TEST_F(LogViewFixture, NewRowsRepaintTheRowsAndTheScrollBarNotTheWindowBehind)
{
    // A stream repaints the view many times a second: the frame and the windows behind the
    // view must not be painted again each time the scroll bar's range grows.
    QWidget behind;
    view.setParent(&behind);
    view.setGeometry(0, 0, 600, 200);
    behind.resize(600, 200);
    behind.show();
    view.setAutoScroll(true);
    for (int i = 0; i < 100; ++i)
        add(record(0, KindReceive, ByteBuffer(1, char(i))));
    flushed();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&behind));
    QApplication::processEvents();

    PaintCounter counter;
    for (QObject* widget :
         std::initializer_list<QObject*>{&behind, &view, view.viewport(), view.verticalScrollBar()})
        widget->installEventFilter(&counter);
    for (int i = 0; i < 100; ++i)
        add(record(0, KindReceive, ByteBuffer(1, char(i))));
    flushed();
    // One repaint pass paints the window behind first, if it paints it at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.count(view.viewport()) > 0; }, 2000));
    EXPECT_GT(counter.count(view.verticalScrollBar()), 0);
    EXPECT_EQ(counter.count(&view), 0);
    EXPECT_EQ(counter.count(&behind), 0);
    view.setParent(nullptr);
}

TEST_F(LogViewFixture, AFullStoreRepaintsTheRowsAndNotTheScrollBarsNorTheHeader)
{
    // Once the store is full, a flush takes as many rows from the top as it adds: the scroll
    // bars and the header stay as they are and must not be painted again at each flush.
    store.setMaxLog(100);
    view.resize(500, 200); // narrower than the columns: both scroll bars are shown
    view.show();
    view.setAutoScroll(true);
    // Filled, then one flush with the store full: the layout it ends with is the one kept.
    for (int i = 0; i < 140; ++i)
        add(record(0, KindReceive, ByteBuffer(1, char(i - 40))));
    flushed();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    for (int i = 0; i < 40; ++i)
        add(record(0, KindReceive, ByteBuffer(1, char(i))));
    flushed();
    QApplication::processEvents();
    ASSERT_TRUE(view.horizontalScrollBar()->isVisible());
    ASSERT_TRUE(view.verticalScrollBar()->isVisible());

    PaintCounter counter;
    QWidget* header = view.horizontalHeader()->viewport();
    for (QObject* widget : std::initializer_list<QObject*>{
             view.viewport(), view.verticalScrollBar(), view.horizontalScrollBar(), header})
        widget->installEventFilter(&counter);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 40; ++i)
            add(record(0, KindReceive, ByteBuffer(1, char(round * 40 + i))));
        flushed();
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.count(view.viewport()) > round; }, 2000));
    }
    EXPECT_EQ(counter.count(view.verticalScrollBar()), 0);
    EXPECT_EQ(counter.count(view.horizontalScrollBar()), 0);
    // Nor the column header, though each flush selects the newest row.
    EXPECT_EQ(counter.count(header), 0);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(99, {}));
    // The rows moved: the newest is the last row, and it is in view.
    ASSERT_EQ(model.rowCount(), 100);
    EXPECT_EQ(model.recordOfRow(99)->data, ByteBuffer(1, char(119)));
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_EQ(view.indexAt(QPoint(5, view.viewport()->height() - 3)).row(), 99);

    // A change the layout depends on still lays it out: a taller view shows more rows.
    const int page = view.verticalScrollBar()->pageStep();
    view.resize(500, 320);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.verticalScrollBar()->pageStep() > page; }, 2000));
}

TEST_F(LogViewFixture, EveryPixelOfTheRowsAreaIsPainted)
{
    // The view paints no background under its rows: the cells and what lies beyond them must
    // cover the whole area, also rows whose record left the store before the next flush.
    store.setMaxLog(10);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QWidget* area = view.viewport();
    const auto unpainted = [&] {
        QImage image(area->size(), QImage::Format_RGB32);
        const QColor marker(255, 0, 255);
        image.fill(marker);
        area->render(&image, {}, {}, QWidget::DrawChildren);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == marker;
        return count;
    };
    EXPECT_EQ(unpainted(), 0); // no rows at all
    for (int i = 0; i < 3; ++i)
        add(record(0, KindReceive, ByteBuffer(1, char(i))));
    flushed();
    QApplication::processEvents();
    EXPECT_EQ(unpainted(), 0); // three rows and the space below them
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    for (int i = 0; i < 12; ++i)
        add(record(0, KindReceive, ByteBuffer(1, char(i))));
    flushed();
    for (int i = 0; i < 4; ++i)
        add(record(0, KindReceive, ByteBuffer(1, char(i))));
    ASSERT_EQ(model.recordOfRow(0), nullptr); // gone from the store, still a row until the flush
    EXPECT_EQ(unpainted(), 0);
}

TEST_F(LogViewFixture, DetailNoticesFollowTheSelectionAndTheStore)
{
    store.setMaxLog(10);
    for (int i = 0; i < 10; ++i)
        add(record(0, KindSend, ByteBuffer(1, char('a' + i))));
    model.flush();
    QSignalSpy shown(&view, &LogView::showRecord);
    QSignalSpy cleared(&view, &LogView::detailCleared);
    view.selectRow(0);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).value<LogRecord>().data, ByteBuffer("a"));
    EXPECT_EQ(store.detailNumber(), 0);
    // The shown record leaves the store: the detail pane is told with the next flush.
    add(record(0, KindSend, ByteBuffer("k")));
    EXPECT_EQ(store.detailNumber(), -1);
    flushed();
    EXPECT_EQ(cleared.count(), 1);
    store.ClearLog();
    EXPECT_GE(cleared.count(), 2);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(LogViewFixture, RowFontSizes)
{
    const int expected[] = {12, 14, 16, 18, 12};
    for (int setting = 0; setting < 5; ++setting) {
        const QFont font = LogView::rowFont(setting);
        EXPECT_EQ(font.pixelSize(), expected[setting]);
        EXPECT_TRUE(font.fixedPitch());
    }
}

TEST_F(LogViewFixture, ContextMenuOpensAtTheMouseOrAtTheCornerForTheKeyboard)
{
    view.contextMenu()->addAction(QStringLiteral("x"));
    view.resize(400, 300);
    view.show();
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(50, 50),
                               view.mapToGlobal(QPoint(50, 50)));
    EXPECT_EQ(view.contextMenuPosition(keyboard),
              view.mapToGlobal(view.contentsRect().topLeft() + QPoint(5, 5)));
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(20, 30), QPoint(120, 130));
    EXPECT_EQ(view.contextMenuPosition(mouse), QPoint(120, 130));
    QApplication::sendEvent(&view, &keyboard);
    EXPECT_TRUE(view.contextMenu()->isVisible());
    view.contextMenu()->close();
}

TEST_F(LogViewFixture, DroppedFilesOnlyWhileAccepted)
{
    view.show();
    QSignalSpy dropped(&view, &LogView::fileDropped);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/some.vkl"))});
    // A drag enters the view first; only a view that took it gets the drop.
    const auto drop = [&] {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
        return event.isAccepted();
    };
    view.setAcceptsFiles(false);
    EXPECT_FALSE(drop());
    EXPECT_EQ(dropped.count(), 0);
    view.setAcceptsFiles(true);
    EXPECT_TRUE(drop());
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toString(), QStringLiteral("/tmp/some.vkl"));
}

namespace {

// The columns and rows of `image` that hold a pixel other than `background`.
QRect inkOf(const QImage& image, QColor background)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background) ink |= QRect(x, y, 1, 1);
    return ink;
}

} // namespace

// Texts of the first 256 characters are drawn from looked-up glyphs, other texts through the
// usual layout: either way a cell shows the same ink as QPainter draws for the text, elided on
// the right as the item views elide when the cell is narrower than the text.
TEST(LogRowDelegate, DrawsEveryTextAsThePainterWould)
{
    const QFont font = LogView::rowFont(0);
    const QString longHex = QStringLiteral("Recv:005C:") + QStringLiteral("A5 ").repeated(92);
    const struct
    {
        QString text;
        int width;
    } cases[] = {
        {QStringLiteral("0001"), 400},
        {QStringLiteral("12:34:56.789"), 400},
        {QStringLiteral("Recv:0003:41 42 43:[ABC]"), 400},
        {QStringLiteral("Recv:0002:E9 FC:[\u00e9\u00fc]"), 400},
        {QStringLiteral("\u30b7\u30ea\u30a2\u30eb\u51e6\u7406\u958b\u59cb"), 400},
        {longHex, 400},
        {longHex, 97},
        {QStringLiteral("Recv:0002:E9 FC:[\u00e9\u00fc]"), 60},
    };
    QStandardItemModel model(1, 1);
    LogRowDelegate delegate;
    for (const auto& [text, cellWidth] : cases) {
        SCOPED_TRACE(text.left(20).toStdString() + " in " + std::to_string(cellWidth) + " px");
        model.setData(model.index(0, 0), text);
        const QSize size(cellWidth, 24);
        QImage drawn(size, QImage::Format_RGB32);
        drawn.fill(Qt::white);
        {
            QPainter painter(&drawn);
            QStyleOptionViewItem option;
            option.rect = QRect(QPoint(0, 0), size);
            option.font = font;
            option.textElideMode = Qt::ElideRight; // the view's own
            option.state = QStyle::State_Enabled | QStyle::State_Active;
            option.palette.setColor(QPalette::Text, Qt::black);
            delegate.paint(&painter, option, model.index(0, 0));
        }
        QImage expected(size, QImage::Format_RGB32);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.setFont(font);
            painter.setPen(Qt::black);
            const int margin = QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
            const QRect textRect = QRect(QPoint(margin, 0), size).adjusted(0, 0, -2 * margin, 0);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
        }
        const QRect ink = inkOf(drawn, Qt::white);
        const QRect wanted = inkOf(expected, Qt::white);
        ASSERT_FALSE(wanted.isEmpty());
        EXPECT_LE(std::abs(ink.left() - wanted.left()), 1);
        EXPECT_LE(std::abs(ink.right() - wanted.right()), 1);
        EXPECT_LE(std::abs(ink.top() - wanted.top()), 1);
        EXPECT_LE(std::abs(ink.bottom() - wanted.bottom()), 1);
    }
}

// A plain cell takes its colours from the model, a row a find highlights is black on yellow,
// and a selected row is the style's selection.
TEST(LogRowDelegate, CellColoursComeFromTheModelTheFindAndTheSelection)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("Recv:0001:41:[A]"));
    model.setData(model.index(0, 0), QBrush(QColor(0, 0, 200)), Qt::ForegroundRole);
    model.setData(model.index(0, 0), QBrush(QColor(200, 255, 200)), Qt::BackgroundRole);
    LogRowDelegate delegate;
    bool highlighted = false;
    delegate.setHighlight([&](int) { return highlighted; });
    const auto paint = [&](QStyle::State extra) {
        QImage image(300, 24, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.font = LogView::rowFont(0);
        option.textElideMode = Qt::ElideRight;
        option.showDecorationSelected = true; // as a table view's cells
        option.state = QStyle::State_Enabled | QStyle::State_Active | extra;
        delegate.paint(&painter, option, model.index(0, 0));
        return image;
    };
    // The darkest pixel: the text's ink.
    const auto ink = [](const QImage& image) {
        QColor darkest = Qt::white;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() < darkest.lightness())
                    darkest = image.pixelColor(x, y);
        return darkest;
    };
    const QImage plain = paint({});
    EXPECT_EQ(plain.pixelColor(299, 1), QColor(200, 255, 200));
    EXPECT_EQ(ink(plain), QColor(0, 0, 200));
    highlighted = true;
    const QImage found = paint({});
    EXPECT_EQ(found.pixelColor(299, 1), QColor(255, 236, 64));
    EXPECT_EQ(ink(found), QColor(Qt::black));
    highlighted = false;
    const QImage selected = paint(QStyle::State_Selected);
    EXPECT_EQ(selected.pixelColor(299, 12),
              QApplication::palette().color(QPalette::Active, QPalette::Highlight));
}
