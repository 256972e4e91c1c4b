/* Checksums for Quellmar scripts, as a Lua function library.
 *
 * Every function takes the data as a byte table (values at keys 1..n, read up to the first
 * element that is not a number; each value's low 8 bits count) or as a string (all of its
 * bytes), and returns the checksum as a number. Any other argument returns nothing, so the
 * call yields nil; like the host's own functions these never raise a Lua error.
 *
 *   Crc16Modbus(data)  CRC-16/MODBUS: polynomial 0x8005 reflected (0xA001), initial 0xFFFF,
 *                      no final XOR. Sent low byte first. "123456789" gives 0x4B37.
 *   Crc16Ccitt(data)   CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, not reflected,
 *                      no final XOR. "123456789" gives 0x29B1.
 *   Crc32(data)        CRC-32 (IEEE 802.3, as in zip and Ethernet): polynomial 0x04C11DB7
 *                      reflected (0xEDB88320), initial and final XOR 0xFFFFFFFF.
 *                      "123456789" gives 0xCBF43926.
 *   Sum8(data)         the sum of the bytes modulo 256.
 *   Xor8(data)         the XOR of the bytes.
 */

#include <lua.h>

#include <limits.h>
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct
{
    uint32_t crc;
} Checksum;

typedef void (*ByteStep)(Checksum* state, unsigned char byte);

static void crc16ModbusStep(Checksum* state, unsigned char byte)
{
    state->crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
        state->crc = (state->crc & 1u) ? (state->crc >> 1) ^ 0xA001u : state->crc >> 1;
}

static void crc16CcittStep(Checksum* state, unsigned char byte)
{
    state->crc ^= (uint32_t)byte << 8;
    for (int bit = 0; bit < 8; ++bit)
        state->crc = (state->crc & 0x8000u) ? ((state->crc << 1) ^ 0x1021u) & 0xFFFFu
                                            : (state->crc << 1) & 0xFFFFu;
}

static void crc32Step(Checksum* state, unsigned char byte)
{
    state->crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
        state->crc = (state->crc & 1u) ? (state->crc >> 1) ^ 0xEDB88320u : state->crc >> 1;
}

static void sum8Step(Checksum* state, unsigned char byte)
{
    state->crc = (state->crc + byte) & 0xFFu;
}

static void xor8Step(Checksum* state, unsigned char byte)
{
    state->crc ^= byte;
}

/* A Lua number as a byte: truncated toward zero (clamped to 32 bits), low 8 bits. */
static unsigned char byteOf(lua_Number value)
{
    if (value != value) return 0;
    if (value >= (lua_Number)INT_MAX) return (unsigned char)(INT_MAX & 0xFF);
    if (value <= (lua_Number)INT_MIN) return 0;
    return (unsigned char)((int)value & 0xFF);
}

/* Feeds the bytes of argument 1 to `step`. Returns 0 when the argument is not data. Uses only
 * calls that never raise an error. */
static int feed(lua_State* L, Checksum* state, ByteStep step)
{
    if (lua_type(L, 1) == LUA_TSTRING) {
        size_t length = 0;
        const char* bytes = lua_tolstring(L, 1, &length);
        for (size_t i = 0; i < length; ++i)
            step(state, (unsigned char)bytes[i]);
        return 1;
    }
    if (!lua_istable(L, 1)) return 0;
    for (int key = 1; key < INT_MAX; ++key) {
        lua_rawgeti(L, 1, key);
        if (!lua_isnumber(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        step(state, byteOf(lua_tonumber(L, -1)));
        lua_pop(L, 1);
    }
    return 1;
}

static int checksum(lua_State* L, uint32_t initial, uint32_t finalXor, ByteStep step)
{
    Checksum state = {initial};
    if (lua_gettop(L) < 1 || !feed(L, &state, step)) return 0;
    lua_pushnumber(L, (lua_Number)(state.crc ^ finalXor));
    return 1;
}

EXPORT int Crc16Modbus(lua_State* L)
{
    return checksum(L, 0xFFFFu, 0, crc16ModbusStep);
}

EXPORT int Crc16Ccitt(lua_State* L)
{
    return checksum(L, 0xFFFFu, 0, crc16CcittStep);
}

EXPORT int Crc32(lua_State* L)
{
    return checksum(L, 0xFFFFFFFFu, 0xFFFFFFFFu, crc32Step);
}

EXPORT int Sum8(lua_State* L)
{
    return checksum(L, 0, 0, sum8Step);
}

EXPORT int Xor8(lua_State* L)
{
    return checksum(L, 0, 0, xor8Step);
}

static const char* const functionNames[] = {"Crc16Modbus", "Crc16Ccitt", "Crc32", "Sum8", "Xor8"};

/* Names one function per index and returns 0; returns 1 after the last. */
EXPORT int GetModuleName(char* name, int size, int index)
{
    const int count = (int)(sizeof functionNames / sizeof functionNames[0]);
    if (index < 0 || index >= count || size <= 0) return 1;
    strncpy(name, functionNames[index], (size_t)size - 1);
    name[size - 1] = '\0';
    return 0;
}
