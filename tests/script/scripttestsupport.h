#pragma once
// The fixtures of the script tests: the port side (RecordingPort) and a script run that shows
// an expression's result. The interpreter and the host are the real ones.

#include "log/logrecord.h"
#include "script/scripthost.h"
#include "support/recordingport.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace quellmar::test {

// One line per record: "<code> <text>" for messages, the code by its name ("StatusStopped"),
// "send <hex>" for sent data.
std::vector<std::string> recordLines(const std::vector<LogRecord>& records);
// The script's text as the script window hands it over: Shift-JIS.
ByteBuffer scriptBytes(const std::string& utf8);
ByteBuffer bytesOf(std::initializer_list<int> values);
struct Evaluation
{
    std::string result;               // what the expression returned: "none" for no value,
                                      // tables as {v1,v2,...}, anything else by tostring
    std::vector<std::string> records; // the records it caused (recordLines)
};

// Runs `expression` inside OnConnected of a fresh script on `port` and shows its result.
Evaluation evaluate(RecordingPort& port, const std::string& expression,
                    const ScriptHostConfig& config);
Evaluation evaluate(RecordingPort& port, const std::string& expression);

// A configuration with timer event names of its own, so tests never share a timer.
ScriptHostConfig testConfig(int port = 0);

} // namespace quellmar::test
