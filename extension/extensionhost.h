#pragma once
// The host of one extension library while a port runs: loading it and checking its interface
// type, the event calls of the connection (opened, received, send request, timer, closed), the
// actions the library asks for after each of them, and the library's two timers.
//
// The extension loop of the port's worker drives it, all on the worker thread:
//
//     ExtensionHostConfig config;                      // port, connection 0, and from the
//     config.timerEventName = {connection.timerEventName(0), connection.timerEventName(1)};
//     config.stopEvent = connection.stopEvent();       // PortConnection of the loop
//     ExtensionHost host(access, config);
//     if (auto failed = host.load(extensionFileName(settings.dllName))) {
//         ... close the device ...                     // 10030, 10031 or 10032 is posted
//         return *failed;
//     }
//     ... register the channel, post the line status, arm the first wait ...
//     auto end = host.start(settings.dllSettings);     // start query, parameter data, opened
//     while (!end) {
//         ... deliver buffered frames (after their receive records): end = host.onReceive(f) ...
//         ... channel item pushed by the send command (flag 1): end = host.onSendRequest(item);
//             any other item: write it without the library (empty: 10029) ...
//         ... wait; stop: report 20011, end = 1; timer k event: end = host.onTimer(k) ...
//     }
//     host.endConnection();                            // the closed event, always
//     ... unregister the channel, close the device ...
//     host.close();                                    // timers stopped, library unloaded
//
// Each step returns nullopt while the connection goes on, or the loop's result when it ends;
// the host has then posted the records of that end itself (10031 and the like; 20011 when a
// stop request cut a chain of repeated calls short, with result 1 as after any stop). Timer k
// sets the named event config.timerEventName[k], which the loop waits on as its timer k entry.

#include "engine/portaccess.h"
#include "extension/extensionlibrary.h"
#include "log/logrecord.h"
#include "log/statuscodes.h"
#include "platform/event.h"
#include "platform/timerthread.h"
#include "platform/types.h"

#include <quellmar/extension.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quellmar {

// The port side of an extension library; the extension loop gives it over its connection. The
// library's records are its messages (10036-10038), its failures (10030-10032), 10029 for
// nothing to send, 20007 and 20011; a send-to request targets this port's connection (0),
// Port 1 (1) or Port 2 (2), as an item written without a send request to any library.
using ExtensionPortAccess = PortAccess;

// Results of a connection that the library or its host ended.
enum ExtensionResult : int {
    ExtensionStopped = 1, // a stop request cut a chain of repeated calls
    ExtensionStartQueryFailed = -104,
    ExtensionParameterDataFailed = -105,
    ExtensionEventFailed = -106,        // opened, received, send request or timer event
    ExtensionWriteFailed = -107,        // the write after a send request
    ExtensionEditorCallFailed = -108,   // the call with the editor's bytes
    ExtensionRepeatedCallFailed = -109, // a call after an action with bit 31, or a bare call
    ExtensionBadResponse = -110,        // bytes at an unreadable pointer or of a size too big
    ExtensionLoadFailed = -200,
    ExtensionTypeQueryFailed = -201,
    ExtensionWrongType = -202,
    ExtensionDisconnected = -999, // the disconnect action
};

// Bytes the host takes from one response at most (send, editor and parameter data); a larger
// dataSize ends the connection as a bad response.
inline constexpr std::uint32_t kMaxExtensionDataSize = 16u << 20;

// Whether a connection runs a library that answers the type query with `type`.
constexpr bool isAcceptedInterfaceType(std::int32_t type)
{
    return type == QM_INTERFACE_TYPE_100 || type == QM_INTERFACE_TYPE_256;
}

struct ExtensionHostConfig
{
    int port = 0;       // 0 Port 1, 1 Port 2
    int connection = 0; // always 0 for a serial port
    // Timer 0 sets the port's automatic-send timer event, timer 1 its receive-check timer event.
    std::array<std::string, 2> timerEventName;
    // The port's stop event (optional). A chain of repeated calls ends when it is set.
    EventPtr stopEvent;
};

class ExtensionHost
{
public:
    ExtensionHost(ExtensionPortAccess& access, ExtensionHostConfig config);
    ~ExtensionHost(); // close()

    ExtensionHost(const ExtensionHost&) = delete;
    ExtensionHost& operator=(const ExtensionHost&) = delete;

    // Loads the library (ExtensionLibrary::load) and asks its interface type. Results:
    // ExtensionLoadFailed (10030 with the reason), ExtensionTypeQueryFailed (10031) or
    // ExtensionWrongType (10032, type 0x65 for example); the library is unloaded then.
    std::optional<int> load(std::string_view name);
    // The same with a library already loaded (the probes and the tests).
    std::optional<int> load(ExtensionLibrary library);

    // Start query; parameter data when the library asks for it (`parameterData`, the port's
    // dllSettings); then the opened event and its actions.
    std::optional<int> start(const ByteBuffer& parameterData);
    // A received frame, after the loop has posted its receive record.
    std::optional<int> onReceive(const ByteBuffer& frame);
    // The user's send command: `bytes` are about to be sent. The library lets them go (the host
    // posts the send record and starts the write; no bytes: 10029) or drops them.
    std::optional<int> onSendRequest(const ByteBuffer& bytes);
    // Timer k (0 or 1) fired: a one-shot timer stops first, then the timer event.
    std::optional<int> onTimer(int timer);
    // The closed event: sent whenever a library is loaded, even when start() never ran.
    // Actions in its response are not performed; a failure posts 10031.
    void endConnection();
    // Stops both timers and unloads the library: the last step of the connection.
    void close();

    bool isLoaded() const { return m_library.has_value(); }
    std::int32_t interfaceType() const { return m_interfaceType; }
    bool isTimerRunning(int timer) const;
    bool isTimerOneShot(int timer) const;
    const DllCallBlock& request() const { return m_request; }
    const DllCallBlock& response() const { return m_response; }

private:
    struct Timer
    {
        bool oneShot = false;
        std::unique_ptr<TimerThread> thread; // empty while stopped
    };

    std::int32_t directCall();
    std::int32_t eventCall();
    std::optional<int> dispatch(std::string_view event);
    std::optional<int> writeSendRequestBytes();
    std::optional<int> runActions();
    std::optional<int> performAction(std::uint32_t code);
    std::optional<int> afterAction();
    std::optional<int> callAgain(std::string_view what);
    std::optional<int> callWithEditorData();
    std::optional<int> stopChain();
    std::optional<ByteBuffer> responseBytes(std::string_view action);
    std::optional<int> sendAction();
    std::optional<int> setEditorAction();
    void startTimerAction();
    void stopTimer(int index);
    void setHostData(const ByteBuffer& bytes);
    void postMessage();
    void postStatus(int code, int error = 0, std::string_view text = {});
    std::optional<int> failure(std::string_view call, int result);
    bool stopRequested() const;

    ExtensionPortAccess& m_access;
    ExtensionHostConfig m_config;
    std::optional<ExtensionLibrary> m_library;
    std::int32_t m_interfaceType = 0;
    bool m_closedSent = false;
    DllCallBlock m_request{};
    DllCallBlock m_response{};
    std::array<char, QM_MESSAGE_BUFFER_SIZE> m_message{};
    // Bytes lent to the library in the request: they stay until the next bytes replace them,
    // so the request never points at freed memory.
    ByteBuffer m_hostData;
    ByteBuffer m_sendBytes; // the bytes of the send request being dispatched
    std::array<Timer, 2> m_timers;
};

} // namespace quellmar
