/*
 * Carries out the steps that every port loop shares on one open connection. open() makes the
 * port's named events and the send channel and registers the channel with the host. wait() then
 * blocks on those events, the device's write-completion and communication events, and any extra
 * entries a loop adds; its timeout is also shortened by a frame gap or a delayed pending-buffer
 * report. Results go to the host either as LogRecords through report and reportData, or to the
 * pane through lineMessage. Writes the driver took at once are counted apart from those the device
 * still holds, so their completions are reported first. close() runs once and delivers pending
 * received bytes before it tears down the channel, the timers and the device.
 */
#include "engine/portconnection.h"

#include "log/statuscodes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace quellmar {

namespace {

const char* onOff(bool on)
{
    return on ? "ON" : "OFF";
}

// The name of a modem-line command for its failure record; null for other commands.
const char* lineCommandName(std::uint32_t command)
{
    switch (command) {
    case CommandSetRts:
        return "SETRTS";
    case CommandClearRts:
        return "CLRRTS";
    case CommandSetDtr:
        return "SETDTR";
    case CommandClearDtr:
        return "CLRDTR";
    case CommandSetBreak:
        return "SETBREAK";
    case CommandClearBreak:
        return "CLRBREAK";
    default:
        return nullptr;
    }
}

} // namespace

PortConnection::PortConnection(SerialDevicePtr device, const PortThreadParam& param)
    : m_param(param), m_port(param.portIndex), m_device(std::move(device)),
      m_framer(ReceiveFramer::forPort(param.settings()))
{
    // port and subId are fixed for the connection's life, so each report only refills the
    // remaining fields of this one reused record.
    m_record.port = m_port;
    m_record.subId = 0;
}

PortConnection::~PortConnection()
{
    // Purges the driver queues. If a loop already called close(), the m_closed guard turns this
    // call into nothing.
    close(true);
}

Step PortConnection::open()
{
    const std::string stopName = stopEventName(m_param.instance, m_port);
    const std::string sendName = sendRequestEventName(m_param.instance, m_port);
    // The timer event names come from the send-request and stop names. startTimer hands
    // m_timerNames[slot] to its thread, so these must be set before any timer starts.
    m_timerNames = {autoSendTimerEventName(sendName), receiveCheckTimerEventName(stopName)};
    m_channel = std::make_unique<SendChannel>(m_port, settings().comPort);
    // The signal name must be set here, because the table below reads it back through
    // signalName().
    m_channel->setSignalName(channelSignalEventName(sendName));

    // The stop event resets manually, so once set it stays signalled for every later wait. The
    // other events reset automatically when a wait takes them.
    const struct
    {
        EventPtr* event;
        std::string name;
        ResetMode mode;
    } named[] = {
        {&m_stop, stopName, ResetMode::Manual},
        {&m_sendRequest, sendName, ResetMode::Automatic},
        {&m_timer0, m_timerNames[0], ResetMode::Automatic},
        {&m_timer1, m_timerNames[1], ResetMode::Automatic},
        {&m_channelSignal, m_channel->signalName(), ResetMode::Automatic},
        {&m_control, controlEventName(m_param.instance, m_port), ResetMode::Automatic},
    };
    for (const auto& entry : named) {
        auto event = openNamedEvent(entry.name, entry.mode);
        if (!event) {
            // The first event that cannot be opened ends open() with Leave. The channel is then
            // never registered, so close() skips unregistering it.
            report(StatusEventError, event.error().errnoValue);
            return Step::Leave;
        }
        *entry.event = std::move(*event);
    }
    host().registerChannel(m_channel.get());
    m_registered = true;
    return Step::Continue;
}

Step PortConnection::reportInitialLineState()
{
    return reportLineState(nullptr);
}

void PortConnection::close(bool purgeQueues)
{
    // The flag is set before any other step, so a second call, including the destructor's, does
    // nothing.
    if (m_closed) return;
    m_closed = true;
    // Runs before anything is torn down, so bytes that still wait for the rest of their frame
    // become a record of their own.
    deliverPending();
    if (m_registered) host().unregisterChannel(m_channel.get());
    m_registered = false;
    // Empties both timer slots, so isTimerRunning is false for each of them afterwards.
    for (auto& timer : m_timers)
        timer.reset();
    if (m_device) {
        // The purge result is dropped, because the device is released next whatever it reports.
        if (purgeQueues) [[maybe_unused]]
            const auto purged = m_device->purge(PurgeAll);
        m_device.reset();
    }
}

