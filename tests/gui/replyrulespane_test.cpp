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
#include <QTest>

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

// On the null-modem cable: Port 1 answers "AT\r" by its rule, and the pane counts the hit as
// the router reports it.
TEST_F(WindowFixture, ARuleThatAnswersOnTheCableCountsItsHitInThePane)
{
    MainWindow& w = openWindow();
    CommSet set = nullModemSet();
    set.sendData = "AT\r";
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(set), false));
    set = w.commSet();
    set.ports[0].replyRules = {rule("never"), rule("at")};
    set.ports[0].replyRules[0].match = "\"XYZ\"";
    // The request is one frame however the cable hands its bytes over: it ends at its CR.
    set.ports[0].frameMode = 2;
    set.ports[0].frameChars = "\r";
    w.takeCommSet(set);
    w.RefreshTitle();
    w.action(WindowCommand::StartPort1)->trigger();
    w.action(WindowCommand::StartPort2)->trigger();
    ASSERT_TRUE(waitForPort(0, true, true));
    ASSERT_TRUE(waitForPort(1, true, true));
    // The send command is enabled once the window has shown Port 2's connection.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.action(WindowCommand::SendPort2)->isEnabled(); }, 5000));
    w.action(WindowCommand::SendPort2)->trigger();
    ReplyRulesPane* pane = w.replyRulesPane();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return hitTexts(*pane, 0) == QStringList{"0", "1"};
        },
        5000))
        << hitTexts(*pane, 0).join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(w.ruleHits(0), (std::vector<std::uint64_t>{0, 1}));
    w.action(WindowCommand::StopPort1)->trigger();
    w.action(WindowCommand::StopPort2)->trigger();
    ASSERT_TRUE(waitForPort(0, false, false));
    ASSERT_TRUE(waitForPort(1, false, false));
    EXPECT_EQ(hitTexts(*pane, 0), (QStringList{"0", "1"})) << "a stopped port keeps its counts";
}
