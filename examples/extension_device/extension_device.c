/*
 * An example extension library that plays a simple device on a port.
 *
 * Frames (the port's data delimiting cuts them at CR; a trailing CR or LF is ignored):
 *   "PING"    -> "PONG\r"
 *   "GET n"   -> "VALUE n <n*n+1>\r" for n in 0..9999, else "ERR range\r"
 *   "COUNT"   -> "COUNT <frames received so far>\r"
 *   "BYE"     -> "BYE\r", then the connection ends (a send with call-again, then disconnect)
 *   anything else -> "ERR\r" and a caution in the log
 * A status line "STATUS frames=<n>\r" is sent every period (timer 0). The period in ms is the
 * port's parameter data as decimal text ("1000" when empty); the settings page's parameter
 * button turns any text into its canonical form. The user's send command goes out unchanged.
 *
 * State of a connection lives in context1 (frames counted) and context2 (status period), which
 * the program hands back with every call; the only other state is the reply buffer, one per
 * thread, so Port 1 and Port 2 may run this library at the same time.
 */
#include <quellmar/extension.h>

#include <stdio.h>
#include <string.h>

#define DEFAULT_PERIOD_MS 1000u
#define MIN_PERIOD_MS 10u
#define MAX_PERIOD_MS 600000u

/* Bytes handed back must stay valid until the next call on the same thread. */
static _Thread_local char reply[128];

static void say(DllCallBlock* response, const DllCallBlock* request, int level, const char* text)
{
    if (!request->message || request->messageSize == 0) return;
    snprintf(request->message, request->messageSize, "%s", text);
    response->messageLevel = level;
}

static void send_text(DllCallBlock* response, const char* text)
{
    snprintf(reply, sizeof reply, "%s", text);
    response->code |= QM_ACTION_SEND;
    response->param = QM_TARGET_THIS_PORT;
    response->data = reply;
    response->dataSize = (uint32_t)strlen(reply);
}

/* The frame without trailing CR/LF, as a zero-terminated text (cut at 63 bytes). */
static void frame_text(const DllCallBlock* request, char* text, size_t size)
{
    size_t length = request->dataSize < size - 1 ? request->dataSize : size - 1;
    if (request->data) memcpy(text, request->data, length);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n'))
        --length;
    text[length] = '\0';
}

static uint32_t parse_period(const void* data, uint32_t size)
{
    const char* text = (const char*)data;
    uint32_t period = 0;
    uint32_t i;
    if (!data || size == 0) return DEFAULT_PERIOD_MS;
    for (i = 0; i < size && text[i] >= '0' && text[i] <= '9'; ++i)
        if (period < MAX_PERIOD_MS) period = period * 10 + (uint32_t)(text[i] - '0');
    if (i == 0) return DEFAULT_PERIOD_MS;
    if (period < MIN_PERIOD_MS) return MIN_PERIOD_MS;
    return period > MAX_PERIOD_MS ? MAX_PERIOD_MS : period;
}

static void on_received(DllCallBlock* response, const DllCallBlock* request)
{
    char text[64];
    char line[96];
    unsigned n = 0;
    char rest = 0;
    response->context1 = request->context1 + 1;
    frame_text(request, text, sizeof text);
    if (strcmp(text, "PING") == 0) {
        send_text(response, "PONG\r");
    } else if (sscanf(text, "GET %u%c", &n, &rest) == 1) {
        if (n > 9999) {
            send_text(response, "ERR range\r");
        } else {
            snprintf(line, sizeof line, "VALUE %u %u\r", n, n * n + 1);
            send_text(response, line);
        }
    } else if (strcmp(text, "COUNT") == 0) {
        snprintf(line, sizeof line, "COUNT %u\r", (unsigned)response->context1);
        send_text(response, line);
    } else if (strcmp(text, "BYE") == 0) {
        send_text(response, "BYE\r");
        response->code |= QM_CALL_AGAIN; /* the next call asks for the disconnect */
    } else {
        send_text(response, "ERR\r");
        say(response, request, QM_MESSAGE_CAUTION, "extension_device: unknown command");
    }
}

static int32_t on_event(DllCallBlock* response, const DllCallBlock* request)
{
    char line[96];
    /* Every answer carries the state back. */
    response->context1 = request->context1;
    response->context2 = request->context2;
    switch (request->code) {
    case QM_EVENT_OPENED:
        if (request->context2 == 0) response->context2 = DEFAULT_PERIOD_MS;
        snprintf(line, sizeof line, "extension_device: ready, status every %u ms",
                 (unsigned)response->context2);
        say(response, request, QM_MESSAGE_INFORMATION, line);
        response->code = QM_ACTION_START_TIMER;
        response->param = QM_TIMER_0;
        response->param2 = (int32_t)response->context2;
        return QM_SUCCESS;
    case QM_EVENT_RECEIVED:
        on_received(response, request);
        return QM_SUCCESS;
    case QM_EVENT_SEND_REQUEST:
        response->param = 0; /* let the user's bytes go out */
        return QM_SUCCESS;
    case QM_EVENT_TIMER:
        snprintf(line, sizeof line, "STATUS frames=%u\r", (unsigned)request->context1);
        send_text(response, line);
        return QM_SUCCESS;
    case QM_EVENT_CLOSED:
        snprintf(line, sizeof line, "extension_device: closed after %u frames",
                 (unsigned)request->context1);
        say(response, request, QM_MESSAGE_INFORMATION, line);
        return QM_SUCCESS;
    case QM_ACTION_SEND | QM_CALL_AGAIN: /* called again after "BYE\r" went out */
        response->code = QM_ACTION_DISCONNECT;
        return QM_SUCCESS;
    default:
        return QM_SUCCESS; /* a repeated call this library never asks for: nothing to do */
    }
}

QM_EXTENSION_EXPORT int32_t CallBackVKR(DllCallBlock* response, DllCallBlock* request)
{
    switch (request->code) {
    case QM_QUERY_TYPE:
        response->param = QM_INTERFACE_TYPE_256;
        return QM_SUCCESS;
    case QM_QUERY_COMMENT:
        response->data = request->param == 0
                             ? "Example device: PING, GET n, COUNT, BYE; counts frames"
                             : "Sends STATUS on timer 0; parameter data: period in ms (text)";
        return QM_SUCCESS;
    case QM_QUERY_START:
        response->param = QM_WANTS_PARAMETER_DATA;
        return QM_SUCCESS;
    case QM_PARAMETER_DATA:
        response->context1 = 0;
        response->context2 = parse_period(request->data, request->dataSize);
        return QM_SUCCESS;
    case QM_EDIT_PARAMETER_DATA:
        snprintf(reply, sizeof reply, "%u",
                 (unsigned)parse_period(request->data, request->dataSize));
        response->data = reply;
        response->dataSize = (uint32_t)strlen(reply);
        return QM_SUCCESS;
    default:
        return on_event(response, request);
    }
}
