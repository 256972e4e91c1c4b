// The standard loop: the loop of a port that is neither script- nor extension-driven. It
// serves the automatic behaviours (periodic sending, the receive check, random areas,
// disconnect after send or receive) and the port's reply rules; the automatic reply to what no
// rule took is the router's. A script- or
// extension-driven port whose loop is not available runs it too, with those behaviours off,
// as they belong to the script or the extension there.

#include "engine/autoreply.h"
#include "engine/portconnection.h"
#include "engine/ruleengine.h"
#include "log/statuscodes.h"

#include <algorithm>
#include <optional>

namespace quellmar {

namespace {

enum TimerSlot : int { AutoSendTimer = 0, ReceiveCheckTimer = 1 };

class StandardLoop final : private SendChannel::Writer
{
public:
    StandardLoop(SerialDevicePtr device, const PortThreadParam& param)
        : m_connection(std::move(device), param), m_settings(param.settings()),
          m_automatic(!m_settings.scriptMode && !m_settings.extensionMode)
    {
        // A port without rules does no rule work at all on its receive path.
        if (m_automatic && !m_settings.replyRules.empty()) m_rules.emplace(m_settings.replyRules);
    }

    StandardLoop(const StandardLoop&) = delete;
    StandardLoop& operator=(const StandardLoop&) = delete;

    int run()
    {
        if (start() == Step::Continue) {
            while (turn() == Step::Continue) {
            }
        }
        // The counts a connection ends with are always told.
        if (m_hitsDue) reportHits();
        // The driver's output queue is discarded, unless it holds what a completed write
        // before a disconnect after send left there (on a pseudo-terminal, what the other
        // side has not read yet).
        m_connection.close(!m_drained);
        return m_result;
    }

private:
    Step start();
    Step turn();
    Step handle(const WaitResult& waited);
    bool writesAhead(const WaitResult& waited) const;
    bool writeAhead(const ByteBuffer& bytes) override;
    Step drain();
    Step sendEditorData();
    Step receive();
    Step deliverFrames();
    // `overlong`: bytes that ended no frame within the most a frame holds.
    Step deliver(const ByteBuffer& bytes, bool overlong = false);
    Step lineCommand();
    void sendDueReplies();
    void sendRuleReply(const RuleEngine::Reply& reply);
    void reportDroppedReply(int rule);
    void requestReply(const RuleEngine::Reply& reply);
    void hitsChanged();
    void reportHits();
    std::chrono::milliseconds timeToNextReply() const;

    // Hit counts go to the host at most this often: a busy device answered by rules costs one
    // report per interval, not one per answer, and the answers do not wait for it.
    static constexpr std::chrono::milliseconds kHitsInterval{100};

