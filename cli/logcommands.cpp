// quellmar log show | log export: the rows and exports of a log file, under the display
// settings of a communication set (the defaults without one).

#include "cli/commands.h"
#include "log/logfile.h"
#include "log/logrows.h"
#include "log/logstore.h"
#include "settings/commset.h"
#include "settings/setfile.h"

#include <QFile>
#include <QMap>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace quellmar::cli {

namespace {

// The commands keep as many records as the window can.
constexpr int kCommandMaxLog = LogStore::kMaxMaxLog;

struct LogArguments
{
    QString subCommand;
    QString logPath;
    QMap<QString, QString> options; // "--set", "--csv", "--text" -> path
};

int usageError(const QString& message)
{
    printError(message);
    std::fputs("usage: quellmar log show LOG.vkl [--set SET.vkr]\n"
               "       quellmar log export LOG.vkl (--csv OUT | --text OUT) [--set SET.vkr]\n"
               "  log commands use the newest 9999 records of the file\n",
               stderr);
    return 2;
}

std::optional<LogArguments> parseArguments(const QStringList& args, QString& problem)
{
    LogArguments parsed;
    if (args.isEmpty()) {
        problem = QStringLiteral("log: missing sub-command (show or export)");
        return std::nullopt;
    }
    parsed.subCommand = args.first();
    const QStringList allowed = parsed.subCommand == QLatin1String("show")
                                    ? QStringList{QStringLiteral("--set")}
                                    : QStringList{QStringLiteral("--set"), QStringLiteral("--csv"),
                                                  QStringLiteral("--text")};
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& word = args[i];
        if (!word.startsWith(QLatin1String("--"))) {
            if (!parsed.logPath.isEmpty()) {
                problem = QStringLiteral("log: more than one log file given");
                return std::nullopt;
            }
            parsed.logPath = word;
        } else if (!allowed.contains(word) || parsed.options.contains(word)) {
            problem = QStringLiteral("log %1: unknown or repeated option %2")
                          .arg(parsed.subCommand, word);
            return std::nullopt;
        } else if (i + 1 >= args.size()) {
            problem = QStringLiteral("log: %1 needs a file name").arg(word);
            return std::nullopt;
        } else {
            parsed.options.insert(word, args[++i]);
        }
    }
    if (parsed.logPath.isEmpty()) {
        problem = QStringLiteral("log %1: missing log file").arg(parsed.subCommand);
        return std::nullopt;
    }
    return parsed;
}

// Reads the set given with --set; false (after printing why) when it cannot be read.
bool loadDisplay(const LogArguments& args, CommSet& display)
{
    const QString setPath = args.options.value(QStringLiteral("--set"));
    if (setPath.isEmpty()) return true;
    const int result = ReadCommSetFile(display, setPath);
    if (result == SetFileOk) return true;
    printError(QStringLiteral("cannot read set file %1: %2 (%3)")
                   .arg(setPath)
                   .arg(result)
                   .arg(setFileResultText(result)));
    return false;
}

// Loads the log file into `store`. On a fault inside the file the records before it stay, so
// the command still shows or exports them and then ends with exit code 2.
bool loadLog(const QString& path, LogStore& store)
{
    bool told = false;
    const auto read = ReadLogFile(store, path, [&](int) {
        if (!told)
            printError(QStringLiteral("%1 holds more than %2 records: only the newest %2 are used")
                           .arg(path)
                           .arg(kCommandMaxLog));
        told = true;
        return true;
    });
    if (read) return true;
    printError(QStringLiteral("cannot read %1: %2").arg(path, describeLogFileError(read.error())));
    if (store.RecordCount() > 0)
        printError(
            QStringLiteral("the %1 records before the fault are used").arg(store.RecordCount()));
    return false;
}

void showRows(const LogStore& store)
{
    QString out;
    for (int row = 0; row < store.rowCount(); ++row) {
        const LogRowTexts texts = logRowTexts(*store.recordOfRow(row), store.display());
        out += texts.number + QLatin1Char('\t') + texts.id + QLatin1Char('\t') + texts.time +
               QLatin1Char('\t') + texts.contents + QLatin1Char('\n');
    }
    printOut(out);
}

