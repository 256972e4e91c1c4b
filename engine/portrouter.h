#pragma once
// Port control and the routing of worker messages, without any window: the start, stop and
// send commands of both ports, the port flags, the registered send channels, the restart of a
// connection that ended by itself, the hand-over of every record to the log, the automatic
// reply, send-to requests and the COM control panes' command queues. A Session (session/)
// owns one PortRouter for either front end; the front ends only show what it reports.
//
// Threads and locking. One recursive mutex guards the router's state: every command and every
// worker call (PortHost) holds it, so the calls of two workers and of the commanding thread
// are handled one at a time. Worker calls run on the worker's own thread; the observers below
// are called on it with the lock held, and must only queue what they are told (a Session's
// hand-over does) or call the router again on the same thread, never wait for another thread
// that calls the router. Deadlock rules:
//  - The router never joins a worker thread while holding the lock: a worker may be waiting for
//    it in a PortHost call. shutdown sets the stop events under the lock, releases it, and only
//    then waits for the workers.
//  - A worker that waits for room in a bounded hand-over waits without any lock; whoever takes
//    the events must go on taking them, or unbound the hand-over, while it waits for the
//    workers to end.
//  - A connection that ends by itself is restarted from inside the ending worker's own
//    portState call: the new worker gets a thread of its own and the old thread is joined
//    later, once it has returned.

#include "engine/porthost.h"
#include "engine/portworker.h"
#include "engine/randomrewriter.h"
#include "engine/senddata.h"
#include "log/logrecord.h"
#include "platform/event.h"
#include "platform/eventnames.h"
#include "settings/commset.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quellmar {

class SendChannel;

// The main window's flags of one port.
struct PortFlags
{
    bool startAllowed = false; // the start command may run
    bool running = false;      // started and not stopped (also while waiting to restart)
    bool connected = false;    // the worker reported StateConnected
    friend bool operator==(const PortFlags&, const PortFlags&) = default;
};

// One registered connection, as the connection status pane shows it.
struct ChannelInfo
{
    int port = 0;
    int subId = 0;
    int commType = 0;
    int comNumber = 0; // 0-based
    LocalTime openedAt;
    friend bool operator==(const ChannelInfo&, const ChannelInfo&) = default;
};

class PortRouter final : public PortHost
{
public:
    using RecordSink = std::function<void(const LogRecord& record)>;
    using StateObserver = std::function<void(int port, int state)>;
    // Every portLine request as the worker made it (after the router's own handling);
    // `pending` is the worker's buffer, valid during the call only.
    using LineObserver =
        std::function<void(int port, int request, std::uint32_t word, const ByteBuffer* pending)>;
    using ChannelsObserver = std::function<void(const std::vector<ChannelInfo>& channels)>;
    // The hit counts of a port's reply rules, after a rule answered and at the port's start.
    using RuleHitsObserver = std::function<void(int port, const std::vector<std::uint64_t>& hits)>;

    // `instance` names the ports' events: two routers in one process need different ones.
    explicit PortRouter(std::shared_ptr<const CommSet> commSet,
                        InstanceId instance = InstanceId::current(),
                        std::shared_ptr<SendData> sendData = std::make_shared<SendData>());
    // shutdown, then waits for any worker that is still running.
    ~PortRouter() override;

    PortRouter(const PortRouter&) = delete;
    PortRouter& operator=(const PortRouter&) = delete;

    // --- commands (any thread) ---

