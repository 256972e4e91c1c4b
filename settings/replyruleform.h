#pragma once
// The dialog that edits one reply rule, as plain state: the texts of its edits, the choices of
// its combos, where a pattern stops parsing while it is typed, and which controls are enabled.
// OK stays disabled while either pattern does not parse.

#include "settings/replypattern.h"
#include "settings/replyrule.h"

#include <QString>

#include <optional>

namespace quellmar {

namespace pagelimit {
constexpr int kRuleName = 64;
constexpr int kRulePattern = 1024;
constexpr int kRuleDelay = 7;     // milliseconds
constexpr int kRulePerSecond = 5; // answers in a second
} // namespace pagelimit

// A pattern that does not parse, for the edit that shows it: the character of the edit's
// text where parsing stopped (the text's length when it ended too early) and what was
// expected there.
struct PatternProblem
{
    int index = 0;
    PatternNeed need = PatternNeed::MatchItem;
    int highest = 0; // of PatternNeed::CaptureRange
    QString expected() const { return patternNeedText(need, highest); }
    friend bool operator==(const PatternProblem&, const PatternProblem&) = default;
};

// The character of `text` in which byte `offset` of its Shift-JIS form lies; the text's
// length for an offset at or past its end.
int charIndexOfSjisOffset(const QString& text, int offset);

// `text` checked as a pattern for `use`; nullopt when it parses.
std::optional<PatternProblem> patternProblem(const QString& text, PatternUse use);

struct ReplyRuleForm
{
    QString name;
    bool enabled = true;
    QString match;
    int how = RuleEquals;
    QString reply;
    int target = 0;
    QString delayText;
    int trigger = RuleEveryTime;
    QString perSecondText;
    ReplyRule base; // what the form does not show is kept as it was

    static ReplyRuleForm load(const ReplyRule& rule);
    // The rule as the form holds it: numbers read from their edits and brought into the ranges
    // a set holds (a delay up to an hour, 1 to 10000 answers a second).
    ReplyRule store() const;

    std::optional<PatternProblem> matchProblem() const
    {
        return patternProblem(match, PatternUse::Match);
    }
    // The reply as a reply of this match: a `$n` past the match pattern's captures is a fault.
    std::optional<PatternProblem> replyProblem() const;
    bool perSecondEnabled() const { return trigger == RuleRateLimited; }
    bool okEnabled() const { return !matchProblem() && !replyProblem(); }
};

} // namespace quellmar