    PortConnection m_connection;
    const PortSettings& m_settings;
    const bool m_automatic;            // the automatic behaviours apply
    std::optional<RuleEngine> m_rules; // the port's reply rules, when the behaviours apply
    RuleEngine::Clock::time_point m_hitsReportedAt;
    std::optional<RuleEngine::Clock::time_point> m_hitsDue; // counts changed since the report
    int m_result = 0;
    bool m_drained = false; // the writes completed before a disconnect after send
};

Step StandardLoop::start()
{
    if (m_connection.open() == Step::Leave) return Step::Leave;
    if (m_automatic && m_settings.autoSend &&
        !m_connection.startTimer(AutoSendTimer,
                                 std::chrono::milliseconds(m_settings.autoSendPeriod)))
        return Step::Leave;
    if (m_automatic && m_settings.idleDisconnect &&
        !m_connection.startTimer(ReceiveCheckTimer,
                                 std::chrono::milliseconds(m_settings.idlePeriod)))
        return Step::Leave;
    // Every connection counts its rules' hits from zero.
    if (m_rules) reportHits();
    return m_connection.reportInitialLineState();
}

Step StandardLoop::turn()
{
    SendChannel& channel = m_connection.channel();
    // What the turn's own steps queue for this connection (a rule's reply, the automatic reply
    // to a received record) is written in the step itself, or at its end, without a turn
    // through the wait: the channel's signal is held meanwhile.
    channel.holdSignal(this);
    sendDueReplies();
    if (m_hitsDue && *m_hitsDue <= RuleEngine::Clock::now()) reportHits();
    if (channel.releaseSignal() && drain() == Step::Leave) return Step::Leave;
    auto waited = m_connection.wait({}, timeToNextReply());
    if (!waited) {
        m_connection.report(StatusWaitError, waited.error().errnoValue);
        return Step::Leave;
    }
    channel.holdSignal(writesAhead(*waited) ? this : nullptr);
    const Step step = handle(*waited);
    if (!channel.releaseSignal() || step == Step::Leave) return step;
    return drain();
}

// Replies are written ahead only in the steps that deliver received data and go on: the ones
// that end the connection (a stop, the receive time-out, a disconnect after receive) deliver
// what is pending without sending the replies to it, and so do they here.
bool StandardLoop::writesAhead(const WaitResult& waited) const
{
    if (m_automatic && m_settings.disconnectAfterReceive) return false;
    if (waited.timedOut()) return true;
    return waited.index == std::size_t(WaitCommEvent) || waited.index == std::size_t(WaitControl);
}

bool StandardLoop::writeAhead(const ByteBuffer& bytes)
{
    // The items drain() would refuse go through it, to be reported as it reports them.
    if (bytes.isEmpty() || bytes.size() > m_settings.txQueueSize) return false;
    return bool(m_connection.writeItem(bytes));
}

Step StandardLoop::handle(const WaitResult& waited)
{
    // The time-out of the wait is an idle gap's end, the next delayed reply's or the next hit
    // report's; the replies and reports go out at the start of the next turn.
    if (waited.timedOut()) return m_connection.endFrameGap() ? deliverFrames() : Step::Continue;
    switch (waited.index.value_or(WaitCount)) {
    case WaitStop:
        m_connection.deliverPending();
        m_connection.report(StatusStopped);
        m_result = 1;
        return Step::Leave;
    case WaitSendRequest:
    case WaitChannel:
        return drain();
    case WaitTimer0:
        return sendEditorData();
    case WaitTimer1:
        m_connection.deliverPending();
        m_connection.report(StatusReceiveTimeout);
        return Step::Leave;
    case WaitWriteDone:
        return m_connection.takeWriteCompletion();
    case WaitCommEvent:
        return receive();
    case WaitControl:
        return lineCommand();
    default:
        m_connection.report(StatusUnknownEvent);
        return Step::Leave;
    }
}

Step StandardLoop::drain()
{
    SendChannel& channel = m_connection.channel();
    while (channel.Count() > 0) {
        bool written = false;
        const ByteBuffer item = channel.Take(&written);
        if (written) {
            m_connection.reportData(KindSend, item);
        } else if (item.isEmpty()) {
            m_connection.report(StatusEmptySendItem);
            continue;
        } else if (item.size() > m_settings.txQueueSize) {
            m_connection.reportData(KindSend, item);
            m_connection.report(StatusSendTooLong);
            return Step::Leave;
        } else if (m_connection.writeAndReport(item) == Step::Leave) {
            return Step::Leave;
        }
        // The write is completed before the connection ends, so that it is not lost.
        if (m_automatic && m_settings.disconnectAfterSend) {
            m_drained = m_connection.completeWrites(m_connection.drainTime());
            return Step::Leave;
        }
    }
    // The writes the driver took at once are complete already.
    return m_connection.takeWriteCompletions();
}

Step StandardLoop::sendEditorData()
{
    const PortThreadParam& param = m_connection.param();
    ByteBuffer bytes = param.sendData ? param.sendData->data() : ByteBuffer();
    if (m_automatic && m_settings.randomArea && param.random) bytes = param.random->Apply(bytes);
    m_connection.channel().Push(bytes, 0);
    return drain();
}

Step StandardLoop::receive()
{
    ByteBuffer received;
    if (m_connection.takeCommEvent(received) == Step::Leave) return Step::Leave;
    if (received.isEmpty()) return Step::Continue;
    // The next receive check comes one full period after the last data.
    if (!m_connection.restartTimer(ReceiveCheckTimer)) return Step::Leave;
    ReceiveFramer& framer = m_connection.framer();
    if (framer.isRaw()) return deliver(received);
    framer.append(received);
    return deliverFrames();
}

Step StandardLoop::deliverFrames()
{
    ReceiveFramer& framer = m_connection.framer();
    bool overlong = false;
    while (auto frame = framer.nextFrame(&overlong)) {
        if (deliver(*frame, overlong) == Step::Leave) return Step::Leave;
    }
    m_connection.reportPending();
    return Step::Continue;
}

Step StandardLoop::deliver(const ByteBuffer& bytes, bool overlong)
{
    RuleEngine::Reply reply;
    const bool ruled = m_rules && m_rules->isActive();
    const auto now = ruled ? RuleEngine::Clock::now() : RuleEngine::Clock::time_point();
    const auto outcome =
        ruled ? m_rules->answer(bytes, 0, now, reply) : RuleEngine::Outcome::NoMatch;
    const bool answered = outcome == RuleEngine::Outcome::Answered;
    // A reply due now to this connection is queued (and so written ahead, see turn) before the
    // records that tell of it go to the log; they keep their order, as the worker itself
    // reports the sent record once the step is done. A reply to a port's channels waits for
    // the records: that port's worker reports its sent record on its own.
    const bool ahead = answered && reply.due <= now && reply.target == ReplyToReceivingPort &&
                       !reply.bytes.isEmpty();
    if (ahead) requestReply(reply);
    m_connection.reportData(KindReceive, bytes, outcome != RuleEngine::Outcome::NoMatch,
                            overlong ? StatusOverlongFrame : 0);
    if (answered) {
        hitsChanged();
        if (ahead)
            m_connection.report(StatusRuleReply, 0, reply.name.constData());
        else if (reply.due <= now)
            sendRuleReply(reply);
        else if (const int rule = reply.rule; !m_rules->schedule(std::move(reply)))
            reportDroppedReply(rule);
    }
    if (!m_automatic || !m_settings.disconnectAfterReceive) return Step::Continue;
    // Disconnect after receive ends the connection with its first frame; what followed it in
    // the same read is dropped, not delivered at the close.
    m_connection.framer().clear();
    return Step::Leave;
}

Step StandardLoop::lineCommand()
{
    const std::uint32_t command = m_connection.performLineCommand();
    if (command != CommandDataFlush) return Step::Continue;
    ReceiveFramer& framer = m_connection.framer();
    if (framer.pending().isEmpty()) return Step::Continue;
    return deliver(framer.takePending());
}

void StandardLoop::sendDueReplies()
{
    if (!m_rules || !m_rules->nextDue()) return;
    const auto now = RuleEngine::Clock::now();
    while (auto reply = m_rules->takeDue(now))
        sendRuleReply(*reply);
}

void StandardLoop::sendRuleReply(const RuleEngine::Reply& reply)
{
    // A rule that answers with nothing sends nothing (no empty send item).
    if (reply.bytes.isEmpty()) return;
    m_connection.report(StatusRuleReply, 0, reply.name.constData());
    requestReply(reply);
}

void StandardLoop::reportDroppedReply(int rule)
{
    // The rule's name and how many answers the connection dropped so far.
    ByteBuffer text = m_rules->ruleName(rule);
    text += ", " + ByteBuffer::number(qulonglong(m_rules->droppedReplies())) + " dropped";
    m_connection.report(StatusRuleReplyDropped, 0, text.constData());
}

void StandardLoop::requestReply(const RuleEngine::Reply& reply)
{
    LogRecord request;
    request.port = m_connection.port();
    request.subId = reply.subId;
    request.target = reply.target;
    request.data = reply.bytes;
    m_connection.host().sendTo(request);
}

void StandardLoop::hitsChanged()
{
    if (m_hitsDue) return;
    // The first answer after a quiet interval is told at once; later ones wait for the
    // interval's end (the wait's time-out).
    m_hitsDue = m_hitsReportedAt + kHitsInterval;
    if (*m_hitsDue <= RuleEngine::Clock::now()) reportHits();
}

void StandardLoop::reportHits()
{
    m_hitsDue.reset();
    m_hitsReportedAt = RuleEngine::Clock::now();
    m_connection.host().portRuleHits(m_connection.port(), m_rules->hits());
}

std::chrono::milliseconds StandardLoop::timeToNextReply() const
{
    auto due = m_rules ? m_rules->nextDue() : std::nullopt;
    if (m_hitsDue && (!due || *m_hitsDue < *due)) due = m_hitsDue;
    if (!due) return kWaitForever;
    const auto left = *due - RuleEngine::Clock::now();
    // Rounded up, so the wait never ends before the reply is due.
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(left),
                    std::chrono::milliseconds(0));
}

} // namespace

int RunStandardLoop(SerialDevicePtr device, const PortThreadParam& param)
{
    StandardLoop loop(std::move(device), param);
    return loop.run();
}

} // namespace quellmar
