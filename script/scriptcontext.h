#pragma once
// What the host functions of a script reach: the port that runs the script (ScriptPortAccess,
// provided by the script loop) and the state of the script's connection (ScriptContext: port,
// connection number, the two script timers, the disconnect request).

#include "engine/portaccess.h"
#include "log/logrecord.h"
#include "log/statuscodes.h"
#include "platform/timerthread.h"
#include "platform/types.h"

#include <QString>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quellmar {

// The port side of a script; the script loop gives it over its connection. Script records are
// statuses 10039-10042; a send-to request targets Port 1 (1) or Port 2 (2).
using ScriptPortAccess = PortAccess;

// A Lua number as a 32-bit integer: truncated toward zero, clamped to the 32-bit range; NaN
// gives 0. Byte values use the low 8 bits of it (256 gives 0, -1 gives 255, 65.9 gives 65).
std::int32_t truncateToInt32(double value);

enum class TimerStart {
    Started,
    AlreadyRunning, // the running timer keeps its period and its one-shot flag
    Failed,         // no timer thread could be started
};

// The state of one script-driven connection. Owned by its ScriptHost for the life of the
// connection; the Lua registry holds its address under kScriptContextKey from the moment the
// script's top level has run.
class ScriptContext
{
public:
    ScriptContext(ScriptPortAccess& access, int port, int connection, std::string timer0Name,
                  std::string timer1Name);
    ~ScriptContext(); // stops the timers

    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    ScriptPortAccess& access() { return m_access; }
    int port() const { return m_port; }
    int connection() const { return m_connection; }

    // A script record: a status record of this port with `code`, system error 0, and the text
    // (Shift-JIS bytes, up to their first zero byte) followed by one zero byte.
    void postScriptRecord(int code, std::string_view sjisText);
    void postScriptRecord(int code, const QString& text);
    // A status record without text.
    void postStatus(int code, int error = 0);

    // Timer k is timer 0 for id 0 and timer 1 for any other id.
    static int timerIndex(std::int32_t id) { return id == 0 ? 0 : 1; }
    TimerStart startTimer(int index, std::chrono::milliseconds period, bool oneShot);
    // Stops the timer if it runs and clears its one-shot flag. A firing that the loop has not
    // handled yet is dropped with it, so no OnTimer follows a KillTimer.
    void killTimer(int index);
    // Timer k has fired and the loop handles it: a one-shot timer stops now.
    void timerFired(int index);
    void stopTimers();
    bool isTimerRunning(int index) const;
    std::optional<std::chrono::milliseconds> timerPeriod(int index) const;
    const std::string& timerEventName(int index) const;

    bool disconnectRequested() const { return m_disconnectRequested; }
    void requestDisconnect() { m_disconnectRequested = true; }

    // A buffer for host functions that hand C++ data to Lua: it lives outside every Lua call,
    // so a Lua error while the data is pushed leaks nothing.
    ByteBuffer& scratch() { return m_scratch; }

private:
    struct Timer
    {
        std::string eventName;
        bool oneShot = false;
        std::unique_ptr<TimerThread> thread; // empty while stopped
    };

    ScriptPortAccess& m_access;
    int m_port;
    int m_connection;
    std::array<Timer, 2> m_timers;
    bool m_disconnectRequested = false;
    ByteBuffer m_scratch;
};

} // namespace quellmar