Result<WaitResult> PortConnection::wait(std::span<const Waitable> extra,
                                        std::chrono::milliseconds timeout)
{
    // Two waitables count as the same entry when their event, fd and poll events all match. This
    // test tells whether a loop's extra entries changed since the set was built.
    const auto sameEntry = [](const Waitable& a, const Waitable& b) {
        return a.event() == b.event() && a.fd() == b.fd() && a.pollEvents() == b.pollEvents();
    };

    // Bytes that wait for an idle gap end the wait when the gap runs out, if nothing else
    // ends it first; no timer runs for that.
    if (const auto deadline = m_framer.gapDeadline()) {
        // The remaining gap is rounded up to whole milliseconds and never goes below zero. A
        // deadline 2.3 ms away waits 3 ms; one already past waits 0.
        const auto gap = std::max(
            std::chrono::ceil<std::chrono::milliseconds>(*deadline - ReceiveFramer::Clock::now()),
            std::chrono::milliseconds::zero());
        // A negative timeout sets no bound, so the gap replaces it. Otherwise the shorter of the
        // two wins.
        if (timeout < std::chrono::milliseconds::zero() || gap < timeout) timeout = gap;
    }
    // So does a pending buffer that waits to be told; one whose time came is told first.
    if (m_pendingDue) {
        const auto now = std::chrono::steady_clock::now();
        if (*m_pendingDue <= now) {
            // A due time that has already passed is told right away, rather than bounding the wait
            // at zero.
            tellPending(now);
        } else {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_pendingDue - now);
            if (timeout < std::chrono::milliseconds::zero() || left < timeout) timeout = left;
        }
    }
    const auto entries = m_waitSet.entries();
    // The set is rebuilt when it was never built, which leaves it with fewer than WaitCount
    // entries, or when its entries after the eight common ones differ from `extra`.
    if (entries.size() < WaitCount || !std::equal(entries.begin() + WaitCount, entries.end(),
                                                  extra.begin(), extra.end(), sameEntry)) {
        // This order must match PortWaitIndex, because loops read the signalled index by those
        // names and the lowest signalled index wins.
        std::vector<Waitable> list = {*m_stop,
                                      *m_sendRequest,
                                      *m_timer0,
                                      *m_timer1,
                                      *m_channelSignal,
                                      m_device->writeCompletion(),
                                      m_device->commEvent(),
                                      *m_control};
        list.insert(list.end(), extra.begin(), extra.end());
        auto made = WaitSet::create(list);
        // A failed build keeps the previous set and passes the error to the caller.
        if (!made) return made.error();
        m_waitSet = std::move(*made);
    }
    auto waited = m_waitSet.wait(timeout);
    // A wait that timed out may have been cut short by the pending due time, so that due tell is
    // made now.
    if (m_pendingDue && waited && waited->timedOut()) {
        const auto now = std::chrono::steady_clock::now();
        if (*m_pendingDue <= now) tellPending(now);
    }
    // What the wait saw of the device spares it a look of its own when the events are taken.
    m_commRevents.reset();
    if (waited && waited->index == std::size_t(WaitCommEvent)) m_commRevents = waited->revents;
    return waited;
}

const char* ioErrorDetail(int errnoValue)
{
    // These three errno values go with a device that went away. Any other errno gives a record
    // without detail text.
    return errnoValue == EIO || errnoValue == ENXIO || errnoValue == ENODEV ? kHangUpDetail
                                                                            : nullptr;
}

void PortConnection::report(int code, int error, const char* text)
{
    // kind 0 marks a message record. ruleAnswered is cleared so it does not carry over from an
    // earlier data record.
    m_record.kind = 0;
    m_record.ruleAnswered = false;
    m_record.time = LocalTime::now();
    m_record.code = code;
    m_record.error = error;
    // Cleared first because m_record is reused: a record without text must not carry the bytes of
    // the previous report.
    m_record.data.clear();
    // The text and its zero byte, in one allocation.
    if (text) m_record.data = ByteBuffer(text, qsizetype(std::strlen(text) + 1));
    host().portRecord(m_record);
}

void PortConnection::reportData(int kind, const ByteBuffer& bytes, bool ruleAnswered, int code)
{
    m_record.kind = kind;
    m_record.ruleAnswered = ruleAnswered;
    m_record.time = LocalTime::now();
    m_record.code = code;
    m_record.error = 0;
    // error is zeroed because a data record carries none. code marks only an overlong frame.
    m_record.data = bytes;
    host().portRecord(m_record);
}

