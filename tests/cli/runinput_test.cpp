// The commands of `quellmar run` read from standard input.

#include "cli/runinput.h"
#include "cli/runoptions.h"

#include <gtest/gtest.h>

namespace quellmar::cli {
namespace {

using Kind = RunCommand::Kind;

RunCommand command(Kind kind, int port = 0, bool on = false, ByteBuffer bytes = {})
{
    return RunCommand{kind, port, on, std::move(bytes)};
}

TEST(RunInput, ParsesEveryCommand)
{
    const struct
    {
        const char* line;
        RunCommand expected;
    } cases[] = {
        {"start 1", command(Kind::Start, 0)},
        {"start 2", command(Kind::Start, 1)},
        {"stop 2", command(Kind::Stop, 1)},
        {"send 1", command(Kind::Send, 0)},
        {"  send\t2  \r", command(Kind::Send, 1)},
        {"rts 1 on", command(Kind::Rts, 0, true)},
        {"rts 2 off", command(Kind::Rts, 1, false)},
        {"dtr 2 on", command(Kind::Dtr, 1, true)},
        {"break 1 on", command(Kind::Break, 0, true)},
        {"break 1 off", command(Kind::Break, 0, false)},
        {"clear 2", command(Kind::Clear, 1)},
        {"flush 1", command(Kind::Flush, 0)},
        {"quit", command(Kind::Quit)},
        {"", command(Kind::Nothing)},
        {"   \t", command(Kind::Nothing)},
        {"editor 41 42 0d", command(Kind::Editor, 0, false, ByteBuffer("AB\r"))},
        {"editor 41420D", command(Kind::Editor, 0, false, ByteBuffer("AB\r"))},
        {"editor 4142 0d00ff", command(Kind::Editor, 0, false, ByteBuffer("AB\r\0\xff", 5))},
        {"editor", command(Kind::Editor)},
    };
    for (const auto& c : cases) {
        const auto parsed = parseRunCommand(QString::fromLatin1(c.line));
        ASSERT_TRUE(parsed.ok()) << c.line << ": " << parsed.error().toStdString();
        EXPECT_EQ(*parsed, c.expected) << c.line;
    }
}

TEST(RunInput, RefusesEverythingElseWithAClearMessage)
{
    const struct
    {
        const char* line;
        const char* message;
    } cases[] = {
        {"start", "\"start\" takes the form \"start N\""},
        {"start 3", "port \"3\" is not 1 or 2 (\"start N\")"},
        {"start 0", "port \"0\" is not 1 or 2 (\"start N\")"},
        {"start 1 2", "\"start 1 2\" takes the form \"start N\""},
        {"stop one", "port \"one\" is not 1 or 2 (\"stop N\")"},
        {"rts 1", "\"rts 1\" takes the form \"rts N on|off\""},
        {"dtr 1 yes", "\"yes\" is neither on nor off (\"dtr N on|off\")"},
        {"break 2 ON", "\"ON\" is neither on nor off (\"break N on|off\")"},
        {"quit now", "\"quit now\" takes the form \"quit\""},
        {"editor 4", "editor: \"4\" has an odd number of hex digits"},
        {"editor 41 4 42", "editor: \"4\" has an odd number of hex digits"},
        {"editor 4g", "editor: \"4g\" is not a hex byte"},
        {"editor 0x41", "editor: \"0x\" is not a hex byte"},
        {"START 1", "unknown command \"START\"; the commands are start N, stop N, send N, "
                    "editor HEX, rts N on|off, dtr N on|off, break N on|off, clear N, flush N, "
                    "quit (N is 1 or 2)"},
        {"sendx 1", "unknown command \"sendx\"; the commands are start N, stop N, send N, "
                    "editor HEX, rts N on|off, dtr N on|off, break N on|off, clear N, flush N, "
                    "quit (N is 1 or 2)"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseRunCommand(QString::fromLatin1(c.line));
        ASSERT_FALSE(parsed.ok()) << c.line;
        EXPECT_EQ(parsed.error().toStdString(), c.message) << c.line;
    }
}

TEST(RunOptions, ParsesTheCommandLine)
{
    using namespace std::chrono_literals;
    const auto words = [](const char* line) {
        return QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
    };
    RunOptions full;
    full.setPath = QStringLiteral("a.vkr");
    full.devicePaths = {QStringLiteral("/dev/pts/3"), QStringLiteral("null-modem:B")};
    full.duration = 2500ms;
    full.logPath = QStringLiteral("out.vkl");
    full.maxLog = 50;
    full.autoSaveDirectory = QStringLiteral("dir");
    full.quiet = true;
    RunOptions plain;
    plain.setPath = QStringLiteral("a.vkr");
    RunOptions clampedLow = plain;
    clampedLow.maxLog = 10;
    RunOptions clampedHigh = plain;
    clampedHigh.maxLog = 9999;
    RunOptions zero = plain;
    zero.duration = 0ms;

    const struct
    {
        const char* line;
        RunOptions expected;
    } cases[] = {
        {"a.vkr", plain},
        {"--quiet --max-log 50 --port2 null-modem:B a.vkr --for 2.5 --log out.vkl --autosave dir "
         "--port1 /dev/pts/3",
         full},
        {"a.vkr --max-log 3", clampedLow},
        {"a.vkr --max-log 100000", clampedHigh},
        {"a.vkr --for 0", zero},
    };
    for (const auto& c : cases) {
        const auto parsed = parseRunOptions(words(c.line));
        ASSERT_TRUE(parsed.ok()) << c.line << ": " << parsed.error().toStdString();
        EXPECT_EQ(*parsed, c.expected) << c.line;
    }

    const struct
    {
        const char* line;
        const char* message;
    } errors[] = {
        {"", "missing set file"},
        {"--quiet", "missing set file"},
        {"a.vkr b.vkr", "more than one set file given (a.vkr, b.vkr)"},
        {"a.vkr --for", "--for needs a value"},
        {"a.vkr --for -1", "--for \"-1\" is not a number of seconds from 0 to 31536000"},
        {"a.vkr --for nan", "--for \"nan\" is not a number of seconds from 0 to 31536000"},
        {"a.vkr --for 1e9", "--for \"1e9\" is not a number of seconds from 0 to 31536000"},
        {"a.vkr --max-log 5x", "--max-log \"5x\" is not a whole number"},
        {"a.vkr --log a --log b", "--log is given twice"},
        {"a.vkr --verbose", "unknown option --verbose"},
    };
    for (const auto& c : errors) {
        const auto parsed = parseRunOptions(words(c.line));
        ASSERT_FALSE(parsed.ok()) << c.line;
        EXPECT_EQ(parsed.error().toStdString(), c.message) << c.line;
    }
}

} // namespace
} // namespace quellmar::cli
