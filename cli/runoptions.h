#pragma once
// The command line of `quellmar run`.

#include "platform/types.h"

#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <optional>

namespace quellmar::cli {

struct RunOptions
{
    QString setPath;
    std::array<std::optional<QString>, 2> devicePaths; // --port1, --port2: replace the set's
    std::optional<std::chrono::milliseconds> duration; // --for: stop after this long
    QString logPath;                                   // --log: written at the end
    int maxLog = 1000;                                 // --max-log, clamped to 10..9999
    int scriptMemoryMiB = 256;                         // --script-memory: per port's script
    QString autoSaveDirectory;                         // --autosave: hourly files there
    bool quiet = false;                                // --quiet: print no rows

    friend bool operator==(const RunOptions&, const RunOptions&) = default;
};

// "SET.vkr [--port1 DEV] [--port2 DEV] [--for SECONDS] [--log OUT.vkl] [--max-log N]
// [--autosave DIR] [--script-memory MIB] [--quiet]" in any order. MIB is a whole number from
// 1 to 65536. SECONDS is a decimal number of seconds from 0 to
// 31536000 (a year); N an integer. An error text for anything else.
Result<RunOptions, QString> parseRunOptions(const QStringList& args);

// The note for a --max-log value of `args` outside 10..9999 that `options` clamped; nullopt
// when none was clamped.
std::optional<QString> maxLogNote(const QStringList& args, const RunOptions& options);

} // namespace quellmar::cli
