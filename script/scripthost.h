#pragma once
// The Lua script host of a script-driven port: one Lua 5.1 state per connection, the host
// functions (hostfunctions.h), the five callbacks of the script and the two script timers.
//
// The script loop of the port's worker drives it, all on the worker thread:
//
//     ScriptHost host(access, config);
//     host.watchStopEvent(stopEvent);               // a stop interrupts a script that never
//     returns auto end = host.start(scriptText);            // nullopt: the script runs while
//     (!end) {
//         if ((end = host.checkDisconnect())) break; // top of every turn
//         ... deliver buffered frames: end = host.onReceive(frame) ...
//         ... wait; stop: report 20011, end = 0; send event: end = host.onSendPush();
//             timer k: end = host.onTimer(k); ...
//     }
//     if (auto failed = host.endConnection()) end = failed;   // OnDisConnected
//     ... unregister the channel, close the device ...
//     host.close();                                 // timers stopped, Lua state closed last
//
// Each step returns nullopt while the connection goes on, or the loop's result when it ends.
// The host has then posted every record of that end itself: the failure records 10041 and
// 10042 (fixed text of the step, then Lua's message), and 20011 after a Disconnect or when a
// stop interrupted the script (result 0 in both cases).

#include "log/messages.h"
#include "platform/event.h"
#include "platform/types.h"
#include "script/scriptcontext.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct lua_State;
struct lua_Debug;

namespace quellmar {

class LuaFunctionLibraries;

// Results of a script-driven connection that ended through the script. A failing callback
// ends it with its own result (its failure records name it as well).
enum ScriptResult : int {
    ScriptEmpty = -104,          // no script text: no Lua state was created
    ScriptLoadFailed = -105,     // syntax error: the state is closed at once
    ScriptTopLevelFailed = -106, // error raised by the script's top level
    ScriptOnConnectedFailed = -107,
    ScriptOnReceiveFailed = -108,
    ScriptOnSendPushFailed = -111,
    ScriptOnTimerFailed = -113,
    ScriptOnDisConnectedFailed = -122,
};

struct ScriptHostConfig
{
    int port = 0;                                    // 0 Port 1, 1 Port 2
    int connection = 0;                              // always 0 for a serial port
    std::string timer0EventName;                     // the port's automatic-send timer event
    std::string timer1EventName;                     // the port's receive-check timer event
    const LuaFunctionLibraries* libraries = nullptr; // registered after the host functions
    // After a stop request, OnDisConnected still runs this long before it is interrupted.
    std::chrono::milliseconds disconnectGrace{1000};
    // The memory the script's state may hold; an allocation beyond it fails as Lua's "not
    // enough memory" error. 0: no limit.
    std::size_t memoryLimit = std::size_t(256) << 20;
    // The name of the script in its error messages ("script1:3: ..."); the port's by default.
    std::string chunkName;
};

class ScriptHost
{
public:
    ScriptHost(ScriptPortAccess& access, ScriptHostConfig config);
    // Stops the watcher and the timers and closes the state without calling the script.
    ~ScriptHost();

    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Starts the script: `scriptText` is the script window's text (Shift-JIS bytes; a zero byte
    // ends it). Creates the state, registers the functions, loads and runs the chunk, stores
    // the context and calls OnConnected. Results: ScriptEmpty (record 10039), ScriptLoadFailed,
    // ScriptTopLevelFailed, ScriptOnConnectedFailed, or 0 when a stop interrupted it.
    std::optional<int> start(const ByteBuffer& scriptText);

    // The top of every loop turn: after a Disconnect, posts 20011 and gives 0.
    std::optional<int> checkDisconnect();

    // The callbacks. Once a stop is requested they no longer call the script: they post 20011
    // and give 0.
    std::optional<int> onReceive(const ByteBuffer& frame);
    std::optional<int> onSendPush();
    // Timer k (0 or 1) fired: a one-shot timer stops first, then OnTimer(k).
    std::optional<int> onTimer(int timer);

    // The end of the connection: calls OnDisConnected when the state exists (also after a stop,
    // for at most disconnectGrace). ScriptOnDisConnectedFailed when it fails, after its records.
    std::optional<int> endConnection();
    // Stops both timers and closes the state: the very last step of the connection.
    void close();

    // Asks a running script to stop: from any thread. The script is interrupted at its next
    // instructions with the Lua error "stopped", which the callback reports as its failure;
    // inside a long C function (string.rep) its next allocation fails. The script's standard
    // input is empty, so no read of it blocks.
    void requestStop();
    // Calls requestStop from a thread of its own as soon as `stopEvent` (manual reset) is set,
    // until close().
    void watchStopEvent(EventPtr stopEvent);
    bool stopRequested() const { return m_stopRequested.load(); }

    bool hasState() const { return m_state != nullptr; }
    ScriptContext& context() { return m_context; }
    const ScriptContext& context() const { return m_context; }

private:
    struct Call;
    static int protectedCall(lua_State* L);
    static void stopHook(lua_State* L, lua_Debug* debug);
    static void* allocate(void* host, void* block, std::size_t oldSize, std::size_t newSize);
    static int scriptExit(lua_State* L);
    static int errorHandler(lua_State* L);
    static int scriptXpcall(lua_State* L);
    static int scriptNewproxy(lua_State* L);
    static int scriptSethook(lua_State* L);
    static int scriptDebugConsole(lua_State* L);
    static void confineStandardLibraries(lua_State* L);
    bool allocationAllowed(std::size_t oldSize, std::size_t newSize);
    std::chrono::steady_clock::time_point stopRequestTime() const;
    std::optional<int> endedByExit();

    bool createState();
    std::optional<int> callScript(Call& call, UiMessage failureText, int failureResult);
    void reportFailure(UiMessage failureText);
    bool shouldInterrupt() const;
    void stopWatcher();

    ScriptContext m_context;
    ScriptHostConfig m_config;
    lua_State* m_state = nullptr; // written only by the worker thread, under m_stateMutex
    mutable std::mutex m_stateMutex;

    std::atomic<bool> m_stopRequested{false};
    bool m_exitRequested = false; // os.exit: the script's connection ends
    std::size_t m_memoryUsed = 0; // allocations happen on the worker thread only
    bool m_memoryRefused = false; // an allocation over the limit was refused
    bool m_closing = false;       // close(): allocations are no longer refused for a stop
    bool m_stopRefused = false;   // an allocation was refused because of a stop
    std::atomic<std::chrono::steady_clock::rep> m_stopRequestedAt{0};
    bool m_ending = false; // OnDisConnected is running: the grace applies
    std::chrono::steady_clock::time_point m_graceDeadline;

    EventPtr m_watcherQuit;
    std::thread m_watcher;
};

} // namespace quellmar
