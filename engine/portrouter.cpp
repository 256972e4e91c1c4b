/*
 * Starts and supervises the worker threads of the two ports and is the PortHost they report to,
 * either directly or behind a host set by setWorkerHost. User commands and worker calls all take
 * m_mutex, update the per-port flags, COM control panes and rule hits, and tell the front end
 * through observers that are called under that lock. Worker threads are kept in m_workers under a
 * separate m_workersMutex, each with a done flag, so finished threads can be joined without
 * m_mutex. Stop and control signals reach a worker through named events opened once per port.
 * SendPort and automatic replies post data to the registered send channels.
 */
#include "engine/portrouter.h"

#include "engine/autoreply.h"
#include "engine/sendchannel.h"
#include "log/statuscodes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace quellmar {

PortRouter::PortRouter(std::shared_ptr<const CommSet> commSet, InstanceId instance,
                       std::shared_ptr<SendData> sendData)
    : m_commSet(std::move(commSet)), m_instance(instance), m_sendData(std::move(sendData))
{
    // Null arguments are replaced by empty defaults, so the other members use m_commSet and
    // m_sendData without checks.
    if (!m_commSet) m_commSet = std::make_shared<const CommSet>();
    if (!m_sendData) m_sendData = std::make_shared<SendData>();
    // The router keeps both events of each port for its whole life, so a stop or a control
    // signal is never lost between a worker's open and close of the name.
    for (int port = 0; port < kPortCount; ++port) {
        m_remembered[std::size_t(port)] = std::make_shared<RememberedDevice>();
        // A name that cannot be opened leaves that port's slot empty, and every use checks the
        // slot first.
        if (auto stop = openNamedEvent(stopEventName(m_instance, port), ResetMode::Manual))
            m_stopEvents[std::size_t(port)] = *stop;
        if (auto control = openNamedEvent(controlEventName(m_instance, port), ResetMode::Automatic))
            m_controlEvents[std::size_t(port)] = *control;
    }
}

PortRouter::~PortRouter()
{
    // shutdown stops both ports and joins the workers that ended in time. It returns false when
    // some did not end.
    if (shutdown()) return;
    // A worker that did not end in time still calls into this object: wait for it.
    std::vector<Worker> workers;
    {
        std::lock_guard lock(m_workersMutex);
        workers.swap(m_workers);
    }
    for (auto& worker : workers)
        if (worker.thread.joinable()) worker.thread.join();
}

bool PortRouter::StartPort(int port)
{
    if (!validPort(port)) return false;
    std::lock_guard lock(m_mutex);
    const auto p = std::size_t(port);
    // A port is busy while it is marked running, or while a worker's parameters still name it.
    // portIndex goes back to -1 only when portState handles the worker's end.
    if (m_closing || m_flags[p].running || m_params[p].portIndex != -1) return false;
    // The stop event is manual-reset, so it stays set from the last StopPort until it is cleared
    // here.
    if (m_stopEvents[p]) m_stopEvents[p]->reset();
    // A start by the user opens the set's path; only restarts look for the device elsewhere.
    m_remembered[p]->clear();
    const PortSettings& settings = m_commSet->ports[p];
    // Per-send rewriting gets a period of 0 seconds; otherwise the set's randomPeriod is used, in
    // seconds.
    if (m_random[p])
        m_random[p]->Prepare(
            settings.randomAreas,
            std::chrono::seconds(settings.randomPerSend ? 0 : settings.randomPeriod));
    // Only a COM port gets a worker thread here. A failed thread start returns false and leaves
    // the flags as they were.
    if (settings.commType == kCommTypeCom && !startWorker(port, false)) return false;
    // The hits of the last run are gone; the new loop reports its own.
    if (!m_ruleHits[p].empty()) {
        m_ruleHits[p].clear();
        // The empty list is reported only when there were counts to clear.
        if (m_ruleHitsObserver) m_ruleHitsObserver(port, m_ruleHits[p]);
    }
    m_flags[p].startAllowed = false;
    m_flags[p].connected = false;
    m_flags[p].running = true;
    return true;
}

void PortRouter::StopPort(int port)
{
    if (!validPort(port)) return;
    std::lock_guard lock(m_mutex);
    // Clearing running at once means a worker that ends after this stop is not restarted by
    // portState.
    if (m_stopEvents[std::size_t(port)]) m_stopEvents[std::size_t(port)]->set();
    m_flags[std::size_t(port)].running = false;
}

