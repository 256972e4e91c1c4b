/*
 * Reads the arguments of a run into RunOptions. parseRunOptions walks them once. --quiet is a
 * flag. Each option in withValue consumes the next argument through takeValue. Any other "--" word
 * is refused, and a single bare word is the required set path. maxLogNote, used after a successful
 * parse, reports when --max-log was clamped.
 */
#include "cli/runoptions.h"

#include "log/logstore.h"

#include <algorithm>
#include <cmath>

namespace quellmar::cli {

namespace {

// 365 days in seconds, 31536000: the largest --for.
constexpr double kMaxSeconds = 365.0 * 24 * 3600;
constexpr int kMaxScriptMemoryMiB = 65536;

// Stores the value in `out` by option and returns an error text or nullopt. An empty value such as
// --log "" is refused. The last branch is --autosave, the only listed option left. --for "2.5"
// becomes 2500 ms.
std::optional<QString> takeValue(const QString& option, const QString& value, RunOptions& out)
{
    if (value.isEmpty()) return QStringLiteral("%1 needs a value").arg(option);
    if (option == u"--port1" || option == u"--port2") {
        out.devicePaths[option == u"--port1" ? 0 : 1] = value;
    } else if (option == u"--for") {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > kMaxSeconds)
            return QStringLiteral("--for \"%1\" is not a number of seconds from 0 to %2")
                .arg(value)
                .arg(kMaxSeconds, 0, 'f', 0);
        out.duration = std::chrono::milliseconds(std::llround(seconds * 1000));
    } else if (option == u"--log") {
        out.logPath = value;
    } else if (option == u"--max-log") {
        bool ok = false;
        const qlonglong count = value.toLongLong(&ok);
        if (!ok) return QStringLiteral("--max-log \"%1\" is not a whole number").arg(value);
        // An out-of-range --max-log is not an error. It is clamped to LogStore's limits, and
        // maxLogNote tells the user.
        out.maxLog = int(std::clamp<qlonglong>(count, LogStore::kMinMaxLog, LogStore::kMaxMaxLog));
    } else if (option == u"--script-memory") {
        bool ok = false;
        const qlonglong mebibytes = value.toLongLong(&ok);
        if (!ok || mebibytes < 1 || mebibytes > kMaxScriptMemoryMiB)
            return QStringLiteral("--script-memory \"%1\" is not a whole number of MiB from 1 to "
                                  "%2")
                .arg(value)
                .arg(kMaxScriptMemoryMiB);
        out.scriptMemoryMiB = int(mebibytes);
    } else {
        out.autoSaveDirectory = value;
    }
    return std::nullopt;
}

} // namespace

Result<RunOptions, QString> parseRunOptions(const QStringList& args)
{
    // Each of these may appear once, tracked in `seen`, so "--log a --log b" is an error rather
    // than the last one winning. --quiet may repeat.
    static const QStringList withValue = {
        QStringLiteral("--port1"),        QStringLiteral("--port2"),   QStringLiteral("--for"),
        QStringLiteral("--log"),          QStringLiteral("--max-log"), QStringLiteral("--autosave"),
        QStringLiteral("--script-memory")};
    RunOptions out;
    QStringList seen;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& word = args[i];
        if (word == u"--quiet") {
            out.quiet = true;
        } else if (withValue.contains(word)) {
            if (seen.contains(word)) return QStringLiteral("%1 is given twice").arg(word);
            seen.append(word);
            // The next argument is taken as the value even when it starts with "--".
            if (i + 1 >= args.size()) return QStringLiteral("%1 needs a value").arg(word);
            if (auto problem = takeValue(word, args[++i], out)) return *problem;
        } else if (word.startsWith(u"--")) {
            return QStringLiteral("unknown option %1").arg(word);
        } else if (!out.setPath.isEmpty()) {
            return QStringLiteral("more than one set file given (%1, %2)").arg(out.setPath, word);
        } else {
            out.setPath = word;
        }
    }
    if (out.setPath.isEmpty()) return QStringLiteral("missing set file");
    return out;
}

std::optional<QString> maxLogNote(const QStringList& args, const RunOptions& options)
{
    // Only one --max-log can pass parseRunOptions. "--max-log 5" is clamped to kMinMaxLog, differs
    // from 5, and so yields the note.
    const qsizetype at = args.indexOf(QStringLiteral("--max-log"));
    if (at < 0 || at + 1 >= args.size()) return std::nullopt;
    const QString& given = args[at + 1];
    if (given.toLongLong() == options.maxLog) return std::nullopt;
    return QStringLiteral("--max-log %1 is outside %2..%3: the log keeps %4 records")
        .arg(given)
        .arg(LogStore::kMinMaxLog)
        .arg(LogStore::kMaxMaxLog)
        .arg(options.maxLog);
}

} // namespace quellmar::cli
