// The reply rules pages of the communication settings with real widgets: the commands through
// their actions and buttons with the rule dialog answered as a user would, apply, a running
// port's read-only page with its hits, and the rule dialog's controls.

#include "gui/settings/commsettingsdialog.h"
#include "gui/settings/replyruledialog.h"
#include "gui/settings/replyrulespage.h"

#include "platform/codepage.h"
#include "settings/replyruletable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace quellmar;

namespace {

// Runs `answer` on the rule dialog the next command opens.
void answerRuleDialog(std::function<void(ReplyRuleDialog&)> answer)
{
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<ReplyRuleDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
}

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
}

// Japanese text goes in as an input method would put it: the whole text at the caret.
void enterText(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    edit->insert(text);
}

ReplyRule rule(const char* name)
{
    ReplyRule r;
    r.name = qStringToSjis(QString::fromUtf8(name));
    r.match = "01 03 *";
    r.reply = "$0";
    return r;
}

QStringList names(const ReplyRulesPage& page)
{
    QStringList out;
    for (const ReplyRule& r : page.table()->rules())
        out << sjisToQString(r.name);
    return out;
}

} // namespace

TEST(ReplyRulesPage, RulesAreAddedEditedMovedAndDeletedThroughTheirCommands)
{
    CommSet current;
    current.ports[0].replyRules = {rule("first")};
    CommSettingsDialog dialog(current, false, PageReplyRules1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    CommSet applied;
    QObject::connect(&dialog, &CommSettingsDialog::applied,
                     [&applied](const CommSet& set, bool) { applied = set; });
    ReplyRulesPage* page = dialog.replyRulesPage(0);
    ASSERT_EQ(dialog.page(PageReplyRules1), page);
    EXPECT_EQ(dialog.page(PageReplyRules2), dialog.replyRulesPage(1));
    // Each command is an action with a button of its own.
    for (QAction* action : {page->addRuleAction(), page->editRuleAction(), page->deleteRuleAction(),
                            page->upRuleAction(), page->downRuleAction()}) {
        EXPECT_FALSE(action->toolTip().isEmpty()) << action->objectName().toStdString();
        bool hasButton = false;
        for (QToolButton* button : page->findChildren<QToolButton*>())
            hasButton = hasButton || button->defaultAction() == action;
        EXPECT_TRUE(hasButton) << action->objectName().toStdString();
    }
    EXPECT_EQ(page->currentRow(), 0);
    EXPECT_FALSE(page->upRuleAction()->isEnabled());
    EXPECT_FALSE(page->downRuleAction()->isEnabled());

    // Add: the dialog starts from a named, enabled rule; OK puts it after the chosen row.
    answerRuleDialog([](ReplyRuleDialog& d) {
        EXPECT_EQ(d.nameEdit()->text(), QString::fromUtf8("ルール2"));
        EXPECT_TRUE(d.enabledBox()->isChecked());
        typeInto(d.nameEdit(), QStringLiteral("at"));
        typeInto(d.matchEdit(), QStringLiteral("\"AT\\r\""));
        typeInto(d.replyEdit(), QStringLiteral("\"OK\\r\\n\""));
        d.howCombo()->setCurrentIndex(RuleStartsWith);
        d.targetCombo()->setCurrentIndex(2);
        typeInto(d.delayEdit(), QStringLiteral("15ms"));
        d.triggerCombo()->setCurrentIndex(RuleRateLimited);
        typeInto(d.perSecondEdit(), QStringLiteral("4"));
        d.okButton()->click();
    });
    page->addRuleAction()->trigger();
    ASSERT_EQ(names(*page), (QStringList{"first", "at"}));
    EXPECT_EQ(page->currentRow(), 1) << "the new rule is chosen";
    ReplyRule expected;
    expected.name = "at";
    expected.match = "\"AT\\r\"";
    expected.how = RuleStartsWith;
    expected.reply = "\"OK\\r\\n\"";
    expected.target = 2;
    expected.delayMs = 15;
    expected.trigger = RuleRateLimited;
    expected.perSecond = 4;
    EXPECT_EQ(page->table()->rule(1), expected);

    // Cancel adds nothing.
    answerRuleDialog([](ReplyRuleDialog& d) { d.reject(); });
    page->addRuleAction()->trigger();
    EXPECT_EQ(page->table()->rowCount(), 2);

    // Up and down move the chosen rule and keep it chosen.
    EXPECT_TRUE(page->upRuleAction()->isEnabled());
    EXPECT_FALSE(page->downRuleAction()->isEnabled());
    page->upRuleAction()->trigger();
    EXPECT_EQ(names(*page), (QStringList{"at", "first"}));
    EXPECT_EQ(page->currentRow(), 0);
    EXPECT_FALSE(page->upRuleAction()->isEnabled());
    page->downRuleAction()->trigger();
    EXPECT_EQ(names(*page), (QStringList{"first", "at"}));

    // Edit through a double click: the dialog shows the rule; its OK replaces it.
    answerRuleDialog([](ReplyRuleDialog& d) {
        EXPECT_EQ(d.matchEdit()->text(), QStringLiteral("\"AT\\r\""));
        EXPECT_EQ(d.triggerCombo()->currentIndex(), int(RuleRateLimited));
        EXPECT_EQ(d.perSecondEdit()->text(), QStringLiteral("4"));
        d.enabledBox()->setChecked(false);
        d.okButton()->click();
    });
    QTableView* view = page->view();
    const QRect cell = view->visualRect(page->table()->index(1, ReplyRuleTable::ColumnName));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(page->table()->rule(1).enabled, 0);
    EXPECT_EQ(page->table()->rule(1).match, expected.match);
    // Enter on the chosen rule edits it too.
    answerRuleDialog([](ReplyRuleDialog& d) {
        typeInto(d.nameEdit(), QStringLiteral("at2"));
        d.okButton()->click();
    });
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(names(*page), (QStringList{"first", "at2"}));

    // The enabled box of a row is checked in the table itself.
    page->table()->setData(page->table()->index(0, ReplyRuleTable::ColumnEnabled), Qt::Unchecked,
                           Qt::CheckStateRole);

    dialog.apply();
    ASSERT_EQ(applied.ports[0].replyRules.size(), 2u);
    EXPECT_EQ(applied.ports[0].replyRules[0].enabled, 0);
    EXPECT_EQ(sjisToQString(applied.ports[0].replyRules[1].name), QStringLiteral("at2"));

    // Delete removes the chosen rule and chooses the one that takes its place.
    page->setCurrentRow(0);
    page->deleteRuleAction()->trigger();
    EXPECT_EQ(names(*page), (QStringList{"at2"}));
    EXPECT_EQ(page->currentRow(), 0);
    page->deleteRuleAction()->trigger();
    EXPECT_EQ(page->table()->rowCount(), 0);
    EXPECT_FALSE(page->editRuleAction()->isEnabled());
    EXPECT_FALSE(page->deleteRuleAction()->isEnabled());
    EXPECT_TRUE(page->addRuleAction()->isEnabled());
    dialog.apply();
    EXPECT_TRUE(applied.ports[0].replyRules.empty());
    EXPECT_TRUE(applied.ports[1].replyRules.empty());
}

// While Port 1 runs its rules page shows the rules and their hits as they come, says why it
// cannot be changed, offers no command, and apply keeps the rules the port runs with.
TEST(ReplyRulesPage, ARunningPortsPageShowsItsRulesAndHitsReadOnly)
{
    CommSet current;
    current.ports[0].replyRules = {rule("a"), rule("b")};
    current.ports[1].replyRules = {rule("c")};
    CommSettingsDialog dialog(current, PortLocks{true, false}, PageReplyRules1);
    CommSet applied;
    QObject::connect(&dialog, &CommSettingsDialog::applied,
                     [&applied](const CommSet& set, bool) { applied = set; });
    ReplyRulesPage* page = dialog.replyRulesPage(0);
    EXPECT_TRUE(page->isEnabled()) << "the table can still be read and scrolled";
    EXPECT_EQ(SettingsDialog::treeImageOf(dialog.pageItem(PageReplyRules1)),
              SettingsDialog::ImageLocked);
    EXPECT_TRUE(dialog.pageNote()->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.pageNote()->text().contains(QString::fromUtf8("ポート１")));
    for (QAction* action : {page->addRuleAction(), page->editRuleAction(), page->deleteRuleAction(),
                            page->upRuleAction(), page->downRuleAction()})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_FALSE(page->table()->flags(page->table()->index(0, ReplyRuleTable::ColumnEnabled)) &
                 Qt::ItemIsUserCheckable);

    dialog.setRuleHits(0, {3, 12});
    const auto hitsText = [page](int row) {
        return page->table()->index(row, ReplyRuleTable::ColumnHits).data().toString();
    };
    EXPECT_EQ(hitsText(0), QStringLiteral("3"));
    EXPECT_EQ(hitsText(1), QStringLiteral("12"));
    dialog.setRuleHits(0, {4, 12});
    EXPECT_EQ(hitsText(0), QStringLiteral("4"));

    // Port 2's page stays editable.
    EXPECT_TRUE(dialog.replyRulesPage(1)->addRuleAction()->isEnabled());
    EXPECT_EQ(SettingsDialog::treeImageOf(dialog.pageItem(PageReplyRules2)),
              SettingsDialog::ImagePage);
    dialog.replyRulesPage(1)->deleteRuleAction()->trigger();
    // Even rules changed behind the page's back stay as the running port has them.
    dialog.replyRulesPage(0)->table()->setEditable(true);
    dialog.replyRulesPage(0)->table()->removeRule(0);
    dialog.apply();
    EXPECT_EQ(applied.ports[0].replyRules, current.ports[0].replyRules);
    EXPECT_TRUE(applied.ports[1].replyRules.empty());
}

TEST(ReplyRuleDialog, TheRateEditFollowsTheTriggerAndTheRuleComesBackAsShown)
{
    ReplyRule start = rule("name");
    start.delayMs = 100;
    ReplyRuleDialog dialog(start);
    EXPECT_FALSE(dialog.perSecondEdit()->isEnabled());
    dialog.triggerCombo()->setCurrentIndex(RuleRateLimited);
    EXPECT_TRUE(dialog.perSecondEdit()->isEnabled());
    dialog.triggerCombo()->setCurrentIndex(RuleOncePerConnection);
    EXPECT_FALSE(dialog.perSecondEdit()->isEnabled());
    EXPECT_EQ(dialog.triggerCombo()->currentText(), QString::fromUtf8("接続毎に１回"));
    EXPECT_EQ(dialog.howCombo()->count(), 4);
    EXPECT_EQ(dialog.targetCombo()->count(), 3);
    typeInto(dialog.delayEdit(), QStringLiteral("x7"));
    EXPECT_EQ(dialog.delayEdit()->text(), QStringLiteral("7")) << "digits only";
    ReplyRule expected = start;
    expected.trigger = RuleOncePerConnection;
    expected.delayMs = 7;
    EXPECT_EQ(dialog.rule(), expected);
    // Valid patterns: no marker, no problem text, OK enabled.
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_EQ(dialog.matchEdit()->errorIndex(), -1);
    EXPECT_TRUE(dialog.matchEdit()->markerRect().isEmpty());
    EXPECT_FALSE(dialog.matchProblemLabel()->isVisibleTo(&dialog));
    // The marker sits under the character it marks, further right for a later one.
    dialog.matchEdit()->setText(QStringLiteral("01 02 03"));
    dialog.matchEdit()->setErrorIndex(1);
    const QRect early = dialog.matchEdit()->markerRect();
    dialog.matchEdit()->setErrorIndex(6);
    const QRect late = dialog.matchEdit()->markerRect();
    EXPECT_FALSE(early.isEmpty());
    EXPECT_GT(late.left(), early.right());
    EXPECT_TRUE(dialog.matchEdit()->rect().contains(late));
}

// While a pattern does not parse, its edit marks the character where it stopped, the line
// below says what was expected there, and OK is disabled; a mended pattern clears all three.
TEST(ReplyRuleDialog, APatternErrorIsShownWhereItIsWhileTyping)
{
    ReplyRuleDialog dialog(rule("r"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(dialog.okButton()->isEnabled());

    enterText(dialog.matchEdit(), QString::fromUtf8("\"あ\" 0G"));
    EXPECT_EQ(dialog.matchEdit()->errorIndex(), 5) << "at the G";
    EXPECT_FALSE(dialog.matchEdit()->markerRect().isEmpty());
    EXPECT_TRUE(dialog.matchProblemLabel()->isVisible());
    // The parser's need, in the window's language.
    EXPECT_EQ(dialog.matchProblemLabel()->text(),
              QString::fromUtf8("6文字目: 2桁目の16進数字 が必要です"));
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    // A message that wraps is shown whole: the dialog grows to hold it.
    enterText(dialog.matchEdit(), QStringLiteral("\"A\\q\""));
    QLabel* label = dialog.matchProblemLabel();
    ASSERT_GT(label->heightForWidth(label->width()), label->fontMetrics().height())
        << "the escape message wraps at this width";
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // The marker follows the caret's text: a later error is marked further right.
    const QRect atG = dialog.matchEdit()->markerRect();
    enterText(dialog.matchEdit(), QString::fromUtf8("\"あ\" 01 0G"));
    EXPECT_GT(dialog.matchEdit()->markerRect().left(), atG.left());

    enterText(dialog.matchEdit(), QString::fromUtf8("\"あ\" 01"));
    EXPECT_EQ(dialog.matchEdit()->errorIndex(), -1);
    EXPECT_FALSE(dialog.matchProblemLabel()->isVisible());
    EXPECT_TRUE(dialog.okButton()->isEnabled());

    // The reply is checked as a reply: `*` belongs to match patterns.
    typeInto(dialog.replyEdit(), QStringLiteral("01 *"));
    EXPECT_EQ(dialog.replyEdit()->errorIndex(), 3);
    EXPECT_TRUE(dialog.replyProblemLabel()->isVisible());
    EXPECT_FALSE(dialog.matchProblemLabel()->isVisible());
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    typeInto(dialog.replyEdit(), QStringLiteral("01 {crc16-modbus}"));
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_EQ(dialog.rule().reply, ByteBuffer("01 {crc16-modbus}"));
}