void PortConnection::reportPending()
{
    // Nothing pending after nothing pending is no news: a stream of whole frames costs the pane
    // no report per frame.
    const qsizetype size = m_framer.pendingSize();
    // The due time is dropped too: an empty buffer the pane already knows is empty needs no
    // delayed tell.
    if (size == 0 && m_pendingToldEmpty) {
        m_pendingDue.reset();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Buffers of up to kPendingToldAtOnce bytes are told at once, and so is any size when the last
    // tell is kPendingInterval or more ago. For example, 10000 bytes 40 ms after the last tell
    // sets a due time 60 ms ahead, and wait() bounds its timeout by that.
    if (size <= kPendingToldAtOnce || now - m_pendingToldAt >= kPendingInterval)
        return tellPending(now);
    // An existing due time is kept, so repeated reads within the interval do not push the tell
    // further back.
    if (!m_pendingDue) m_pendingDue = m_pendingToldAt + kPendingInterval;
}

void PortConnection::tellPending(std::chrono::steady_clock::time_point now)
{
    m_pendingToldAt = now;
    m_pendingDue.reset();
    // Kept so that reportPending can skip the next report that would only say nothing is pending.
    m_pendingToldEmpty = m_framer.pendingSize() == 0;
    lineMessage(LinePending, 0, &m_framer.pending());
}

void PortConnection::deliverPending()
{
    if (m_framer.pendingSize() == 0) return;
    // takePending leaves the framer empty. The reportPending that follows therefore tells the pane
    // the buffer is empty, unless the pane was last told exactly that.
    reportData(KindReceive, m_framer.takePending());
    reportPending();
}

bool PortConnection::endFrameGap()
{
    return m_framer.endGap(ReceiveFramer::Clock::now());
}

std::uint32_t PortConnection::lineMessage(int request, std::uint32_t word,
                                          const ByteBuffer* pending) const
{
    return host().portLine(m_port, request, word, pending);
}

Step PortConnection::takeWriteCompletion()
{
    // Writes that completed at once came before any the device still holds.
    if (m_completedAtOnce > 0) {
        // One completion of a write taken at once is reported per call, ahead of any write the
        // device still holds.
        --m_completedAtOnce;
        report(StatusSendCompleted);
        return Step::Continue;
    }
    auto result = m_device->takeWriteResult();
    if (!result) return Step::Continue; // taken by an earlier turn
    return reportWriteResult(*result);
}

Step PortConnection::reportWriteResult(const Result<std::size_t>& result)
{
    // The oldest pending size is dropped whether the write succeeded or failed. The emptiness
    // check keeps a result with no matching size from popping an empty deque.
    if (!m_pendingWrites.empty()) m_pendingWrites.pop_front();
    if (!result) {
        report(StatusWriteError, result.error().errnoValue,
               ioErrorDetail(result.error().errnoValue));
        return Step::Leave;
    }
    report(StatusSendCompleted);
    return Step::Continue;
}

Step PortConnection::takeWriteCompletions()
{
    // All writes taken at once are reported first, then every result the device already holds. The
    // first failure ends the call with Leave and leaves later results for another turn.
    for (; m_completedAtOnce > 0; --m_completedAtOnce)
        report(StatusSendCompleted);
    while (auto result = m_device->takeWriteResult())
        if (reportWriteResult(*result) == Step::Leave) return Step::Leave;
    return Step::Continue;
}

Step PortConnection::startWrite(const ByteBuffer& item)
{
    auto started = beginWrite(item);
    if (started) return Step::Continue;
    report(StatusWriteError, started.error().errnoValue, ioErrorDetail(started.error().errnoValue));
    return Step::Leave;
}

Result<void> PortConnection::writeItem(const ByteBuffer& item)
{
    auto started = m_device->writeNow(item);
    if (!started) return started.error();
    // A true result means the write is complete on return, so it is only counted. Otherwise its
    // size waits in m_pendingWrites for the device's completion.
    if (*started)
        ++m_completedAtOnce;
    else
        m_pendingWrites.push_back(item.size());
    return Ok{};
}

Step PortConnection::writeAndReport(const ByteBuffer& item)
{
    auto started = writeItem(item);
    // The send record goes to the log before any error record, whether or not the write started.
    reportData(KindSend, item);
    if (started) return Step::Continue;
    report(StatusWriteError, started.error().errnoValue, ioErrorDetail(started.error().errnoValue));
    return Step::Leave;
}

Result<void> PortConnection::beginWrite(ByteBuffer bytes)
{
    // The size is taken before the buffer is moved into the device.
    const qsizetype size = bytes.size();
    auto started = m_device->startWrite(std::move(bytes));
    if (started) m_pendingWrites.push_back(size);
    return started;
}

bool PortConnection::completeWrites(std::chrono::milliseconds bound)
{
    // One deadline covers the whole drain, and each wait gets only what is left of it. With a
    // bound of 300 ms, a first completion after 250 ms leaves about 50 ms for the rest.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    if (takeWriteCompletions() == Step::Leave) return false;
    while (!m_pendingWrites.empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        const auto woken = waitForAny({m_device->writeCompletion()}, left);
        if (!woken || !woken->index) return false;
        if (takeWriteCompletion() == Step::Leave) return false;
    }
    return true;
}

std::chrono::milliseconds PortConnection::drainTime() const
{
    // Adds up the sizes the device still holds. Writes taken at once are already done and are not
    // counted.
    std::int64_t bytes = 0;
    for (const qsizetype size : m_pendingWrites)
        bytes += size;
    const auto baud = std::max<std::int64_t>(settings().baudRate, 1);
    // Counts ten bits per byte. For example, 960 bytes at 9600 baud gives 960*10*1000/9600 = 1000
    // ms, so 2000 ms is returned; kMaxDrainTime caps the result at 5000 ms. A baud rate below 1 is
    // counted as 1, which keeps the division defined.
    const std::int64_t lineMs = bytes * 10 * 1000 / baud;
    return std::min(std::chrono::milliseconds(1000 + lineMs), kMaxDrainTime);
}

Step PortConnection::reportLineState(const CommEvents* events)
{
    auto modem = m_device->modemStatus();
    if (!modem) {
        report(StatusModemStatusError, modem.error().errnoValue,
               ioErrorDetail(modem.error().errnoValue));
        return Step::Leave;
    }
    auto errors = m_device->takeLineErrors();
    if (!errors) {
        report(StatusErrorFlagsError, errors.error().errnoValue,
               ioErrorDetail(errors.error().errnoValue));
        return Step::Leave;
    }
    const LineErrors& e = *errors;
    // The word is a state: the pane is told it when it changes, not at every read of a stream.
    const std::uint32_t word = LineStatusWord(e, *modem);
    // m_lineWordTold starts empty, so the first call, the one from reportInitialLineState, always
    // tells the word.
    if (m_lineWordTold != word) {
        lineMessage(LineStatus, word);
        m_lineWordTold = word;
    }
    // The initial report passes null, so it sends the word and no event records.
    if (!events) return Step::Continue;
    // Events are reported in this fixed order. Each record gives the line's level at the time of
    // reading: a CTS event with CTS now low gives StatusCtsOff.
    if (events->brk) report(e.brk ? StatusBreakOn : StatusBreakOff);
    if (events->cts) report(modem->cts ? StatusCtsOn : StatusCtsOff);
    if (events->dsr) report(modem->dsr ? StatusDsrOn : StatusDsrOff);
    if (events->rlsd) report(modem->rlsd ? StatusRlsdOn : StatusRlsdOff);
    if (events->err) {
        // The longest text, with all three flags OFF, is 45 characters plus its zero byte.
        char text[64];
        std::snprintf(text, sizeof text, "CE_FRAME=%s, CE_OVERRUN=%s, CE_RXPARITY=%s",
                      onOff(e.frame), onOff(e.overrun), onOff(e.parity));
        report(StatusLineError, 0, text);
    }
    if (events->ring) report(StatusRing);
    return Step::Continue;
}

Step PortConnection::takeCommEvent(ByteBuffer& received)
{
    received.clear();
    // When the wait ended on the device's event, the revents it saw are passed on and cleared by
    // the exchange, so they serve one take only. Otherwise the device looks for itself.
    auto events = m_commRevents ? m_device->takeCommEventsSeen(*std::exchange(m_commRevents, {}))
                                : m_device->takeCommEvents();
    if (!events) {
        report(StatusCommEventError, events.error().errnoValue,
               ioErrorDetail(events.error().errnoValue));
        return Step::Leave;
    }
    if (reportLineState(&*events) == Step::Leave) return Step::Leave;
    // Bytes that arrived after the events were taken are read now as well: the device's event
    // stays signalled while they wait, so leaving them would only wake the loop again at once.
    return readWaiting(received);
}

Step PortConnection::readWaiting(ByteBuffer& received)
{
    // A negative rxLimit counts as 0.
    const auto limit = std::size_t(std::max(settings().rxLimit, 0));
    std::size_t want = std::min(limit, kReadChunk);
    // When the device could hold more than the limit, what waits is counted first. With rxLimit
    // 1000, 1500 waiting bytes give an overflow record and Leave, while 800 waiting bytes are read
    // whole.
    if (limit < m_device->waitingBound()) {
        // More may wait than the limit allows: the driver's count of what waits decides.
        auto waiting = m_device->waitingBytes();
        if (!waiting) {
            report(StatusErrorFlagsError, waiting.error().errnoValue,
                   ioErrorDetail(waiting.error().errnoValue));
            return Step::Leave;
        }
        if (*waiting > limit) {
            // No call failed here; EOVERFLOW names what happened in the record's detail text.
            report(StatusReceiveOverflow, EOVERFLOW);
            return Step::Leave;
        }
        want = *waiting;
    }
    // Otherwise the driver never holds more than the limit, and what waits is read without
    // asking how much it is first, at most the limit at once: more that comes meanwhile keeps
    // the device's event signalled for the next turn.
    if (want == 0) return Step::Continue;
    // The buffer only grows, so later reads reuse it without a new allocation.
    if (m_readBuffer.size() < want) m_readBuffer.resize(want);
    auto count = m_device->readNow(std::span<char>(m_readBuffer.data(), want));
    if (!count) {
        report(StatusReadError, count.error().errnoValue, ioErrorDetail(count.error().errnoValue));
        return Step::Leave;
    }
    // The record's buffer is made to the size read: it is kept as long as the record.
    if (*count > 0) received = ByteBuffer(m_readBuffer.data(), qsizetype(*count));
    return Step::Continue;
}

std::uint32_t PortConnection::performLineCommand()
{
    // Asks the host for the next queued command, and the value returned picks the action below.
    const std::uint32_t command = lineMessage(LineNextCommand);
    Result<void> done;
    switch (command) {
    case CommandSetRts:
        done = m_device->setRts(true);
        break;
    case CommandClearRts:
        done = m_device->setRts(false);
        break;
    case CommandSetDtr:
        done = m_device->setDtr(true);
        break;
    case CommandClearDtr:
        done = m_device->setDtr(false);
        break;
    case CommandSetBreak:
        done = m_device->setBreak(true);
        break;
    case CommandClearBreak:
        done = m_device->setBreak(false);
        break;
    case CommandDataClear:
        // A data-clear command empties the framer's pending bytes and touches no device line.
        m_framer.clear();
        break;
    default:
        break;
    }
    // lineCommandName gives null for anything but the six modem-line commands, and such a record
    // then carries no text.
    if (!done) report(StatusLineCommandError, 0, lineCommandName(command));
    // The command is returned whatever it was, so a loop can handle the ones this switch leaves
    // alone.
    return command;
}

bool PortConnection::startTimer(int slot, std::chrono::milliseconds period)
{
    auto& timer = m_timers[std::size_t(slot)];
    // Any earlier thread of the slot is released before a new one starts on the same event name.
    timer.reset();
    auto started = TimerThread::start(m_timerNames[std::size_t(slot)], period);
    if (!started) {
        // The slot stays empty on failure, so isTimerRunning reports false for it.
        report(StatusEventError, started.error().errnoValue);
        return false;
    }
    timer = std::move(*started);
    return true;
}

void PortConnection::stopTimer(int slot)
{
    m_timers[std::size_t(slot)].reset();
}

bool PortConnection::isTimerRunning(int slot) const
{
    // A slot counts as running exactly when it holds a thread.
    return m_timers[std::size_t(slot)] != nullptr;
}

bool PortConnection::restartTimer(int slot)
{
    // An empty slot is left alone, and the result is true either way.
    if (const auto& timer = m_timers[std::size_t(slot)]) timer->restart();
    return true;
}

// Packs each modem line and error flag into one bit of a single word. CTS high with an overrun,
// for example, gives kLineCts | kLineOverrun, and reportLineState compares such words to detect
// any change.
std::uint32_t LineStatusWord(const LineErrors& errors, const ModemStatus& modem)
{
    std::uint32_t word = 0;
    if (modem.cts) word |= kLineCts;
    if (modem.dsr) word |= kLineDsr;
    if (modem.rlsd) word |= kLineRlsd;
    if (errors.frame) word |= kLineFrame;
    if (errors.overrun) word |= kLineOverrun;
    if (errors.parity) word |= kLineParity;
    if (errors.brk) word |= kLineBreak;
    return word;
}

} // namespace quellmar
