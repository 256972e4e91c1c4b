#include "script/scripthost.h"

#include "log/messages.h"
#include "script/functionlibs.h"
#include "script/hostfunctions.h"
#include "script/scriptcontext.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace quellmar {

namespace {

// The stop hook looks at the stop flag after this many instructions.
constexpr int kHookInstructions = 1000;
// After a stop request, allocations fail only once the hook has had this long to act.
constexpr auto kHookFirst = std::chrono::milliseconds(100);

// Every call into the state is protected, so this only reports a fault of the host itself.
int panic(lua_State* L)
{
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "?";
    std::fprintf(stderr, "quellmar: Lua error outside a protected call: %s\n", message);
    return 0;
}

// The error object Lua left on the top of the stack, as text.
std::string errorMessage(lua_State* L)
{
    if (lua_type(L, -1) == LUA_TSTRING) {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        return std::string(text, length);
    }
    if (lua_type(L, -1) == LUA_TNUMBER) {
        char text[64];
        std::snprintf(text, sizeof text, LUA_NUMBER_FMT, lua_tonumber(L, -1));
        return text;
    }
    return "(error object is not a string)";
}

// The error object that os.exit raises to unwind the script; only its address matters.
const char kExitMarker = 0;

// The record of os.exit. Out of line, so that its texts are gone before the Lua error unwinds.
[[gnu::noinline]] void postExitRecord(ScriptContext& context, lua_Integer code)
{
    context.postScriptRecord(
        StatusScriptCaution,
        QStringLiteral("os.exit(%1): the script ends its connection as Disconnect() does")
            .arg(code));
}

} // namespace

// One protected step in the state: set-up, storing or clearing the context, or a callback.
struct ScriptHost::Call
{
    ScriptHost* host = nullptr;
    bool setUp = false;        // open the standard libraries and register the functions
    bool storeContext = false; // store the context before the callback
    bool clearContext = false;
    const char* callback = nullptr; // global function to call
    const ByteBuffer* frame = nullptr;
    int timer = -1; // OnTimer's argument
    int results = 0;
};

ScriptHost::ScriptHost(ScriptPortAccess& access, ScriptHostConfig config)
    : m_context(access, config.port, config.connection, config.timer0EventName,
                config.timer1EventName),
      m_config(std::move(config))
{
    if (m_config.chunkName.empty())
        m_config.chunkName = "script" + std::to_string(m_config.port + 1);
}

ScriptHost::~ScriptHost()
{
    close();
}

// Runs on the worker thread only: the state is never used from another thread.
void* ScriptHost::allocate(void* user, void* block, std::size_t oldSize, std::size_t newSize)
{
    auto* host = static_cast<ScriptHost*>(user);
    const std::size_t held = block ? oldSize : 0;
    if (newSize == 0) {
        std::free(block);
        host->m_memoryUsed -= held;
        return nullptr;
    }
    if (!host->allocationAllowed(held, newSize)) return nullptr;
    void* moved = std::realloc(block, newSize);
    if (moved) host->m_memoryUsed = host->m_memoryUsed - held + newSize;
    return moved;
}

// A block never fails to shrink. Growth fails once a stop is to interrupt the script (a long C
// function such as string.rep allocates as it goes, and its next allocation ends it), and
// beyond the memory limit.
bool ScriptHost::allocationAllowed(std::size_t oldSize, std::size_t newSize)
{
    if (newSize <= oldSize) return true;
    // The hook comes first, naming the line; the allocator ends what the hook cannot reach.
    if (!m_closing && shouldInterrupt() &&
        std::chrono::steady_clock::now() - stopRequestTime() >= kHookFirst) {
        m_stopRefused = true;
        return false;
    }
    const std::size_t limit = m_config.memoryLimit;
    if (limit != 0 &&
        (m_memoryUsed - oldSize > limit || newSize > limit - (m_memoryUsed - oldSize))) {
        m_memoryRefused = true;
        return false;
    }
    return true;
}

// os.exit([code]): the script's connection ends as after Disconnect(), with a record that says
// so; the program goes on. The script is unwound at once: every instruction raises from now on
// until the callback has returned, so pcall cannot hold it.
int ScriptHost::scriptExit(lua_State* L)
{
    void* user = nullptr;
    lua_getallocf(L, &user);
    auto* host = static_cast<ScriptHost*>(user);
    const lua_Integer code = lua_isnumber(L, 1)                            ? lua_tointeger(L, 1)
                             : lua_isboolean(L, 1) && !lua_toboolean(L, 1) ? 1
                                                                           : 0;
    host->m_exitRequested = true;
    host->m_context.requestDisconnect();
    postExitRecord(host->m_context, code);
    lua_sethook(L, &stopHook, LUA_MASKCOUNT, 1);
    lua_pushlightuserdata(L, const_cast<char*>(&kExitMarker));
    return lua_error(L);
}

