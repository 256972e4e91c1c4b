// quellmar log show | log export | log find: the rows, exports and searches of log files, under
// the display settings of a communication set (the defaults without one). Several files or a
// folder of them are read as one journal in time order.

#include "cli/commands.h"
#include "log/journal.h"
#include "log/journalexport.h"
#include "log/logfile.h"
#include "log/logmatch.h"
#include "log/logrows.h"
#include "log/logstore.h"
#include "platform/regularfile.h"
#include "settings/commset.h"
#include "settings/setfile.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace quellmar::cli {

namespace {

// The commands keep as many records as the window can.
constexpr int kCommandMaxLog = LogStore::kMaxMaxLog;

// The parsed command line. paths takes every word not starting with "--", including "-" and
// single-dash words. For find without --text, the last of them is moved to bytes.
struct LogArguments
{
    QString subCommand;
    QStringList paths;
    // Each option that is not a filter is kept once, with its value, so that a repeat can be
    // detected.
    QMap<QString, QString> options; // "--set", "--csv", "--text", "--vkl" -> path
    LogFilter filter;
    // True after any --port, --kind, --from or --to. It sends even a single file through the
    // journal reading.
    bool filtered = false;
    // log find
    std::optional<QString> text; // --text TEXT
    bool ignoreCase = false;
    QString bytes;
};

// The message comes first, then a short usage, both on standard error. The result is always 2.
int usageError(const QString& message)
{
    printError(message);
    std::fputs(
        "usage: quellmar log show PATH... [--set SET.vkr] [FILTERS]\n"
        "       quellmar log export PATH... (--csv OUT | --text OUT | --vkl OUT) [--set SET.vkr] "
        "[FILTERS]\n"
        "       quellmar log find PATH... BYTES [FILTERS] [--set SET.vkr]\n"
        "       quellmar log find PATH... --text TEXT [--ignore-case] [FILTERS] [--set SET.vkr]\n"
        "  PATH is a log file or a folder of them (the auto-save files); several are read as\n"
        "  one history in time order. One file without filters: its newest 9999 records.\n"
        "  FILTERS: --port 1|2  --kind sent|received|events (each may be repeated)\n"
        "           --from TIME  --to TIME  (TIME as 2026-12-13 14:05:09.250)\n"
        "  BYTES: a reply rule's match pattern, such as 48454c4c4f, \"02 ?? ?? 03\" (?? is any\n"
        "         byte), \"02 * 03\" or '\"NAK\"'\n"
        "  log find exits 0 when a record matched, 1 when none did, 2 on bad input\n",
        stderr);
    return 2;
}

// Adds the value of --port or --kind to the filter; false for a value it does not know.
bool addFilterValue(LogArguments& parsed, const QString& option, const QString& value,
                    std::array<bool, 2>& ports, std::array<bool, 3>& kinds)
{
    if (option == QLatin1String("--port")) {
        if (value != QLatin1String("1") && value != QLatin1String("2")) return false;
        // The arrays live across the calls, so `--port 1 --port 2` marks both ports. The whole
        // array is copied into the filter each time, so the last copy holds every value given.
        ports[value == QLatin1String("1") ? 0 : 1] = true;
        parsed.filter.ports = ports;
    } else {
        // The position in this list is the kind's slot: "events" fills slot 0, "sent" slot 1 and
        // "received" slot 2.
        static const QStringList names{QStringLiteral("events"), QStringLiteral("sent"),
                                       QStringLiteral("received")};
        const qsizetype kind = names.indexOf(value);
        if (kind < 0) return false;
        kinds[std::size_t(kind)] = true;
        parsed.filter.kinds = kinds;
    }
    parsed.filtered = true;
    return true;
}

std::optional<LogArguments> parseArguments(const QStringList& args, QString& problem)
{
    LogArguments parsed;
    if (args.isEmpty()) {
        problem = QStringLiteral("log: missing sub-command (show, export or find)");
        return std::nullopt;
    }
    parsed.subCommand = args.first();
    const bool isFind = parsed.subCommand == QLatin1String("find");
    QStringList allowed{QStringLiteral("--set"), QStringLiteral("--port"), QStringLiteral("--kind"),
                        QStringLiteral("--from"), QStringLiteral("--to")};
    // For export, --text names an output file; for find, --text is the text to search for. The
    // same word has a different meaning in each.
    if (parsed.subCommand == QLatin1String("export"))
        allowed << QStringLiteral("--csv") << QStringLiteral("--text") << QStringLiteral("--vkl");
    if (isFind) allowed << QStringLiteral("--text") << QStringLiteral("--ignore-case");
    std::array<bool, 2> ports{false, false};
    std::array<bool, 3> kinds{false, false, false};
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& word = args[i];
        // A word such as "-x" is taken as a path, not as an unknown option.
        if (!word.startsWith(QLatin1String("--"))) {
            parsed.paths << word;
            continue;
        }
        const bool repeatable = word == QLatin1String("--port") || word == QLatin1String("--kind");
        // --set, --csv and the other single options are refused when given twice; only --port and
        // --kind may repeat.
        if (!allowed.contains(word) || (!repeatable && parsed.options.contains(word))) {
            problem = QStringLiteral("log %1: unknown or repeated option %2")
                          .arg(parsed.subCommand, word);
            return std::nullopt;
        }
        if (word == QLatin1String("--ignore-case")) {
            parsed.ignoreCase = true;
            // It is recorded with an empty value so that a second --ignore-case counts as a
            // repeat.
            parsed.options.insert(word, {});
            continue;
        }
        // The next word is taken as the value whatever it looks like, so `--set --port` reads
        // "--port" as the set's path.
        if (i + 1 >= args.size()) {
            problem = QStringLiteral("log: %1 needs a value").arg(word);
            return std::nullopt;
        }
        const QString value = args[++i];
        if (repeatable) {
            if (!addFilterValue(parsed, word, value, ports, kinds)) {
                problem = QStringLiteral("log %1: %2 takes %3, not \"%4\"")
                              .arg(parsed.subCommand, word,
                                   word == QLatin1String("--port")
                                       ? QStringLiteral("1 or 2")
                                       : QStringLiteral("sent, received or events"),
                                   value);
                return std::nullopt;
            }
        } else if (word == QLatin1String("--from") || word == QLatin1String("--to")) {
            const std::optional<LocalTime> time = parseLogTime(value);
            if (!time) {
                problem = QStringLiteral("log %1: %2 \"%3\" is not a time such as "
                                         "2026-12-13 14:05:09.250")
                              .arg(parsed.subCommand, word, value);
                return std::nullopt;
            }
            (word == QLatin1String("--from") ? parsed.filter.from : parsed.filter.to) = time;
            parsed.filtered = true;
        } else if (isFind && word == QLatin1String("--text")) {
            parsed.text = value;
        }
        // Repeatable options are stored too; the map then keeps only the last value, while the
        // filter already holds all of them.
        parsed.options.insert(word, value);
    }
    // For example, `log find a.vkl b.vkl 0203` gives paths a.vkl and b.vkl and bytes "0203". `log
    // find a.vkl` alone has only one word and is told that the bytes are missing.
    if (isFind && !parsed.text) {
        if (parsed.paths.size() < 2) {
            problem = parsed.paths.isEmpty()
                          ? QStringLiteral("log find: missing log file and bytes")
                          : QStringLiteral("log find: missing the bytes to find (or --text TEXT)");
            return std::nullopt;
        }
        parsed.bytes = parsed.paths.takeLast();
    }
    if (isFind && parsed.ignoreCase && !parsed.text) {
        problem = QStringLiteral("log find: --ignore-case goes with --text");
        return std::nullopt;
    }
    if (parsed.paths.isEmpty()) {
        problem = QStringLiteral("log %1: missing log file").arg(parsed.subCommand);
        return std::nullopt;
    }
    return parsed;
}

