/*
 * Colours a line byte by byte: words of three groups get their group's colour, and the Lua variant
 * then paints the comment colour from an unquoted "--" to the end. Groups are sets keyed by the
 * word, or by its ASCII-lowered form when case is ignored, so every lookup must build its key the
 * same way, and setIgnoreCase rebuilds all keys when the mode changes.
 */
#include "script/colorizer.h"

#include <algorithm>

namespace quellmar {

namespace {

char lowerAscii(char c)
{
    // Only A to Z change; bytes of 0x80 and up, such as Shift-JIS bytes, pass through unchanged.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

std::string KeywordColorizer::key(std::string_view word) const
{
    std::string k(word);
    if (m_ignoreCase) std::transform(k.begin(), k.end(), k.begin(), lowerAscii);
    return k;
}

void KeywordColorizer::addWord(int group, std::string_view word)
{
    // Groups outside 1 to 3 and empty words are dropped silently; the set keeps a single copy of a
    // duplicate.
    if (group < 1 || group > 3 || word.empty()) return;
    m_groups[group - 1].insert(key(word));
}

bool KeywordColorizer::contains(int group, std::string_view word) const
{
    if (group < 1 || group > 3) return false;
    const auto& words = m_groups[group - 1];
    if (!m_ignoreCase) return words.find(word) != words.end();
    return words.find(key(word)) != words.end();
}

void KeywordColorizer::setIgnoreCase(bool ignoreCase)
{
    if (ignoreCase == m_ignoreCase) return;
    m_ignoreCase = ignoreCase;
    for (auto& group : m_groups) {
        // Rekeying lowers every word when case is turned on, so "Then" and "then" merge into one
        // entry.
        std::set<std::string, std::less<>> rekeyed;
        for (const auto& word : group)
            rekeyed.insert(key(word));
        group = std::move(rekeyed);
    }
}

void KeywordColorizer::colorLine(std::string_view line, std::vector<ColorRef>& colors) const
{
    colorKeywords(line, colors);
}

void KeywordColorizer::colorKeywords(std::string_view line, std::vector<ColorRef>& colors) const
{
    // Every byte starts black, and the result has one entry per byte, even for an empty line.
    colors.assign(line.size(), kColorBlack);
    static constexpr ColorRef groupColors[3] = {kKeywordGroup1Color, kKeywordGroup2Color,
                                                kKeywordGroup3Color};
    std::size_t i = 0;
    while (i < line.size()) {
        // A double-byte character is no part of a word, even when its second byte is a letter.
        if (isLeadByte(line[i]) && i + 1 < line.size()) {
            i += 2;
            continue;
        }
        if (!isWordByte(line[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && isWordByte(line[i]))
            ++i;
        const std::string_view word = line.substr(start, i - start);
        // Groups are tried from 1 to 3 and the first hit wins: a word in groups 1 and 3 gets group
        // 1's colour.
        for (int group = 0; group < 3; ++group) {
            if (contains(group + 1, word)) {
                std::fill(colors.begin() + std::ptrdiff_t(start),
                          colors.begin() + std::ptrdiff_t(i), groupColors[group]);
                break;
            }
        }
    }
}

void LuaColorizer::colorLine(std::string_view line, std::vector<ColorRef>& colors) const
{
    // A line that starts with "--" is wholly comment, and keyword colouring is skipped.
    if (line.size() >= 2 && line[0] == '-' && line[1] == '-') {
        colors.assign(line.size(), kCommentColor);
        return;
    }
    colorKeywords(line, colors);

    // Escaped quotes do not open or close a quoted text: they become two neutral bytes.
    std::string copy(line);
    for (std::size_t i = 0; i + 1 < copy.size(); ++i) {
        if (copy[i] == '\\' && (copy[i + 1] == '\'' || copy[i + 1] == '"')) {
            copy[i] = ' ';
            copy[i + 1] = ' ';
            ++i;
        }
    }
    enum class State { Normal, Single, Double };
    State state = State::Normal;
    // Quotes only track state: quoted bytes keep their keyword colours, and a single quote inside
    // double quotes (or the reverse) does not close them. Example: in print("a--b") --x the first
    // "--" lies inside double quotes and is ignored, while the second paints from its first dash
    // to the end.
    for (std::size_t i = 0; i < copy.size(); ++i) {
        const char c = copy[i];
        if (isLeadByte(c)) {
            ++i;
            continue;
        }
        switch (state) {
        case State::Normal:
            if (c == '\'') {
                state = State::Single;
            } else if (c == '"') {
                state = State::Double;
            } else if (c == '-' && i + 1 < copy.size() && copy[i + 1] == '-') {
                std::fill(colors.begin() + std::ptrdiff_t(i), colors.end(), kCommentColor);
                return;
            }
            break;
        case State::Single:
            if (c == '\'') state = State::Normal;
            break;
        case State::Double:
            if (c == '"') state = State::Normal;
            break;
        }
    }
}

} // namespace quellmar
