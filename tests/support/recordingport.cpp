/*
 * Implements PortAccess by recording what the host does. Posted records, send-to requests and
 * written bytes are appended to vectors under one mutex, and the editor bytes are kept for both
 * sides. The accessors return copies taken under the lock, so a test can inspect them while the
 * host keeps calling. recordLines and sendToLines format those copies for comparison.
 */
#include "recordingport.h"

#include "platform/codepage.h"
#include "support/codename.h"

#include <cstring>

namespace quellmar::test {

void RecordingPort::postRecord(const LogRecord& record)
{
    std::lock_guard lock(m_mutex);
    m_records.push_back(record);
}

void RecordingPort::postSendTo(const LogRecord& record)
{
    std::lock_guard lock(m_mutex);
    m_sendTos.push_back(record);
}

Result<void> RecordingPort::startWrite(ByteBuffer bytes)
{
    std::lock_guard lock(m_mutex);
    // After failWrites sets a nonzero errno, every write returns an IoError with it and its bytes
    // are not recorded.
    if (m_writeErrno != 0) return IoError{m_writeErrno, "write"};
    m_writes.push_back(std::move(bytes));
    return Ok{};
}

ByteBuffer RecordingPort::editorData()
{
    std::lock_guard lock(m_mutex);
    // Only host reads are counted; the test's editor() is not.
    ++m_editorReads;
    return m_editor;
}

void RecordingPort::setEditorData(const ByteBuffer& bytes)
{
    std::lock_guard lock(m_mutex);
    // The host's setEditorData and the test's setEditor replace the same bytes.
    m_editor = bytes;
}

std::vector<LogRecord> RecordingPort::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

std::vector<LogRecord> RecordingPort::sendTos() const
{
    std::lock_guard lock(m_mutex);
    return m_sendTos;
}

std::vector<ByteBuffer> RecordingPort::writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

ByteBuffer RecordingPort::editor() const
{
    std::lock_guard lock(m_mutex);
    return m_editor;
}

void RecordingPort::setEditor(const ByteBuffer& bytes)
{
    std::lock_guard lock(m_mutex);
    m_editor = bytes;
}

int RecordingPort::editorReads() const
{
    std::lock_guard lock(m_mutex);
    return m_editorReads;
}

void RecordingPort::failWrites(int errnoValue)
{
    std::lock_guard lock(m_mutex);
    m_writeErrno = errnoValue;
}

void RecordingPort::clear()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
    m_sendTos.clear();
    m_writes.clear();
    // The editor bytes and the write failure setting are kept.
    m_editorReads = 0;
}

std::vector<std::string> RecordingPort::recordLines() const
{
    std::vector<std::string> lines;
    for (const auto& record : records()) {
        if (record.kind == 1) {
            // Bytes 41 42 give "send 41 42". Every other record is printed by its code name and
            // its text.
            lines.push_back(std::string("send ").append(record.data.toHex(' ').toStdString()));
            continue;
        }
        auto line = codeName(record.code);
        if (!record.data.isEmpty()) line.append(" ").append(recordText(record));
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> RecordingPort::sendToLines() const
{
    std::vector<std::string> lines;
    for (const auto& record : sendTos())
        lines.push_back("to" + std::to_string(record.target) + " " +
                        record.data.toHex(' ').toStdString());
    return lines;
}

std::string recordText(const LogRecord& record)
{
    const auto* data = record.data.constData();
    // strnlen bounds the scan by the buffer's size, so data without a zero byte is taken whole.
    const auto length = strnlen(data, std::size_t(record.data.size()));
    return sjisToQString(std::string_view(data, length)).toStdString();
}

} // namespace quellmar::test
