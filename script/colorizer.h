#pragma once
// Colourisers of the script editor: they give every byte of a line a colour (0x00BBGGRR, red in
// the low byte). The keyword colouriser colours words of three groups; the Lua colouriser adds
// comments. A colouriser is shared by the editors that show it and outlives them.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar {

using ColorRef = std::uint32_t; // 0x00BBGGRR

inline constexpr ColorRef kColorBlack = 0x000000;
inline constexpr ColorRef kColorWhite = 0xFFFFFF;
inline constexpr ColorRef kKeywordGroup1Color = 0xC80000; // blue
inline constexpr ColorRef kKeywordGroup2Color = 0x000080; // dark red
inline constexpr ColorRef kKeywordGroup3Color = 0xFF00FF; // magenta
inline constexpr ColorRef kCommentColor = 0x009600;       // green

// A Shift-JIS lead byte: with the byte after it, one character of two cells.
constexpr bool isLeadByte(unsigned char b)
{
    return (b >= 0x80 && b < 0xA0) || b >= 0xE0;
}
constexpr bool isLeadByte(char b)
{
    return isLeadByte(static_cast<unsigned char>(b));
}
// The C library's alphanumeric test in the "C" locale.
constexpr bool isWordByte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

class KeywordColorizer
{
public:
    virtual ~KeywordColorizer() = default;

    // Adds a word to group 1, 2 or 3; a word already in that group is not added twice.
    void addWord(int group, std::string_view word);
    bool contains(int group, std::string_view word) const;
    // Off (the default): words match exactly; on: ASCII letters match in either case.
    void setIgnoreCase(bool ignoreCase);

    // One colour per byte of `line`.
    virtual void colorLine(std::string_view line, std::vector<ColorRef>& colors) const;

protected:
    void colorKeywords(std::string_view line, std::vector<ColorRef>& colors) const;

private:
    std::string key(std::string_view word) const;
    std::set<std::string, std::less<>> m_groups[3];
    bool m_ignoreCase = false;
};

class LuaColorizer : public KeywordColorizer
{
public:
    void colorLine(std::string_view line, std::vector<ColorRef>& colors) const override;
};

} // namespace quellmar