// Reads the set given with --set; false (after printing why) when it cannot be read.
bool loadDisplay(const LogArguments& args, CommSet& display)
{
    // Without --set the value is empty, and the default display settings passed in stay as they
    // are.
    const QString setPath = args.options.value(QStringLiteral("--set"));
    if (setPath.isEmpty()) return true;
    const int result = ReadCommSetFile(display, setPath);
    if (result == SetFileOk) return true;
    printError(QStringLiteral("cannot read set file %1: %2 (%3)")
                   .arg(setPath)
                   .arg(result)
                   .arg(setFileFailureReason(setPath, result)));
    return false;
}

// Loads the log read from `input` into `store`. On a fault inside the file the records before
// it stay, so the command still shows or exports them and then ends with exit code 2.
bool loadLog(const QString& path, QIODevice& input, LogStore& store)
{
    // The callback runs when the file holds more records than the store keeps; told makes sure the
    // note is printed only once.
    bool told = false;
    const auto read = ReadLogFile(store, input, [&](int) {
        if (!told)
            printError(QStringLiteral("%1 holds more than %2 records: only the newest %2 are used")
                           .arg(path)
                           .arg(kCommandMaxLog));
        told = true;
        return true;
    });
    if (read) return true;
    printError(QStringLiteral("cannot read %1: %2").arg(path, describeLogFileError(read.error())));
    // When a fault leaves records behind, their number is printed, so it is clear how much of the
    // file is still used.
    if (store.RecordCount() > 0)
        printError(
            QStringLiteral("the %1 records before the fault are used").arg(store.RecordCount()));
    return false;
}

