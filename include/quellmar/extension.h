/*
 * Quellmar extension library interface.
 *
 * An extension library is a shared object (".so") that a port hands its traffic to. It exports
 * one function, CallBackVKR, which the program calls with two DllCallBlocks: the request it
 * fills (an event or a query) and the response the library fills (what the program shall do).
 * The function returns QM_SUCCESS (0) or QM_FAILURE (1).
 *
 * The program calls the library on the port's worker thread for every event of a connection:
 * opened, received frame, the user's send command, timer, closed. Port 1 and Port 2 may use the
 * same library at once (on two threads), and the settings page and the selection dialog call it
 * from the user-interface thread, so global data of the library is shared by all of them;
 * context1 and context2 of the blocks carry per-connection state instead.
 *
 * Pointers in a request are valid only during the call. Bytes and texts a library hands back
 * (response data) must stay valid until the library is called again; the program copies them
 * before that. Texts are Shift-JIS (ASCII is the same in both).
 *
 * Plain C; usable from C and C++. See docs/extensions.md for the whole interface.
 */
#ifndef QUELLMAR_EXTENSION_H
#define QUELLMAR_EXTENSION_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The request and response block: ten fields in this order, no padding between them. On 64-bit
 * builds the two pointers take 8 bytes each (48 bytes in all); on 32-bit builds the block is
 * 40 bytes of ten 32-bit words.
 */
typedef struct DllCallBlock
{
    uint32_t code;        /* request: QM_QUERY_*, QM_EVENT_*; response: QM_ACTION_* bits */
    int32_t param;        /* see the request and action tables in docs/extensions.md */
    int32_t param2;       /* response: period in ms of QM_ACTION_START_TIMER */
    uint32_t context1;    /* request: context1 of the library's previous response */
    uint32_t context2;    /* request: context2 of the library's previous response */
    uint32_t dataSize;    /* number of bytes at data */
    const void* data;     /* request: the program's bytes; response: the library's bytes */
    uint32_t messageSize; /* request: capacity of message (QM_MESSAGE_BUFFER_SIZE) or 0 */
    int32_t messageLevel; /* response: QM_MESSAGE_* */
    char* message;        /* request: buffer for a zero-terminated message text, or null */
} DllCallBlock;

#if defined(__cplusplus)
#define QM_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define QM_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

QM_STATIC_ASSERT(offsetof(DllCallBlock, code) == 0x00, "code at 0x00");
QM_STATIC_ASSERT(offsetof(DllCallBlock, param) == 0x04, "param at 0x04");
QM_STATIC_ASSERT(offsetof(DllCallBlock, param2) == 0x08, "param2 at 0x08");
QM_STATIC_ASSERT(offsetof(DllCallBlock, context1) == 0x0C, "context1 at 0x0C");
QM_STATIC_ASSERT(offsetof(DllCallBlock, context2) == 0x10, "context2 at 0x10");
QM_STATIC_ASSERT(offsetof(DllCallBlock, dataSize) == 0x14, "dataSize at 0x14");
QM_STATIC_ASSERT(offsetof(DllCallBlock, data) == 0x18, "data at 0x18");
#if UINTPTR_MAX > 0xFFFFFFFFu
QM_STATIC_ASSERT(offsetof(DllCallBlock, messageSize) == 0x20, "messageSize at 0x20");
QM_STATIC_ASSERT(offsetof(DllCallBlock, messageLevel) == 0x24, "messageLevel at 0x24");
QM_STATIC_ASSERT(offsetof(DllCallBlock, message) == 0x28, "message at 0x28");
QM_STATIC_ASSERT(sizeof(DllCallBlock) == 48, "48 bytes on 64-bit builds");
#else
QM_STATIC_ASSERT(offsetof(DllCallBlock, messageSize) == 0x1C, "messageSize at 0x1C");
QM_STATIC_ASSERT(offsetof(DllCallBlock, messageLevel) == 0x20, "messageLevel at 0x20");
QM_STATIC_ASSERT(offsetof(DllCallBlock, message) == 0x24, "message at 0x24");
QM_STATIC_ASSERT(sizeof(DllCallBlock) == 40, "40 bytes on 32-bit builds");
#endif

