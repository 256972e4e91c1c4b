#include "extensiontestsupport.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace quellmar::test {

void RecordingPort::postRecord(const LogRecord& record)
{
    std::lock_guard lock(m_mutex);
    m_records.push_back(record);
}

void RecordingPort::postSendTo(const LogRecord& record)
{
    std::lock_guard lock(m_mutex);
    m_sendTos.push_back(record);
}

Result<void> RecordingPort::startWrite(ByteBuffer bytes)
{
    std::lock_guard lock(m_mutex);
    if (m_writeErrno != 0) return IoError{m_writeErrno, "write"};
    m_writes.push_back(std::move(bytes));
    return Ok{};
}

ByteBuffer RecordingPort::editorData()
{
    std::lock_guard lock(m_mutex);
    ++m_editorReads;
    return m_editor;
}

void RecordingPort::setEditorData(const ByteBuffer& bytes)
{
    std::lock_guard lock(m_mutex);
    m_editor = bytes;
}

std::vector<LogRecord> RecordingPort::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

std::vector<LogRecord> RecordingPort::sendTos() const
{
    std::lock_guard lock(m_mutex);
    return m_sendTos;
}

std::vector<ByteBuffer> RecordingPort::writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

ByteBuffer RecordingPort::editor() const
{
    std::lock_guard lock(m_mutex);
    return m_editor;
}

void RecordingPort::setEditor(const ByteBuffer& bytes)
{
    std::lock_guard lock(m_mutex);
    m_editor = bytes;
}

int RecordingPort::editorReads() const
{
    std::lock_guard lock(m_mutex);
    return m_editorReads;
}

void RecordingPort::failWrites(int errnoValue)
{
    std::lock_guard lock(m_mutex);
    m_writeErrno = errnoValue;
}

void RecordingPort::clear()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
    m_sendTos.clear();
    m_writes.clear();
    m_editorReads = 0;
}

std::vector<std::string> RecordingPort::recordLines() const
{
    std::vector<std::string> lines;
    for (const auto& record : records()) {
        if (record.kind == 1) {
            lines.push_back("send " + record.data.toHex(' ').toStdString());
            continue;
        }
        auto line = std::to_string(record.code);
        if (!record.data.isEmpty()) line += " " + recordText(record);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> RecordingPort::sendToLines() const
{
    std::vector<std::string> lines;
    for (const auto& record : sendTos())
        lines.push_back("to" + std::to_string(record.target) + " " +
                        record.data.toHex(' ').toStdString());
    return lines;
}

std::string recordText(const LogRecord& record)
{
    const auto* data = record.data.constData();
    const auto length = strnlen(data, std::size_t(record.data.size()));
    return sjisToQString(std::string_view(data, length)).toStdString();
}

ByteBuffer bytesOf(std::string_view text)
{
    return ByteBuffer(text.data(), qsizetype(text.size()));
}

ScriptedAnswer reply(std::uint32_t code, std::int32_t param, std::int32_t param2)
{
    ScriptedAnswer answer{};
    answer.code = code;
    answer.param = param;
    answer.param2 = param2;
    answer.keepContext = 1;
    return answer;
}

ScriptedAnswer withBytes(ScriptedAnswer answer, std::string_view bytes)
{
    EXPECT_LE(bytes.size(), sizeof answer.bytes);
    std::memcpy(answer.bytes, bytes.data(), std::min(bytes.size(), sizeof answer.bytes));
    answer.dataSize = std::uint32_t(bytes.size());
    answer.dataKind = SCRIPTED_DATA_BYTES;
    return answer;
}

ScriptedAnswer withMessage(ScriptedAnswer answer, std::int32_t level, const char* text)
{
    answer.messageLevel = level;
    answer.message = text;
    return answer;
}

ScriptedAnswer returning(std::int32_t result, ScriptedAnswer answer)
{
    answer.result = result;
    return answer;
}

ScriptedAnswer typeAnswer(std::int32_t type)
{
    return reply(0, type);
}

ScriptedLibrary::ScriptedLibrary()
{
    m_module = ::dlopen(SCRIPTED_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!m_module) {
        ADD_FAILURE() << "cannot open " << SCRIPTED_PLUGIN_PATH << ": " << ::dlerror();
        return;
    }
    m_program = reinterpret_cast<ScriptedProgram>(::dlsym(m_module, "scripted_program"));
    m_callCount = reinterpret_cast<ScriptedCallCount>(::dlsym(m_module, "scripted_call_count"));
    m_callAt = reinterpret_cast<ScriptedCallAt>(::dlsym(m_module, "scripted_call"));
    EXPECT_TRUE(m_program && m_callCount && m_callAt);
}

ScriptedLibrary::~ScriptedLibrary()
{
    if (m_module) ::dlclose(m_module);
}

std::string ScriptedLibrary::path()
{
    return SCRIPTED_PLUGIN_PATH;
}

void ScriptedLibrary::program(const std::vector<ScriptedAnswer>& answers,
                              std::optional<ScriptedAnswer> fallback)
{
    m_program(answers.data(), int(answers.size()), fallback ? &*fallback : nullptr);
}

int ScriptedLibrary::callCount() const
{
    return m_callCount();
}

ScriptedCall ScriptedLibrary::call(int index) const
{
    const auto* call = m_callAt(index);
    if (!call) {
        ADD_FAILURE() << "no call " << index << " (" << callCount() << " calls)";
        return ScriptedCall{};
    }
    return *call;
}

std::vector<std::uint32_t> ScriptedLibrary::codes() const
{
    std::vector<std::uint32_t> codes;
    for (int i = 0; i < std::min(callCount(), SCRIPTED_MAX_CALLS); ++i)
        codes.push_back(m_callAt(i)->request.code);
    return codes;
}

ByteBuffer ScriptedLibrary::requestBytes(int index) const
{
    const auto recorded = call(index);
    return ByteBuffer(reinterpret_cast<const char*>(recorded.data), qsizetype(recorded.dataCopied));
}

ExtensionLibrary ScriptedLibrary::load() const
{
    auto library = ExtensionLibrary::loadFile(path());
    if (!library) ADD_FAILURE() << library.error().reason;
    return std::move(*library);
}

ExtensionHostConfig testConfig(int port)
{
    static std::atomic<int> next{0};
    const auto stamp = std::to_string(next++);
    ExtensionHostConfig config;
    config.port = port;
    config.timerEventName = {"ExtensionTest" + stamp + "_ST0000",
                             "ExtensionTest" + stamp + "_RT0000"};
    return config;
}

} // namespace quellmar::test
