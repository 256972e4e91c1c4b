#pragma once
// One log record: a status event, or a block of bytes sent or received. The same record carries
// an event from a port worker to the log.

#include "platform/types.h"

#include <cstdint>

namespace quellmar {

struct LogRecord
{
    std::int32_t number = 0; // given by the store, 0..9998; shown as number + 1
    std::int32_t port = 0;   // 0 = Port 1, 1 = Port 2
    std::int32_t kind = 0;   // 0 message, 1 send, 2 receive
    std::int32_t subId = 0;  // sub-connection; 0 for serial ports
    std::int32_t code = 0;   // kind 0: status code or message identifier
    std::int32_t error = 0;  // errno of the failing call, 0 when none
    std::int32_t target = 0; // send requests: 0 this port, 1 all of Port 1, 2 all of Port 2
    std::int32_t reserved = 0;
    LocalTime time;
    ByteBuffer data; // kind 1/2: the bytes; kind 0: empty or ASCII text plus one zero byte
    std::uint32_t address = 0;
    std::int32_t remotePort = -1; // -1 = none (always for serial ports)
    // Kind 2 on its way from a worker: a reply rule of the port took the record, so the
    // automatic reply leaves it alone. Not stored in log files.
    bool ruleAnswered = false;

    friend bool operator==(const LogRecord&, const LogRecord&) = default;

    // A status record of `port` stamped with the current local time; `text`, when given, goes
    // into data followed by one zero byte.
    static LogRecord message(int port, int code, int error = 0, const char* text = nullptr)
    {
        LogRecord r;
        r.port = port;
        r.kind = 0;
        r.code = code;
        r.error = error;
        r.time = LocalTime::now();
        if (text) {
            r.data = ByteBuffer(text);
            r.data.append('\0');
        }
        return r;
    }
};

} // namespace quellmar
