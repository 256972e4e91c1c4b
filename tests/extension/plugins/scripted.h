/*
 * A test library whose answers the test programs: the test opens the same file with dlopen,
 * hands the library a list of answers (one per call, in order) and reads back every request
 * the library was called with. Shared by the library (C) and the tests (C++).
 */
#ifndef SCRIPTED_PLUGIN_H
#define SCRIPTED_PLUGIN_H

#include <quellmar/extension.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SCRIPTED_MAX_ANSWERS 64
#define SCRIPTED_MAX_CALLS 64
#define SCRIPTED_BYTES_SIZE 256

/* Where an answer's data pointer points. */
enum ScriptedData {
    SCRIPTED_DATA_NULL = 0,    /* null, whatever dataSize says */
    SCRIPTED_DATA_BYTES = 1,   /* the answer's own bytes */
    SCRIPTED_DATA_ADDRESS = 2, /* `address`, as given (a bogus pointer, for example) */
};

typedef struct ScriptedAnswer
{
    int32_t result; /* CallBackVKR's return value */
    uint32_t code;
    int32_t param;
    int32_t param2;
    int keepContext; /* non-zero: context1/2 of the request go back unchanged */
    uint32_t context1;
    uint32_t context2;
    uint32_t dataSize;
    int dataKind;
    uintptr_t address;
    unsigned char bytes[SCRIPTED_BYTES_SIZE];
    int32_t messageLevel;
    const char* message; /* written into the request's buffer (at most messageSize bytes) */
    int fillMessage;     /* non-zero: the whole buffer is filled with 'M', without a zero */
} ScriptedAnswer;

typedef struct ScriptedCall
{
    DllCallBlock request;                    /* as the library got it */
    DllCallBlock responseOnEntry;            /* the response block as the host handed it over */
    unsigned char data[SCRIPTED_BYTES_SIZE]; /* the first bytes at request.data */
    uint32_t dataCopied;
} ScriptedCall;

/* Replaces the answers; calls past the last answer get `fallback` (or zeros when null). Also
 * forgets the recorded calls. */
typedef void (*ScriptedProgram)(const ScriptedAnswer* answers, int count,
                                const ScriptedAnswer* fallback);
/* Calls made since the last program (also those past SCRIPTED_MAX_CALLS, which are not kept). */
typedef int (*ScriptedCallCount)(void);
typedef const ScriptedCall* (*ScriptedCallAt)(int index);

#ifdef __cplusplus
}
#endif

#endif
