#pragma once
// The fourteen host functions through which a script acts on its port, and the byte tables in
// which scripts see and give data (keys 1..n, byte values).
//
// Every host function reads its arguments without raising a Lua error and reports wrong
// arguments through its result. The functions that act on the connection (Logput, SetTimer,
// KillTimer, Disconnect, SendData) find it in the registry under kScriptContextKey, which is
// filled once the script's top level has run; before that they do nothing (SetTimer and
// KillTimer return kNoConnectionYet). The others work from the first line of the script.

#include <cstddef>

struct lua_State;

namespace quellmar {

class ScriptContext;
class LuaFunctionLibraries;

// The registry key under which the ScriptContext is stored as a light userdata.
inline constexpr const char* kScriptContextKey = "IsbajqnGjolBhf";

// Results of SetTimer and KillTimer beyond 0 (done), 1 (argument count) and 2 (not a number).
inline constexpr int kTimerBadPeriod = 3;   // SetTimer: the period is below 1 ms; nothing starts
inline constexpr int kNoConnectionYet = 4;  // called from the script's top level
inline constexpr int kTimerStartFailed = 5; // SetTimer: the system could not start the timer

// FileRead refuses files larger than this with kFileTooLarge: a byte table costs Lua about
// 16 bytes per byte, and a script reads data files, not disk images.
inline constexpr std::size_t kFileReadLimit = 16 * 1024 * 1024;
inline constexpr int kFileTooLarge = 8;

// Registers Logput, SetTimer, KillTimer, Disconnect, GetEditorData, SetEditorData, FileRead,
// FileWrite, BitOr, BitAnd, BitOff, StringToTable, TableCat and SendData as globals, in this
// order, then every function of every library (library by library, in list order), so that a
// library's function replaces a host function of the same name. Allocates: call it in
// protected mode.
void registerHostFunctions(lua_State* L, ScriptContext& context,
                           const LuaFunctionLibraries* libraries);

// Reserves the registry entry of the context (holding false), so that looking the context up
// later never allocates. Protected mode.
void reserveScriptContext(lua_State* L);
// Stores the context's address under kScriptContextKey, or false for nullptr. Protected mode.
void storeScriptContext(lua_State* L, ScriptContext* context);

// Pushes a new byte table holding `size` bytes (values 0-255). Allocates: protected mode.
void pushByteTable(lua_State* L, const char* bytes, std::size_t size);

} // namespace quellmar
