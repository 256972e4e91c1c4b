// The window's reply rules pane: the set's rules of both ports with the hits the router
// reports, counts that stay with unchanged rules, and counts that start again with a port's
// start or with other rules.

#include "guifixture.h"

#include "gui/mainwindow/replyrulespane.h"
#include "platform/codepage.h"
#include "settings/replyruletable.h"

#include <QAction>
#include <QDockWidget>
#include <QSignalSpy>
#include <QTableView>

using namespace quellmar;
using namespace quellmar::test;

namespace {

ReplyRule rule(const char* name)
{
    ReplyRule r;
    r.name = name;
    r.match = "\"AT\\r\"";
    r.reply = "\"OK\\r\\n\"";
    return r;
}

QStringList hitTexts(const ReplyRulesPane& pane, int port)
{
    QStringList texts;
    const ReplyRuleTable* table = pane.table(port);
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->index(row, ReplyRuleTable::ColumnHits).data().toString();
    return texts;
}

} // namespace

TEST_F(WindowFixture, TheReplyRulesPaneShowsTheRulesAndTheirHits)
{
    MainWindow& w = openWindow();
    ReplyRulesPane* pane = w.replyRulesPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(w.pane(PaneId::ReplyRules)->widget(), pane);
    EXPECT_EQ(pane->table(0)->rowCount(), 0);
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(nullModemSet()), false));
    CommSet set = w.commSet();
    set.ports[0].replyRules = {rule("at"), rule("gmr")};
    set.ports[1].replyRules = {rule("other")};
    w.takeCommSet(set);
    ASSERT_EQ(pane->table(0)->rowCount(), 2);
    EXPECT_EQ(pane->table(0)->index(1, ReplyRuleTable::ColumnName).data().toString(),
              QStringLiteral("gmr"));
    EXPECT_FALSE(pane->table(0)->isEditable());
    EXPECT_FALSE(pane->view(0)->isColumnHidden(ReplyRuleTable::ColumnHits));

    QSignalSpy reports(&w, &MainWindow::ruleHitsChanged);
    w.setRuleHits(0, {2, 5});
    w.setRuleHits(1, {9});
    EXPECT_EQ(hitTexts(*pane, 0), (QStringList{"2", "5"}));
    EXPECT_EQ(hitTexts(*pane, 1), (QStringList{"9"}));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.at(0).at(0).toInt(), 0);

    // The same rules keep their counts; other rules of Port 1 start from none, Port 2 keeps.
    w.takeCommSet(set);
    EXPECT_EQ(hitTexts(*pane, 0), (QStringList{"2", "5"}));
    set.ports[0].replyRules[1].reply = "\"v1.0\\r\\n\"";
    w.takeCommSet(set);
    EXPECT_TRUE(w.ruleHits(0).empty());
    EXPECT_EQ(hitTexts(*pane, 0), (QStringList{"0", "0"}));
    EXPECT_EQ(w.ruleHits(1), (std::vector<std::uint64_t>{9}));

    // A start of Port 2 counts from 0 again.
    w.RefreshTitle();
    w.action(WindowCommand::StartPort2)->trigger();
    ASSERT_TRUE(waitForPort(1, true, true));
    EXPECT_TRUE(w.ruleHits(1).empty());
    EXPECT_EQ(hitTexts(*pane, 1), (QStringList{"0"}));
    w.action(WindowCommand::StopPort2)->trigger();
    ASSERT_TRUE(waitForPort(1, false, false));
}
