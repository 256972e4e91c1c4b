/*
 * Simulates both ends of a crossed serial cable inside the process. One static Cable holds a state
 * for each end under a single mutex; every device method and every open or inject function takes
 * that lock, changes its own end or the peer, and calls updateSignals so that the end's two manual
 * events follow its pending events, queued bytes and finished writes. A write is queued in held,
 * and sendHeld passes it through deliver into the peer's receive queue unless a break or CTS flow
 * holds it, then posts one completion for it. setOutputLine turns a change of RTS or DTR into the
 * peer's CTS, DSR and DCD events, and may release the other end's held writes. An end must be
 * opened by openNullModemEnd before use; destroying its device drops its lines and resets its
 * state, so the end can be opened again.
 */
#include "platform/nullmodem.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>

namespace quellmar {

namespace {

// The receive queue of an end holds at least this much, whatever queue size is asked for, so
// a burst of writes is not lost before the reader gets to it; beyond it bytes are dropped and
// an overrun is reported.
constexpr std::size_t kMinimumInputLimit = 64 * 1024;

// The state of one end; index 0 is end A, index 1 is end B. rts and dtr are this end's own output
// lines, which the peer reads as CTS and DSR; received holds the bytes the peer delivered that no
// read has taken yet; pending and errors accumulate until they are taken.
struct EndState
{
    bool open = false;
    LineSettings settings;
    bool rts = false;
    bool dtr = false;
    bool breakOn = false;
    ByteBuffer received;
    std::size_t inputLimit = kMinimumInputLimit;
    CommEvents pending;
    LineErrors errors;
    std::deque<ByteBuffer> held; // writes not yet sent: output flow or a break holds them
    // One result per write, in write order, whether the write was sent or cancelled;
    // takeWriteResult removes them from the front.
    std::deque<Result<std::size_t>> completions;
    EventPtr commEvent; // manual: set while events are pending or bytes wait
    EventPtr writeDone; // manual: set while completions wait
};

// Both ends under one lock: every change at one end shows at the other.
struct Cable
{
    std::mutex mutex;
    std::array<EndState, 2> ends;

