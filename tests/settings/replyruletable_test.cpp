// The reply rules as the settings page and the window's pane hold them: the table model (its
// commands, edits that keep each rule with its hits, the lock, the cells), the rule dialog's
// form and the dialog's apply of a port's rules.

#include "settings/commsetpages.h"
#include "settings/replyruleform.h"
#include "settings/replyruletable.h"

#include "platform/codepage.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace quellmar;

namespace {

// Builds a rule from UTF-8 test text. The name goes through qStringToSjis, so it is held as
// Shift-JIS bytes like a stored rule, while match and reply are assigned as given; the defaults
// give patterns that most tests can leave alone.
ReplyRule rule(const char* name, const char* match = "01 03 *", const char* reply = "$0")
{
    ReplyRule r;
    r.name = qStringToSjis(QString::fromUtf8(name));
    r.match = match;
    r.reply = reply;
    return r;
}

// Reads each row's Name cell through the model's data(), so a test compares what the table shows,
// the name decoded back from Shift-JIS, rather than the stored bytes.
std::vector<QString> names(const ReplyRuleTable& table)
{
    std::vector<QString> out;
    for (int row = 0; row < table.rowCount(); ++row)
        out.push_back(table.index(row, ReplyRuleTable::ColumnName).data().toString());
    return out;
}

// Collects the counts through hits(row) in row order, so a test can check that each count moved
// with its rule.
std::vector<std::uint64_t> hits(const ReplyRuleTable& table)
{
    std::vector<std::uint64_t> out;
    for (int row = 0; row < table.rowCount(); ++row)
        out.push_back(table.hits(row));
    return out;
}

} // namespace

TEST(ReplyRuleTable, TheCommandsFollowTheChosenRowAndTheLock)
{
    ReplyRuleTable table;
    // Three rules give a first, a middle and a last row, so each edge of the up and down commands
    // is reached; rows -1 and 3 stand for no choice and for a choice past the end.
    table.setRules({rule("a"), rule("b"), rule("c")});
    const struct
    {
        bool editable;
        int row;
        RuleCommands commands; // add, edit, remove, up, down
    } cases[] = {
        {true, -1, {true, false, false, false, false}},
        {true, 0, {true, true, true, false, true}},
        {true, 1, {true, true, true, true, true}},
        {true, 2, {true, true, true, true, false}},
        {true, 3, {true, false, false, false, false}},
        {false, 1, {}},
        {false, -1, {}},
    };
    for (const auto& c : cases) {
        // One table serves every case, so setEditable runs before each lookup; the two locked
        // cases give no command at all, whatever the row.
        table.setEditable(c.editable);
        EXPECT_EQ(table.commandsFor(c.row), c.commands) << c.editable << " row " << c.row;
    }
    // With a single rule the chosen row is both first and last, so neither move is offered while
    // edit and remove still are.
    ReplyRuleTable one;
    one.setRules({rule("only")});
    EXPECT_EQ(one.commandsFor(0), (RuleCommands{true, true, true, false, false}));
}

