#include "cli/runinput.h"

#include <QStringList>

#include <array>

namespace quellmar::cli {

namespace {

using Kind = RunCommand::Kind;

enum class Args { None, Port, PortAndSwitch };

struct CommandWord
{
    const char* word;
    Kind kind;
    Args args;
};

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

const char* const kKnown = "start N, stop N, send N, editor HEX, rts N on|off, dtr N on|off, "
                           "break N on|off, clear N, flush N, quit (N is 1 or 2)";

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

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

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

} // namespace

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
    if (words.isEmpty()) return RunCommand{};
    if (words[0] == u"editor") {
        const qsizetype start = line.indexOf(u"editor") + 6;
        auto bytes = parseHexBytes(line.mid(start));
        if (!bytes) return QStringLiteral("editor: %1").arg(bytes.error());
        RunCommand result;
        result.kind = Kind::Editor;
        result.bytes = std::move(*bytes);
        return result;
    }
    for (const CommandWord& command : kCommands)
        if (words[0] == QLatin1String(command.word)) return parseArguments(command, words);
    return QStringLiteral("unknown command \"%1\"; the commands are %2")
        .arg(words[0], QLatin1String(kKnown));
}

} // namespace quellmar::cli
