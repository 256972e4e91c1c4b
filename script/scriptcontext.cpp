/*
 * Implements the per-connection state behind a script's host functions: records posted to the port
 * through the access object, and the two script timers. Every record carries this port and the
 * connection number as its subId. A timer runs as a TimerThread that signals its named event; the
 * loop reports each firing through timerFired, which ends a one-shot timer. The destructor stops
 * both timers.
 */
#include "script/scriptcontext.h"

#include "platform/codepage.h"
#include "platform/event.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace quellmar {

std::int32_t truncateToInt32(double value)
{
    // NaN is checked first because converting it to an integer is undefined.
    if (std::isnan(value)) return 0;
    constexpr double lowest = double(std::numeric_limits<std::int32_t>::min());
    constexpr double highest = double(std::numeric_limits<std::int32_t>::max());
    // Out-of-range values clamp instead of overflowing: 3e9 gives 2147483647 and -1e10 gives
    // -2147483648.
    if (value <= lowest) return std::numeric_limits<std::int32_t>::min();
    if (value >= highest) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(value); // in range: the conversion truncates toward zero
}

ScriptContext::ScriptContext(ScriptPortAccess& access, int port, int connection,
                             std::string timer0Name, std::string timer1Name)
    : m_access(access), m_port(port), m_connection(connection)
{
    m_timers[0].eventName = std::move(timer0Name);
    m_timers[1].eventName = std::move(timer1Name);
}

ScriptContext::~ScriptContext()
{
    stopTimers();
}

void ScriptContext::postScriptRecord(int code, std::string_view sjisText)
{
    // The text ends at its first zero byte: "ab\0c" posts "ab" followed by one zero.
    const auto* zero = static_cast<const char*>(std::memchr(sjisText.data(), 0, sjisText.size()));
    const auto length = zero ? std::size_t(zero - sjisText.data()) : sjisText.size();
    auto record = LogRecord::message(m_port, code);
    record.subId = m_connection;
    record.data = ByteBuffer(sjisText.data(), qsizetype(length));
    record.data.append('\0');
    m_access.postRecord(record);
}

void ScriptContext::postScriptRecord(int code, const QString& text)
{
    const auto sjis = qStringToSjis(text);
    postScriptRecord(code, std::string_view(sjis.constData(), std::size_t(sjis.size())));
}

void ScriptContext::postStatus(int code, int error)
{
    auto record = LogRecord::message(m_port, code, error);
    record.subId = m_connection;
    m_access.postRecord(record);
}

TimerStart ScriptContext::startTimer(int index, std::chrono::milliseconds period, bool oneShot)
{
    // The index must be 0 or 1, as timerIndex gives; it is not checked.
    auto& timer = m_timers[std::size_t(index)];
    // A second start does not restart the timer, so its period and one-shot flag stay as they
    // were.
    if (timer.thread) return TimerStart::AlreadyRunning;
    auto started = TimerThread::start(timer.eventName, period,
                                      oneShot ? TimerMode::OneShot : TimerMode::Periodic);
    if (!started) return TimerStart::Failed;
    timer.thread = std::move(*started);
    timer.oneShot = oneShot;
    return TimerStart::Started;
}

void ScriptContext::killTimer(int index)
{
    auto& timer = m_timers[std::size_t(index)];
    // The flag is cleared even when no thread runs, so a later firing of this timer is not taken
    // for a one-shot.
    timer.oneShot = false;
    if (!timer.thread) return;
    timer.thread->stop();
    timer.thread.reset();
    // The loop holds the event open, so this is the event it waits on.
    if (auto event = openNamedEvent(timer.eventName, ResetMode::Automatic)) (*event)->reset();
}

void ScriptContext::timerFired(int index)
{
    auto& timer = m_timers[std::size_t(index)];
    // Periodic timers keep running; only a pending one-shot is stopped here.
    if (!timer.oneShot) return;
    timer.oneShot = false;
    if (timer.thread) timer.thread->stop();
    timer.thread.reset();
}

void ScriptContext::stopTimers()
{
    for (auto& timer : m_timers) {
        timer.oneShot = false;
        timer.thread.reset(); // stops and joins
    }
}

bool ScriptContext::isTimerRunning(int index) const
{
    return m_timers[std::size_t(index)].thread != nullptr;
}

std::optional<std::chrono::milliseconds> ScriptContext::timerPeriod(int index) const
{
    const auto& timer = m_timers[std::size_t(index)];
    if (!timer.thread) return std::nullopt;
    return timer.thread->period();
}

const std::string& ScriptContext::timerEventName(int index) const
{
    return m_timers[std::size_t(index)].eventName;
}

} // namespace quellmar