// Every edit keeps a rule's count with it, and the model's signals stay consistent (the
// tester checks each change against what the model reports).
TEST(ReplyRuleTable, EditsMoveEachRuleWithItsHits)
{
    ReplyRuleTable table;
    // In Fatal mode the tester stops the test at the first signal or index that disagrees with the
    // model's own answers, so each edit below also checks its insert, remove, move and change
    // notifications.
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);
    table.setRules({rule("a"), rule("b"), rule("c")});
    table.setHits({5, 6, 7, 99}); // a count past the last rule is dropped

    // moveRule returns the row the rule ends on: moving "a" down from row 0 swaps it with "b", and
    // the counts 5 and 6 swap with them.
    EXPECT_EQ(table.moveRule(0, +1), 1);
    EXPECT_EQ(names(table), (std::vector<QString>{"b", "a", "c"}));
    EXPECT_EQ(hits(table), (std::vector<std::uint64_t>{6, 5, 7}));
    // Moving "c" up from row 2 swaps it with "a", which goes back to row 2.
    EXPECT_EQ(table.moveRule(2, -1), 1);
    EXPECT_EQ(names(table), (std::vector<QString>{"b", "c", "a"}));
    // At an edge the move does nothing and returns the row it was given.
    EXPECT_EQ(table.moveRule(0, -1), 0) << "the first rule cannot move up";
    EXPECT_EQ(table.moveRule(2, +1), 2) << "the last rule cannot move down";

    // The inserted rule takes row 1 with a count of 0 and pushes "c" and "a" down together with
    // their counts 7 and 5.
    EXPECT_EQ(table.addRule(rule("new"), 0), 1) << "a new rule comes after the chosen one";
    EXPECT_EQ(table.addRule(rule("end")), 4) << "without a choice at the end";
    EXPECT_EQ(names(table), (std::vector<QString>{"b", "new", "c", "a", "end"}));
    EXPECT_EQ(hits(table), (std::vector<std::uint64_t>{6, 0, 7, 5, 0}));

    // Quoted text patterns with escapes make the replacement differ from "c" in every text field.
    ReplyRule changed = rule("c2", "\"AT\\r\"", "\"OK\\r\\n\"");
    EXPECT_TRUE(table.replaceRule(2, changed));
    EXPECT_EQ(table.rule(2), changed);
    EXPECT_EQ(table.hits(2), 7u) << "an edited rule keeps its count";
    // Removing row 0 drops "b" with its count 6; with four rows left, row 4 is past the end and
    // removal fails.
    EXPECT_TRUE(table.removeRule(0));
    EXPECT_FALSE(table.removeRule(4));
    EXPECT_EQ(names(table), (std::vector<QString>{"new", "c2", "a", "end"}));
    EXPECT_EQ(hits(table), (std::vector<std::uint64_t>{0, 7, 5, 0}));

    // New counts by position; only the rows whose count changed report it.
    QSignalSpy changes(&table, &QAbstractItemModel::dataChanged);
    // Against the counts 0, 7, 5, 0, this list leaves rows 0 and 2 as they were and changes only
    // row 1 from 7 to 8. So exactly one dataChanged arrives, for that row's Hits cell.
    table.setHits({0, 8, 5});
    ASSERT_EQ(changes.count(), 1);
    // The signal's first argument is its top-left index.
    EXPECT_EQ(changes.at(0).at(0).toModelIndex(), table.index(1, ReplyRuleTable::ColumnHits));
    EXPECT_EQ(table.index(1, ReplyRuleTable::ColumnHits).data().toString(), QStringLiteral("8"));
    // Replacing the whole list drops the old counts instead of keeping them by position.
    table.setRules({rule("x")});
    EXPECT_EQ(hits(table), (std::vector<std::uint64_t>{0})) << "new rules start from none";
}

