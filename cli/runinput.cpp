/*
 * Turns one line of standard input into a RunCommand or an error text. parseRunCommand splits the
 * line into words and dispatches on the first one. "editor" sends the rest of the raw line to
 * parseHexBytes. "wait", "sleep" and "expect" go to parseRigCommand. The other command words are
 * looked up in kCommands and passed to parseArguments. Ports are typed 1 or 2 and stored as 0 or
 * 1, and SECONDS become milliseconds through parseSeconds.
 */
#include "cli/runinput.h"

#include <QStringList>

#include <array>
#include <cmath>

namespace quellmar::cli {

namespace {

using Kind = RunCommand::Kind;

// How many words a table entry takes in all, as computed in parseArguments: None means the command
// word alone, Port means 2 words and PortAndSwitch means 3.
enum class Args { None, Port, PortAndSwitch };

struct CommandWord
{
    const char* word;
    Kind kind;
    Args args;
};

// Only commands of those three fixed shapes are listed; editor, wait, sleep and expect are matched
// before this table is searched.
constexpr std::array<CommandWord, 9> kCommands = {{
    {"start", Kind::Start, Args::Port},
    {"stop", Kind::Stop, Args::Port},
    {"send", Kind::Send, Args::Port},
    {"rts", Kind::Rts, Args::PortAndSwitch},
    {"dtr", Kind::Dtr, Args::PortAndSwitch},
    {"break", Kind::Break, Args::PortAndSwitch},
    {"clear", Kind::Clear, Args::Port},
    {"flush", Kind::Flush, Args::Port},
    {"quit", Kind::Quit, Args::None},
}};

// Shown in the unknown-command error, so a new command also needs adding to this text.
const char* const kKnown = "start N, stop N, send N, editor HEX, rts N on|off, dtr N on|off, "
                           "break N on|off, clear N, flush N, wait N [SECONDS], sleep SECONDS, "
                           "expect N HEX [SECONDS], quit (N is 1 or 2)";

// One day: the largest SECONDS that wait, sleep and expect accept.
constexpr double kMaxCommandSeconds = 86400;
// Used by wait and expect when their SECONDS word is left out.
constexpr auto kDefaultWait = std::chrono::seconds(10);

// Splits on space, tab, CR and LF and skips empty words, so " rts\t1  on\r" gives ["rts", "1",
// "on"]. std::exchange hands the word over and leaves it empty for the next one.
QStringList wordsOf(QStringView line)
{
    QStringList words;
    QString word;
    for (QChar c : line) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            if (!word.isEmpty()) words.append(std::exchange(word, QString()));
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty()) words.append(word);
    return words;
}

// Gives -1 for a non-hex character, which parseHexBytes turns into its error.
int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

// "rts 2 off" expects 3 words and gives port 1, on false. The port word must be exactly "1" or
// "2", so "01" is refused.
Result<RunCommand, QString> parseArguments(const CommandWord& command, const QStringList& words)
{
    const QString usage = QString::fromLatin1(command.word) +
                          (command.args == Args::None   ? QString()
                           : command.args == Args::Port ? QStringLiteral(" N")
                                                        : QStringLiteral(" N on|off"));
    const qsizetype expected = command.args == Args::None ? 1 : command.args == Args::Port ? 2 : 3;
    if (words.size() != expected)
        return QStringLiteral("\"%1\" takes the form \"%2\"").arg(words.join(u' '), usage);
    RunCommand result;
    result.kind = command.kind;
    if (expected >= 2) {
        if (words[1] != u"1" && words[1] != u"2")
            return QStringLiteral("port \"%1\" is not 1 or 2 (\"%2\")").arg(words[1], usage);
        result.port = words[1] == u"1" ? 0 : 1;
    }
    if (expected == 3) {
        if (words[2] != u"on" && words[2] != u"off")
            return QStringLiteral("\"%1\" is neither on nor off (\"%2\")").arg(words[2], usage);
        result.on = words[2] == u"on";
    }
    return result;
}

// Rounds to the nearest millisecond: "1.5" gives 1500 and "0.0004" gives 0. The isfinite check
// keeps infinity and NaN out of llround.
Result<std::chrono::milliseconds, QString> parseSeconds(const QString& word)
{
    bool ok = false;
    const double seconds = word.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > kMaxCommandSeconds)
        return QStringLiteral("\"%1\" is not a number of seconds from 0 to %2")
            .arg(word)
            .arg(kMaxCommandSeconds, 0, 'f', 0);
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// "wait N [SECONDS]", "sleep SECONDS", "expect N HEX [SECONDS]".
Result<RunCommand, QString> parseRigCommand(Kind kind, const QStringList& words)
{
    // `fixed` is the word count without the optional SECONDS. "expect 1 4142 2.5" has 4 words,
    // fixed+1, and gives port 0, bytes 0x41 0x42 and 2500 ms. "wait 2" gives port 1 and the
    // default 10 s.
    const char* usage = kind == Kind::Wait    ? "wait N [SECONDS]"
                        : kind == Kind::Sleep ? "sleep SECONDS"
                                              : "expect N HEX [SECONDS]";
    const qsizetype fixed = kind == Kind::Wait ? 2 : kind == Kind::Sleep ? 2 : 3;
    const bool timeOptional = kind != Kind::Sleep;
    if (words.size() != fixed && !(timeOptional && words.size() == fixed + 1))
        return QStringLiteral("\"%1\" takes the form \"%2\"")
            .arg(words.join(u' '), QLatin1String(usage));
    RunCommand result;
    result.kind = kind;
    result.time = kDefaultWait;
    if (kind != Kind::Sleep) {
        if (words[1] != u"1" && words[1] != u"2")
            return QStringLiteral("port \"%1\" is not 1 or 2 (\"%2\")")
                .arg(words[1], QLatin1String(usage));
        result.port = words[1] == u"1" ? 0 : 1;
    }
    if (kind == Kind::Expect) {
        // HEX is the single word words[2]. Spaced pairs would add words and already fail the count
        // check above.
        auto bytes = parseHexBytes(words[2]);
        if (!bytes) return QStringLiteral("expect: %1").arg(bytes.error());
        if (bytes->isEmpty()) return QStringLiteral("expect: no bytes to expect");
        result.bytes = std::move(*bytes);
    }
    // For sleep the required second word is the time. For wait and expect, only a word beyond
    // `fixed` is the time.
    if (words.size() > (kind == Kind::Sleep ? 1 : fixed)) {
        auto time = parseSeconds(words.last());
        if (!time) return QStringLiteral("%1: %2").arg(words[0], time.error());
        result.time = *time;
    }
    return result;
}

} // namespace