void PortRouter::SendPort(int port)
{
    if (!validPort(port)) return;
    std::lock_guard lock(m_mutex);
    const PortSettings& settings = m_commSet->ports[std::size_t(port)];
    // In script mode the send is only signalled, through a named event built from the instance
    // stamp; the editor data is not used.
    if (settings.scriptMode) {
        setNamedEvent(scriptSendEventName(m_instance.stamp, port));
        return;
    }
    ByteBuffer bytes = m_sendData->data();
    // Random rewriting applies to the copy taken here, and never in extension mode.
    if (!settings.extensionMode && settings.randomArea && m_random[std::size_t(port)])
        bytes = m_random[std::size_t(port)]->Apply(bytes);
    // Each channel of the port gets the same bytes, marked with kUserSendFlag.
    for (SendChannel* channel : m_channels) {
        if (channel->port() != port) continue;
        channel->Post(bytes, kUserSendFlag);
    }
}

bool PortRouter::shutdown(std::chrono::milliseconds timeout)
{
    {
        std::lock_guard lock(m_mutex);
        // m_closing makes StartPort refuse and stops portState from restarting a worker that ends.
        m_closing = true;
        for (int port = 0; port < kPortCount; ++port)
            StopPort(port);
    }
    // Without the lock: a worker may be waiting for it to report its end.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<Worker> ended;
    bool allEnded = false;
    {
        std::unique_lock lock(m_workersMutex);
        // Each worker sets done under m_workersMutex before notifying, so the predicate cannot
        // miss an end between its check and the wait.
        allEnded = m_workerEnded.wait_until(lock, deadline, [this] {
            return std::all_of(m_workers.begin(), m_workers.end(),
                               [](const Worker& w) { return w.done->load(); });
        });
        // Ended workers move to the front, keeping their order, and are joined after the lock is
        // released. Workers still running stay in m_workers for the destructor.
        auto firstRunning = std::stable_partition(m_workers.begin(), m_workers.end(),
                                                  [](const Worker& w) { return w.done->load(); });
        std::move(m_workers.begin(), firstRunning, std::back_inserter(ended));
        m_workers.erase(m_workers.begin(), firstRunning);
    }
    for (auto& worker : ended)
        worker.thread.join();
    return allEnded;
}

void PortRouter::refreshFlags()
{
    std::lock_guard lock(m_mutex);
    // Port by port: a port enabled while the other runs can be started at once.
    for (int port = 0; port < kPortCount; ++port) {
        const auto p = std::size_t(port);
        // A port that runs, or whose worker has not yet reported its end, keeps its flags.
        if (m_flags[p].running || m_params[p].portIndex != -1) continue;
        m_flags[p].connected = false;
        m_flags[p].startAllowed = m_commSet->ports[p].portEnabled != 0;
    }
}

bool PortRouter::QueueLineCommand(int port, LineCommand command)
{
    if (!validPort(port)) return false;
    std::lock_guard lock(m_mutex);
    Pane& pane = m_panes[std::size_t(port)];
    // Commands are accepted only between the worker's LineOpened and LineClosed reports.
    if (!pane.open) return false;
    // Clearing or flushing drops the stored pending bytes at once. A later LinePending report
    // refills them.
    if (command == CommandDataClear || command == CommandDataFlush) pane.pending.clear();
    pane.commands.push_back(command);
    // The automatic-reset control event wakes the worker once; portLine raises it again while
    // commands remain.
    if (m_controlEvents[std::size_t(port)]) m_controlEvents[std::size_t(port)]->set();
    return true;
}

PortFlags PortRouter::flags(int port) const
{
    if (!validPort(port)) return {};
    std::lock_guard lock(m_mutex);
    return m_flags[std::size_t(port)];
}

bool PortRouter::anyPortRunning() const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_flags.begin(), m_flags.end(),
                       [](const PortFlags& f) { return f.running; });
}

std::vector<ChannelInfo> PortRouter::channels() const
{
    std::lock_guard lock(m_mutex);
    return channelsLocked();
}

// The caller holds m_mutex. This builds the snapshot that channels and notifyChannels hand out, in
// registration order.
std::vector<ChannelInfo> PortRouter::channelsLocked() const
{
    std::vector<ChannelInfo> infos;
    for (const SendChannel* c : m_channels)
        infos.push_back({c->port(), c->subId(), c->commType(), c->comNumber(), c->openedAt()});
    return infos;
}

