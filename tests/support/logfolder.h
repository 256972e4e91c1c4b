#pragma once
// The records of every log file in a folder (the real-time auto-save's), oldest file first.

#include "log/logfile.h"
#include "log/logstore.h"
#include "settings/commset.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <vector>

namespace quellmar::test {

// A file that cannot be read adds nothing.
inline std::vector<LogRecord> recordsInLogFolder(const QString& dir)
{
    std::vector<LogRecord> records;
    const QStringList files =
        QDir(dir).entryList({QStringLiteral("*.vkl")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        CommSet display;
        LogStore store(display);
        store.setMaxLog(LogStore::kMaxMaxLog);
        if (!ReadLogFile(store, QDir(dir).filePath(name))) continue;
        for (int i = 0; i < store.RecordCount(); ++i)
            records.push_back(store.RecordAt(i));
    }
    return records;
}

} // namespace quellmar::test