    // 1 - end maps 0 to 1 and 1 to 0, so `end` must be 0 or 1.
    EndState& peerOf(int end) { return ends[std::size_t(1 - end)]; }
    // An end's CTS is the peer's RTS and its DSR is the peer's DTR, and both read as off while the
    // peer is closed.
    bool cts(int end) { return peerOf(end).open && peerOf(end).rts; }
    bool dsr(int end) { return peerOf(end).open && peerOf(end).dtr; }
};

// A function-local static, built on first use and shared by both ends and all their devices.
Cable& cable()
{
    static Cable theCable;
    return theCable;
}

const char* pathOf(int end)
{
    return end == 0 ? kNullModemPathA : kNullModemPathB;
}

// The caller holds the cable's mutex. A state without events (never opened, or reset by the
// destructor) signals nothing.
void updateSignals(EndState& state)
{
    if (!state.commEvent) return;
    if (state.pending.any() || !state.received.isEmpty())
        state.commEvent->set();
    else
        state.commEvent->reset();
    if (!state.completions.empty())
        state.writeDone->set();
    else
        state.writeDone->reset();
}

// Declared ahead because the calls form a loop: setOutputLine calls sendHeld, which calls deliver,
// which calls followRtsHandshake, which calls setOutputLine.
void setOutputLine(Cable& c, int end, bool EndState::*line, bool on);

// RTS handshake: RTS goes off when the receive queue is three quarters full and on again once
// it is below half.
void followRtsHandshake(Cable& c, int end)
{
    EndState& state = c.ends[std::size_t(end)];
    if (state.settings.flow.rtsControl != LineControl::Handshake) return;
    const std::size_t queued = std::size_t(state.received.size());
    // Dividing before multiplying keeps the product within size_t. With the minimum limit of
    // 65536, RTS goes off at 49152 queued bytes and back on below 32768; in between it stays as it
    // is.
    if (queued >= state.inputLimit / 4 * 3)
        setOutputLine(c, end, &EndState::rts, false);
    else if (queued < state.inputLimit / 2)
        setOutputLine(c, end, &EndState::rts, true);
}

// Moves one write into the peer's receive queue; the caller holds the mutex.
void deliver(Cable& c, int from, const ByteBuffer& bytes)
{
    EndState& peer = c.peerOf(from);
    if (!peer.open || bytes.isEmpty()) return; // nobody on the other side: the bytes go nowhere
    // room is zero, not negative, when the queue already exceeds the limit, as after setQueueSizes
    // lowers it. Example: limit 65536, 65000 queued, a 1000-byte write: 536 bytes are taken and
    // 464 dropped, with an overrun.
    const std::size_t room =
        peer.inputLimit - std::min(peer.inputLimit, std::size_t(peer.received.size()));
    const std::size_t taken = std::min(room, std::size_t(bytes.size()));
    peer.received.append(bytes.constData(), qsizetype(taken));
    if (taken < std::size_t(bytes.size())) {
        peer.errors.overrun = true;
        peer.pending.err = true;
    }
    // Set for any non-empty write that reaches an open peer, even when every byte was dropped.
    peer.pending.rxChar = true;
    updateSignals(peer);
    // 1 - from is the receiving end, whose handshake may now drop RTS; that re-enters sendHeld for
    // the sender, and with CTS flow on that inner call stops at once.
    followRtsHandshake(c, 1 - from);
}

bool outputHeld(Cable& c, int end)
{
    const EndState& state = c.ends[std::size_t(end)];
    // A break held on, or CTS flow with CTS off, stops all output of the end.
    return state.breakOn || (state.settings.flow.outxCtsFlow && !c.cts(end));
}

void sendHeld(Cable& c, int end)
{
    EndState& state = c.ends[std::size_t(end)];
    // Writes go out in order, so a held front write keeps every later one back as well.
    while (!state.held.empty() && !outputHeld(c, end)) {
        const ByteBuffer bytes = std::move(state.held.front());
        state.held.pop_front();
        deliver(c, end, bytes);
        // The completion reports the whole write, even when the peer dropped bytes or is closed.
        state.completions.emplace_back(std::size_t(bytes.size()));
    }
    updateSignals(state);
}

void setOutputLine(Cable& c, int end, bool EndState::*line, bool on)
{
    EndState& state = c.ends[std::size_t(end)];
    // An unchanged line raises no events. With the peer closed the new level is still stored, so
    // the peer sees it when it opens.
    if (state.*line == on) return;
    state.*line = on;
    EndState& peer = c.peerOf(end);
    if (!peer.open) return;
    if (line == &EndState::rts) {
        peer.pending.cts = true;
        sendHeld(c, 1 - end); // the other end's output flow may go on now
    } else {
        // DTR is wired to both DSR and DCD of the peer, so both events fire together.
        peer.pending.dsr = true;
        peer.pending.rlsd = true;
    }
    updateSignals(peer);
}

void cancelHeld(EndState& state)
{
    // Each cancelled write still gets one result, ECANCELED, so every startWrite is matched by
    // exactly one result.
    for (std::size_t i = 0; i < state.held.size(); ++i)
        state.completions.emplace_back(IoError{ECANCELED, "write aborted"});
    state.held.clear();
    updateSignals(state);
}

// One end seen as a SerialDevice. It keeps only its index, its path and its events; all the line
// state lives in the Cable, so each method locks the cable's mutex.
class NullModemDevice final : public SerialDevice
{
public:
    NullModemDevice(int end, EventPtr commEvent, EventPtr writeDone)
        : m_end(end), m_path(pathOf(end)), m_commEvent(std::move(commEvent)),
          m_writeDone(std::move(writeDone))
    {}

    ~NullModemDevice() override
    {
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        // The lines go off while the state is still open so that the peer sees CTS, DSR and DCD
        // drop; only then is the state reset, which also marks the end closed.
        setOutputLine(c, m_end, &EndState::rts, false);
        setOutputLine(c, m_end, &EndState::dtr, false);
        state(c) = EndState{};
    }

