#pragma once
// Writing helpers shared by the log file writer and the exports (not for use outside log/).

#include "log/logfile.h"

#include <QIODevice>

#include <algorithm>
#include <functional>

namespace quellmar {

// Collects output and hands it to the device in large pieces; the first failed write stops it.
class LogFileWriter
{
public:
    explicit LogFileWriter(QIODevice& device) : m_device(device) {}

    void append(const ByteBuffer& bytes)
    {
        m_buffer += bytes;
        if (m_buffer.size() >= kFlushSize) flush();
    }
    bool ok() const { return !m_failed; }
    Result<void, LogFileError> finish()
    {
        flush();
        if (!m_failed) return Ok{};
        LogFileError error;
        error.kind = LogFileError::WriteFailed;
        error.offset = m_written;
        error.systemMessage = m_device.errorString();
        return error;
    }

private:
    static constexpr qsizetype kFlushSize = 64 * 1024;

    // A short write goes on with the rest: only a write that takes nothing is a failure, and
    // then the device says why (a full disk, the file size limit).
    void flush()
    {
        if (m_failed || m_buffer.isEmpty()) return;
        qint64 done = 0;
        while (done < m_buffer.size()) {
            const qint64 n = m_device.write(m_buffer.constData() + done, m_buffer.size() - done);
            if (n <= 0) break;
            done += n;
        }
        m_failed = done != m_buffer.size();
        m_written += done;
        m_buffer.clear();
    }

    QIODevice& m_device;
    ByteBuffer m_buffer;
    qint64 m_written = 0;
    bool m_failed = false;
};

// One log file entry: the record's length as 4 bytes, then the record.
ByteBuffer logFileEntry(const LogRecord& record);
void appendLogFileEntry(ByteBuffer& out, const LogRecord& record);

// Writes a new file at `path` with `write` and lets it replace the old one once it is complete,
// unless the store is empty: then the file is left alone. What is no regular file is refused.
// Reports a failed creation, write or commit.
Result<void, LogFileError>
writeFileWith(const LogStore& store, const QString& path,
              const std::function<Result<void, LogFileError>(QIODevice&)>& write);

} // namespace quellmar
