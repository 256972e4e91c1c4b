// The find bar over the log view: text and hex, case, both directions around the end, the
// count, the port and kind filters, the switch that shows only matches while the log grows,
// and Escape.

#include "gui/log/logfindbar.h"
#include "gui/log/logfindpanel.h"
#include "gui/log/logtablemodel.h"
#include "gui/log/logview.h"

#include "log/statuscodes.h"
#include "settings/commset.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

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

// Members are built in declaration order, and each one takes the one declared before it, so the
// display settings, store, model, view and panel must keep this order.
struct LogFindFixture : ::testing::Test
{
    CommSet display;
    LogStore store{display};
    LogTableModel model{store};
    LogView* view = new LogView(&model);
    LogFindPanel panel{view};
    LogFindBar* bar = panel.bar();

    void SetUp() override
    {
        // Five rows: 0 is a port-0 send of "HELLO\r", 1 is a port-1 receive of "hello", 2 is a
        // port-0 message, 3 is a port-1 send of three control bytes, and 4 is a port-0 receive of
        // "xHeLLo". Every case below is traced against these rows.
        for (const LogRecord& r :
             {record(0, KindSend, "HELLO\r"), record(1, KindReceive, "hello"),
              record(0, KindMessage, {}, StatusStarted), record(1, KindSend, "\x02\x15\x03"),
              record(0, KindReceive, "xHeLLo")})
            store.AddLog(r, false);
        // No row reaches the model before a flush, so without this the find would see an empty
        // table.
        model.flush();
        panel.resize(900, 400);
        panel.show();
        // Opens the find bar; the first test checks that it is visible.
        panel.findAction()->trigger();
    }

    // Mode index 0 is text and 1 is hex. The text is set last, and the tests read the results
    // straight after this call with no wait.
    void search(const char* text, bool hex = false, bool matchCase = false)
    {
        bar->modeBox()->setCurrentIndex(hex ? 1 : 0);
        bar->caseBox()->setChecked(matchCase);
        bar->textEdit()->setText(QString::fromUtf8(text));
    }
    std::vector<int> highlighted() const
    {
        std::vector<int> rows;
        for (int row = 0; row < model.rowCount(); ++row)
            if (panel.isHighlighted(row)) rows.push_back(row);
        return rows;
    }
    std::vector<int> shownRows() const
    {
        std::vector<int> rows;
        for (int row = 0; row < model.rowCount(); ++row)
            if (!view->isRowHidden(row)) rows.push_back(row);
        return rows;
    }
    // Returns -1 when the view has no current index.
    int current() const { return view->currentIndex().isValid() ? view->currentIndex().row() : -1; }
};

TEST_F(LogFindFixture, TextAndHexSearchesCountAndHighlight)
{
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->textEdit()->hasFocus() || !QApplication::focusWidget());
    struct Case
    {
        const char* text;
        bool hex;
        bool matchCase;
        std::vector<int> rows;
        const char* count;
    } cases[] = {
        {"hello", false, false, {0, 1, 4}, "3 件"}, {"hello", false, true, {1}, "1 件"},
        {"シリアル", false, false, {2}, "1 件"}, // a message by its shown text
        {"02 ?? 03", true, false, {3}, "1 件"},     {"48454c4c4f", true, false, {0}, "1 件"},
        {"\"LLo\"", true, false, {4}, "1 件"}, // the reply rules' language
        {"02 * 03", true, false, {3}, "1 件"},      {"07", true, false, {}, "0 件"},
        {"0", true, false, {}, "入力エラー"},
    };
    for (const Case& c : cases) {
        search(c.text, c.hex, c.matchCase);
        EXPECT_EQ(highlighted(), c.rows) << c.text;
        EXPECT_EQ(bar->countText(), QString::fromUtf8(c.count)) << c.text;
    }
}

TEST_F(LogFindFixture, NextAndPreviousGoRoundTheEnd)
{
    search("hello");
    std::vector<int> visited;
    for (int i = 0; i < 4; ++i) {
        bar->nextAction()->trigger();
        visited.push_back(current());
    }
    // Next starts at the first match and goes round after row 4 back to 0.
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 4, 0}));
    // Previous from row 0 goes round to row 4, then back to row 1.
    bar->previousAction()->trigger();
    EXPECT_EQ(current(), 4);
    bar->previousAction()->trigger();
    EXPECT_EQ(current(), 1);
    // Enter in the text goes on as F3 does.
    QTest::keyClick(bar->textEdit(), Qt::Key_Return);
    EXPECT_EQ(current(), 4);
}

TEST_F(LogFindFixture, PortAndKindFiltersCombineWithTheSearchAndTheSwitchHidesTheRest)
{
    search("hello");
    // Index 2 selects the records whose port field is 1; index 0 takes every port again.
    bar->portBox()->setCurrentIndex(2); // Port 2
    EXPECT_EQ(highlighted(), (std::vector<int>{1}));
    bar->portBox()->setCurrentIndex(0);
    // Row 0 is a send, so clearing sends leaves rows 1 and 4.
    bar->kindBox(KindSend)->setChecked(false);
    EXPECT_EQ(highlighted(), (std::vector<int>{1, 4}));
    EXPECT_EQ(bar->countText(), QStringLiteral("2 件"));

    bar->filterBox()->setChecked(true);
    EXPECT_EQ(shownRows(), (std::vector<int>{1, 4}));
    // New rows are judged as they come; the oldest rows leaving shift the matches.
    store.setMaxLog(10);
    store.AddLog(record(1, KindReceive, "HELLO again"), false);
    store.AddLog(record(1, KindReceive, "bye"), false);
    model.flush();
    EXPECT_EQ(shownRows(), (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(bar->countText(), QStringLiteral("3 件"));
    // The store now holds 12 records against a limit of 10, so the two oldest leave. Old matches 4
    // and 5 become rows 2 and 3, the old match at row 1 is gone, and the five new rows are 5 to 9,
    // which makes 7 matches.
    for (int i = 0; i < 5; ++i)
        store.AddLog(record(0, KindReceive, "hello"), false);
    model.flush();
    ASSERT_EQ(model.rowCount(), 10);
    const std::vector<int> expected{2, 3, 5, 6, 7, 8, 9};
    // Waits with a bound, since the hidden rows may settle only after the flush.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownRows() == expected; }, 2000));
    EXPECT_EQ(bar->countText(), QStringLiteral("7 件"));
    // Without a text, the filters alone choose the rows.
    search("");
    EXPECT_TRUE(highlighted().empty());
    // Row 1, the port-1 send once at row 3, stays hidden because sends are still unchecked.
    EXPECT_EQ(shownRows(), (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9})); // no sent rows
}

TEST_F(LogFindFixture, EscapeClosesTheBarAndClearsHighlightAndFilter)
{
    search("hello");
    bar->filterBox()->setChecked(true);
    ASSERT_EQ(shownRows().size(), 3u);
    bar->textEdit()->setFocus();
    QTest::keyClick(bar->textEdit(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(highlighted().empty());
    // All five rows show again once the bar is closed.
    EXPECT_EQ(shownRows().size(), 5u);
    // Opening again takes up the same search.
    panel.findAction()->trigger();
    // The text "hello" is kept, so reopening the bar marks rows 0, 1 and 4 again.
    EXPECT_EQ(highlighted(), (std::vector<int>{0, 1, 4}));
}

} // namespace
