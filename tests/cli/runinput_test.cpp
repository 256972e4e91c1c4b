// The commands of `quellmar run` read from standard input.

#include "cli/runinput.h"
#include "cli/runoptions.h"

#include <gtest/gtest.h>

namespace quellmar::cli {
namespace {

using Kind = RunCommand::Kind;

// Builds the expected value for a command without a time; the port is the zero-based index, so the
// text "start 2" is expected as port 1.
RunCommand command(Kind kind, int port = 0, bool on = false, ByteBuffer bytes = {})
{
    // Fields are filled in declaration order: kind, port, on/off flag, bytes; the time is left at
    // its default.
    return RunCommand{kind, port, on, std::move(bytes)};
}

// Adds a time to the expected command for the wait, sleep and expect cases, which the positional
// helper cannot set.
RunCommand timed(Kind kind, int port, std::chrono::milliseconds time, ByteBuffer bytes = {})
{
    RunCommand result = command(kind, port, false, std::move(bytes));
    result.time = time;
    return result;
}

// Each case pairs an input line with the command the parser must return; whitespace, tabs and a
// trailing carriage return around words are ignored, and a blank line yields Nothing.
TEST(RunInput, ParsesEveryCommand)
{
    using namespace std::chrono_literals;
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
        {"wait 1", timed(Kind::Wait, 0, 10000ms)},
        {"wait 2 0.25", timed(Kind::Wait, 1, 250ms)},
        {"sleep 1.5", timed(Kind::Sleep, 0, 1500ms)},
        {"sleep 0", timed(Kind::Sleep, 0, 0ms)},
        {"expect 1 06", timed(Kind::Expect, 0, 10000ms, ByteBuffer("\x06"))},
        {"expect 2 4f4B0d0a 2", timed(Kind::Expect, 1, 2000ms, ByteBuffer("OK\r\n"))},
    };
    // The cases also fix the defaults: a wait or expect without SECONDS is expected to last
    // 10000ms, and "0.25" seconds is expected as 250ms.
    for (const auto& c : cases) {
        const auto parsed = parseRunCommand(QString::fromLatin1(c.line));
        // ASSERT ends the whole test on the first line that fails to parse, so the result is never
        // dereferenced while it holds an error.
        ASSERT_TRUE(parsed.ok()) << c.line << ": " << parsed.error().toStdString();
        EXPECT_EQ(*parsed, c.expected) << c.line;
    }
}

// Each refused line must produce exactly this message, so any change to the wording of an error
// has to be matched here.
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
        {"wait", "\"wait\" takes the form \"wait N [SECONDS]\""},
        {"wait 3", "port \"3\" is not 1 or 2 (\"wait N [SECONDS]\")"},
        {"wait 1 soon", "wait: \"soon\" is not a number of seconds from 0 to 86400"},
        {"wait 1 2 3", "\"wait 1 2 3\" takes the form \"wait N [SECONDS]\""},
        {"sleep", "\"sleep\" takes the form \"sleep SECONDS\""},
        {"sleep -1", "sleep: \"-1\" is not a number of seconds from 0 to 86400"},
        {"expect 1", "\"expect 1\" takes the form \"expect N HEX [SECONDS]\""},
        {"expect 1 4f 4b", "expect: \"4b\" is not a number of seconds from 0 to 86400"},
        {"expect 1 4", "expect: \"4\" has an odd number of hex digits"},
        {"expect 1 zz 1", "expect: \"zz\" is not a hex byte"},
        {"START 1", "unknown command \"START\"; the commands are start N, stop N, send N, "
                    "editor HEX, rts N on|off, dtr N on|off, break N on|off, clear N, flush N, "
                    "wait N [SECONDS], sleep SECONDS, expect N HEX [SECONDS], quit (N is 1 or 2)"},
        {"sendx 1", "unknown command \"sendx\"; the commands are start N, stop N, send N, "
                    "editor HEX, rts N on|off, dtr N on|off, break N on|off, clear N, flush N, "
                    "wait N [SECONDS], sleep SECONDS, expect N HEX [SECONDS], quit (N is 1 or 2)"},
    };
    // The cases show that editor takes several hex words, each of which must have an even digit
    // count on its own ("41 4 42" fails on "4"), while expect takes one hex word, so a second word
    // such as "4b" is read as SECONDS and refused.
    for (const auto& c : cases) {
        const auto parsed = parseRunCommand(QString::fromLatin1(c.line));
        ASSERT_FALSE(parsed.ok()) << c.line;
        // "0x41" is refused on "0x" because hex is read two digits at a time and the first pair
        // already fails.
        EXPECT_EQ(parsed.error().toStdString(), c.message) << c.line;
    }
}