bool PortRouter::isPaneOpen(int port) const
{
    if (!validPort(port)) return false;
    std::lock_guard lock(m_mutex);
    return m_panes[std::size_t(port)].open;
}

std::uint32_t PortRouter::lineStatusWord(int port) const
{
    if (!validPort(port)) return 0;
    std::lock_guard lock(m_mutex);
    return m_panes[std::size_t(port)].lineWord;
}

ByteBuffer PortRouter::pendingBytes(int port) const
{
    if (!validPort(port)) return {};
    std::lock_guard lock(m_mutex);
    return m_panes[std::size_t(port)].pending;
}

std::vector<std::uint64_t> PortRouter::ruleHits(int port) const
{
    if (!validPort(port)) return {};
    std::lock_guard lock(m_mutex);
    return m_ruleHits[std::size_t(port)];
}

std::shared_ptr<const CommSet> PortRouter::commSet() const
{
    std::lock_guard lock(m_mutex);
    return m_commSet;
}

void PortRouter::setCommSet(std::shared_ptr<const CommSet> commSet)
{
    if (!commSet) return;
    std::lock_guard lock(m_mutex);
    m_commSet = std::move(commSet);
}

void PortRouter::setRandomRewriter(int port, std::shared_ptr<RandomRewriter> rewriter)
{
    if (!validPort(port)) return;
    std::lock_guard lock(m_mutex);
    m_random[std::size_t(port)] = std::move(rewriter);
}

void PortRouter::setLoopRunners(PortLoopRunner scriptLoop, PortLoopRunner extensionLoop)
{
    std::lock_guard lock(m_mutex);
    m_scriptLoop = std::move(scriptLoop);
    m_extensionLoop = std::move(extensionLoop);
}

void PortRouter::setWorkerHost(PortHost* host)
{
    std::lock_guard lock(m_mutex);
    m_workerHost = host ? host : this;
}

void PortRouter::setRecordSink(RecordSink sink)
{
    std::lock_guard lock(m_mutex);
    m_recordSink = std::move(sink);
}

void PortRouter::setStateObserver(StateObserver observer)
{
    std::lock_guard lock(m_mutex);
    m_stateObserver = std::move(observer);
}

void PortRouter::setDeviceWatcher(DeviceWatcherPtr watcher)
{
    std::lock_guard lock(m_mutex);
    m_deviceWatcher = std::move(watcher);
}

void PortRouter::setPortScanRoots(PortScanRoots roots)
{
    std::lock_guard lock(m_mutex);
    m_scanRoots = std::move(roots);
}

bool PortRouter::isWaitingForDevice(int port) const
{
    if (!validPort(port)) return false;
    std::lock_guard lock(m_mutex);
    const auto p = std::size_t(port);
    // Only a restarted worker of this port that last reported StateWaiting can be waiting for its
    // device. It is waiting if its last open failed, or else if stat cannot find the device path
    // of the set that worker was started with.
    if (!m_flags[p].running || m_params[p].portIndex != port || !m_params[p].retryWait ||
        m_lastState[p] != StateWaiting)
        return false;
    if (m_openFailed[p]) return true;
    struct stat st
    {
    };
    return ::stat(m_params[p].commSet->devicePathOf(port).constData(), &st) != 0;
}

void PortRouter::setLineObserver(LineObserver observer)
{
    std::lock_guard lock(m_mutex);
    m_lineObserver = std::move(observer);
}

void PortRouter::setChannelsObserver(ChannelsObserver observer)
{
    std::lock_guard lock(m_mutex);
    m_channelsObserver = std::move(observer);
}

void PortRouter::setRuleHitsObserver(RuleHitsObserver observer)
{
    std::lock_guard lock(m_mutex);
    m_ruleHitsObserver = std::move(observer);
}