// Code points below 0x20 other than TAB, and DEL, become \x plus two lowercase hex digits, so CR
// turns into "\x0d". All other characters are copied as they are.
QString escapeControls(QStringView line)
{
    QString out;
    out.reserve(line.size());
    for (QChar c : line) {
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Splitting into words lets pairs be spaced or run together. Each word is read two digits at a
// time, high then low, so "0d" gives 0*16+13 = 13. Text without words gives an empty buffer and no
// error. The first bad word ends parsing with no partial result.
Result<ByteBuffer, QString> parseHexBytes(QStringView text)
{
    ByteBuffer bytes;
    for (const QString& word : wordsOf(text)) {
        if (word.size() % 2 != 0)
            return QStringLiteral("\"%1\" has an odd number of hex digits").arg(word);
        for (qsizetype i = 0; i < word.size(); i += 2) {
            const int high = hexDigit(word[i]);
            const int low = hexDigit(word[i + 1]);
            if (high < 0 || low < 0)
                return QStringLiteral("\"%1\" is not a hex byte").arg(word.mid(i, 2));
            bytes.append(char(high * 16 + low));
        }
    }
    return bytes;
}

Result<RunCommand, QString> parseRunCommand(QStringView line)
{
    const QStringList words = wordsOf(line);
    // A blank line is the default RunCommand, kind Nothing.
    if (words.isEmpty()) return RunCommand{};
    if (words[0] == u"editor") {
        // Bytes come from the raw line after "editor" (6 characters), not from the words, so
        // "editor 41 42" keeps both pairs.
        const qsizetype start = line.indexOf(u"editor") + 6;
        auto bytes = parseHexBytes(line.mid(start));
        if (!bytes) return QStringLiteral("editor: %1").arg(bytes.error());
        RunCommand result;
        result.kind = Kind::Editor;
        result.bytes = std::move(*bytes);
        return result;
    }
    if (words[0] == u"wait") return parseRigCommand(Kind::Wait, words);
    if (words[0] == u"sleep") return parseRigCommand(Kind::Sleep, words);
    if (words[0] == u"expect") return parseRigCommand(Kind::Expect, words);
    // Matching is exact and case-sensitive, so "Start" is unknown.
    for (const CommandWord& command : kCommands)
        if (words[0] == QLatin1String(command.word)) return parseArguments(command, words);
    return QStringLiteral("unknown command \"%1\"; the commands are %2")
        .arg(words[0], QLatin1String(kKnown));
}

} // namespace quellmar::cli