    // Starts the port: resets its stop event, prepares its random generator and, for a COM
    // port, starts its worker. False, and nothing happens, while the port runs or its last
    // worker has not yet reported its end, or after shutdown.
    bool StartPort(int port);
    // Sets the port's stop event; the worker ends with 20011. Does not wait.
    void StopPort(int port);
    // The send command: the script send event when scriptMode is on, else the send data
    // (random areas rewritten when randomArea is on and extensionMode off) into every channel
    // of the port, flag 1, each signalled.
    void SendPort(int port);
    // Stops both ports, refuses restarts and new starts, and waits up to `timeout` for every
    // worker thread to end, without the lock. True when all ended (and were joined).
    bool shutdown(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // The title refresh's share: for each port that does not run and whose last worker has
    // ended, the connected flag goes to 0 and the start-allowed flag to the port's portEnabled.
    void refreshFlags();

    // Queues a modem-line command for the port's worker and sets its control event, as the
    // COM control pane does. Data clear and data flush also forget the pending bytes shown.
    // False while the pane is closed (the port has no open connection).
    bool QueueLineCommand(int port, LineCommand command);

    // --- state (any thread) ---

    PortFlags flags(int port) const;
    bool anyPortRunning() const;
    // The port runs and its worker waits to open again because its device is gone or its last
    // open failed: it waits for its device. The pause of a port whose device stays there (a
    // connection ended by its disconnect rule) is no wait for the device.
    bool isWaitingForDevice(int port) const;
    std::vector<ChannelInfo> channels() const;
    bool isPaneOpen(int port) const;              // between LineOpened and LineClosed
    std::uint32_t lineStatusWord(int port) const; // last LineStatus word; 0 when closed
    ByteBuffer pendingBytes(int port) const;      // last LinePending bytes; empty when closed
    // The last hit counts of the port's reply rules, one a rule; empty before the port's first
    // start of its standard loop, and from each start of the port until its worker reports.
    std::vector<std::uint64_t> ruleHits(int port) const;

    // --- settings and collaborators ---

    std::shared_ptr<const CommSet> commSet() const;
    // The next start, restart and automatic reply use the new set; running workers keep the
    // one they started with.
    void setCommSet(std::shared_ptr<const CommSet> commSet);
    const InstanceId& instance() const { return m_instance; }
    SendData& sendData() { return *m_sendData; }
    const std::shared_ptr<SendData>& sharedSendData() const { return m_sendData; }
    void setRandomRewriter(int port, std::shared_ptr<RandomRewriter> rewriter);
    void setLoopRunners(PortLoopRunner scriptLoop, PortLoopRunner extensionLoop);
    // The receiver of the workers' calls; the router itself unless something passes them on
    // to it (a Session's hand-over does, on the worker's thread). Set before the first start.
    void setWorkerHost(PortHost* host);
    // Wakes the ports' retry waits when a device appears (see SerialPortWorker); none: the
    // waits last retryPeriod. Takes effect at the next start or restart.
    void setDeviceWatcher(DeviceWatcherPtr watcher);
    // Where the workers look up the devices they remember. Set before the first start.
    void setPortScanRoots(PortScanRoots roots);

    void setRecordSink(RecordSink sink);
    void setStateObserver(StateObserver observer);
    void setLineObserver(LineObserver observer);
    void setChannelsObserver(ChannelsObserver observer);
    void setRuleHitsObserver(RuleHitsObserver observer);

    // --- PortHost: the workers' calls ---

    void portState(int port, int state) override;
    void portRecord(const LogRecord& record) override;
    // Whether portRecord does more with `record` than hand it to the record sink: a received
    // record may be answered, the start and the open failure are kept, and a sent record takes
    // its place behind the received one it answers under the router's lock. Other records (the
    // status records of a connection) may go to the sink directly.
    static bool looksAt(const LogRecord& record);
    void registerChannel(SendChannel* channel) override;
    void unregisterChannel(SendChannel* channel) override;
    void sendTo(const LogRecord& record) override;
    std::uint32_t portLine(int port, int request, std::uint32_t word,
                           const ByteBuffer* pending) override;
    void portRuleHits(int port, const std::vector<std::uint64_t>& hits) override;

private:
    struct Pane
    {
        bool open = false;
        std::deque<std::uint32_t> commands;
        std::uint32_t lineWord = 0;
        ByteBuffer pending;
    };
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    static bool validPort(int port) { return port == 0 || port == 1; }
    // Fills the port's thread parameters and starts its worker; false when no thread can be
    // made. Joins the workers that have finished first.
    bool startWorker(int port, bool retryWait);
    void reapFinishedWorkers();
    void applyAutoReply(const LogRecord& record);
    void deliver(const ByteBuffer& bytes, int target, int port, int subId, std::uint32_t flag);
    void notifyChannels();
    std::vector<ChannelInfo> channelsLocked() const;

    mutable std::recursive_mutex m_mutex; // the router's state, one call at a time
    std::shared_ptr<const CommSet> m_commSet;
    const InstanceId m_instance;
    std::shared_ptr<SendData> m_sendData;
    std::array<std::shared_ptr<RandomRewriter>, kPortCount> m_random;
    PortLoopRunner m_scriptLoop;
    PortLoopRunner m_extensionLoop;
    PortHost* m_workerHost = this;

    std::array<PortThreadParam, kPortCount> m_params;
    std::array<PortFlags, kPortCount> m_flags;
    std::array<int, kPortCount> m_lastState{-1, -1};
    std::array<bool, kPortCount> m_deviceMissing{}; // the last open failed with ENOENT
    std::array<bool, kPortCount> m_openFailed{};    // the last open failed
    std::array<std::shared_ptr<RememberedDevice>, kPortCount> m_remembered;
    DeviceWatcherPtr m_deviceWatcher;
    PortScanRoots m_scanRoots;
    std::array<Pane, kPortCount> m_panes;
    std::array<EventPtr, kPortCount> m_stopEvents;    // held for the router's life
    std::array<EventPtr, kPortCount> m_controlEvents; // held for the router's life
    std::vector<SendChannel*> m_channels;             // registration order
    std::array<std::vector<std::uint64_t>, kPortCount> m_ruleHits;
    bool m_closing = false;

    RecordSink m_recordSink;
    StateObserver m_stateObserver;
    LineObserver m_lineObserver;
    ChannelsObserver m_channelsObserver;
    RuleHitsObserver m_ruleHitsObserver;

    std::mutex m_workersMutex; // guards m_workers; taken after m_mutex, never before it
    std::condition_variable m_workerEnded;
    std::vector<Worker> m_workers;
};

} // namespace quellmar