void showRows(const LogStore& store)
{
    // All rows are gathered into one string and printed with one call.
    QString out;
    for (int row = 0; row < store.rowCount(); ++row) {
        const LogRowTexts texts = logRowTexts(*store.recordOfRow(row), store.display());
        out += texts.number + QLatin1Char('\t') + texts.id + QLatin1Char('\t') + texts.time +
               QLatin1Char('\t') + texts.contents + QLatin1Char('\n');
    }
    printOut(out);
}

// The path of the export's output (--csv or --text).
QString exportPath(const LogArguments& args)
{
    // The output path comes from --csv if present, otherwise from --text; --vkl never gets here,
    // because readsJournal sends it to the journal path.
    const bool csv = args.options.contains(QStringLiteral("--csv"));
    return args.options.value(csv ? QStringLiteral("--csv") : QStringLiteral("--text"));
}

int exportLog(const LogStore& store, const LogArguments& args)
{
    const bool csv = args.options.contains(QStringLiteral("--csv"));
    const QString out = exportPath(args);
    const auto written = csv ? ExportCsv(store, out) : ExportText(store, out);
    if (written) return 0;
    // An empty log is told apart from a write failure, but both give exit 1.
    if (written.error().kind == LogFileError::EmptyLog) {
        printError(QStringLiteral("%1 holds no log records: %2 was not written")
                       .arg(args.paths.first(), out));
        return 1;
    }
    printError(
        QStringLiteral("cannot write %1: %2").arg(out, describeLogFileError(written.error())));
    return 1;
}

// The fault that stopped the reading, and how many records before it are used.
void tellFault(const QString& path, const LogFileError& fault, qint64 recordsUsed)
{
    printError(QStringLiteral("cannot read %1: %2").arg(path, describeLogFileError(fault)));
    if (recordsUsed > 0)
        printError(QStringLiteral("the %1 records before the fault are used").arg(recordsUsed));
}

