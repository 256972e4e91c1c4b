// The standard loop: the loop of a port that is neither script- nor extension-driven. It
// serves the automatic behaviours (periodic sending, the receive check, random areas,
// disconnect after send or receive) and the port's reply rules; the automatic reply to what no
// rule took is the router's. A script- or
// extension-driven port whose loop is not available runs it too, with those behaviours off,
// as they belong to the script or the extension there.

#include "engine/portconnection.h"
#include "engine/ruleengine.h"
#include "log/statuscodes.h"

#include <algorithm>
#include <optional>

namespace quellmar {

namespace {

enum TimerSlot : int { AutoSendTimer = 0, ReceiveCheckTimer = 1 };

class StandardLoop
{
public:
    StandardLoop(SerialDevicePtr device, const PortThreadParam& param)
        : m_connection(std::move(device), param), m_settings(param.settings()),
          m_automatic(!m_settings.scriptMode && !m_settings.extensionMode)
    {
        // A port without rules does no rule work at all on its receive path.
        if (m_automatic && !m_settings.replyRules.empty()) m_rules.emplace(m_settings.replyRules);
    }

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
    Step drain();
    Step sendEditorData();
    Step receive();
    Step deliverFrames();
    Step deliver(const ByteBuffer& bytes);
    Step lineCommand();
    void sendDueReplies();
    void sendRuleReply(const RuleEngine::Reply& reply);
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
    sendDueReplies();
    if (m_hitsDue && *m_hitsDue <= RuleEngine::Clock::now()) reportHits();
    auto waited = m_connection.wait({}, timeToNextReply());
    if (!waited) {
        m_connection.report(StatusWaitError, waited.error().errnoValue);
        return Step::Leave;
    }
    // The time-out of the wait is an idle gap's end, the next delayed reply's or the next hit
    // report's; the replies and reports go out at the start of the next turn.
    if (waited->timedOut()) return m_connection.endFrameGap() ? deliverFrames() : Step::Continue;
    switch (waited->index.value_or(WaitCount)) {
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
        const ByteBuffer item = channel.Take();
        if (item.isEmpty()) {
            m_connection.report(StatusEmptySendItem);
            continue;
        }
        m_connection.reportData(KindSend, item);
        if (item.size() > m_settings.txQueueSize) {
            m_connection.report(StatusSendTooLong);
            return Step::Leave;
        }
        if (m_connection.startWrite(item) == Step::Leave) return Step::Leave;
        // The write is completed before the connection ends, so that it is not lost.
        if (m_automatic && m_settings.disconnectAfterSend) {
            m_drained = m_connection.completeWrites(m_connection.drainTime());
            return Step::Leave;
        }
    }
    return Step::Continue;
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
    while (auto frame = framer.nextFrame()) {
        if (deliver(*frame) == Step::Leave) return Step::Leave;
    }
    m_connection.reportPending();
    return Step::Continue;
}

Step StandardLoop::deliver(const ByteBuffer& bytes)
{
    RuleEngine::Reply reply;
    const bool ruled = m_rules && m_rules->isActive();
    const auto now = ruled ? RuleEngine::Clock::now() : RuleEngine::Clock::time_point();
    const auto outcome =
        ruled ? m_rules->answer(bytes, 0, now, reply) : RuleEngine::Outcome::NoMatch;
    m_connection.reportData(KindReceive, bytes, outcome != RuleEngine::Outcome::NoMatch);
    if (outcome == RuleEngine::Outcome::Answered) {
        hitsChanged();
        if (reply.due <= now)
            sendRuleReply(reply);
        else
            m_rules->schedule(std::move(reply));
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
