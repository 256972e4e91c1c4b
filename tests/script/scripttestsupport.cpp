/*
 * Helpers for the script tests that run a real ScriptHost against a RecordingPort and turn what it
 * logged into plain strings. recordLines renders each LogRecord as one line, and scriptBytes
 * converts UTF-8 text into the Shift-JIS bytes the host expects. evaluate clears the port and
 * prepends the Lua show helper. It wraps the expression in an OnConnected that logs "=" plus the
 * shown value, then starts and closes the host. Afterwards it splits the last line off as the
 * result and keeps the rest as records. testConfig gives each call its own timer event names.
 */
#include "scripttestsupport.h"

#include "log/statuscodes.h"
#include "platform/codepage.h"
#include "support/codename.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace quellmar::test {

std::vector<std::string> recordLines(const std::vector<LogRecord>& records)
{
    std::vector<std::string> lines;
    for (const auto& record : records) {
        // Kind 1 records are rendered as their data in spaced hex; every other kind is rendered as
        // the code name and the record text.
        if (record.kind == 1)
            lines.push_back("send " + record.data.toHex(' ').toStdString());
        else
            lines.push_back(codeName(record.code) + " " + recordText(record));
    }
    return lines;
}

ByteBuffer scriptBytes(const std::string& utf8)
{
    return qStringToSjis(QString::fromStdString(utf8));
}

ByteBuffer bytesOf(std::initializer_list<int> values)
{
    ByteBuffer bytes;
    for (const int value : values)
        bytes.append(char(value));
    return bytes;
}

ScriptHostConfig testConfig(int port)
{
    // The counter is static and atomic, so calls from any thread get distinct stamps: the first
    // call names "ScriptTest0_ST0000", the next "ScriptTest1_ST0000".
    static std::atomic<int> next{0};
    const auto stamp = std::to_string(next++);
    ScriptHostConfig config;
    config.port = port;
    config.timer0EventName = "ScriptTest" + stamp + "_ST0000";
    config.timer1EventName = "ScriptTest" + stamp + "_RT0000";
    return config;
}

namespace {

const char* const kShow = R"lua(
local function show(...)
    local n = select('#', ...)
    if n == 0 then return "none" end
    local parts = {}
    for i = 1, n do
        local v = select(i, ...)
        if type(v) == "table" then
            local items = {}
            for k = 1, #v do items[k] = tostring(v[k]) end
            parts[i] = "{" .. table.concat(items, ",") .. "}"
        else
            parts[i] = tostring(v)
        end
    end
    return table.concat(parts, " ")
end
)lua";

} // namespace

Evaluation evaluate(RecordingPort& port, const std::string& expression,
                    const ScriptHostConfig& config)
{
    port.clear();
    ScriptHost host(port, config);
    // The expression is pasted as text into show(...), so a call returning nothing yields "none"
    // and several values are joined by spaces.
    const std::string script = std::string(kShow) +
                               "function OnConnected() Logput(1, '=' .. show(" + expression +
                               ")) end\n";
    const auto end = host.start(scriptBytes(script));
    // The host is expected to return no value from start; on failure the expression is printed
    // with the message.
    EXPECT_FALSE(end.has_value()) << expression;
    host.close();
    auto lines = recordLines(port.records());
    Evaluation evaluation;
    // The result must be the last line, and rfind with position 0 tests it as a prefix; the space
    // comes from recordLines joining the code name and text.
    const std::string resultStart = codeName(StatusScriptInformation) + " =";
    if (lines.empty() || lines.back().rfind(resultStart, 0) != 0) {
        ADD_FAILURE() << expression << ": no result record";
        evaluation.records = lines;
        return evaluation;
    }
    // For the expression "1+2" the last line is "<code name> =3", so the result is "3".
    evaluation.result = lines.back().substr(resultStart.size());
    lines.pop_back();
    evaluation.records = lines;
    return evaluation;
}

Evaluation evaluate(RecordingPort& port, const std::string& expression)
{
    return evaluate(port, expression, testConfig());
}

} // namespace quellmar::test
