#pragma once
// Timer threads: a thread that sets a named event every period, or once after it, until it is
// stopped. The port workers use them for the automatic-send and receive-check timers.
//
// Each start has a stop event of its own, so a timer started again under the same name never
// sees the stop request of the one before it.

#include "platform/event.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace quellmar {

enum class TimerMode { Periodic, OneShot };

class TimerThread
{
public:
    // Starts a thread that sets the event named `eventName` (opened automatic if new) after
    // each `period`, measured from the start so that ticks do not drift; a one-shot timer sets
    // it once and then idles until stopped. A period below 1 ms counts as 1 ms.
    [[nodiscard]] static Result<std::unique_ptr<TimerThread>>
    start(const std::string& eventName, std::chrono::milliseconds period,
          TimerMode mode = TimerMode::Periodic);

    // Stops and joins the thread; stopping twice is harmless. The destructor stops too.
    void stop();
    // The next tick comes one period from now and the ticks go on from there, as after a stop
    // and a new start; the thread is neither replaced nor woken. Any thread.
    void restart();
    ~TimerThread();

    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    const std::string& eventName() const { return m_eventName; }
    std::chrono::milliseconds period() const { return m_period; }
    TimerMode mode() const { return m_mode; }

private:
    TimerThread(std::string eventName, std::chrono::milliseconds period, TimerMode mode,
                EventPtr target, EventPtr stopEvent);
    void run();

    std::string m_eventName;
    std::chrono::milliseconds m_period;
    TimerMode m_mode;
    EventPtr m_target;
    EventPtr m_stopEvent; // this start's own: never shared with an earlier or later start
    // When restart() was called last (steady clock ticks); the start counts as one.
    std::atomic<std::chrono::steady_clock::rep> m_restartedAt;
    std::thread m_thread;
};

// The same timers kept in a process-wide table by event name, for callers that only know the
// name. Starting a name that already runs stops that timer first. Stopping a name that does
// not run does nothing. Both return once the old thread has ended.
[[nodiscard]] Result<void> StartTimerThread(const std::string& eventName,
                                            std::chrono::milliseconds period,
                                            TimerMode mode = TimerMode::Periodic);
void StopTimerThread(const std::string& eventName);
bool isTimerThreadRunning(const std::string& eventName);

} // namespace quellmar