// log show and log export of a log file that can be read twice, holding one record at a time:
// the first reading counts the records, the second uses the newest kCommandMaxLog of them.
int streamLog(const LogArguments& args, const CommSet& display, bool isShow, QIODevice& in)
{
    // The first pass only counts records. With a limit of 9999 and 12000 records in the file, skip
    // is 2001 and used is 9999.
    const LogStreamSummary counted = StreamLogFile(in, [](LogRecord&) {});
    const qint64 skip = std::max<qint64>(0, counted.records - kCommandMaxLog);
    const qint64 used = counted.records - skip;
    // When a fault leaves nothing usable, the command ends with 2 before printing or writing
    // anything.
    if (counted.fault && used == 0) {
        tellFault(args.paths.first(), *counted.fault, 0);
        return 2;
    }
    if (skip > 0)
        printError(QStringLiteral("%1 holds more than %2 records: only the newest %2 are used")
                       .arg(args.paths.first())
                       .arg(kCommandMaxLog));
    // The second pass needs a seekable device; only non-sequential inputs are sent here.
    if (!in.seek(0)) {
        printError(
            QStringLiteral("cannot read %1 again: %2").arg(args.paths.first(), in.errorString()));
        return 2;
    }

    const bool csv = args.options.contains(QStringLiteral("--csv"));
    const QString outPath = exportPath(args);
    std::optional<FileReplacement> out;
    std::optional<LogExportWriter> writer;
    // The output is opened only after the count, so an empty log never replaces an existing OUT.
    if (!isShow) {
        if (used == 0) {
            printError(QStringLiteral("%1 holds no log records: %2 was not written")
                           .arg(args.paths.first(), outPath));
            return 1;
        }
        out.emplace(outPath);
        if (const auto refused = out->open()) {
            printError(QStringLiteral("cannot write %1: %2")
                           .arg(outPath, describeLogFileError(logWriteError(outPath, *refused))));
            // A destination that is no regular file gives 2, the same as the early check in
            // logCommand; other open failures give 1.
            return refused->step == FileFailure::NotRegular ? 2 : 1;
        }
        writer.emplace(out->device(),
                       csv ? LogExportWriter::Format::Csv : LogExportWriter::Format::Text, display);
    }
    qint64 index = 0;
    StreamLogFile(in, [&](LogRecord& record) {
        // index is raised before the test, so the first record is 1 and records 1 to skip are left
        // out. The upper test drops records that were added to the file after the first pass. The
        // numbers handed on therefore start at 1.
        if (index++ < skip || index - skip > used) return;
        if (writer) {
            writer->add(int(index - skip), record);
        } else if (isShownKind(display, record.port, record.kind)) {
            const LogRowTexts texts = logRowTexts(record, display);
            printOut(texts.number + QLatin1Char('\t') + texts.id + QLatin1Char('\t') + texts.time +
                     QLatin1Char('\t') + texts.contents + QLatin1Char('\n'));
        }
    });
    // The fault is reported after the output, with the number of records used before it.
    if (counted.fault) tellFault(args.paths.first(), *counted.fault, used);
    if (writer) {
        auto written = writer->finish();
        if (written) {
            // The replacement is committed only once the writer has finished without error. A
            // failed commit becomes the error, together with the size that was written.
            if (const auto failed = out->commit())
                written = logWriteError(outPath, *failed, out->device().size());
        }
        if (!written) {
            printError(QStringLiteral("cannot write %1: %2")
                           .arg(outPath, describeLogFileError(written.error())));
            return 1;
        }
    }
    // A fault in the file gives 2 even when everything before it was shown or written.
    return counted.fault ? 2 : 0;
}

// log show and log export of one log file without filters: a file is streamed, a pipe is read
// into a store.
int singleFileCommand(const LogArguments& args, const CommSet& display, bool isShow)
{
    const QString& path = args.paths.first();
    auto input = openInputFile(path);
    if (!input) {
        printError(QStringLiteral("cannot read %1: %2")
                       .arg(path, describeLogFileError(logOpenError(input.error()))));
        return 2;
    }
    // A seekable file is read twice and kept one record at a time. A pipe cannot be read again, so
    // it is loaded into a store that keeps only the newest records.
    if (!(*input)->isSequential()) return streamLog(args, display, isShow, **input);
    LogStore store(display);
    store.setMaxLog(kCommandMaxLog);
    const bool complete = loadLog(path, **input, store);
    // When nothing could be read, the command ends with 2 and no output; a partial read still
    // gives its output, then ends with 2.
    if (!complete && store.RecordCount() == 0) return 2;
    // The comma operator prints the rows and gives 0.
    const int rc = isShow ? (showRows(store), 0) : exportLog(store, args);
    return complete ? rc : 2;
}