// Options may come in any order, with the set file placed anywhere among them; "--for 2.5" is
// expected as 2500ms.
TEST(RunOptions, ParsesTheCommandLine)
{
    using namespace std::chrono_literals;
    const auto words = [](const char* line) {
        // Splitting with SkipEmptyParts turns "" into an empty list, which is why the first error
        // case reports a missing set file.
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
    full.scriptMemoryMiB = 64;
    RunOptions plain;
    plain.setPath = QStringLiteral("a.vkr");
    // Out-of-range --max-log values are not errors: 3 is expected to become 10 and 100000 to
    // become 9999.
    RunOptions clampedLow = plain;
    clampedLow.maxLog = 10;
    RunOptions clampedHigh = plain;
    clampedHigh.maxLog = 9999;
    RunOptions zero = plain;
    // "--for 0" is accepted and stored as 0ms, unlike "--for -1", which is refused.
    zero.duration = 0ms;

    const struct
    {
        const char* line;
        RunOptions expected;
    } cases[] = {
        {"a.vkr", plain},
        {"--quiet --max-log 50 --port2 null-modem:B a.vkr --for 2.5 --log out.vkl --autosave dir "
         "--port1 /dev/pts/3 --script-memory 64",
         full},
        {"a.vkr --max-log 3", clampedLow},
        {"a.vkr --max-log 100000", clampedHigh},
        {"a.vkr --for 0", zero},
    };
    for (const auto& c : cases) {
        // ASSERT stops the test before the dereference when a line that should parse fails.
        const auto parsed = parseRunOptions(words(c.line));
        ASSERT_TRUE(parsed.ok()) << c.line << ": " << parsed.error().toStdString();
        EXPECT_EQ(*parsed, c.expected) << c.line;
    }
    // A clamped --max-log is said, one within the range is not.
    EXPECT_EQ(maxLogNote(words("a.vkr --max-log 3"), clampedLow).value_or(QString()).toStdString(),
              "--max-log 3 is outside 10..9999: the log keeps 10 records");
    // maxLogNote is given both the words and the parsed options; it returns text only when the
    // given value differs from the clamped one, so 50 within range and an absent option both give
    // no note.
    EXPECT_FALSE(maxLogNote(words("a.vkr --max-log 50"), full).has_value());
    EXPECT_FALSE(maxLogNote(words("a.vkr"), plain).has_value());

    // Numeric checks refuse "nan" and "1e9" (above 31536000 seconds), and a whole-number option
    // refuses a fractional value such as "1.5".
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
        {"a.vkr --script-memory 0",
         "--script-memory \"0\" is not a whole number of MiB from 1 to 65536"},
        {"a.vkr --script-memory 1.5",
         "--script-memory \"1.5\" is not a whole number of MiB from 1 to 65536"},
    };
    for (const auto& c : errors) {
        const auto parsed = parseRunOptions(words(c.line));
        ASSERT_FALSE(parsed.ok()) << c.line;
        EXPECT_EQ(parsed.error().toStdString(), c.message) << c.line;
    }
}

TEST(RunInput, ControlCharactersAreShownEscaped)
{
    // The literal is split after \x01 so that the hex escape does not also absorb the following
    // "b"; tab is kept as is, while 0x01, ESC and DEL become \x01, \x1b and \x7f.
    EXPECT_EQ(escapeControls(u"a\x01"
                             "b\x1b[2J\tc\x7f")
                  .toStdString(),
              "a\\x01b\\x1b[2J\tc\\x7f");
    // A backspace inside the command word makes it unknown, and the error quotes that word raw, so
    // it has to be escaped before the comparison.
    const auto parsed = parseRunCommand(u"st\x08op 1");
    ASSERT_FALSE(parsed.ok());
    EXPECT_TRUE(escapeControls(parsed.error()).startsWith(u"unknown command \"st\\x08op\""));
}

} // namespace
} // namespace quellmar::cli
