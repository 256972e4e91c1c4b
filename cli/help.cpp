/*
 * Holds the help texts of the headless commands and answers help and version requests before any
 * command runs. answerHelpOrVersion looks at the first word: --version, -h, --help or help, or
 * else a command named in kHelps with a help word anywhere after it. A text that is found goes to
 * standard output with exit code 0. An unknown help topic goes to standard error together with the
 * usage, with exit code 2. Any other argument list gives nullopt, so the caller goes on with the
 * command itself. kHelps is the one table used both for looking up texts and for listing the
 * command names.
 */
#include "cli/help.h"

#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifndef QUELLMAR_VERSION
// It must be a string literal, because answerHelpOrVersion joins it to other literals at compile
// time. Without a definition, --version prints "quellmar unknown".
#define QUELLMAR_VERSION "unknown"
#endif

namespace quellmar::cli {

namespace {

// Printed for help with no topic and after an unknown topic; usageText hands the same text to
// callers that report usage faults.
const char* const kUsage =
    "usage: quellmar [SET.vkr]            start the window (with the set)\n"
    "       quellmar set show SET.vkr\n"
    "       quellmar set make SET.json OUT.vkr\n"
    "       quellmar log show PATH... [--set SET.vkr] [FILTERS]\n"
    "       quellmar log export PATH... (--csv OUT | --text OUT | --vkl OUT) [--set SET.vkr]\n"
    "                                   [FILTERS]\n"
    "       quellmar log find PATH... (BYTES | --text TEXT [--ignore-case]) [FILTERS]\n"
    "       quellmar ports\n"
    "       quellmar info DEV                   (DEV: COM1..COM128 or a device path)\n"
    "       quellmar doctor [--baud RATE]... [DEV...]   why a device cannot be opened\n"
    "       quellmar run SET.vkr [--port1 DEV] [--port2 DEV] [--for SECONDS] [--log OUT.vkl]\n"
    "                    [--max-log N] [--autosave DIR] [--script-memory MIB] [--quiet]\n"
    "       quellmar --help | -h | help [COMMAND]     quellmar COMMAND --help\n"
    "       quellmar --version\n";

// Printed for `help set`, `set --help` and any `set ...` line that holds -h or --help.
const char* const kSetHelp =
    "usage: quellmar set show SET.vkr\n"
    "       quellmar set make SET.json OUT.vkr\n"
    "\n"
    "set show prints the set file as JSON; set make writes a set file (version 103, or 104\n"
    "when it holds reply rules or the newer frame modes) from JSON, keys that are missing\n"
    "keep their defaults and values out of range are refused with the key and the allowed\n"
    "range. docs/sets.md describes every key.\n"
    "\n"
    "SET.vkr and SET.json are files or pipes that a program writes (/dev/stdin); a FIFO\n"
    "without a writer, a terminal or another device is refused, not waited on. OUT.vkr is\n"
    "replaced whole once it is written, and only when it is a regular file or does not exist:\n"
    "a FIFO, a device or a link to one is refused and left as it is.\n"
    "\n"
    "Exit status: 0 done; 2 bad usage, a file that cannot be read or written, or a value\n"
    "out of range.\n";

// Printed for `help log` and any `log ...` line that holds a help word; the usage text of
// logcommands.cpp is a shorter copy of it.
const char* const kLogHelp =
    "usage: quellmar log show PATH... [--set SET.vkr] [FILTERS]\n"
    "       quellmar log export PATH... (--csv OUT | --text OUT | --vkl OUT) [--set SET.vkr]\n"
    "                                   [FILTERS]\n"
    "       quellmar log find PATH... BYTES [FILTERS] [--set SET.vkr]\n"
    "       quellmar log find PATH... --text TEXT [--ignore-case] [FILTERS] [--set SET.vkr]\n"
    "\n"
    "log show prints the rows the log view shows for the records (No., ID, Time, Contents\n"
    "joined by TABs); log export writes them as CSV or text (Shift-JIS) or, with --vkl, as a\n"
    "log file; log find prints the rows of the records that hold BYTES or TEXT. The display\n"
    "settings of --set apply (the defaults without it).\n"
    "\n"
    "PATH is a log file or a folder of log files (the real-time auto-save files). Several\n"
    "paths or a folder are read as one journal in time order (files by their first record),\n"
    "every record of it, and No. counts the records of the whole journal. One file alone\n"
    "without filters, --vkl or find keeps the log's own reading: its newest 9999 records;\n"
    "it may also be a pipe that a program writes (/dev/stdin). A FIFO without a writer, a\n"
    "terminal or another device is refused, not waited on.\n"
    "\n"
    "Nothing is left out in silence: a file that cannot be opened, what is no regular file\n"
    "(a FIFO, a device, a link to one or to nothing; it is not opened) and a damaged file are\n"
    "named with the reason and the offset of the damage; the records before the damage and\n"
    "the other files are still used. A folder without log files is an error. The newest file\n"
    "may end inside a record its writer is still writing: while the file changes (it changed\n"
    "less than a second ago) that record is left out with a note, and a file that rests with\n"
    "a piece of a record at its end, or with less than its header, is damaged there.\n"
    "\n"
    "OUT is replaced whole once the export is complete, and only when it is a regular file or\n"
    "does not exist: a FIFO, a device or a link to one is refused and left as it is.\n"
    "\n"
    "  BYTES              a match pattern of the reply rules (docs/rules.md), found anywhere\n"
    "                     in a record: hex, two digits a byte, ?? for any byte, * for any\n"
    "                     run, '\"text\"' and masks such as 4F/F0: 48454c4c4f, \"02 ?? 03\"\n"
    "  --text TEXT        a text in the records' character code (Shift-JIS): sent and received\n"
    "                     bytes, and the shown text of messages\n"
    "  --ignore-case      ASCII letters of TEXT match either case\n"
    "  --port 1|2         only this port (repeat for both)\n"
    "  --kind sent|received|events   only this kind (may be repeated)\n"
    "  --from TIME, --to TIME        records from/up to this time, both included\n"
    "                     (TIME: 2026-12-13 14:05:09.250, 2026/12/13 14:05 or 2026-12-13)\n"
    "\n"
    "Exit status: log show and log export: 0 done; 1 the output could not be written or no\n"
    "record was left to export; 2 bad usage, an OUT that is no regular file, a folder\n"
    "without log files, or a log or set file that cannot be read in full (what can be read\n"
    "is still shown or exported). log find: 0 a record matched, 1 none did, 2 bad usage,\n"
    "bad BYTES or TIME, a folder without log files, or a file that cannot be read in full\n"
    "(also when a record matched).\n";

const char* const kPortsHelp =
    "usage: quellmar ports\n"
    "\n"
    "One line per serial device found: path, description, USB VID:PID and serial number\n"
    "when known. Exit status: 0.\n";

// The run text is the longest because it also lists the standard-input commands and the exit
// causes.
const char* const kRunHelp =
    "usage: quellmar run SET.vkr [--port1 DEV] [--port2 DEV] [--for SECONDS] [--log OUT.vkl]\n"
    "                    [--max-log N] [--autosave DIR] [--script-memory MIB] [--quiet]\n"
    "\n"
    "Runs the set without a window: starts every port whose portEnabled is on and prints\n"
    "every log row (No., ID, Time, Contents joined by TABs) until --for ends, `quit` is read\n"
    "or SIGINT/SIGTERM arrives. The end of standard input changes nothing. At the end it\n"
    "prints the hit counts of each port's reply rules (docs/rules.md).\n"
    "\n"
    "  --port1 DEV, --port2 DEV  the device of the port instead of the set's\n"
    "                            (/dev/ttyUSB0, null-modem:A, null-modem:B, ...)\n"
    "  --for SECONDS             stop after this long (0 to 31536000)\n"
    "  --log OUT.vkl             write the log there at the end (checked before any port starts)\n"
    "  --max-log N               records the log keeps, 10 to 9999 (default 1000); older\n"
    "                            records leave it, --autosave keeps them all\n"
    "  --autosave DIR            append every record to hourly files in DIR\n"
    "  --script-memory MIB       memory of each port's Lua script, 1 to 65536 MiB (default 256)\n"
    "  --quiet                   print no rows and no rule hits\n"
    "\n"
    "Commands on standard input, one per line (N is 1 or 2):\n"
    "  start N, stop N, send N      the port's start, stop and send commands\n"
    "  editor HEX                   replace the send data editor's bytes (\"41 42 0d\")\n"
    "  rts N on|off, dtr N on|off, break N on|off\n"
    "  clear N, flush N             data clear and data flush of the COM control pane\n"
    "  wait N [SECONDS]             until port N is connected (default 10 s)\n"
    "  sleep SECONDS                read no command for this long\n"
    "  expect N HEX [SECONDS]       until port N receives a record holding the bytes HEX (one\n"
    "                               word: 06, 4f4b0d0a), counted from the command before it\n"
    "                               (an answer to `send` is not missed; default 10 s)\n"
    "  quit                         stop both ports and end\n"
    "A line longer than 64 KiB is dropped up to its newline.\n"
    "\n"
    "Lua function libraries (*.so exporting GetModuleName) are loaded from the current\n"
    "directory, then from the directories of QUELLMAR_LUA_PATH (colon-separated).\n"
    "\n"
    "Exit status:\n"
    "  0  every connection that started ended normally (stop, quit, --for, a signal, a\n"
    "     disconnect rule, the receive time-out, the script's Disconnect() or the library's\n"
    "     disconnect action)\n"
    "  1  a connection ended in failure (open, line settings, queue sizes, events, read,\n"
    "     write, wait, purge, an unknown event, too many waiting bytes, an item longer than\n"
    "     the output queue, a script or library error), auto-save or the --log file could not\n"
    "     be written, a `wait` or `expect` timed out, or a port worker did not end\n"
    "  2  bad usage, a set that cannot be read, or a --log or --autosave destination that\n"
    "     cannot be written\n"
    "\n"
    "Example of a complete device test:\n"
    "  printf 'wait 1\\nsend 1\\nexpect 1 06 2\\nquit\\n' | quellmar run set.vkr\n";

// Each entry pairs a command word with a function that returns its text. Functions rather than
// strings let the texts of info and doctor, which live in their own files, stand in the same
// constexpr table as the local ones; the capture-free lambdas convert to such function pointers.
struct CommandHelp
{
    const char* command;
    const char* (*text)();
};

// The help of `info` and `doctor` lives beside their commands.
constexpr CommandHelp kHelps[] = {
    {"set", [] { return kSetHelp; }},
    {"log", [] { return kLogHelp; }},
    {"ports", [] { return kPortsHelp; }},
    {"run", [] { return kRunHelp; }},
    {"info", infoHelpText},
    {"doctor", doctorHelpText},
};

// The search goes through the table in order and wants an exact, case-sensitive match. Anything
// else, including an empty word, gives nullptr.
const char* helpOf(const QString& command)
{
    for (const CommandHelp& help : kHelps)
        if (command == QLatin1String(help.command)) return help.text();
    return nullptr;
}

// `help TOPIC` for a topic that is no command: bad usage.
int unknownTopic(const QString& topic)
{
    // The names are built from the table, so the list always matches the commands that have help.
    // It gives "set, log, ports, run, info, doctor".
    QByteArray names;
    for (const CommandHelp& help : kHelps)
        names += QByteArray(names.isEmpty() ? "" : ", ") + help.command;
    // The topic is printed as UTF-8, whatever bytes the user typed.
    std::fprintf(stderr, "quellmar: help: no command \"%s\" (the commands are %s)\n",
                 topic.toUtf8().constData(), names.constData());
    std::fputs(kUsage, stderr);
    // Exit code 2, as for the other usage faults.
    return 2;
}

// Only these two words count; "help" is a help word only as the first word, which
// answerHelpOrVersion tests on its own.
bool isHelpWord(const QString& word)
{
    return word == u"--help" || word == u"-h";
}

int print(const char* text)
{
    // fputs adds no newline; every text already ends with one.
    std::fputs(text, stdout);
    return 0;
}

} // namespace

const char* usageText()
{
    return kUsage;
}

std::optional<int> answerHelpOrVersion(const QStringList& args)
{
    // With no words at all, nothing here applies.
    if (args.isEmpty()) return std::nullopt;
    const QString& first = args.first();
    if (first == u"--version") return print("quellmar " QUELLMAR_VERSION "\n");
    // `help`, `--help` and `-h` behave alike. With a second word they look it up as a topic, so
    // `-h log` prints the log help, and any further words are ignored.
    if (isHelpWord(first) || first == u"help") {
        if (args.size() < 2) return print(kUsage);
        // For example, `help doctor` prints the text that doctorHelpText returns.
        if (const char* text = helpOf(args[1])) return print(text);
        return unknownTopic(args[1]);
    }
    // The first word is tested as a command, and every later word as a help word. So `log find
    // a.vkl --help` prints the log help instead of searching, even when --help was meant as the
    // value of --text.
    const char* text = helpOf(first);
    // When the first word is no command, as in `SET.vkr --help`, text is null and the words go
    // back to the caller unanswered.
    if (text && std::any_of(args.begin() + 1, args.end(), isHelpWord)) return print(text);
    return std::nullopt;
}

} // namespace quellmar::cli