TEST(ReplyRuleTable, ALockedTableChangesNothingButItsHits)
{
    ReplyRuleTable table;
    table.setRules({rule("a"), rule("b")});
    // Locking blocks every rule change. The Enabled check box is neither offered nor writable,
    // addRule returns -1, replace and remove return false, and moveRule returns the row unchanged.
    table.setEditable(false);
    const QModelIndex enabled = table.index(0, ReplyRuleTable::ColumnEnabled);
    EXPECT_FALSE(table.flags(enabled) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(table.setData(enabled, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(table.addRule(rule("c")), -1);
    EXPECT_FALSE(table.replaceRule(0, rule("z")));
    EXPECT_FALSE(table.removeRule(0));
    EXPECT_EQ(table.moveRule(0, +1), 0);
    EXPECT_EQ(names(table), (std::vector<QString>{"a", "b"}));
    // Counts still arrive while the table is locked.
    table.setHits({3, 4});
    EXPECT_EQ(hits(table), (std::vector<std::uint64_t>{3, 4}));
    EXPECT_EQ(table.rule(0).enabled, 1);

    table.setEditable(true);
    // Once unlocked, the Enabled cell is checkable and a CheckStateRole write reaches the rule's
    // enabled field, stored as 0 for Unchecked.
    EXPECT_TRUE(table.flags(enabled) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(table.setData(enabled, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(table.rule(0).enabled, 0);
    EXPECT_EQ(enabled.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Even when unlocked, the Name cell takes no edit through setData.
    EXPECT_FALSE(table.setData(table.index(0, ReplyRuleTable::ColumnName), QStringLiteral("x")));
}

TEST(ReplyRuleTable, TheCellsSayWhatARuleDoes)
{
    // A non-ASCII name and quoted patterns check that the cells show the name decoded from
    // Shift-JIS and the pattern text exactly as written.
    ReplyRule r = rule("応答", "\"AT\\r\"", "\"OK\\r\\n\"");
    r.how = RuleEndsWith;
    r.target = 2;
    r.delayMs = 250;
    r.trigger = RuleRateLimited;
    r.perSecond = 3;
    ReplyRule odd = rule("odd");
    odd.how = 9; // a value of a newer set
    odd.trigger = RuleOncePerConnection;
    ReplyRuleTable table;
    table.setRules({r, odd});
    const auto cell = [&](int row, int column) {
        return table.index(row, column).data().toString();
    };
    EXPECT_EQ(cell(0, ReplyRuleTable::ColumnName), QString::fromUtf8("応答"));
    EXPECT_EQ(cell(0, ReplyRuleTable::ColumnMatch), QStringLiteral("\"AT\\r\""));
    // Known match kinds and triggers are shown as labels; the trigger label carries perSecond (3)
    // and the target label carries the port number (2).
    EXPECT_EQ(cell(0, ReplyRuleTable::ColumnHow), QString::fromUtf8("後方一致"));
    EXPECT_EQ(cell(0, ReplyRuleTable::ColumnReply), QStringLiteral("\"OK\\r\\n\""));
    EXPECT_EQ(cell(0, ReplyRuleTable::ColumnTarget), QString::fromUtf8("ポート２の全接続ポート"));
    EXPECT_EQ(cell(0, ReplyRuleTable::ColumnDelay), QStringLiteral("250"));
    EXPECT_EQ(cell(0, ReplyRuleTable::ColumnTrigger), QString::fromUtf8("毎秒3回まで"));
    EXPECT_EQ(cell(0, ReplyRuleTable::ColumnHits), QStringLiteral("0"));
    // A kind outside the known set is shown as its number, 9, while the trigger of the same rule
    // still gets its label.
    EXPECT_EQ(cell(1, ReplyRuleTable::ColumnHow), QStringLiteral("9"));
    EXPECT_EQ(cell(1, ReplyRuleTable::ColumnTrigger), QString::fromUtf8("接続毎に１回"));
    EXPECT_EQ(table.headerData(ReplyRuleTable::ColumnHits, Qt::Horizontal).toString(),
              QString::fromUtf8("ヒット数"));
    // The vertical header numbers rows from 1, so row 1 shows "2".
    EXPECT_EQ(table.headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
    // newRule puts its argument into the default name and starts the rule enabled.
    EXPECT_EQ(sjisToQString(ReplyRuleTable::newRule(4).name), QString::fromUtf8("ルール4"));
    EXPECT_EQ(ReplyRuleTable::newRule(4).enabled, 1);
}

TEST(ReplyRuleForm, StoringReadsTheEditsAndKeepsWhatTheFormDoesNotShow)
{
    ReplyRule original = rule("名前", "01 ?? *", "$1 {sum8}");
    original.delayMs = 40;
    original.trigger = RuleRateLimited;
    original.perSecond = 12;
    // Loading turns the numeric fields into text for line edits (40 becomes "40") and the name
    // back into a QString.
    ReplyRuleForm form = ReplyRuleForm::load(original);
    EXPECT_EQ(form.name, QString::fromUtf8("名前"));
    EXPECT_EQ(form.delayText, QStringLiteral("40"));
    EXPECT_EQ(form.perSecondText, QStringLiteral("12"));
    // The per-second field is open because the trigger is RuleRateLimited.
    EXPECT_TRUE(form.perSecondEnabled());
    EXPECT_EQ(form.store(), original) << "load and store change nothing";

    const struct
    {
        const char* what;
        std::function<void(ReplyRuleForm&)> edit;
        std::function<std::int32_t(const ReplyRule&)> field;
        std::int32_t stored;
    } cases[] = {
        {"delay digits", [](ReplyRuleForm& f) { f.delayText = "12x"; },
         [](const ReplyRule& r) { return r.delayMs; }, 12},
        {"empty delay is 0", [](ReplyRuleForm& f) { f.delayText.clear(); },
         [](const ReplyRule& r) { return r.delayMs; }, 0},
        {"a rate of 0 is 1", [](ReplyRuleForm& f) { f.perSecondText = "0"; },
         [](const ReplyRule& r) { return r.perSecond; }, 1},
        {"empty rate is 1", [](ReplyRuleForm& f) { f.perSecondText.clear(); },
         [](const ReplyRule& r) { return r.perSecond; }, 1},
        {"at most 10000 a second", [](ReplyRuleForm& f) { f.perSecondText = "99999"; },
         [](const ReplyRule& r) { return r.perSecond; }, 10000},
        {"a delay of an hour", [](ReplyRuleForm& f) { f.delayText = "3600000"; },
         [](const ReplyRule& r) { return r.delayMs; }, 3600000},
        {"at most an hour", [](ReplyRuleForm& f) { f.delayText = "9999999"; },
         [](const ReplyRule& r) { return r.delayMs; }, 3600000},
        {"off", [](ReplyRuleForm& f) { f.enabled = false; },
         [](const ReplyRule& r) { return r.enabled; }, 0},
        {"how", [](ReplyRuleForm& f) { f.how = RuleContains; },
         [](const ReplyRule& r) { return r.how; }, RuleContains},
        {"target", [](ReplyRuleForm& f) { f.target = 1; },
         [](const ReplyRule& r) { return r.target; }, 1},
    };
    // Text is read by its leading digits, so "12x" gives 12. An empty delay stores 0, a rate is
    // kept between 1 and 10000, and a delay is capped at 3600000 ms.
    for (const auto& c : cases) {
        // Each case edits a copy, so every store starts from the loaded form with one field
        // changed, and the rest of the rule comes through from original.
        ReplyRuleForm edited = form;
        c.edit(edited);
        EXPECT_EQ(c.field(edited.store()), c.stored) << c.what;
    }
    // Choices a set cannot hold start from the first one.
    ReplyRule wrong = original;
    // A how of 7 and a trigger of -1 lie outside their sets, and a delay of -5 is negative.
    wrong.how = 7;
    wrong.trigger = -1;
    wrong.delayMs = -5;
    const ReplyRuleForm shown = ReplyRuleForm::load(wrong);
    EXPECT_EQ(shown.how, RuleEquals);
    EXPECT_EQ(shown.trigger, RuleEveryTime);
    EXPECT_EQ(shown.delayText, QStringLiteral("0"));
    // The trigger fell back to RuleEveryTime, so the per-second field is closed even though the
    // rule held a rate.
    EXPECT_FALSE(shown.perSecondEnabled());
    // A name is stored with its Shift-JIS bytes.
    form.name = QString::fromUtf8("ｱﾝｻｰ");
    EXPECT_EQ(form.store().name, qStringToSjis(QString::fromUtf8("ｱﾝｻｰ")));
}

TEST(ReplyRuleForm, AByteOffsetOfAPatternIsShownAtItsCharacter)
{
    // Shift-JIS: ASCII and half-width kana take one byte, kanji and kana two.
    const QString text = QString::fromUtf8("\"あｱb\" 0G");
    const struct
    {
        int offset;
        int index;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {8, 7}, {9, 8}, {100, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(charIndexOfSjisOffset(text, c.offset), c.index) << "offset " << c.offset;
    EXPECT_EQ(charIndexOfSjisOffset(QString(), 0), 0);
}

TEST(CommSettingsForms, ApplyStoresTheRulesOfAPortThatDoesNotRun)
{
    CommSet current;
    current.ports[1].replyRules = {rule("running")};
    // Loading copies each port's rule list into the forms, so the dialog edits copies and nothing
    // reaches the set until apply.
    CommSettingsForms forms = CommSettingsForms::load(current);
    ASSERT_EQ(forms.replyRules[1], current.ports[1].replyRules);
    forms.replyRules[0] = {rule("one"), rule("two")};
    forms.replyRules[1].clear();
    CommSet applied = current;
    // PortLocks{false, true} marks Port 2 as running. Port 1 takes its edited rules, Port 2 keeps
    // the rule it had although its form was cleared, and the call returns false.
    EXPECT_FALSE(applyCommSettings(applied, forms, PortLocks{false, true}));
    EXPECT_EQ(applied.ports[0].replyRules, forms.replyRules[0]);
    EXPECT_EQ(applied.ports[1].replyRules, current.ports[1].replyRules) << "Port 2 runs";
    // With false in place of the locks, Port 2's cleared list is stored.
    applyCommSettings(applied, forms, false);
    EXPECT_TRUE(applied.ports[1].replyRules.empty());
}

// Where a pattern stops parsing is shown at its character, whatever the bytes of the characters
// before it, with the parser's own words for what was expected.
TEST(ReplyRuleForm, APatternProblemIsShownAtTheCharacterWhereParsingStopped)
{
    // Indexes count characters. In "01 0G" parsing stops at G, index 4. In the quoted あ case that
    // G lies at byte 6 but at character 5. Half-width kana take one byte each, so the G after
    // "4F/" is 8 in both counts. An empty match fails at 0, and "*" stops a reply at 3.
    const struct
    {
        const char* text;
        PatternUse use;
        int index; // -1: the pattern parses
    } cases[] = {
        {"01 03 ?? *", PatternUse::Match, -1},   {"01 0G", PatternUse::Match, 4},
        {"\"あ\" 0G", PatternUse::Match, 5}, // あ is two bytes
        {"\"ｱｲ\" 4F/G0", PatternUse::Match, 8},  {"", PatternUse::Match, 0},
        {"\"OK\\r\\n\"", PatternUse::Reply, -1}, {"01 *", PatternUse::Reply, 3},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const std::optional<PatternProblem> problem = patternProblem(text, c.use);
        if (c.index < 0) {
            EXPECT_FALSE(problem) << c.text;
            continue;
        }
        ASSERT_TRUE(problem) << c.text;
        EXPECT_EQ(problem->index, c.index) << c.text;
        // The form's problem carries the same expected text as checkPattern gives for the
        // Shift-JIS bytes, so the dialog reports the parser's words.
        EXPECT_EQ(problem->expected(), checkPattern(qStringToSjis(text), c.use)->expected());
        EXPECT_FALSE(problem->expected().isEmpty()) << c.text;
    }
    ReplyRuleForm form = ReplyRuleForm::load(rule("r", "01 02", "03"));
    // OK is offered only while both patterns parse.
    EXPECT_TRUE(form.okEnabled());
    form.match = QStringLiteral("01 0");
    EXPECT_FALSE(form.okEnabled());
    form.match = QStringLiteral("01 02");
    form.reply = QStringLiteral("??");
    EXPECT_FALSE(form.okEnabled()) << "?? belongs to match patterns";
    // A reply's captures are checked against the match pattern beside it.
    form.match = QStringLiteral("01 ?? *");
    form.reply = QStringLiteral("01 $2 $1");
    EXPECT_FALSE(form.replyProblem());
    form.reply = QStringLiteral("01 $3");
    ASSERT_TRUE(form.replyProblem());
    EXPECT_EQ(form.replyProblem()->index, 4);
    EXPECT_FALSE(form.matchProblem());
    form.match = QStringLiteral("01 0"); // no captures known: the reply is checked for its form
    EXPECT_FALSE(form.replyProblem());
    EXPECT_TRUE(form.matchProblem());
}
