#pragma once
// What a port worker tells the side that controls it, and asks of it. Every call is made on
// the worker's thread and returns once the receiver has handled it, so records and buffers are
// passed by reference and the receiver copies what it keeps. The receiver (a PortRouter, behind
// a Session's hand-over) handles the calls of both workers and the user's commands one at a
// time, under its lock, in the order they arrive; it queues what the front end shows instead
// of waiting for the front end's thread.

#include "log/logrecord.h"
#include "platform/types.h"

#include <cstdint>
#include <vector>

namespace quellmar {

class SendChannel;

// Connection states a worker reports.
enum PortState : int { StateWaiting = 0, StateEnded = 1, StateConnected = 3 };

// Requests of portLine, for the port's COM control pane.
enum LineRequest : int {
    LineOpened = 0,      // the port is about to be opened: the pane enables itself
    LineClosed = 1,      // the connection has ended: the pane disables and clears itself
    LineStatus = 2,      // `word` is the new line-status word (LineStatusWord)
    LineNextCommand = 3, // answer the next queued modem-line command, 0 when none
    LinePending = 4,     // `pending` holds the received bytes that no frame took yet
};

// Modem-line commands of the COM control pane, performed by the worker one per control signal.
enum LineCommand : std::uint32_t {
    CommandSetRts = 1,
    CommandClearRts = 2,
    CommandSetDtr = 4,
    CommandClearDtr = 8,
    CommandSetBreak = 16,
    CommandClearBreak = 32,
    CommandDataClear = 64,  // discard the pending receive bytes
    CommandDataFlush = 128, // deliver the pending receive bytes as received data
};

// Bits of the line-status word.
inline constexpr std::uint32_t kLineCts = 1u << 31;
inline constexpr std::uint32_t kLineDsr = 1u << 30;
inline constexpr std::uint32_t kLineRlsd = 1u << 29;
inline constexpr std::uint32_t kLineFrame = 1u << 27;
inline constexpr std::uint32_t kLineOverrun = 1u << 26;
inline constexpr std::uint32_t kLineParity = 1u << 25;
inline constexpr std::uint32_t kLineBreak = 1u << 24;

class PortHost
{
public:
    virtual ~PortHost() = default;

    // A state change of `port`: StateWaiting, StateConnected or StateEnded.
    virtual void portState(int port, int state) = 0;
    // A new log record of the worker (message, sent data or received data).
    virtual void portRecord(const LogRecord& record) = 0;
    // The worker's send channel, from the start of its loop to its first closing step. The
    // channel stays valid until unregisterChannel returns.
    virtual void registerChannel(SendChannel* channel) = 0;
    virtual void unregisterChannel(SendChannel* channel) = 0;
    // A send-to request: the record's data goes to the channels its target selects
    // (0 the connection of the record's port and subId, 1 all of Port 1, 2 all of Port 2).
    virtual void sendTo(const LogRecord& record) = 0;
    // COM control pane traffic (LineRequest). `word` is the line-status word of LineStatus,
    // `pending` the buffer of LinePending (null otherwise). The answer of LineNextCommand is
    // the command; every other request answers 0.
    virtual std::uint32_t portLine(int port, int request, std::uint32_t word,
                                   const ByteBuffer* pending) = 0;
    // The hit counts of the port's reply rules, one a rule in the set's order: zeros when the
    // standard loop starts, then after rules answered (at most one report per 100 ms, and the
    // last counts when the connection ends). A state, not history: a newer report replaces an
    // older one.
    virtual void portRuleHits(int /*port*/, const std::vector<std::uint64_t>& /*hits*/) {}
};

} // namespace quellmar