// The script reads an empty standard input instead of the program's, and os.exit ends only
// the script's connection. Protected mode.
void ScriptHost::confineStandardLibraries(lua_State* L)
{
    lua_getglobal(L, "io");
    lua_getfield(L, -1, "open");
    lua_pushliteral(L, "/dev/null");
    lua_pushliteral(L, "r");
    lua_call(L, 2, 1);
    if (lua_isuserdata(L, -1)) {
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, "stdin");
        lua_getfield(L, -2, "input");
        lua_insert(L, -2);
        lua_call(L, 1, 0); // io.input(the empty file): io.read and io.lines read it
    } else {
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_setfield(L, -2, "stdin");
        lua_pushnil(L);
        lua_setfield(L, -2, "read");
        lua_pushnil(L);
        lua_setfield(L, -2, "lines");
    }
    lua_pop(L, 1);
    lua_getglobal(L, "os");
    lua_pushcfunction(L, &scriptExit);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);
    // Lua runs an error handler, a hook function and a finalizer with hooks off, so a loop in
    // one of them would hold off every stop: the error handlers of xpcall are wrapped, and the
    // script can set no hook function and no finalizer.
    lua_pushcfunction(L, &scriptXpcall);
    lua_setglobal(L, "xpcall");
    lua_getglobal(L, "newproxy");
    lua_pushcclosure(L, &scriptNewproxy, 1);
    lua_setglobal(L, "newproxy");
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "sethook");
    lua_pushcclosure(L, &scriptSethook, 1);
    lua_setfield(L, -2, "sethook");
    lua_pushcfunction(L, &scriptDebugConsole);
    lua_setfield(L, -2, "debug");
    lua_pop(L, 1);
}

