/*
 * These helpers build the ScriptedAnswer values the scripted library returns. ScriptedLibrary
 * opens that library with dlopen to program its answers and read back its recorded calls through
 * three exported functions. The answer builders take an answer by value and return a changed copy,
 * so they chain, as in returning(2, withBytes(reply(), "one")). testConfig gives every
 * configuration distinct timer names from a process-wide counter.
 */
#include "extensiontestsupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace quellmar::test {

ByteBuffer bytesOf(std::string_view text)
{
    return ByteBuffer(text.data(), qsizetype(text.size()));
}

ScriptedAnswer reply(std::uint32_t code, std::int32_t param, std::int32_t param2)
{
    // Value-initialisation zeroes every field: result 0, null data kind, and zero bytes after any
    // text written later.
    ScriptedAnswer answer{};
    answer.code = code;
    answer.param = param;
    answer.param2 = param2;
    // A non-zero keepContext makes the library copy the request's context1 and context2 back into
    // the response.
    answer.keepContext = 1;
    return answer;
}

ScriptedAnswer withBytes(ScriptedAnswer answer, std::string_view bytes)
{
    // Oversized text fails the expectation and is cut to the buffer size, while dataSize still
    // records the full length.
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
    // The three symbols are looked up in the test's own handle, so they reach the same static
    // state the host's load uses.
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
    // A missing fallback is passed as null, which the library treats as an all-zero answer.
    m_program(answers.data(), int(answers.size()), fallback ? &*fallback : nullptr);
}

int ScriptedLibrary::callCount() const
{
    return m_callCount();
}

ScriptedCall ScriptedLibrary::call(int index) const
{
    // m_callAt returns null for a negative index, an index not yet called, or one past the kept
    // records. The failure is reported and an all-zero ScriptedCall is returned.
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
    // The count keeps growing past SCRIPTED_MAX_CALLS, but only that many calls are kept, so the
    // loop stops there.
    for (int i = 0; i < std::min(callCount(), SCRIPTED_MAX_CALLS); ++i)
        codes.push_back(m_callAt(i)->request.code);
    return codes;
}

ByteBuffer ScriptedLibrary::requestBytes(int index) const
{
    const auto recorded = call(index);
    // Only dataCopied bytes were stored, which is at most SCRIPTED_BYTES_SIZE and zero for a null
    // data pointer.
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
    // The atomic counter gives each call a distinct stamp; the first call yields
    // "ExtensionTest0_ST0000" and "ExtensionTest0_RT0000".
    static std::atomic<int> next{0};
    const auto stamp = std::to_string(next++);
    ExtensionHostConfig config;
    config.port = port;
    config.timerEventName = {"ExtensionTest" + stamp + "_ST0000",
                             "ExtensionTest" + stamp + "_RT0000"};
    return config;
}

} // namespace quellmar::test