    const std::string& path() const override { return m_path; }

    Result<LineSettings> lineSettings() const override
    {
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        return state(c).settings;
    }

    Result<void> applyLineSettings(const LineSettings& settings) override
    {
        if (auto valid = validateLineSettings(settings); !valid) return valid;
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        state(c).settings = settings;
        // DTR is on for every DTR mode except Disable.
        setOutputLine(c, m_end, &EndState::dtr, settings.flow.dtrControl != LineControl::Disable);
        if (settings.flow.rtsControl == LineControl::Handshake)
            followRtsHandshake(c, m_end);
        else
            setOutputLine(c, m_end, &EndState::rts,
                          settings.flow.rtsControl == LineControl::Enable);
        // The new settings may have turned CTS flow off, which releases held writes.
        sendHeld(c, m_end);
        return Ok{};
    }

    Result<void> setQueueSizes(std::size_t inputBytes, std::size_t) override
    {
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        // The output size is ignored. Asking for 4096 input bytes gives 65536.
        state(c).inputLimit = std::max(inputBytes, kMinimumInputLimit);
        return Ok{};
    }

    Result<void> purge(unsigned purgeFlags) override
    {
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        // Both abort and clear cancel only writes still held; those already delivered stay with
        // the peer.
        if (purgeFlags & (PurgeTxAbort | PurgeTxClear)) cancelHeld(state(c));
        if (purgeFlags & PurgeRxClear) {
            state(c).received.clear();
            updateSignals(state(c));
            // An emptied queue may raise RTS again under the RTS handshake.
            followRtsHandshake(c, m_end);
        }
        return Ok{};
    }

    Result<void> setRts(bool on) override { return setLine(&EndState::rts, on); }
    Result<void> setDtr(bool on) override { return setLine(&EndState::dtr, on); }

    Result<void> setBreak(bool on) override
    {
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        EndState& peer = c.peerOf(m_end);
        // Only the break's start flags the peer: keeping it on or turning it on again adds
        // nothing. Turning it off releases held writes through sendHeld below.
        if (on && !state(c).breakOn && peer.open) {
            peer.pending.brk = true;
            peer.errors.brk = true;
            updateSignals(peer);
        }
        state(c).breakOn = on;
        sendHeld(c, m_end);
        return Ok{};
    }

    Result<ModemStatus> modemStatus() const override
    {
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        // The peer's DTR is reported in two fields, since it drives both DSR and DCD; the
        // remaining field is always false.
        return ModemStatus{c.cts(m_end), c.dsr(m_end), false, c.dsr(m_end)};
    }

    Result<ErrorStatus> takeErrorStatus() override
    {
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        ErrorStatus status;
        // Reading the errors clears them; outputBytes sums the writes still held.
        status.errors = std::exchange(state(c).errors, LineErrors{});
        status.waitingBytes = std::size_t(state(c).received.size());
        for (const auto& bytes : state(c).held)
            status.outputBytes += std::size_t(bytes.size());
        return status;
    }

    Result<std::size_t> waitingBytes() const override
    {
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        return std::size_t(state(c).received.size());
    }
    std::size_t waitingBound() const override { return SIZE_MAX; }

    Result<LineErrors> takeLineErrors() override
    {
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        return std::exchange(state(c).errors, LineErrors{});
    }

    // The cable's bytes are all there at once: a read never waits for more.
    Result<std::size_t> readNow(std::span<char> buffer) override { return read(buffer); }

    Result<std::size_t> read(std::span<char> buffer) override
    {
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        ByteBuffer& received = state(c).received;
        const std::size_t count = std::min(buffer.size(), std::size_t(received.size()));
        if (count > 0) std::memcpy(buffer.data(), received.constData(), count);
        received.remove(0, qsizetype(count));
        updateSignals(state(c));
        // Reading frees room, which may raise RTS again under the handshake.
        followRtsHandshake(c, m_end);
        return count;
    }

