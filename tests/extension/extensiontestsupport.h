#pragma once
// The fixtures of the extension tests: the port side (RecordingPort) and the programmable test
// library of plugins/scripted.h, opened as a real shared object.

#include "extension/extensionhost.h"
#include "plugins/scripted.h"
#include "support/recordingport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::test {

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
