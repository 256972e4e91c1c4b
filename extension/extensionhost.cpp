/*
 * Drives one loaded extension library through a request block and a response block that the
 * library reads and writes. load checks the interface type; start runs the start query, optional
 * parameter data and the opened event; each later event copies the last response into the request,
 * so the library's context1 and context2 come back to it on every call. Events go through
 * dispatch, which makes the event call and then runs runActions. runActions performs one action
 * per response and keeps calling the library while it asks for more. Methods return std::nullopt
 * to go on or an end code; every problem is posted as a log record through the port access.
 */
#include "extension/extensionhost.h"

#include "extension/librarymemory.h"
#include "log/statuscodes.h"
#include "platform/codepage.h"

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quellmar {

namespace {

// A start-timer param selects timer 1 when any of its low 31 bits is set; bit 31 alone selects
// timer 0.
constexpr std::uint32_t kTimerNumberBits = 0x7FFFFFFFu;

// The format must take an unsigned long long. For example, ("dataSize ", "%llu", 300) gives
// "dataSize 300".
std::string withNumber(std::string_view text, const char* format, unsigned long long value)
{
    char number[32];
    std::snprintf(number, sizeof number, format, value);
    return std::string(text) + number;
}

} // namespace

ExtensionHost::ExtensionHost(ExtensionPortAccess& access, ExtensionHostConfig config)
    : m_access(access), m_config(std::move(config))
{}

ExtensionHost::~ExtensionHost()
{
    // Only stops the timers and unloads the library; no closed event is sent here.
    close();
}

std::optional<int> ExtensionHost::load(std::string_view name)
{
    auto library = ExtensionLibrary::load(name);
    if (!library) {
        // A failed load leaves any library already loaded untouched.
        postStatus(StatusExtensionLoadError, library.error().errnoValue, library.error().reason);
        return ExtensionLoadFailed;
    }
    return load(std::move(*library));
}

std::optional<int> ExtensionHost::load(ExtensionLibrary library)
{
    // The previous library and its timers go first, and fresh blocks keep its contexts out of the
    // type query.
    close();
    m_library.emplace(std::move(library));
    // Reset so that endConnection sends one closed event for this library.
    m_closedSent = false;
    m_request = {};
    m_response = {};
    m_request.code = QM_QUERY_TYPE;
    // A direct call passes the blocks as they are and lends no message buffer, unlike eventCall.
    const auto answer = directCall();
    if (answer != QM_SUCCESS) {
        postStatus(StatusExtensionError, 0,
                   withNumber("type query returned ", "%lld", static_cast<long long>(answer)));
        close();
        return ExtensionTypeQueryFailed;
    }
    m_interfaceType = m_response.param;
    // A rejected type closes the library again, so a failed load never leaves a library loaded.
    if (!isAcceptedInterfaceType(m_interfaceType)) {
        postStatus(StatusExtensionVersion, 0,
                   withNumber("interface type ", "0x%08llX", std::uint32_t(m_interfaceType)));
        close();
        return ExtensionWrongType;
    }
    return std::nullopt;
}

std::optional<int> ExtensionHost::start(const ByteBuffer& parameterData)
{
    if (!m_library) return ExtensionLoadFailed;
    m_request = {};
    m_request.code = QM_QUERY_START;
    if (eventCall() == QM_FAILURE) return failure("start query", ExtensionStartQueryFailed);
    if (m_response.param == QM_WANTS_PARAMETER_DATA) {
        // The rest of the request stays as the start query left it.
        m_request.code = QM_PARAMETER_DATA;
        // Lends a private copy of the parameter data. The library's answer sets the contexts that
        // reach the opened event.
        setHostData(parameterData);
        if (eventCall() == QM_FAILURE)
            return failure("parameter data call", ExtensionParameterDataFailed);
    }
    // The opened event starts from the last response, so contexts set by the start query or by the
    // parameter data call reach the library.
    m_request = m_response;
    m_request.code = QM_EVENT_OPENED;
    return dispatch("opened event");
}

std::optional<int> ExtensionHost::onReceive(const ByteBuffer& frame)
{
    if (!m_library) return ExtensionLoadFailed;
    // Starts from the last response, carrying its contexts and other fields, then sets the event
    // and lends the frame.
    m_request = m_response;
    m_request.code = QM_EVENT_RECEIVED;
    setHostData(frame);
    return dispatch("received event");
}

std::optional<int> ExtensionHost::onSendRequest(const ByteBuffer& bytes)
{
    if (!m_library) return ExtensionLoadFailed;
    // The send request reuses the request block as the last event left it.
    m_request.code = QM_EVENT_SEND_REQUEST;
    // Kept so that dispatch can lend these bytes and write them once the library lets them go.
    m_sendBytes = bytes;
    return dispatch("send request");
}

std::optional<int> ExtensionHost::onTimer(int timer)
{
    if (!m_library) return ExtensionLoadFailed;
    const int index = timer == 0 ? 0 : 1;
    m_request = m_response;
    m_request.code = QM_EVENT_TIMER;
    m_request.param = index;
    // A one-shot timer is stopped before its event call, so a start-timer action in that call can
    // start it again.
    if (m_timers[std::size_t(index)].oneShot) stopTimer(index);
    return dispatch("timer event");
}

void ExtensionHost::endConnection()
{
    if (!m_library || m_closedSent) return;
    // Set before the call, so the closed event goes out once per load even when the call fails;
    // that failure is only logged.
    m_closedSent = true;
    m_request = m_response;
    m_request.code = QM_EVENT_CLOSED;
    if (eventCall() == QM_FAILURE) postStatus(StatusExtensionError, 0, "closed event returned 1");
}

void ExtensionHost::close()
{
    for (auto& timer : m_timers) {
        timer.oneShot = false;
        timer.thread.reset(); // stops and joins
    }
    m_library.reset();
}

bool ExtensionHost::isTimerRunning(int timer) const
{
    // A timer counts as running while it owns a thread; any number but 0 means timer 1.
    return m_timers[timer == 0 ? 0 : 1].thread != nullptr;
}

bool ExtensionHost::isTimerOneShot(int timer) const
{
    return m_timers[timer == 0 ? 0 : 1].oneShot;
}

// ---- Calls -------------------------------------------------------------------------------

std::int32_t ExtensionHost::directCall()
{
    return m_library->call(m_response, m_request);
}

std::int32_t ExtensionHost::eventCall()
{
    // Clears the response and lends a zeroed message buffer, so a message is recognised only by a
    // nonzero level.
    m_response = {};
    m_message.fill(0);
    m_request.message = m_message.data();
    m_request.messageSize = QM_MESSAGE_BUFFER_SIZE;
    m_request.messageLevel = 0;
    const auto answer = m_library->call(m_response, m_request);
    // Contexts are copied back before the result is checked, so even a failed call updates the
    // state the next request carries.
    m_request.context1 = m_response.context1;
    m_request.context2 = m_response.context2;
    // A failed call posts no message, even if it wrote one.
    if (answer == QM_FAILURE) return answer;
    if (m_response.messageLevel != 0) postMessage();
    return answer;
}

// Makes the event call of the event in the request, writes the bytes of a send request that
// the library lets go, then performs the actions of the response.
std::optional<int> ExtensionHost::dispatch(std::string_view event)
{
    // Tested before the call, because eventCall replaces the response.
    const bool isSendRequest = m_request.code == QM_EVENT_SEND_REQUEST;
    if (isSendRequest) setHostData(m_sendBytes);
    if (eventCall() == QM_FAILURE) return failure(event, ExtensionEventFailed);
    // A response param of 0 lets the bytes go. If writing them ends the connection, no action
    // runs.
    if (isSendRequest && m_response.param == 0)
        if (auto end = writeSendRequestBytes()) return end;
    return runActions();
}

std::optional<int> ExtensionHost::writeSendRequestBytes()
{
    // Empty bytes post StatusSendDataZero and write nothing, and the chain goes on.
    if (m_sendBytes.isEmpty()) {
        postStatus(StatusSendDataZero);
        return std::nullopt;
    }
    LogRecord record;
    record.port = m_config.port;
    record.subId = m_config.connection;
    record.kind = 1;
    record.time = LocalTime::now();
    record.data = m_sendBytes;
    // The record is posted before the write starts, so the log shows the bytes even when
    // startWrite fails.
    m_access.postRecord(record);
    const auto written = m_access.startWrite(m_sendBytes);
    if (written) return std::nullopt;
    postStatus(StatusWriteError, written.error().errnoValue);
    return ExtensionWriteFailed;
}

// Performs the first action of each response until a response asks for nothing more. The
// library ends every chain of repeated calls itself; only a stop request cuts one short.
std::optional<int> ExtensionHost::runActions()
{
    // Each pass copies the response into the request, so a repeated call sees the code bits and
    // data of the action it follows. afterAction sets the code to 0 when no more calls are wanted.
    while (m_response.code != 0) {
        m_request = m_response;
        if (auto end = performAction(m_response.code)) return end;
    }
    m_request.code = 0;
    return std::nullopt;
}

std::optional<int> ExtensionHost::performAction(std::uint32_t code)
{
    // Only the first matching bit is acted on, in the order send, disconnect, start timer, stop
    // timer, get editor, set editor. For example, SEND plus START_TIMER without call-again sends
    // and then ends the chain, so the timer never starts.
    if (code & QM_ACTION_SEND) {
        if (auto end = sendAction()) return end;
        return afterAction();
    }
    if (code & QM_ACTION_DISCONNECT) return ExtensionDisconnected;
    if (code & QM_ACTION_START_TIMER) {
        startTimerAction();
        return afterAction();
    }
    if (code & QM_ACTION_STOP_TIMER) {
        // Any value but 0, bit 31 alone included, is timer 1.
        stopTimer(m_response.param == 0 ? 0 : 1);
        return afterAction();
    }
    // Needs no afterAction: the library's answer becomes the next response, which the loop
    // performs.
    if (code & QM_ACTION_GET_EDITOR) return callWithEditorData();
    if (code & QM_ACTION_SET_EDITOR) {
        if (auto end = setEditorAction()) return end;
        return afterAction();
    }
    // A code with none of these action bits is treated as a plain repeated call.
    return callAgain("repeated call");
}

std::optional<int> ExtensionHost::afterAction()
{
    if (!(m_response.code & QM_CALL_AGAIN)) {
        m_response.code = 0;
        return std::nullopt;
    }
    return callAgain("call after an action");
}

// An event call with the request as copied from the response: its code still holds the bits.
std::optional<int> ExtensionHost::callAgain(std::string_view what)
{
    // The stop event is checked before each repeated call, so a library that keeps asking can be
    // cut short.
    if (stopRequested()) return stopChain();
    if (eventCall() == QM_FAILURE) return failure(what, ExtensionRepeatedCallFailed);
    return std::nullopt;
}

// The editor's bytes go to the library in a direct call: the response block stays as the
// library left it, and the answer is the next response.
std::optional<int> ExtensionHost::callWithEditorData()
{
    if (stopRequested()) return stopChain();
    // The request still holds the copied response; only its data and dataSize are replaced by a
    // copy of the editor's bytes.
    setHostData(m_access.editorData());
    if (directCall() == QM_FAILURE)
        return failure("call with the editor data", ExtensionEditorCallFailed);
    return std::nullopt;
}

std::optional<int> ExtensionHost::stopChain()
{
    postStatus(StatusStopped);
    return ExtensionStopped;
}

// ---- Actions -----------------------------------------------------------------------------

std::optional<ByteBuffer> ExtensionHost::responseBytes(std::string_view action)
{
    const auto size = m_response.dataSize;
    // A size over the limit is refused before anything is read from the library.
    if (size > kMaxExtensionDataSize) {
        postStatus(StatusExtensionError, 0,
                   std::string(action) + withNumber(": dataSize ", "%llu", size) +
                       withNumber(" is over the limit of ", "%llu", kMaxExtensionDataSize));
        return std::nullopt;
    }
    // An unreadable pointer is logged with EFAULT, and the empty result makes the caller return
    // ExtensionBadResponse.
    auto bytes = copyLibraryBytes(m_response.data, size);
    if (!bytes) {
        char where[96];
        std::snprintf(where, sizeof where, ": %u bytes at %p cannot be read", size,
                      m_response.data);
        postStatus(StatusExtensionError, EFAULT, std::string(action) + where);
    }
    return bytes;
}

std::optional<int> ExtensionHost::sendAction()
{
    const auto target = m_response.param;
    // A target outside the range from this port to Port 2 is skipped without a log entry, and the
    // chain goes on.
    if (target < QM_TARGET_THIS_PORT || target > QM_TARGET_PORT2) return std::nullopt;
    auto bytes = responseBytes("send action");
    if (!bytes) return ExtensionBadResponse;
    LogRecord record;
    record.port = m_config.port;
    record.subId = m_config.connection;
    record.kind = 1;
    record.target = target;
    record.time = LocalTime::now();
    // The record holds a copy, so the library's buffer may change after this call.
    record.data = std::move(*bytes);
    m_access.postSendTo(record);
    return std::nullopt;
}

std::optional<int> ExtensionHost::setEditorAction()
{
    auto bytes = responseBytes("set editor data action");
    if (!bytes) return ExtensionBadResponse;
    m_access.setEditorData(*bytes);
    return std::nullopt;
}

void ExtensionHost::startTimerAction()
{
    const auto param = std::uint32_t(m_response.param);
    const int index = (param & kTimerNumberBits) == 0 ? 0 : 1;
    const bool oneShot = (param & QM_TIMER_ONE_SHOT) != 0;
    auto& timer = m_timers[std::size_t(index)];
    if (timer.thread) return; // a running timer keeps its period and its one-shot flag
    auto started = TimerThread::start(m_config.timerEventName[std::size_t(index)],
                                      std::chrono::milliseconds(m_response.param2),
                                      oneShot ? TimerMode::OneShot : TimerMode::Periodic);
    if (!started) {
        // A thread that fails to start is logged and leaves the timer stopped; the chain still
        // goes on.
        postStatus(StatusEventError, started.error().errnoValue);
        return;
    }
    timer.thread = std::move(*started);
    // oneShot is set only once the thread has started, so onTimer stops only a timer that runs.
    timer.oneShot = oneShot;
}

void ExtensionHost::stopTimer(int index)
{
    auto& timer = m_timers[std::size_t(index)];
    // Cleared even when no thread runs, so a stopped timer never reports itself as one-shot.
    timer.oneShot = false;
    if (!timer.thread) return;
    timer.thread.reset(); // stops and joins
    // A firing the loop has not taken yet goes with the timer. The loop holds the event open,
    // so this is the event it waits on.
    if (auto event =
            openNamedEvent(m_config.timerEventName[std::size_t(index)], ResetMode::Automatic))
        (*event)->reset();
}

// ---- Records -----------------------------------------------------------------------------

void ExtensionHost::setHostData(const ByteBuffer& bytes)
{
    // A copy of its own: a library that writes into the bytes lent to it changes nothing else.
    m_hostData = ByteBuffer(bytes.constData(), bytes.size());
    m_request.dataSize = std::uint32_t(m_hostData.size());
    // An empty buffer is lent as a null pointer with size 0.
    m_request.data = m_hostData.isEmpty() ? nullptr : m_hostData.constData();
}

void ExtensionHost::postMessage()
{
    const auto level = m_response.messageLevel;
    // Any level other than information or caution is logged as a warning.
    const int code = level == QM_MESSAGE_INFORMATION ? StatusExtensionInformation
                     : level == QM_MESSAGE_CAUTION   ? StatusExtensionCaution
                                                     : StatusExtensionWarning;
    auto record = LogRecord::message(m_config.port, code);
    record.subId = m_config.connection;
    // A text that fills the whole buffer without its zero gets one.
    record.data =
        ByteBuffer(m_message.data(), qsizetype(strnlen(m_message.data(), m_message.size())));
    record.data.append('\0');
    m_access.postRecord(record);
}

void ExtensionHost::postStatus(int code, int error, std::string_view text)
{
    auto record = LogRecord::message(m_config.port, code, error);
    record.subId = m_config.connection;
    if (!text.empty()) {
        // The UTF-8 text goes through qStringToSjis and gets a zero byte, as message records carry
        // it.
        record.data = qStringToSjis(QString::fromUtf8(text.data(), qsizetype(text.size())));
        record.data.append('\0');
    }
    m_access.postRecord(record);
}

std::optional<int> ExtensionHost::failure(std::string_view call, int result)
{
    // Every failure text reads "<call> returned 1"; the caller picks the result code that ends the
    // event.
    postStatus(StatusExtensionError, 0, std::string(call) + " returned 1");
    return result;
}

bool ExtensionHost::stopRequested() const
{
    // With no stop event configured, a chain is never cut short.
    return m_config.stopEvent && m_config.stopEvent->isSet();
}

} // namespace quellmar