// Whether the command reads its inputs as a journal: several paths, a folder, a filter, a log
// file output or a search. One file without any of them keeps the log's own reading.
bool readsJournal(const LogArguments& args)
{
    // Any single one of these conditions is enough; only one file, without filters, --vkl or find,
    // is read the log's own way.
    return args.subCommand == QLatin1String("find") || args.paths.size() > 1 ||
           QFileInfo(args.paths.first()).isDir() || args.filtered ||
           args.options.contains(QStringLiteral("--vkl"));
}

// Prints in pieces, so that millions of rows do not pile up and do not cost a write each.
class RowPrinter
{
public:
    // The destructor prints whatever is still gathered, so no rows are lost if flush is not
    // called.
    ~RowPrinter() { flush(); }
    void add(const LogRecord& record, const CommSet& display)
    {
        const LogRowTexts texts = logRowTexts(record, display);
        m_text += texts.number + QLatin1Char('\t') + texts.id + QLatin1Char('\t') + texts.time +
                  QLatin1Char('\t') + texts.contents + QLatin1Char('\n');
        // A piece is printed once 32768 UTF-16 units have gathered, so each print call carries
        // many rows.
        if (m_text.size() >= 32 * 1024) flush();
    }
    void flush()
    {
        if (!m_text.isEmpty()) printOut(m_text);
        m_text.clear();
    }

private:
    QString m_text;
};

int journalCommand(const LogArguments& args, const CommSet& display)
{
    LogMatcher matcher;
    matcher.filter = args.filter;
    if (args.subCommand == QLatin1String("find")) {
        if (args.text) {
            // An empty --text is refused as bad usage, with exit 2.
            if (args.text->isEmpty()) return usageError(QStringLiteral("log find: empty --text"));
            // The second argument is the negation of --ignore-case.
            matcher.pattern = LogPattern::fromText(*args.text, !args.ignoreCase);
        } else {
            QString problem;
            const std::optional<LogPattern> pattern = LogPattern::fromHex(args.bytes, &problem);
            if (!pattern) return usageError(QStringLiteral("log find: ") + problem);
            matcher.pattern = *pattern;
        }
    }
    Journal journal(args.paths);
    QString problem;
    // When the journal cannot be opened, the reason is printed and the command ends with 2, with
    // no rows.
    if (!journal.open(&problem)) {
        printError(problem);
        return 2;
    }
    journal.index();
    journal.settle();
    // Every file that could not be read in full and every folder without log files is named,
    // and the command ends with 2 as it would for that file alone.
    const QStringList emptyFolders = journal.emptyFolders();
    for (const QString& folder : emptyFolders)
        printError(QStringLiteral("%1 holds no log files (*.vkl)").arg(folder));
    const QList<JournalFault> faults = journal.faults();
    for (const JournalFault& fault : faults)
        printError(QStringLiteral("cannot read all of ") + describeJournalFault(fault) +
                   QStringLiteral(" (the records before it are used)"));
    if (journal.hasUnfinishedRecord())
        printError(QStringLiteral("%1: the last %2 bytes are a record still being written; it is "
                                  "left out")
                       .arg(journal.files().constLast())
                       .arg(journal.pendingBytes()));
    // A fault or a folder without log files turns the final exit code into 2, even after full
    // output.
    const int faultCode = faults.isEmpty() && emptyFolders.isEmpty() ? 0 : 2;

    if (args.subCommand == QLatin1String("export")) {
        const char* const outputs[] = {"--csv", "--text", "--vkl"};
        const JournalExportFormat formats[] = {JournalExportFormat::Csv, JournalExportFormat::Text,
                                               JournalExportFormat::Log};
        // logCommand has already made sure exactly one of the three is present, so exactly one
        // export runs.
        for (int i = 0; i < 3; ++i) {
            const QString option = QString::fromLatin1(outputs[i]);
            if (!args.options.contains(option)) continue;
            const QString out = args.options.value(option);
            const auto written =
                exportJournal(journal, 0, journal.recordCount(), matcher, formats[i], display, out);
            if (!written && written.error().kind == LogFileError::EmptyLog) {
                printError(QStringLiteral("%1 holds no log records to export: %2 was not written")
                               .arg(args.paths.join(QStringLiteral(", ")), out));
                // The larger code wins: an empty export from a faulty journal ends with 2, from a
                // sound one with 1.
                return std::max(faultCode, 1);
            }
            if (!written) {
                printError(QStringLiteral("cannot write %1: %2")
                               .arg(out, describeLogFileError(written.error())));
                return std::max(faultCode, 1);
            }
        }
        return faultCode;
    }

    RowPrinter printer;
    qint64 printed = 0;
    // scan hands over each record's serialized bytes. Port and kind are read as little-endian
    // 32-bit values at offsets 4 and 8, so hidden kinds and records that do not match are skipped
    // without being parsed.
    journal.scan(0, journal.recordCount(), [&](qint64 position, const char* bytes, qsizetype size) {
        const int port = std::int32_t(readLe32(bytes + 4));
        const int kind = std::int32_t(readLe32(bytes + 8));
        if (!isShownKind(display, port, kind) || !matcher.matchesSerialized(bytes, size))
            return true;
        std::optional<LogRecord> record = parseLogRecord(bytes, size);
        // The number is the record's position in the whole journal, capped at INT32_MAX. So No.
        // counts all records of the journal, not only the rows printed.
        record->number = std::int32_t(std::min<qint64>(position, INT32_MAX));
        printer.add(*record, display);
        ++printed;
        return true;
    });
    printer.flush();
    if (faultCode != 0) return faultCode;
    // find gives 0 when a row was printed and 1 when none was. A fault already returned 2 above,
    // even when something matched.
    if (args.subCommand == QLatin1String("find")) return printed > 0 ? 0 : 1;
    return 0;
}

} // namespace