    // Always succeeds at once; the write's result comes later through takeWriteResult, and when
    // nothing holds it that result is already there on return.
    Result<void> startWrite(ByteBuffer bytes) override
    {
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        state(c).held.push_back(std::move(bytes));
        sendHeld(c, m_end);
        return Ok{};
    }

    Waitable writeCompletion() const override { return Waitable(m_writeDone); }

    std::optional<Result<std::size_t>> takeWriteResult() override
    {
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        auto& completions = state(c).completions;
        // nullopt while no write has finished.
        if (completions.empty()) return std::nullopt;
        Result<std::size_t> result = std::move(completions.front());
        completions.pop_front();
        updateSignals(state(c));
        return result;
    }

    Waitable commEvent() const override { return Waitable(m_commEvent); }

    Result<CommEvents> takeCommEvents() override
    {
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        CommEvents events = std::exchange(state(c).pending, CommEvents{});
        // rxChar is reported again while bytes wait, so a reader that left bytes unread is told of
        // them at the next take.
        events.rxChar = events.rxChar || !state(c).received.isEmpty();
        updateSignals(state(c));
        return events;
    }

private:
    EndState& state(Cable& c) const { return c.ends[std::size_t(m_end)]; }

    Result<void> setLine(bool EndState::*line, bool on)
    {
        Cable& c = cable();
        std::lock_guard lock(c.mutex);
        setOutputLine(c, m_end, line, on);
        return Ok{};
    }

    int m_end;
    std::string m_path;
    EventPtr m_commEvent;
    EventPtr m_writeDone;
};

} // namespace

std::optional<NullModemEnd> nullModemEndOf(const std::string& path)
{
    if (path == kNullModemPathA) return NullModemEnd::A;
    if (path == kNullModemPathB) return NullModemEnd::B;
    return std::nullopt;
}

Result<SerialDevicePtr> openNullModemEnd(NullModemEnd which)
{
    const int end = which == NullModemEnd::A ? 0 : 1;
    auto commEvent = Event::create(ResetMode::Manual);
    auto writeDone = Event::create(ResetMode::Manual);
    // Returns the error of whichever event failed; both are created before the lock is taken.
    if (!commEvent || !writeDone) return (commEvent ? writeDone.error() : commEvent.error());
    Cable& c = cable();
    std::lock_guard lock(c.mutex);
    EndState& state = c.ends[std::size_t(end)];
    // An end already open stays as it is; its second open gets EBUSY.
    if (state.open) return IoError{EBUSY, std::string("open ") + pathOf(end)};
    // Starting from a fresh state drops anything left behind in it.
    state = EndState{};
    state.open = true;
    state.commEvent = *commEvent;
    state.writeDone = *writeDone;
    // Like a tty being opened, the end raises DTR and RTS; the other end sees them come on.
    setOutputLine(c, end, &EndState::dtr, true);
    setOutputLine(c, end, &EndState::rts, true);
    return SerialDevicePtr(new NullModemDevice(end, std::move(*commEvent), std::move(*writeDone)));
}

void injectNullModemErrors(NullModemEnd which, const LineErrors& errors)
{
    Cable& c = cable();
    std::lock_guard lock(c.mutex);
    // Errors merge by OR with those not yet taken.
    EndState& state = c.ends[which == NullModemEnd::A ? 0 : 1];
    if (!state.open) return;
    state.errors.frame = state.errors.frame || errors.frame;
    state.errors.overrun = state.errors.overrun || errors.overrun;
    state.errors.parity = state.errors.parity || errors.parity;
    state.errors.brk = state.errors.brk || errors.brk;
    state.pending.err = state.pending.err || errors.frame || errors.overrun || errors.parity;
    state.pending.brk = state.pending.brk || errors.brk;
    updateSignals(state);
}

void injectNullModemRing(NullModemEnd which)
{
    Cable& c = cable();
    std::lock_guard lock(c.mutex);
    EndState& state = c.ends[which == NullModemEnd::A ? 0 : 1];
    if (!state.open) return;
    state.pending.ring = true;
    updateSignals(state);
}

} // namespace quellmar
