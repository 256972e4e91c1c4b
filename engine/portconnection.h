#pragma once
// One open connection of a port worker: the configured device, the port's named events, the
// send channel, receive framing, the two timer threads, and the steps every loop shares
// (reports, the wait, write completions, communication events, modem-line commands, closing).
// The standard loop is built on it, and so are the script and extension loops.

#include "engine/framing.h"
#include "engine/portworker.h"
#include "engine/sendchannel.h"
#include "platform/event.h"
#include "platform/timerthread.h"

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quellmar {

// Entries of the loops' wait, in order: the lowest signalled index wins.
enum PortWaitIndex : std::size_t {
    WaitStop = 0,
    WaitSendRequest = 1,
    WaitTimer0 = 2, // automatic-send timer
    WaitTimer1 = 3, // receive-check timer
    WaitChannel = 4,
    WaitWriteDone = 5,
    WaitCommEvent = 6,
    WaitControl = 7,
    WaitCount = 8, // extra entries of a loop follow from here
};

// Whether a loop goes on after a step.
enum class Step { Continue, Leave };

// The text of an I/O error record whose errno says the device went away: a USB adapter
// unplugged, a pseudo-terminal's master closed, a modem line hung up.
inline constexpr char kHangUpDetail[] = "device removed or hung up";
// kHangUpDetail for EIO, ENXIO and ENODEV; nullptr for any other errno.
const char* ioErrorDetail(int errnoValue);

class PortConnection
{
public:
    // Takes the configured device. `param` outlives the connection.
    PortConnection(SerialDevicePtr device, const PortThreadParam& param);
    // Closes (with the driver queues discarded) unless close() ran.
    ~PortConnection();

    PortConnection(const PortConnection&) = delete;
    PortConnection& operator=(const PortConnection&) = delete;

    // Loop start: the named events and the channel, registered with the host (20007 when an
    // event cannot be made).
    Step open();
    // Reads the modem status (20040) and the error flags (20022) and sends the line-status word.
    Step reportInitialLineState();
    // Closing steps: the received bytes still pending become one record (deliverPending),
    // then unregister the channel, stop the timers, discard the driver queues when asked, close
    // the device. Runs once.
    void close(bool purgeQueues);

    // The wait of all loops, with `extra` entries after the eight common ones. The list is
    // built once and rebuilt only when the extra entries change.
    // `timeout` ends the wait with nothing signalled (WaitResult::timedOut).
    [[nodiscard]] Result<WaitResult> wait(std::span<const Waitable> extra = {},
                                          std::chrono::milliseconds timeout = kWaitForever);

    // Reports: a message record (code, error, optional text) or a data record (kind 1 or 2).
    void report(int code, int error = 0, const char* text = nullptr);
    // `ruleAnswered`: a reply rule took the received record (LogRecord::ruleAnswered). `code`
    // marks a data record: StatusOverlongFrame for received bytes that ended no frame within
    // the most a frame holds (kMaxFrameBytes); 0 for every other.
    void reportData(int kind, const ByteBuffer& bytes, bool ruleAnswered = false, int code = 0);
    // The pending receive bytes to the COM control pane, when they are not still none. Up to
    // kPendingToldAtOnce bytes are told at once; more are told at most once per
    // kPendingInterval (the wait ends for the last state when nothing else ends it first): the
    // pane keeps a copy, and the next read would copy the whole buffer back, so telling a large
    // buffer at every read of a trickle would cost as much as it holds for each read.
    void reportPending();
    static constexpr qsizetype kPendingToldAtOnce = 4096;
    static constexpr std::chrono::milliseconds kPendingInterval{100};
    // At the end of a connection nothing received is lost: the bytes that wait for the rest
    // of their frame are reported as one record of received data, and the pane shows the
    // pending buffer empty. Nothing happens when no byte is pending.
    void deliverPending();
    // While received bytes wait for an idle gap (frame mode 4), a wait times out by the time
    // the gap runs out at the latest. After a wait that timed out: the bytes pending become a
    // frame when their gap ran out. True when they did (an early wake changes nothing).
    bool endFrameGap();

    // Write completion: 20016, or 20009 and Leave.
    Step takeWriteCompletion();
    // Every write completion already there, each as takeWriteCompletion: a write the driver
    // took at once is reported without a turn through the wait.
    Step takeWriteCompletions();
    // Starts writing the item; 20009 and Leave on failure.
    Step startWrite(const ByteBuffer& item);
    // Starts writing the item without a report. A write the driver takes whole at once is
    // complete on return; its completion is reported by the next takeWriteCompletion(s), before
    // those the device queued later.
    [[nodiscard]] Result<void> writeItem(const ByteBuffer& item);
    // writeItem, then the item reported as sent data (and 20009 and Leave when the write
    // could not start): the device has the bytes before the record goes to the log.
    Step writeAndReport(const ByteBuffer& item);
    // Starts writing without a report (a script's or a library's own write).
    [[nodiscard]] Result<void> beginWrite(ByteBuffer bytes);
    // Writes started whose completion has not been taken yet.
    std::size_t writesPending() const { return m_pendingWrites.size() + m_completedAtOnce; }
    // Takes the completions of every started write (20016 or 20009 each), waiting up to
    // `bound` for them. False when a write failed or the bound passed first.
    bool completeWrites(std::chrono::milliseconds bound);
    // How long the pending writes may take at the port's baud rate, with a second to spare,
    // at most kMaxDrainTime.
    std::chrono::milliseconds drainTime() const;
    static constexpr std::chrono::milliseconds kMaxDrainTime{5000};
    // A communication event: takes the events (20021), reads modem status and error flags
    // (20040, 20022), sends the line-status word and reports the line events in order. When
    // bytes wait, reads them (20035 over rxLimit, 20008) into `received`.
    Step takeCommEvent(ByteBuffer& received);
    // Fetches one modem-line command and performs commands 1-32 (20034 on failure) and 64.
    // Returns the command, so a loop can act on 128 its own way.
    std::uint32_t performLineCommand();

    // Timer threads: slot 0 sets the automatic-send timer event, slot 1 the receive-check
    // timer event. Starting a running slot replaces its thread. False (20007 reported) when
    // the thread cannot be started.
    bool startTimer(int slot, std::chrono::milliseconds period);
    void stopTimer(int slot);
    bool isTimerRunning(int slot) const;
    // The slot's next tick comes one full period from now, as if its thread were stopped and
    // started again with the same period (which it need not be: true).
    bool restartTimer(int slot);

    int port() const { return m_port; }
    // The port's stop event (manual reset) and the names of the timer events of slot 0 and 1;
    // set by open().
    const EventPtr& stopEvent() const { return m_stop; }
    const std::string& timerEventName(int slot) const { return m_timerNames[std::size_t(slot)]; }
    const PortSettings& settings() const { return m_param.settings(); }
    const PortThreadParam& param() const { return m_param; }
    SerialDevice& device() { return *m_device; }
    SendChannel& channel() { return *m_channel; }
    ReceiveFramer& framer() { return m_framer; }
    PortHost& host() const { return *m_param.host; }
    std::uint32_t lineMessage(int request, std::uint32_t word = 0,
                              const ByteBuffer* pending = nullptr) const;

private:
    Step reportWriteResult(const Result<std::size_t>& result);
    Step reportLineState(const CommEvents* events);
    // Reads what waits into `received` (20008; 20022 and 20035 when more may wait than
    // rxLimit and does).
    Step readWaiting(ByteBuffer& received);
    // A read takes at most this much at once; more that waits is the next turn's.
    static constexpr std::size_t kReadChunk = 64 * 1024;
    void tellPending(std::chrono::steady_clock::time_point now);

    const PortThreadParam& m_param;
    const int m_port;
    SerialDevicePtr m_device;
    LogRecord m_record;
    ReceiveFramer m_framer;
    std::unique_ptr<SendChannel> m_channel;
    bool m_registered = false;
    bool m_closed = false;
    std::deque<qsizetype> m_pendingWrites;       // the sizes of the writes not yet completed
    std::size_t m_completedAtOnce = 0;           // writes complete on return, not yet reported
    std::optional<std::uint32_t> m_lineWordTold; // the line-status word the pane was last told
    bool m_pendingToldEmpty = true;              // the pane was last told that nothing is pending
    std::optional<short> m_commRevents; // what the last wait saw of the device, when it ended it
    std::vector<char> m_readBuffer;     // what a read takes, before its record is made
    std::chrono::steady_clock::time_point m_pendingToldAt; // when the pane was last told
    // A pending buffer not told yet because the last tell was too recent: when to tell it.
    std::optional<std::chrono::steady_clock::time_point> m_pendingDue;

    EventPtr m_stop, m_sendRequest, m_timer0, m_timer1, m_channelSignal, m_control;
    std::array<std::string, 2> m_timerNames;
    std::array<std::unique_ptr<TimerThread>, 2> m_timers;
    WaitSet m_waitSet; // the eight common entries and the loop's, made at the first wait
};

} // namespace quellmar
