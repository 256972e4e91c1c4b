/* Lua function libraries for the tests, one variant per build:
 *   TESTLIB_A       TestAdd, Logput (replaces the host's), NotExported (reported only), TestWho
 *   TESTLIB_B       TestWho, which answers differently from A's
 *   TESTLIB_EMPTY   reports no function
 *   TESTLIB_NONAME  exports functions but no GetModuleName
 *   TESTLIB_ODD     fills the whole name buffer without a terminator, then names TestOdd
 *                   for every further index, without end */

#include <lua.h>

#include <string.h>

#define EXPORT __attribute__((visibility("default")))

__attribute__((unused)) static int putName(char* name, int size, const char* text)
{
    strncpy(name, text, (size_t)size - 1);
    name[size - 1] = '\0';
    return 0;
}

#if defined(TESTLIB_A)

EXPORT int TestAdd(lua_State* L)
{
    lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
    return 1;
}

EXPORT int Logput(lua_State* L)
{
    lua_pushstring(L, "overridden");
    return 1;
}

EXPORT int TestWho(lua_State* L)
{
    lua_pushstring(L, "a");
    return 1;
}

EXPORT int GetModuleName(char* name, int size, int index)
{
    static const char* const names[] = {"TestAdd", "Logput", "NotExported", "TestWho"};
    if (index < 0 || index >= 4) return 1;
    return putName(name, size, names[index]);
}

#elif defined(TESTLIB_B)

EXPORT int TestWho(lua_State* L)
{
    lua_pushstring(L, "b");
    return 1;
}

EXPORT int GetModuleName(char* name, int size, int index)
{
    if (index != 0) return 1;
    return putName(name, size, "TestWho");
}

#elif defined(TESTLIB_EMPTY)

EXPORT int TestEmpty(lua_State* L)
{
    (void)L;
    return 0;
}

EXPORT int GetModuleName(char* name, int size, int index)
{
    (void)name;
    (void)size;
    (void)index;
    return 1;
}

#elif defined(TESTLIB_NONAME)

EXPORT int TestNoName(lua_State* L)
{
    (void)L;
    return 0;
}

#elif defined(TESTLIB_ODD)

EXPORT int TestOdd(lua_State* L)
{
    lua_pushstring(L, "odd");
    return 1;
}

EXPORT int GetModuleName(char* name, int size, int index)
{
    if (index == 0) {
        memset(name, 'x', (size_t)size);
        return 0;
    }
    return putName(name, size, "TestOdd");
}

#endif