/* Return values of CallBackVKR. While a port runs only QM_FAILURE counts as a failure; for the
 * type query at the start of a connection and for the queries of the settings page and the
 * selection dialog every non-zero value does. */
#define QM_SUCCESS 0
#define QM_FAILURE 1

/* Queries (request.code). */
#define QM_QUERY_COMMENT 0x01000000u       /* param 0: comment 1, 1: comment 2 -> data: text */
#define QM_QUERY_TYPE 0x02000000u          /* -> param: interface type */
#define QM_QUERY_START 0x04000000u         /* -> param: QM_WANTS_PARAMETER_DATA or 0 */
#define QM_EDIT_PARAMETER_DATA 0x08000000u /* data: current parameter data -> data: new data */
#define QM_PARAMETER_DATA 0x10000000u      /* data: the port's parameter data */

/* Events (request.code). */
#define QM_EVENT_OPENED 0x00000001u
#define QM_EVENT_CLOSED 0x00000002u       /* always the last call; no actions */
#define QM_EVENT_RECEIVED 0x00000004u     /* data: the received frame */
#define QM_EVENT_SEND_REQUEST 0x00000008u /* data: bytes to send; param != 0 drops them */
#define QM_EVENT_TIMER 0x00000010u        /* param: timer 0 or 1 */

/* Interface types the program runs (response.param of QM_QUERY_TYPE). */
#define QM_INTERFACE_TYPE_100 100
#define QM_INTERFACE_TYPE_256 256

/* Answer of QM_QUERY_START (response.param) when the library wants its parameter data. */
#define QM_WANTS_PARAMETER_DATA 1

/* Action bits (response.code of an event). The program performs the first set bit in this
 * order: send, disconnect, start timer, stop timer, get editor data, set editor data. */
#define QM_ACTION_SEND 0x00000100u        /* param: QM_TARGET_*; dataSize, data: the bytes */
#define QM_ACTION_DISCONNECT 0x00000200u  /* ends the connection */
#define QM_ACTION_START_TIMER 0x00000400u /* param: timer (| QM_TIMER_ONE_SHOT); param2: ms */
#define QM_ACTION_STOP_TIMER 0x00000800u  /* param: 0 timer 0, any other value timer 1 */
#define QM_ACTION_GET_EDITOR 0x00001000u  /* called again at once with the editor's bytes */
#define QM_ACTION_SET_EDITOR 0x00002000u  /* dataSize, data: the editor's new bytes */
#define QM_CALL_AGAIN 0x80000000u         /* call the library again after the action */

/* Targets of QM_ACTION_SEND (response.param). */
#define QM_TARGET_THIS_PORT 0
#define QM_TARGET_PORT1 1
#define QM_TARGET_PORT2 2

/* Timer numbers of QM_ACTION_START_TIMER (response.param bits 0-30; any non-zero is timer 1). */
#define QM_TIMER_0 0
#define QM_TIMER_1 1
#define QM_TIMER_ONE_SHOT 0x80000000u

/* Message levels (response.messageLevel); the text goes into request.message. */
#define QM_MESSAGE_NONE 0
#define QM_MESSAGE_INFORMATION 1
#define QM_MESSAGE_CAUTION 2
#define QM_MESSAGE_WARNING 3 /* any other non-zero value is a warning as well */
#define QM_MESSAGE_BUFFER_SIZE 260

/* The one export of a library. */
#if defined(__GNUC__)
#define QM_EXTENSION_EXPORT __attribute__((visibility("default")))
#else
#define QM_EXTENSION_EXPORT
#endif

QM_EXTENSION_EXPORT int32_t CallBackVKR(DllCallBlock* response, DllCallBlock* request);

/* The type of the entry point, for the program that looks it up. */
typedef int32_t (*QmCallBackVKR)(DllCallBlock* response, DllCallBlock* request);

#ifdef __cplusplus
}
#endif

#endif /* QUELLMAR_EXTENSION_H */
