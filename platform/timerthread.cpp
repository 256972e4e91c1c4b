/*
 * Runs one thread per timer that sets a named event on a fixed schedule, and keeps running timers
 * in a process-wide table keyed by event name. restart() only stores an atomic timestamp that
 * run() rereads after each wait; stop() sets the timer's own stop event and joins. The table
 * functions take an entry out under the mutex and destroy the timer after releasing it, so no join
 * happens while the table is locked.
 */
#include "platform/timerthread.h"

#include <map>
#include <mutex>

namespace quellmar {

using Clock = std::chrono::steady_clock;

Result<std::unique_ptr<TimerThread>>
TimerThread::start(const std::string& eventName, std::chrono::milliseconds period, TimerMode mode)
{
    auto target = openNamedEvent(eventName, ResetMode::Automatic);
    if (!target) return target.error();
    auto stopEvent = Event::create(ResetMode::Manual);
    if (!stopEvent) return stopEvent.error();
    period = std::max(period, std::chrono::milliseconds(1));
    std::unique_ptr<TimerThread> timer(
        new TimerThread(eventName, period, mode, std::move(*target), std::move(*stopEvent)));
    // The thread holds a raw pointer; it cannot outlive the object because the destructor joins
    // it.
    timer->m_thread = std::thread([t = timer.get()] { t->run(); });
    return timer;
}

TimerThread::TimerThread(std::string eventName, std::chrono::milliseconds period, TimerMode mode,
                         EventPtr target, EventPtr stopEvent)
    : m_eventName(std::move(eventName)), m_period(period), m_mode(mode),
      m_target(std::move(target)), m_stopEvent(std::move(stopEvent)),
      m_restartedAt(Clock::now().time_since_epoch().count())
{}

TimerThread::~TimerThread()
{
    stop();
}

void TimerThread::stop()
{
    m_stopEvent->set();
    if (m_thread.joinable()) m_thread.join();
}

void TimerThread::restart()
{
    m_restartedAt = Clock::now().time_since_epoch().count();
}

void TimerThread::run()
{
    // Ticks are counted from the start, so the time spent setting the event does not add up.
    auto next = Clock::time_point(Clock::duration(m_restartedAt.load())) + m_period;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
        const auto stopped = waitFor(*m_stopEvent, std::max(left, std::chrono::milliseconds(0)));
        // An error from the wait ends the thread just as a stop does.
        if (!stopped || *stopped) return;
        // A restart since the tick was planned moves it; the sleep then simply goes on.
        const auto restarted = Clock::time_point(Clock::duration(m_restartedAt.load()));
        // With a period of 100 ms, a tick planned at t+100 and a restart at t+60, the tick moves
        // to t+160 and the loop waits again.
        if (restarted + m_period > next) {
            next = restarted + m_period;
            continue;
        }
        // Only a wait that reached the planned time ticks; an earlier return waits again for the
        // rest.
        if (Clock::now() < next) continue;
        m_target->set();
        if (m_mode == TimerMode::OneShot) {
            // A one-shot timer ticks once and then only waits for its stop, so its table entry
            // stays until it is stopped.
            [[maybe_unused]] const auto ended = waitFor(*m_stopEvent, kWaitForever);
            return;
        }
        next += m_period;
        // After a stall (a suspended machine) the timer goes on from now instead of catching up.
        if (next < Clock::now()) next = Clock::now() + m_period;
    }
}

namespace {

struct TimerTable
{
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<TimerThread>> timers;
};

TimerTable& timerTable()
{
    static TimerTable table;
    return table;
}

// Removes the timer of that name from the table; the caller stops it outside the lock.
std::unique_ptr<TimerThread> takeTimer(TimerTable& table, const std::string& eventName)
{
    std::lock_guard lock(table.mutex);
    const auto found = table.timers.find(eventName);
    if (found == table.timers.end()) return nullptr;
    auto timer = std::move(found->second);
    table.timers.erase(found);
    return timer;
}

} // namespace

Result<void> StartTimerThread(const std::string& eventName, std::chrono::milliseconds period,
                              TimerMode mode)
{
    auto& table = timerTable();
    // Any old timer of this name is stopped and joined before the new one starts.
    takeTimer(table, eventName).reset();
    auto timer = TimerThread::start(eventName, period, mode);
    if (!timer) return timer.error();
    std::unique_ptr<TimerThread> replaced;
    {
        std::lock_guard lock(table.mutex);
        // A timer that another call inserted meanwhile lands in replaced and is stopped when the
        // function returns, after the lock is released.
        replaced = std::exchange(table.timers[eventName], std::move(*timer));
    }
    return Ok{};
}

void StopTimerThread(const std::string& eventName)
{
    takeTimer(timerTable(), eventName).reset();
}

bool isTimerThreadRunning(const std::string& eventName)
{
    auto& table = timerTable();
    std::lock_guard lock(table.mutex);
    return table.timers.count(eventName) != 0;
}

} // namespace quellmar