// The error handler that xpcall installs: it calls the script's handler (its upvalue) unless a
// stop or os.exit is unwinding the script, which no handler may hold off.
int ScriptHost::errorHandler(lua_State* L)
{
    void* user = nullptr;
    lua_getallocf(L, &user);
    const auto* host = static_cast<const ScriptHost*>(user);
    if (host->m_exitRequested) return 1; // the error as it is
    if (host->shouldInterrupt()) {
        // A stop that came before the hook saw it: the script's next instruction raises, so
        // the callback ends as stopped instead of going on after xpcall.
        lua_sethook(L, &stopHook, LUA_MASKCOUNT, 1);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// xpcall(f, handler) as in Lua 5.1, with the handler wrapped by errorHandler.
int ScriptHost::scriptXpcall(lua_State* L)
{
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushcclosure(L, &errorHandler, 1); // [f, wrapped]
    lua_insert(L, 1);                      // [wrapped, f]
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

// newproxy([false]) as before; a proxy with a metatable could carry a __gc finalizer.
int ScriptHost::scriptNewproxy(lua_State* L)
{
    if (!lua_isnone(L, 1) && !(lua_isboolean(L, 1) && !lua_toboolean(L, 1)))
        return luaL_error(L, "newproxy: a port script cannot make a proxy with a metatable "
                             "(its __gc finalizer would run where a stop cannot end it)");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// debug.sethook: clearing the hook is allowed (a stop sets the host's hook again); a hook
// function of the script's own is not.
int ScriptHost::scriptSethook(lua_State* L)
{
    const int function = lua_isthread(L, 1) ? 2 : 1;
    if (!lua_isnoneornil(L, function))
        return luaL_error(L, "debug.sethook: a port script cannot set a hook function (the "
                             "host's hook stops the script)");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}

// debug.debug would read the program's own standard input.
int ScriptHost::scriptDebugConsole(lua_State* L)
{
    return luaL_error(L, "debug.debug: a port script has no console");
}

// After os.exit unwound a call: its error is dropped and the connection ends at the loop's
// next turn, as after Disconnect().
std::optional<int> ScriptHost::endedByExit()
{
    if (!m_exitRequested) return std::nullopt;
    m_exitRequested = false;
    lua_pop(m_state, 1);
    std::lock_guard lock(m_stateMutex);
    lua_sethook(m_state, &stopHook, LUA_MASKCOUNT, kHookInstructions);
    return 0;
}

// Nothing in this function has a destructor: a Lua error leaves it by longjmp.
int ScriptHost::protectedCall(lua_State* L)
{
    const auto& call = *static_cast<const Call*>(lua_touserdata(L, 1));
    if (call.setUp) {
        luaL_openlibs(L);
        confineStandardLibraries(L);
        reserveScriptContext(L);
        registerHostFunctions(L, call.host->m_context, call.host->m_config.libraries);
    }
    if (call.storeContext) storeScriptContext(L, &call.host->m_context);
    if (call.clearContext) storeScriptContext(L, nullptr);
    if (!call.callback) return 0;
    lua_getglobal(L, call.callback);
    int arguments = 0;
    if (call.frame) {
        pushByteTable(L, call.frame->constData(), std::size_t(call.frame->size()));
        arguments = 1;
    } else if (call.timer >= 0) {
        lua_pushnumber(L, call.timer);
        arguments = 1;
    }
    lua_call(L, arguments, call.results);
    return 0;
}

bool ScriptHost::shouldInterrupt() const
{
    if (!m_stopRequested.load(std::memory_order_relaxed)) return false;
    return !m_ending || std::chrono::steady_clock::now() >= m_graceDeadline;
}

void ScriptHost::stopHook(lua_State* L, lua_Debug*)
{
    void* host = nullptr;
    lua_getallocf(L, &host);
    if (static_cast<const ScriptHost*>(host)->m_exitRequested) {
        lua_pushlightuserdata(L, const_cast<char*>(&kExitMarker));
        lua_error(L);
    }
    if (!static_cast<const ScriptHost*>(host)->shouldInterrupt()) return;
    // From now on every instruction raises, so a script that catches the error with pcall
    // cannot carry on.
    lua_sethook(L, &stopHook, LUA_MASKCOUNT, 1);
    // Level 0 is the script function that was running: the message names its line.
    luaL_where(L, 0);
    lua_pushliteral(L, "stopped");
    lua_concat(L, 2);
    lua_error(L);
}

bool ScriptHost::createState()
{
    // The host is the allocator's user data: the stop hook finds it there without touching
    // the state.
    lua_State* state = lua_newstate(&allocate, this);
    if (!state) return false;
    lua_atpanic(state, &panic);
    // The hook stays for the whole connection (coroutines inherit it when they are created);
    // it only acts once a stop is requested.
    lua_sethook(state, &stopHook, LUA_MASKCOUNT, kHookInstructions);
    std::lock_guard lock(m_stateMutex);
    m_state = state;
    return true;
}

void ScriptHost::reportFailure(UiMessage failureText)
{
    m_context.postScriptRecord(StatusScriptWarning, messageSourceText(failureText));
    std::string message = errorMessage(m_state);
    if (m_stopRefused) message = m_config.chunkName + ": stopped";
    m_stopRefused = false;
    const bool overLimit = std::exchange(m_memoryRefused, false);
    if (overLimit && !m_stopRequested.load())
        message += " (the script's memory limit is " + std::to_string(m_config.memoryLimit >> 20) +
                   " MiB)";
    m_context.postScriptRecord(StatusScriptErrorDetail, message);
    lua_pop(m_state, 1);
    // Lua 5.1 collects no garbage when an allocation fails: what the failed call left is
    // freed now, so the next callback has its room again.
    if (overLimit) lua_gc(m_state, LUA_GCCOLLECT, 0);
}

std::optional<int> ScriptHost::callScript(Call& call, UiMessage failureText, int failureResult)
{
    call.host = this;
    if (lua_cpcall(m_state, &protectedCall, &call) == 0) return std::nullopt;
    if (endedByExit()) return std::nullopt;
    reportFailure(failureText);
    if (m_stopRequested.load() && !m_ending) {
        m_context.postStatus(StatusStopped);
        return 0;
    }
    return failureResult;
}

std::optional<int> ScriptHost::start(const ByteBuffer& scriptText)
{
    if (scriptText.isEmpty()) {
        m_context.postScriptRecord(StatusScriptInformation,
                                   messageSourceText(UiMessage::ScriptNoData));
        return ScriptEmpty;
    }
    if (!createState()) {
        m_context.postScriptRecord(StatusScriptWarning,
                                   messageSourceText(UiMessage::ScriptLoadError));
        m_context.postScriptRecord(StatusScriptErrorDetail, std::string_view("not enough memory"));
        return ScriptLoadFailed;
    }
    Call setUp;
    setUp.setUp = true;
    const auto length = qstrnlen(scriptText.constData(), std::size_t(scriptText.size()));
    setUp.host = this;
    if (lua_cpcall(m_state, &protectedCall, &setUp) != 0 ||
        luaL_loadbuffer(m_state, scriptText.constData(), length,
                        ("=" + m_config.chunkName).c_str()) != 0) {
        reportFailure(UiMessage::ScriptLoadError);
        close();
        return ScriptLoadFailed;
    }
    if (lua_pcall(m_state, 0, 0, 0) != 0) {
        if (endedByExit()) return checkDisconnect();
        reportFailure(UiMessage::ScriptParseError);
        if (m_stopRequested.load()) {
            m_context.postStatus(StatusStopped);
            return 0;
        }
        return ScriptTopLevelFailed;
    }
    Call connected;
    connected.storeContext = true;
    connected.callback = "OnConnected";
    connected.results = 1; // requested and discarded
    return callScript(connected, UiMessage::ScriptOnConnectedError, ScriptOnConnectedFailed);
}

std::optional<int> ScriptHost::checkDisconnect()
{
    if (!m_context.disconnectRequested()) return std::nullopt;
    m_context.postStatus(StatusStopped);
    return 0;
}

std::optional<int> ScriptHost::onReceive(const ByteBuffer& frame)
{
    if (!m_state) return std::nullopt;
    if (m_stopRequested.load()) {
        m_context.postStatus(StatusStopped);
        return 0;
    }
    Call call;
    call.callback = "OnReceive";
    call.frame = &frame;
    return callScript(call, UiMessage::ScriptOnReceiveError, ScriptOnReceiveFailed);
}

std::optional<int> ScriptHost::onSendPush()
{
    if (!m_state) return std::nullopt;
    if (m_stopRequested.load()) {
        m_context.postStatus(StatusStopped);
        return 0;
    }
    Call call;
    call.callback = "OnSendPush";
    return callScript(call, UiMessage::ScriptOnSendPushError, ScriptOnSendPushFailed);
}

std::optional<int> ScriptHost::onTimer(int timer)
{
    const int index = timer == 0 ? 0 : 1;
    m_context.timerFired(index);
    if (!m_state) return std::nullopt;
    if (m_stopRequested.load()) {
        m_context.postStatus(StatusStopped);
        return 0;
    }
    Call call;
    call.callback = "OnTimer";
    call.timer = index;
    return callScript(call, UiMessage::ScriptOnTimerError, ScriptOnTimerFailed);
}

std::optional<int> ScriptHost::endConnection()
{
    if (!m_state || m_ending) return std::nullopt;
    m_ending = true;
    m_graceDeadline = std::chrono::steady_clock::now() + m_config.disconnectGrace;
    {
        // A stop that interrupted a callback left the hook raising at every instruction.
        std::lock_guard lock(m_stateMutex);
        lua_sethook(m_state, &stopHook, LUA_MASKCOUNT, kHookInstructions);
    }
    Call call;
    call.callback = "OnDisConnected";
    return callScript(call, UiMessage::ScriptOnDisConnectedError, ScriptOnDisConnectedFailed);
}

void ScriptHost::close()
{
    stopWatcher();
    m_context.stopTimers();
    if (!m_state) return;
    // Closing needs no memory beyond what the state holds, but clearing the context does.
    m_closing = true;
    // Functions that finalizers call while the state closes find no connection any more.
    Call clear;
    clear.host = this;
    clear.clearContext = true;
    if (lua_cpcall(m_state, &protectedCall, &clear) != 0) lua_pop(m_state, 1);
    // Held while closing, so that requestStop never touches a state being freed; the hook
    // still interrupts an endless finalizer once a stop is requested.
    std::lock_guard lock(m_stateMutex);
    lua_close(m_state);
    m_state = nullptr;
}

std::chrono::steady_clock::time_point ScriptHost::stopRequestTime() const
{
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(m_stopRequestedAt.load()));
}

void ScriptHost::requestStop()
{
    if (!m_stopRequested.load())
        m_stopRequestedAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
    m_stopRequested.store(true);
    std::lock_guard lock(m_stateMutex);
    // The hook is normally in place; setting it again restores it when the script has replaced
    // it (debug.sethook). lua_sethook is the one call that is safe while the state runs.
    if (m_state) lua_sethook(m_state, &stopHook, LUA_MASKCOUNT, kHookInstructions);
}

void ScriptHost::watchStopEvent(EventPtr stopEvent)
{
    stopWatcher();
    auto quit = Event::create(ResetMode::Manual);
    if (!quit || !stopEvent) return;
    m_watcherQuit = std::move(*quit);
    m_watcher = std::thread([this, stop = std::move(stopEvent), quit = m_watcherQuit] {
        const auto woken = waitForAny({Waitable(stop), Waitable(quit)}, kWaitForever);
        if (woken && woken->index == std::size_t(0)) requestStop();
    });
}

void ScriptHost::stopWatcher()
{
    if (!m_watcher.joinable()) return;
    m_watcherQuit->set();
    m_watcher.join();
    m_watcherQuit.reset();
}

} // namespace quellmar