bool PortRouter::startWorker(int port, bool retryWait)
{
    // Called with m_mutex held, from StartPort or portState. Reaping first keeps ended threads
    // from piling up across restarts.
    reapFinishedWorkers();
    PortThreadParam param;
    param.portIndex = port;
    param.host = m_workerHost;
    param.retryWait = retryWait;
    param.random = m_random[std::size_t(port)];
    param.commSet = m_commSet;
    param.instance = m_instance;
    param.sendData = m_sendData;
    param.scriptLoop = m_scriptLoop;
    param.extensionLoop = m_extensionLoop;
    param.deviceWatcher = m_deviceWatcher;
    param.remembered = m_remembered[std::size_t(port)];
    param.scanRoots = m_scanRoots;
    // The missing-device flag is passed on only for retries; a start by the user always passes
    // false.
    param.deviceWasMissing = retryWait && m_deviceMissing[std::size_t(port)];

    // done is shared between the thread and its Worker entry. shutdown and reapFinishedWorkers
    // read it to choose which threads to join.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The thread's final step locks m_workersMutex too. Holding it here means the thread's done
    // flag can only be set after its entry is in m_workers.
    std::lock_guard lock(m_workersMutex);
    try {
        m_workers.push_back(Worker{std::thread([this, param, done] {
                                       SerialPortWorker(param);
                                       std::lock_guard ended(m_workersMutex);
                                       done->store(true);
                                       m_workerEnded.notify_all();
                                   }),
                                   done});
    } catch (const std::system_error&) {
        // No thread to be had (the system's limit): the port does not run.
        return false;
    }
    // Stored only after the thread started, so a failed start leaves the port's previous
    // parameters, portIndex included, as they were.
    m_params[std::size_t(port)] = std::move(param);
    return true;
}

void PortRouter::reapFinishedWorkers()
{
    // A finished worker has returned from its last host call, so joining it cannot wait for
    // the lock this thread may hold.
    std::vector<Worker> finished;
    {
        std::lock_guard lock(m_workersMutex);
        auto firstRunning = std::stable_partition(m_workers.begin(), m_workers.end(),
                                                  [](const Worker& w) { return w.done->load(); });
        std::move(m_workers.begin(), firstRunning, std::back_inserter(finished));
        m_workers.erase(m_workers.begin(), firstRunning);
    }
    for (auto& worker : finished)
        worker.thread.join();
}

void PortRouter::portState(int port, int state)
{
    if (!validPort(port)) return;
    std::lock_guard lock(m_mutex);
    const auto p = std::size_t(port);
    // The last state feeds isWaitingForDevice. The observer is called under m_mutex for every
    // state of a valid port.
    m_lastState[p] = state;
    if (m_stateObserver) m_stateObserver(port, state);
    if (state == StateConnected) m_flags[p].connected = true;
    if (state != StateEnded) return;
    m_flags[p].connected = false;
    const PortSettings& settings = m_commSet->ports[p];
    // A COM worker that ends while its port is still running, with a retry period set, is replaced
    // by a new worker with retryWait. This runs on the ending worker's own thread, whose done flag
    // is not yet set, so the reaping in startWorker never joins it.
    if (!m_closing && settings.commType == kCommTypeCom && m_flags[p].running &&
        settings.retryPeriod != 0 && startWorker(port, true))
        return;
    // No restart, so the port may be started again.
    m_params[p].portIndex = -1;
    m_flags[p].startAllowed = true;
    m_flags[p].running = false;
}

void PortRouter::portRecord(const LogRecord& record)
{
    std::lock_guard lock(m_mutex);
    // Records of kind 0 from a valid port keep the device flags. StatusStarted clears both flags;
    // StatusOpenError sets failed, and sets missing only for ENOENT.
    if (validPort(record.port) && record.kind == 0) {
        bool& missing = m_deviceMissing[std::size_t(record.port)];
        bool& failed = m_openFailed[std::size_t(record.port)];
        if (record.code == StatusStarted) missing = failed = false;
        if (record.code == StatusOpenError) {
            missing = record.error == ENOENT;
            failed = true;
        }
    }
    // The reply is queued before the record goes to the log, so that the log's work does not
    // delay it; the sent record still follows the received one, since the worker that writes
    // the reply reports it through this same lock.
    if (record.kind == KindReceive) applyAutoReply(record);
    if (m_recordSink) m_recordSink(record);
}

bool PortRouter::looksAt(const LogRecord& record)
{
    // These are the records portRecord must see: every record that is not a message, and the two
    // status codes that set its device flags. The hand-over queues the rest without the router's
    // lock.
    return record.kind != KindMessage || record.code == StatusStarted ||
           record.code == StatusOpenError;
}