int logCommand(const QStringList& argList)
{
    QString problem;
    const std::optional<LogArguments> args = parseArguments(argList, problem);
    if (!args) return usageError(problem);
    const bool isShow = args->subCommand == QLatin1String("show");
    const bool isFind = args->subCommand == QLatin1String("find");
    if (!isShow && !isFind && args->subCommand != QLatin1String("export"))
        return usageError(QStringLiteral("log: unknown sub-command \"%1\"").arg(args->subCommand));
    // Each output option adds 1 to the count, so export with none or with two gives a usage error.
    const int outputs = int(args->options.contains(QStringLiteral("--csv"))) +
                        int(args->options.contains(QStringLiteral("--text"))) +
                        int(args->options.contains(QStringLiteral("--vkl")));
    if (!isShow && !isFind && outputs != 1)
        return usageError(
            QStringLiteral("log export: give exactly one of --csv OUT, --text OUT and --vkl OUT"));
    // Several paths form a journal, so "-" or anything under /dev/ among them is refused; find is
    // left out of this test.
    if (!isFind && args->paths.size() > 1) {
        for (const QString& path : args->paths)
            if (path == QLatin1String("-") || path.startsWith(QLatin1String("/dev/")))
                return usageError(QStringLiteral("log %1: a stream can only be read alone")
                                      .arg(args->subCommand));
    }

    // The new file would take the place of what the output path names: only a regular file (or
    // nothing yet) is replaced, and that is known before anything is read.
    for (const char* option : {"--csv", "--text", "--vkl"}) {
        const QString out = args->options.value(QString::fromLatin1(option));
        if (isShow || isFind || out.isEmpty()) continue;
        // The check is made before any log is read, so an OUT that cannot be replaced is refused
        // with 2 and left untouched.
        if (const auto refused = notRegularFile(out)) {
            printError(QStringLiteral("cannot write %1: %2").arg(out, *refused));
            return 2;
        }
    }

    CommSet display;
    if (!loadDisplay(*args, display)) return 2;
    // The display settings are loaded before either reading path, so a bad --set ends with 2
    // before any log is read.
    if (readsJournal(*args)) return journalCommand(*args, display);
    return singleFileCommand(*args, display, isShow);
}

} // namespace quellmar::cli
