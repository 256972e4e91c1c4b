#pragma once
// The port side of a script or an extension library (PortAccess), and its implementation over
// the open connection of the loop that runs them (ConnectionPortAccess).

#include "log/logrecord.h"
#include "platform/types.h"

namespace quellmar {

class PortConnection;

// What a script's host functions and an extension library's actions reach of their port. Every
// call comes from the port's worker thread and is synchronous.
class PortAccess
{
public:
    virtual ~PortAccess() = default;

    // A record for the log: the caller's messages and failures, sent data (kind 1), failed
    // writes (20009). The record may be a temporary: the receiver copies what it keeps.
    virtual void postRecord(const LogRecord& record) = 0;
    // A send-to request (kind 1): the record's data is queued on the running connection its
    // target selects, which writes and logs it like its own sends; the bytes are dropped when
    // that port does not run. The record carries the caller's port and connection number
    // (subId).
    virtual void postSendTo(const LogRecord& record) = 0;
    // Starts writing `bytes` on the open device and returns at once. The loop reports the
    // completion like that of any write (20016, or 20009 and the end of the connection).
    [[nodiscard]] virtual Result<void> startWrite(ByteBuffer bytes) = 0;
    // The whole content of the send data editor, and its replacement (an empty buffer empties
    // it). Both ports may call these at once, while the user edits: the implementation makes
    // them safe against the editor's own thread.
    virtual ByteBuffer editorData() = 0;
    virtual void setEditorData(const ByteBuffer& bytes) = 0;
};

// The port side over a loop's connection: records and send-to requests go to the port's host,
// writes to the device, the editor calls to the send data the worker was given (none: the
// editor reads empty and ignores replacements).
class ConnectionPortAccess final : public PortAccess
{
public:
    explicit ConnectionPortAccess(PortConnection& connection) : m_connection(connection) {}

    void postRecord(const LogRecord& record) override;
    void postSendTo(const LogRecord& record) override;
    [[nodiscard]] Result<void> startWrite(ByteBuffer bytes) override;
    ByteBuffer editorData() override;
    void setEditorData(const ByteBuffer& bytes) override;

private:
    PortConnection& m_connection;
};

} // namespace quellmar