void PortRouter::applyAutoReply(const LogRecord& record)
{
    if (!validPort(record.port)) return;
    const PortSettings& settings = m_commSet->ports[std::size_t(record.port)];
    // No automatic reply in script or extension mode, when replyOnReceive is off, or when a reply
    // rule already answered this record.
    if (settings.scriptMode || settings.extensionMode || !settings.replyOnReceive) return;
    if (record.ruleAnswered) return;
    ByteBuffer editorBytes;
    // Editor data is read, and randomly rewritten when randomArea is set, only for a reply kind
    // that uses it.
    if (settings.replyKind == ReplyEditorData) {
        editorBytes = m_sendData->data();
        if (settings.randomArea && m_random[std::size_t(record.port)])
            editorBytes = m_random[std::size_t(record.port)]->Apply(editorBytes);
    }
    const auto answer =
        buildAutoReply(settings.replyKind, settings.replyByte, record.data, editorBytes);
    // buildAutoReply may produce no answer, and then nothing is sent.
    if (!answer) return;
    // The reply is posted with flag 0, unlike the kUserSendFlag of SendPort.
    deliver(*answer, settings.replyTarget, record.port, record.subId, 0);
}

void PortRouter::deliver(const ByteBuffer& bytes, int target, int port, int subId,
                         std::uint32_t flag)
{
    for (SendChannel* channel : m_channels) {
        // Channels are tried in registration order, so the first match for the receiving port is
        // the earliest registered.
        if (!channelMatchesTarget(target, port, subId, channel->port(), channel->subId())) continue;
        channel->Post(bytes, flag);
        // The receiving connection is one channel: the first that matches.
        if (target == ReplyToReceivingPort) return;
    }
}

void PortRouter::registerChannel(SendChannel* channel)
{
    // A null channel is ignored. Each added channel makes the observer receive the full current
    // list.
    if (!channel) return;
    std::lock_guard lock(m_mutex);
    m_channels.push_back(channel);
    notifyChannels();
}

void PortRouter::unregisterChannel(SendChannel* channel)
{
    std::lock_guard lock(m_mutex);
    const auto found = std::find(m_channels.begin(), m_channels.end(), channel);
    // A channel that is not registered is ignored and causes no report.
    if (found == m_channels.end()) return;
    m_channels.erase(found);
    notifyChannels();
}

void PortRouter::notifyChannels()
{
    // Called with m_mutex held, so the observer sees the list just as it stands after the change.
    if (m_channelsObserver) m_channelsObserver(channelsLocked());
}

void PortRouter::sendTo(const LogRecord& record)
{
    std::lock_guard lock(m_mutex);
    // record.target selects the channels as in deliver, and the data is posted with flag 0.
    deliver(record.data, record.target, record.port, record.subId, 0);
}

std::uint32_t PortRouter::portLine(int port, int request, std::uint32_t word,
                                   const ByteBuffer* pending)
{
    std::lock_guard lock(m_mutex);
    // Port 0 uses pane 0 and any other value uses pane 1. The control event below follows the same
    // mapping.
    Pane& pane = m_panes[port == 0 ? 0 : 1];
    std::uint32_t answer = 0;
    switch (request) {
    case LineOpened:
    case LineClosed:
        // Opening or closing resets the whole pane, dropping queued commands, pending bytes and
        // the status word.
        pane = Pane{};
        pane.open = request == LineOpened;
        break;
    case LineStatus:
        pane.lineWord = word;
        break;
    case LineNextCommand:
        if (!pane.commands.empty()) {
            answer = pane.commands.front();
            pane.commands.pop_front();
            // The worker takes one command a turn and its control event is an automatic one:
            // commands queued before it woke would wait for an unrelated signal, so the event
            // stays raised while any are left.
            const EventPtr& control = m_controlEvents[port == 0 ? 0 : 1];
            if (!pane.commands.empty() && control) control->set();
        }
        break;
    case LinePending:
        // A null buffer clears the stored pending bytes.
        pane.pending = pending ? *pending : ByteBuffer();
        break;
    default:
        // An unknown request answers 0 and reaches no observer.
        return 0;
    }
    // The observer sees every handled request, LineNextCommand included, with the worker's own
    // arguments.
    if (m_lineObserver) m_lineObserver(port, request, word, pending);
    return answer;
}

void PortRouter::portRuleHits(int port, const std::vector<std::uint64_t>& hits)
{
    if (!validPort(port)) return;
    std::lock_guard lock(m_mutex);
    // The counts are kept for ruleHits and passed to the observer under the lock.
    m_ruleHits[std::size_t(port)] = hits;
    if (m_ruleHitsObserver) m_ruleHitsObserver(port, hits);
}

} // namespace quellmar
