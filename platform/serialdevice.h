#pragma once
// A serial device as the port worker sees it: line settings, modem lines, error flags, reads
// of the waiting bytes, writes whose completion is signalled later, and one
// communication event. Two backends: a termios tty (a real port or a pseudo-terminal) and the
// two ends of the virtual null-modem cable inside the process.
//
// All calls of one device come from one thread (the port's worker), except where noted.

#include "platform/event.h"
#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace quellmar {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };
// How a device drives DTR or RTS: held off, held on, or by the driver's handshake.
enum class LineControl { Disable = 0, Enable = 1, Handshake = 2 };

// The flow fields of a custom flow control. Fields without a Linux counterpart are kept as
// given and read back unchanged, but change nothing on the line: outxDsrFlow, dsrSensitivity,
// txContinueOnXoff, xonLimit, xoffLimit and DTR handshake (which drives DTR as Enable).
struct FlowSettings
{
    bool outxCtsFlow = false; // hold output while CTS is off
    bool outxDsrFlow = false; // kept only
    LineControl dtrControl = LineControl::Enable;
    LineControl rtsControl = LineControl::Enable; // Handshake: RTS follows the input queue
    bool dsrSensitivity = false;                  // kept only
    bool inX = false;              // send XOFF/XON when the input queue fills/empties (IXOFF)
    bool outX = false;             // stop output on XOFF, go on at XON (IXON)
    bool txContinueOnXoff = false; // kept only
    std::uint16_t xonLimit = 2048;
    std::uint16_t xoffLimit = 512;
    std::uint8_t xonChar = 0x11;
    std::uint8_t xoffChar = 0x13;

    friend bool operator==(const FlowSettings&, const FlowSettings&) = default;
};

// Everything a device is configured with. Linux couples CTS output flow and RTS handshake in
// one flag (CRTSCTS): either of outxCtsFlow or rtsControl Handshake turns both on.
struct LineSettings
{
    std::uint32_t baudRate = 9600; // any rate above 0; off-table rates use a custom divisor
    int dataBits = 8;              // 5, 6, 7 or 8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One; // OneAndHalf only with 5 data bits
    FlowSettings flow;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// Settings a device refuses with EINVAL before touching the line: a baud rate of 0, data bits
// other than 5-8 (4 data bits cannot be sent by a UART here), and 1.5 stop bits with 6, 7 or 8
// data bits. Linux knows two stop lengths; with 5 data bits the second one (CSTOPB) is 1.5
// bits on the line, so 1.5 is honoured there and refused elsewhere, as drivers of that
// hardware do.
[[nodiscard]] Result<void> validateLineSettings(const LineSettings& settings);

// Modem input lines.
struct ModemStatus
{
    bool cts = false;
    bool dsr = false;
    bool ring = false;
    bool rlsd = false; // DCD

    friend bool operator==(const ModemStatus&, const ModemStatus&) = default;
};

// Line errors since the last error-flag read.
struct LineErrors
{
    bool frame = false;
    bool overrun = false; // the UART's overrun or the driver's buffer overrun
    bool parity = false;
    bool brk = false; // a break was received

    bool any() const { return frame || overrun || parity || brk; }
    friend bool operator==(const LineErrors&, const LineErrors&) = default;
};

struct ErrorStatus
{
    LineErrors errors;
    std::size_t waitingBytes = 0; // received and not yet read: exactly what read() will take
    std::size_t outputBytes = 0;  // written and not yet sent, where the driver says

    friend bool operator==(const ErrorStatus&, const ErrorStatus&) = default;
};

// What happened since the communication events were last taken.
struct CommEvents
{
    bool rxChar = false; // bytes are waiting
    bool cts = false;    // CTS changed
    bool dsr = false;    // DSR changed
    bool rlsd = false;   // DCD changed
    bool brk = false;    // a break was received
    bool err = false;    // a framing, overrun or parity error
    bool ring = false;   // the ring indicator rang

    bool any() const { return rxChar || cts || dsr || rlsd || brk || err || ring; }
    friend bool operator==(const CommEvents&, const CommEvents&) = default;
};

// Bits for SerialDevice::purge.
enum PurgeFlag : unsigned {
    PurgeTxAbort = 1, // end the writes not yet completed; they complete with ECANCELED
    PurgeRxAbort = 2, // reads never stay pending here: nothing to end
    PurgeTxClear = 4, // drop the driver's output queue
    PurgeRxClear = 8, // drop the received bytes not yet read
    PurgeAll = 15,
};

class SerialDevice
{
public:
    // Closing: pending writes are dropped, the lines the device drove go off where the driver
    // does that, and a tty gets back the settings it had when opened.
    virtual ~SerialDevice() = default;

    virtual const std::string& path() const = 0;