int exportLog(const LogStore& store, const LogArguments& args)
{
    const bool csv = args.options.contains(QStringLiteral("--csv"));
    const QString out =
        args.options.value(csv ? QStringLiteral("--csv") : QStringLiteral("--text"));
    const auto written = csv ? ExportCsv(store, out) : ExportText(store, out);
    if (written) return 0;
    if (written.error().kind == LogFileError::EmptyLog) {
        printError(
            QStringLiteral("%1 holds no log records: %2 was not written").arg(args.logPath, out));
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
// Nullopt when the file cannot be read twice (a pipe): the caller reads it into a store.
std::optional<int> streamLog(const LogArguments& args, const CommSet& display, bool isShow)
{
    QFile in(args.logPath);
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    if (in.isSequential()) return std::nullopt;
    const LogStreamSummary counted = StreamLogFile(in, [](LogRecord&) {});
    const qint64 skip = std::max<qint64>(0, counted.records - kCommandMaxLog);
    const qint64 used = counted.records - skip;
    if (counted.fault && used == 0) {
        tellFault(args.logPath, *counted.fault, 0);
        return 2;
    }
    if (skip > 0)
        printError(QStringLiteral("%1 holds more than %2 records: only the newest %2 are used")
                       .arg(args.logPath)
                       .arg(kCommandMaxLog));
    if (!in.seek(0)) return std::nullopt;

    const bool csv = args.options.contains(QStringLiteral("--csv"));
    const QString outPath =
        args.options.value(csv ? QStringLiteral("--csv") : QStringLiteral("--text"));
    QFile out(outPath);
    std::optional<LogExportWriter> writer;
    if (!isShow) {
        if (used == 0) {
            printError(QStringLiteral("%1 holds no log records: %2 was not written")
                           .arg(args.logPath, outPath));
            return 1;
        }
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            LogFileError error;
            error.kind = LogFileError::CannotCreate;
            error.systemMessage = out.errorString();
            printError(
                QStringLiteral("cannot write %1: %2").arg(outPath, describeLogFileError(error)));
            return 1;
        }
        writer.emplace(out, csv ? LogExportWriter::Format::Csv : LogExportWriter::Format::Text,
                       display);
    }
    qint64 index = 0;
    StreamLogFile(in, [&](LogRecord& record) {
        if (index++ < skip || index - skip > used) return;
        if (writer) {
            writer->add(int(index - skip), record);
        } else if (isShownKind(display, record.port, record.kind)) {
            const LogRowTexts texts = logRowTexts(record, display);
            printOut(texts.number + QLatin1Char('\t') + texts.id + QLatin1Char('\t') + texts.time +
                     QLatin1Char('\t') + texts.contents + QLatin1Char('\n'));
        }
    });
    if (counted.fault) tellFault(args.logPath, *counted.fault, used);
    if (writer) {
        auto written = writer->finish();
        if (written && !out.flush()) {
            LogFileError error;
            error.kind = LogFileError::WriteFailed;
            error.offset = out.size();
            error.systemMessage = out.errorString();
            written = error;
        }
        if (!written) {
            printError(QStringLiteral("cannot write %1: %2")
                           .arg(outPath, describeLogFileError(written.error())));
            return 1;
        }
    }
    return counted.fault ? 2 : 0;
}

} // namespace

int logCommand(const QStringList& argList)
{
    QString problem;
    const std::optional<LogArguments> args = parseArguments(argList, problem);
    if (!args) return usageError(problem);
    const bool isShow = args->subCommand == QLatin1String("show");
    if (!isShow && args->subCommand != QLatin1String("export"))
        return usageError(QStringLiteral("log: unknown sub-command \"%1\"").arg(args->subCommand));
    const int outputs = int(args->options.contains(QStringLiteral("--csv"))) +
                        int(args->options.contains(QStringLiteral("--text")));
    if (!isShow && outputs != 1)
        return usageError(
            QStringLiteral("log export: give exactly one of --csv OUT and --text OUT"));

    CommSet display;
    if (!loadDisplay(*args, display)) return 2;
    if (const auto streamed = streamLog(*args, display, isShow)) return *streamed;
    LogStore store(display);
    store.setMaxLog(kCommandMaxLog);
    const bool complete = loadLog(args->logPath, store);
    if (!complete && store.RecordCount() == 0) return 2;
    const int rc = isShow ? (showRows(store), 0) : exportLog(store, *args);
    return complete ? rc : 2;
}

} // namespace quellmar::cli
