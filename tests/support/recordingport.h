#pragma once
// The port side of a script or an extension library for the tests: it records what the host
// posts, writes and sends, and keeps the send data editor's bytes.

#include "engine/portaccess.h"
#include "log/logrecord.h"

#include <mutex>
#include <string>
#include <vector>

namespace quellmar::test {

class RecordingPort : public PortAccess
{
public:
    void postRecord(const LogRecord& record) override;
    void postSendTo(const LogRecord& record) override;
    Result<void> startWrite(ByteBuffer bytes) override;
    ByteBuffer editorData() override;
    void setEditorData(const ByteBuffer& bytes) override;

    std::vector<LogRecord> records() const;
    std::vector<LogRecord> sendTos() const;
    std::vector<ByteBuffer> writes() const;
    ByteBuffer editor() const;
    void setEditor(const ByteBuffer& bytes);
    // How often the host read the editor since the last clear().
    int editorReads() const;
    // Writes fail with this errno from now on (0: they succeed).
    void failWrites(int errnoValue);
    // Forgets the records, send-to requests, writes and editor reads; the editor stays.
    void clear();

    // One line per record: "<code>" or "<code> <text>" for messages, with the code by its name
    // ("StatusStopped"), "send <hex>" for sent data.
    std::vector<std::string> recordLines() const;
    // One line per send-to request: "to<target> <hex>".
    std::vector<std::string> sendToLines() const;

private:
    mutable std::mutex m_mutex;
    std::vector<LogRecord> m_records;
    std::vector<LogRecord> m_sendTos;
    std::vector<ByteBuffer> m_writes;
    ByteBuffer m_editor;
    int m_editorReads = 0;
    int m_writeErrno = 0;
};

// A record's text in UTF-8: its data up to the zero byte, read as Shift-JIS.
std::string recordText(const LogRecord& record);

} // namespace quellmar::test
