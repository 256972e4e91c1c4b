#include "script/hostfunctions.h"

#include "log/messages.h"
#include "platform/codepage.h"
#include "platform/regularfile.h"
#include "script/functionlibs.h"
#include "script/scriptcontext.h"

#include <QFile>

#include <fcntl.h>
#include <lua.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

// A Lua error unwinds with longjmp, which skips C++ destructors. Every host function therefore
// reads its arguments with calls that never raise, does its C++ work in helpers whose objects
// are gone when they return, and only then makes the calls that allocate (and so may raise).

namespace quellmar {

namespace {

int pushStatus(lua_State* L, int status)
{
    lua_pushnumber(L, status);
    return 1;
}

// ---- Arguments -------------------------------------------------------------------------

// Data a host function accepts: a table, or a string (a number counts as its text).
bool isByteSource(lua_State* L, int index)
{
    return lua_istable(L, index) || lua_isstring(L, index);
}

// Turns a number argument into its text in place ("%.14g"), as Lua does where a string is
// expected. Allocates, so it runs before anything with a destructor exists.
void textualise(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TNUMBER) lua_tolstring(L, index, nullptr);
}

// A string argument (textualised) up to its first zero byte: what follows the zero is lost.
std::string_view stringBytes(lua_State* L, int index)
{
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return {text, strnlen(text, length)};
}

int byteOf(lua_State* L, int index)
{
    return truncateToInt32(lua_tonumber(L, index)) & 0xFF;
}

// The number of leading byte elements of the table at `index`: keys 1, 2, ... while the element
// is a number or a string Lua reads as a number. Raw access: no metamethod runs.
int tableByteCount(lua_State* L, int index)
{
    int count = 0;
    for (;;) {
        lua_rawgeti(L, index, count + 1);
        const bool isByte = lua_isnumber(L, -1);
        lua_pop(L, 1);
        if (!isByte || count == INT_MAX) return count;
        ++count;
    }
}

void appendTableBytes(lua_State* L, int index, ByteBuffer& out)
{
    const int count = tableByteCount(L, index);
    out.reserve(out.size() + count);
    for (int key = 1; key <= count; ++key) {
        lua_rawgeti(L, index, key);
        out.append(char(byteOf(L, -1)));
        lua_pop(L, 1);
    }
}

// The bytes of a byte source argument (a table, or a textualised string).
ByteBuffer sourceBytes(lua_State* L, int index)
{
    ByteBuffer bytes;
    if (lua_istable(L, index)) {
        appendTableBytes(L, index, bytes);
    } else {
        const auto text = stringBytes(L, index);
        bytes = ByteBuffer(text.data(), qsizetype(text.size()));
    }
    return bytes;
}

// ---- The context -------------------------------------------------------------------------

// The context stored in the registry, or null before the script's top level has run. The key's
// string is anchored by reserveScriptContext, so the lookup never allocates.
ScriptContext* storedContext(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kScriptContextKey);
    void* context = lua_type(L, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    return static_cast<ScriptContext*>(context);
}

// The context bound to the editor functions, which work from the script's first line on.
ScriptContext& boundContext(lua_State* L)
{
    return *static_cast<ScriptContext*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// ---- Files -------------------------------------------------------------------------------

// Paths in scripts are Shift-JIS like the rest of the script's text; the file system takes
// its own encoding. False when the path does not fit.
bool localPath(std::string_view sjisPath, char (&out)[PATH_MAX])
{
    const bool ascii = std::all_of(sjisPath.begin(), sjisPath.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const auto converted = ascii ? ByteBuffer(sjisPath.data(), qsizetype(sjisPath.size()))
                                 : QFile::encodeName(sjisToQString(sjisPath));
    if (std::size_t(converted.size()) >= sizeof out) return false;
    std::memcpy(out, converted.constData(), std::size_t(converted.size()));
    out[converted.size()] = '\0';
    return true;
}

// FileRead's results 5 (cannot open), 6 (fewer bytes than the size) and 7 (read error), or 0.
int readWholeFile(const char* path, char* buffer, std::size_t size)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 5;
    int result = 0;
    std::size_t done = 0;
    while (done < size) {
        const auto n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = 7;
            break;
        }
        if (n == 0) {
            result = 6;
            break;
        }
        done += std::size_t(n);
    }
    ::close(fd);
    return result;
}

// FileWrite's results 4 (cannot create, or the path is no regular file: a FIFO, a device) and 5
// (write error), or 0. The file is replaced whole once it is written.
int writeWholeFile(const char* path, const ByteBuffer& bytes)
{
    const auto failure = replaceFileWhole(QFile::decodeName(path), bytes);
    if (!failure) return 0;
    return failure->step == FileFailure::NotRegular || failure->step == FileFailure::Open ? 4 : 5;
}

int writeFileFrom(lua_State* L)
{
    char path[PATH_MAX];
    if (!localPath(stringBytes(L, 2), path)) return 4;
    return writeWholeFile(path, sourceBytes(L, 1));
}

// ---- Records and sending -------------------------------------------------------------------

void postLogput(ScriptContext& context, std::int32_t level, std::string_view text)
{
    const int code = level == 1   ? StatusScriptInformation
                     : level == 2 ? StatusScriptCaution
                                  : StatusScriptWarning;
    context.postScriptRecord(code, text);
}

void postParameterError(ScriptContext& context, int which)
{
    context.postScriptRecord(StatusScriptWarning, parameterErrorSourceText(which));
}

void postSendDataError(ScriptContext& context)
{
    context.postScriptRecord(StatusScriptWarning,
                             messageSourceText(UiMessage::ScriptSendDataError));
}

// Mode 0 writes on the script's own port; modes 1 and 2 ask the main window to queue the bytes
// on the connection of Port 1 or Port 2.
void sendBytes(ScriptContext& context, const ByteBuffer& bytes, int mode)
{
    if (bytes.isEmpty()) return;
    LogRecord record;
    record.port = context.port();
    record.subId = context.connection();
    record.kind = 1;
    record.time = LocalTime::now();
    record.data = bytes;
    if (mode != 0) {
        record.target = mode;
        context.access().postSendTo(record);
        return;
    }
    context.access().postRecord(record);
    const auto written = context.access().startWrite(bytes);
    if (!written) context.postStatus(StatusWriteError, written.error().errnoValue);
}

void sendFrom(lua_State* L, ScriptContext& context, int mode)
{
    sendBytes(context, sourceBytes(L, 1), mode);
}

void replaceEditorData(lua_State* L, ScriptContext& context)
{
    context.access().setEditorData(sourceBytes(L, 1));
}

// ---- The host functions --------------------------------------------------------------------

int luaLogput(lua_State* L)
{
    const int count = lua_gettop(L);
    int parameterError = 0;
    if (count != 2)
        parameterError = 1;
    else if (!lua_isnumber(L, 1))
        parameterError = 2;
    else if (!lua_isstring(L, 2))
        parameterError = 3;
    if (parameterError == 0) textualise(L, 2);
    ScriptContext* context = storedContext(L);
    if (!context) return 0;
    if (parameterError != 0)
        postParameterError(*context, parameterError);
    else
        postLogput(*context, truncateToInt32(lua_tonumber(L, 1)), stringBytes(L, 2));
    return 0;
}

int luaSetTimer(lua_State* L)
{
    const int count = lua_gettop(L);
    if (count < 1 || count > 3) return pushStatus(L, 1);
    for (int index = 1; index <= count; ++index)
        if (!lua_isnumber(L, index)) return pushStatus(L, 2);
    const std::int32_t id = count >= 2 ? truncateToInt32(lua_tonumber(L, 1)) : 0;
    const std::int32_t period = truncateToInt32(lua_tonumber(L, count >= 2 ? 2 : 1));
    const bool oneShot = count == 3 && truncateToInt32(lua_tonumber(L, 3)) != 0;
    if (period < 1) return pushStatus(L, kTimerBadPeriod);
    ScriptContext* context = storedContext(L);
    if (!context) return pushStatus(L, kNoConnectionYet);
    const auto started = context->startTimer(ScriptContext::timerIndex(id),
                                             std::chrono::milliseconds(period), oneShot);
    return pushStatus(L, started == TimerStart::Failed ? kTimerStartFailed : 0);
}

int luaKillTimer(lua_State* L)
{
    const int count = lua_gettop(L);
    if (count > 1) return pushStatus(L, 1);
    if (count == 1 && !lua_isnumber(L, 1)) return pushStatus(L, 2);
    const std::int32_t id = count == 1 ? truncateToInt32(lua_tonumber(L, 1)) : 0;
    ScriptContext* context = storedContext(L);
    if (!context) return pushStatus(L, kNoConnectionYet);
    context->killTimer(ScriptContext::timerIndex(id));
    return pushStatus(L, 0);
}

int luaDisconnect(lua_State* L)
{
    if (ScriptContext* context = storedContext(L)) context->requestDisconnect();
    return 0;
}

int luaGetEditorData(lua_State* L)
{
    if (lua_gettop(L) != 0) return pushStatus(L, 1);
    auto& context = boundContext(L);
    context.scratch() = context.access().editorData();
    const ByteBuffer& data = context.scratch();
    pushByteTable(L, data.constData(), std::size_t(data.size()));
    context.scratch().clear();
    return 1;
}

int luaSetEditorData(lua_State* L)
{
    if (lua_gettop(L) != 1) return pushStatus(L, 1);
    if (!isByteSource(L, 1)) return pushStatus(L, 2);
    textualise(L, 1);
    replaceEditorData(L, boundContext(L));
    return pushStatus(L, 0);
}

int luaFileRead(lua_State* L)
{
    if (lua_gettop(L) != 1) return pushStatus(L, 1);
    if (!lua_isstring(L, 1)) return pushStatus(L, 2);
    textualise(L, 1);
    char path[PATH_MAX];
    struct stat status = {};
    if (!localPath(stringBytes(L, 1), path) || ::stat(path, &status) != 0) return pushStatus(L, 3);
    if (status.st_size <= 0) return pushStatus(L, 4);
    if (std::uint64_t(status.st_size) > kFileReadLimit) return pushStatus(L, kFileTooLarge);
    const auto size = std::size_t(status.st_size);
    auto* buffer = static_cast<char*>(lua_newuserdata(L, size)); // no file is open yet
    const int result = readWholeFile(path, buffer, size);
    if (result != 0) return pushStatus(L, result);
    pushByteTable(L, buffer, size);
    return 1;
}

int luaFileWrite(lua_State* L)
{
    if (lua_gettop(L) != 2) return pushStatus(L, 1);
    if (!lua_isstring(L, 2)) return pushStatus(L, 2);
    if (!isByteSource(L, 1)) return pushStatus(L, 3);
    textualise(L, 1);
    textualise(L, 2);
    return pushStatus(L, writeFileFrom(L));
}

bool twoNumbers(lua_State* L)
{
    return lua_isnumber(L, 1) && lua_isnumber(L, 2);
}

int luaBitOr(lua_State* L)
{
    if (lua_gettop(L) < 2 || !twoNumbers(L)) return 0;
    return pushStatus(L, byteOf(L, 1) | byteOf(L, 2));
}

int luaBitAnd(lua_State* L)
{
    if (lua_gettop(L) != 2 || !twoNumbers(L)) return 0;
    return pushStatus(L, byteOf(L, 1) & byteOf(L, 2));
}

int luaBitOff(lua_State* L)
{
    if (lua_gettop(L) != 2 || !twoNumbers(L)) return 0;
    return pushStatus(L, byteOf(L, 1) & ~byteOf(L, 2) & 0xFF);
}

int luaStringToTable(lua_State* L)
{
    if (lua_gettop(L) != 1) return pushStatus(L, 1);
    if (!lua_isstring(L, 1)) return pushStatus(L, 2);
    textualise(L, 1);
    const auto bytes = stringBytes(L, 1);
    lua_createtable(L, int(std::min<std::size_t>(bytes.size(), INT_MAX)), 0);
    for (std::size_t i = 0; i < bytes.size() && i < INT_MAX; ++i) {
        lua_pushnumber(L, static_cast<signed char>(bytes[i]));
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

// Copies `count` byte elements of the table at `source` into the table on the top of the stack,
// from key offset + 1 on.
void copyTableBytes(lua_State* L, int source, int count, int offset)
{
    for (int key = 1; key <= count; ++key) {
        lua_rawgeti(L, source, key);
        const int byte = byteOf(L, -1);
        lua_pop(L, 1);
        lua_pushnumber(L, byte);
        lua_rawseti(L, -2, offset + key);
    }
}

int luaTableCat(lua_State* L)
{
    if (lua_gettop(L) != 2) return pushStatus(L, 1);
    if (!lua_istable(L, 1)) return pushStatus(L, 2);
    if (!lua_istable(L, 2)) return pushStatus(L, 3);
    const int first = tableByteCount(L, 1);
    const int second = std::min(tableByteCount(L, 2), INT_MAX - first);
    lua_createtable(L, first + second, 0);
    copyTableBytes(L, 1, first, 0);
    copyTableBytes(L, 2, second, first);
    return 1;
}

int luaSendData(lua_State* L)
{
    ScriptContext* context = storedContext(L);
    if (!context) return 0;
    const int count = lua_gettop(L);
    if (count < 1 || count > 2 || !isByteSource(L, 1)) {
        postSendDataError(*context);
        return 0;
    }
    textualise(L, 1);
    int mode = count == 2 ? truncateToInt32(lua_tonumber(L, 2)) : 0;
    if (mode < 0 || mode > 2) mode = 0;
    sendFrom(L, *context, mode);
    return 0;
}

struct HostFunction
{
    const char* name;
    lua_CFunction function;
    bool boundToContext; // reaches the context through an upvalue instead of the registry
};

constexpr HostFunction kHostFunctions[] = {
    {"Logput", luaLogput, false},
    {"SetTimer", luaSetTimer, false},
    {"KillTimer", luaKillTimer, false},
    {"Disconnect", luaDisconnect, false},
    {"GetEditorData", luaGetEditorData, true},
    {"SetEditorData", luaSetEditorData, true},
    {"FileRead", luaFileRead, false},
    {"FileWrite", luaFileWrite, false},
    {"BitOr", luaBitOr, false},
    {"BitAnd", luaBitAnd, false},
    {"BitOff", luaBitOff, false},
    {"StringToTable", luaStringToTable, false},
    {"TableCat", luaTableCat, false},
    {"SendData", luaSendData, false},
};

} // namespace

void pushByteTable(lua_State* L, const char* bytes, std::size_t size)
{
    const auto count = std::min<std::size_t>(size, INT_MAX);
    lua_createtable(L, int(count), 0);
    for (std::size_t i = 0; i < count; ++i) {
        lua_pushnumber(L, static_cast<unsigned char>(bytes[i]));
        lua_rawseti(L, -2, int(i + 1));
    }
}

void registerHostFunctions(lua_State* L, ScriptContext& context,
                           const LuaFunctionLibraries* libraries)
{
    for (const auto& host : kHostFunctions) {
        if (host.boundToContext) {
            lua_pushlightuserdata(L, &context);
            lua_pushcclosure(L, host.function, 1);
        } else {
            lua_pushcfunction(L, host.function);
        }
        lua_setglobal(L, host.name);
    }
    if (!libraries) return;
    for (const auto& library : libraries->libraries()) {
        for (const auto& entry : library.entries()) {
            lua_pushcfunction(L, entry.function);
            lua_setglobal(L, entry.name.c_str());
        }
    }
}

void reserveScriptContext(lua_State* L)
{
    lua_pushboolean(L, 0);
    lua_setfield(L, LUA_REGISTRYINDEX, kScriptContextKey);
}

void storeScriptContext(lua_State* L, ScriptContext* context)
{
    if (context)
        lua_pushlightuserdata(L, context);
    else
        lua_pushboolean(L, 0);
    lua_setfield(L, LUA_REGISTRYINDEX, kScriptContextKey);
}

} // namespace quellmar
