#pragma once
// The port side of an extension library for the tests (it records what the host posts, writes
// and sends, and keeps the send data editor's bytes), and the programmable test library of
// plugins/scripted.h, opened as a real shared object.

#include "extension/extensionhost.h"
#include "plugins/scripted.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::test {

class RecordingPort : public ExtensionPortAccess
{
public:
    void postRecord(const LogRecord& record) override;
    void postSendTo(const LogRecord& record) override;
    Result<void> startWrite(ByteBuffer bytes) override;
    ByteBuffer editorData() override;
    void setEditorData(const ByteBuffer& bytes) override;

    std::vector<LogRecord> records() const;
    std::vector<LogRecord> sendTos() const;
    std::vector<ByteBuffer> writes() const;
    ByteBuffer editor() const;
    void setEditor(const ByteBuffer& bytes);
    int editorReads() const;
    // Writes fail with this errno from now on (0: they succeed).
    void failWrites(int errnoValue);
    void clear();

    // One line per record: "<code>" or "<code> <text>" for messages, "send <hex>" for sent data.
    std::vector<std::string> recordLines() const;
    // One line per send-to request: "to<target> <hex>".
    std::vector<std::string> sendToLines() const;

private:
    mutable std::mutex m_mutex;
    std::vector<LogRecord> m_records;
    std::vector<LogRecord> m_sendTos;
    std::vector<ByteBuffer> m_writes;
    ByteBuffer m_editor;
    int m_editorReads = 0;
    int m_writeErrno = 0;
};

// A record's text in UTF-8: its data up to the zero byte, read as Shift-JIS.
std::string recordText(const LogRecord& record);
ByteBuffer bytesOf(std::string_view text);

// An answer that keeps the request's contexts.
ScriptedAnswer reply(std::uint32_t code = 0, std::int32_t param = 0, std::int32_t param2 = 0);
ScriptedAnswer withBytes(ScriptedAnswer answer, std::string_view bytes);
ScriptedAnswer withMessage(ScriptedAnswer answer, std::int32_t level, const char* text);
ScriptedAnswer returning(std::int32_t result, ScriptedAnswer answer = reply());
ScriptedAnswer typeAnswer(std::int32_t type = QM_INTERFACE_TYPE_256);

// The scripted test library, opened by the test itself: its programmed answers and recorded
// calls stay while the host loads and unloads it.
class ScriptedLibrary
{
public:
    ScriptedLibrary();
    ~ScriptedLibrary();
    ScriptedLibrary(const ScriptedLibrary&) = delete;
    ScriptedLibrary& operator=(const ScriptedLibrary&) = delete;

    static std::string path();
    void program(const std::vector<ScriptedAnswer>& answers,
                 std::optional<ScriptedAnswer> fallback = std::nullopt);
    int callCount() const;
    ScriptedCall call(int index) const;
    std::vector<std::uint32_t> codes() const;
    // The request bytes of call `index`.
    ByteBuffer requestBytes(int index) const;
    ExtensionLibrary load() const;

private:
    void* m_module = nullptr;
    ScriptedProgram m_program = nullptr;
    ScriptedCallCount m_callCount = nullptr;
    ScriptedCallAt m_callAt = nullptr;
};

// A configuration with timer event names of its own, so tests never share a timer.
ExtensionHostConfig testConfig(int port = 0);

// Bit 31 of a response code: call again.
inline constexpr std::uint32_t kBit31 = QM_CALL_AGAIN;

// A host on Port 2 with the scripted library.
class ExtensionHostTest : public ::testing::Test
{
protected:
    // Loads the scripted library: the type query answers 256, then `answers` in order.
    std::optional<int> load(std::vector<ScriptedAnswer> answers,
                            std::optional<ScriptedAnswer> fallback = std::nullopt)
    {
        answers.insert(answers.begin(), typeAnswer());
        library.program(answers, fallback);
        return host.load(library.load());
    }

    // A running connection: start query and opened answered with nothing to do; `then` answers
    // the calls that follow. The records of the start are forgotten.
    void run(const std::vector<ScriptedAnswer>& then,
             std::optional<ScriptedAnswer> fallback = std::nullopt)
    {
        std::vector<ScriptedAnswer> answers{reply(), reply()};
        answers.insert(answers.end(), then.begin(), then.end());
        ASSERT_FALSE(load(answers, fallback));
        ASSERT_FALSE(host.start({}));
        port.clear();
    }

    // Call `index` after the start (0: the first event after opened).
    ScriptedCall callAfterStart(int index) const { return library.call(kStartCalls + index); }
    std::vector<std::uint32_t> codesAfterStart() const
    {
        const auto codes = library.codes();
        return {codes.begin() + std::min<std::size_t>(kStartCalls, codes.size()), codes.end()};
    }
    int callsAfterStart() const { return library.callCount() - kStartCalls; }

    static constexpr int kStartCalls = 3; // type query, start query, opened

    RecordingPort port;
    ScriptedLibrary library;
    ExtensionHostConfig config = testConfig(1);
    ExtensionHost host{port, config};
};

} // namespace quellmar::test