    // The settings the device has now. Fields the driver cannot show keep what was applied last.
    [[nodiscard]] virtual Result<LineSettings> lineSettings() const = 0;
    // Applies all settings, then drives DTR and RTS as flow.dtrControl/rtsControl say. Refused
    // settings (validateLineSettings) fail with EINVAL and change nothing.
    [[nodiscard]] virtual Result<void> applyLineSettings(const LineSettings& settings) = 0;
    // Driver queue sizes in bytes: accepted; a driver that cannot change them keeps its own.
    [[nodiscard]] virtual Result<void> setQueueSizes(std::size_t inputBytes,
                                                     std::size_t outputBytes) = 0;
    [[nodiscard]] virtual Result<void> purge(unsigned purgeFlags) = 0;

    // Output lines. A driver without modem lines (a pseudo-terminal) accepts them and does
    // nothing.
    [[nodiscard]] virtual Result<void> setRts(bool on) = 0;
    [[nodiscard]] virtual Result<void> setDtr(bool on) = 0;
    [[nodiscard]] virtual Result<void> setBreak(bool on) = 0;

    // Input lines; a driver without modem lines reports them all off.
    [[nodiscard]] virtual Result<ModemStatus> modemStatus() const = 0;
    // The line errors since the last call (then cleared) and the queue counts.
    [[nodiscard]] virtual Result<ErrorStatus> takeErrorStatus() = 0;
    // Only the line errors since the last call (then cleared), for a reader that looks at them
    // at every read and takes the waiting bytes by readNow: a tty asks its driver for no queue
    // count.
    [[nodiscard]] virtual Result<LineErrors> takeLineErrors() = 0;

    // The received bytes not yet read.
    [[nodiscard]] virtual Result<std::size_t> waitingBytes() const = 0;
    // The most bytes waitingBytes ever tells (a tty's line discipline keeps at most 4096 of
    // them); a reader that takes no more than this at once never needs to ask.
    virtual std::size_t waitingBound() const = 0;

    // Reads exactly buffer.size() bytes, which the caller knows are waiting (waitingBytes).
    // Returns the number read: fewer only when the bytes did not come within a short bound.
    // A device that went away fails (EIO).
    [[nodiscard]] virtual Result<std::size_t> read(std::span<char> buffer) = 0;
    // Reads the bytes that wait now, up to buffer.size(), and never waits for more: 0 when
    // none wait. A device that went away fails (EIO).
    [[nodiscard]] virtual Result<std::size_t> readNow(std::span<char> buffer) = 0;

    // Starts writing all of `bytes` and returns at once. Writes complete one by one in the
    // order started; each completion sets writeCompletion() and is taken by takeWriteResult().
    [[nodiscard]] virtual Result<void> startWrite(ByteBuffer bytes) = 0;
    // Starts writing like startWrite, and when the write is complete on return (no earlier
    // write is under way or waits to be taken, and the driver took every byte at once) gives
    // its byte count instead of a completion: writeCompletion() is not signalled for it. Empty
    // when the write goes on as startWrite's does.
    [[nodiscard]] virtual Result<std::optional<std::size_t>> writeNow(ByteBuffer bytes)
    {
        auto started = startWrite(std::move(bytes));
        if (!started) return started.error();
        return std::optional<std::size_t>();
    }
    // Signalled while a completed write has not been taken (level: it stays signalled until
    // every completion is taken, so a waiter never misses one).
    virtual Waitable writeCompletion() const = 0;
    // The oldest completed write: the bytes written, or the error that ended it. Empty when
    // none has completed. Never waits.
    virtual std::optional<Result<std::size_t>> takeWriteResult() = 0;

    // Signalled while communication events are pending: received bytes not yet read, a modem
    // line change, a break, a line error, a ring, or the device going away. Level: it stays
    // signalled until the events are taken and the waiting bytes read, so it never spins once
    // they are.
    virtual Waitable commEvent() const = 0;
    // The events since the last call. A device that went away (hang-up) fails with EIO, every
    // time, so the caller ends its loop instead of waiting again.
    [[nodiscard]] virtual Result<CommEvents> takeCommEvents() = 0;
    // The same, right after a wait that commEvent() ended, with the poll(2) events the wait
    // reported for it (POLLIN, POLLHUP...): a device whose communication event is its own
    // descriptor takes them instead of looking again.
    [[nodiscard]] virtual Result<CommEvents> takeCommEventsSeen(short revents)
    {
        (void)revents;
        return takeCommEvents();
    }

protected:
    SerialDevice() = default;
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;
};

using SerialDevicePtr = std::unique_ptr<SerialDevice>;

// Opens a device for reading and writing, exclusively: a device that is already open (by this
// or another program) fails with EBUSY. "null-modem:A" and "null-modem:B" are the two ends of
// the virtual cable; every other path is a tty. IoError.action is "open <path>" or the step
// that failed.
[[nodiscard]] Result<SerialDevicePtr> openSerialDevice(const std::string& path);

} // namespace quellmar
