#pragma once
// The port side of a script for the tests: it records what the host posts, writes and sends,
// and keeps the send data editor's bytes. The interpreter and the host are the real ones.

#include "log/logrecord.h"
#include "script/scripthost.h"

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace quellmar::test {

class RecordingPort : public ScriptPortAccess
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
    // Writes fail with this errno from now on (0: they succeed).
    void failWrites(int errnoValue);
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<LogRecord> m_records;
    std::vector<LogRecord> m_sendTos;
    std::vector<ByteBuffer> m_writes;
    ByteBuffer m_editor;
    int m_writeErrno = 0;
};

// A record's text in UTF-8: its data up to the zero byte, read as Shift-JIS.
std::string recordText(const LogRecord& record);
// One line per record: "<code> <text>" for messages, "send <hex>" for sent data.
std::vector<std::string> recordLines(const std::vector<LogRecord>& records);
// The script's text as the script window hands it over: Shift-JIS.
ByteBuffer scriptBytes(const std::string& utf8);
ByteBuffer bytesOf(std::initializer_list<int> values);
struct Evaluation
{
    std::string result;               // what the expression returned: "none" for no value,
                                      // tables as {v1,v2,...}, anything else by tostring
    std::vector<std::string> records; // the records it caused (recordLines)
};

// Runs `expression` inside OnConnected of a fresh script on `port` and shows its result.
Evaluation evaluate(RecordingPort& port, const std::string& expression,
                    const ScriptHostConfig& config);
Evaluation evaluate(RecordingPort& port, const std::string& expression);

// A configuration with timer event names of its own, so tests never share a timer.
ScriptHostConfig testConfig(int port = 0);

} // namespace quellmar::test
