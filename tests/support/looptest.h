#pragma once
// Fixture of the script and extension loop tests: a router with the real loops installed over
// a set built by the test, and the journal of the engine tests read as text lines.

#include "portharness.h"
#include "script/functionlibs.h"

#include <string>
#include <vector>

namespace quellmar::test {

// A journal entry as one line: "StatusStopped", "StatusCommEventError errno 5",
// "StatusScriptInformation <text in UTF-8>", "send 4142", "recv 41", "state 1"; pane traffic as
// "line <request>". A status code goes by its name (codeName).
std::string lineOf(const Entry& entry);

// True when `line` matches `pattern`, in which '*' stands for any run of characters.
bool matches(const std::string& line, const std::string& pattern);

class LoopTest : public PortTest
{
protected:
    // Starts a router over `set` with the script loop (with `libraries`) and the given
    // extension loop installed.
    void startLoops(std::shared_ptr<CommSet> set, PortLoopRunner extensionLoop = {});
    // The port's records as lines, in order.
    std::vector<std::string> records(int port) const;
    // Waits until the port has a record line matching `pattern` at or after index `from` of
    // the journal. Returns its journal index, or -1 after `limit`.
    int waitLine(int port, const std::string& pattern, std::chrono::milliseconds limit = 5s,
                 std::size_t from = 0) const;
    // How many of the port's record lines match.
    int countLines(int port, const std::string& pattern) const;
    // Polls `condition` until it holds; false after `limit`. The condition may read the
    // journal (journal.waitFor may not: it holds the journal's lock).
    bool waitUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds limit = 5s) const;
    // Waits until the port's connection has ended (state 1 after `from`).
    bool waitEnded(int port, std::size_t from = 0, std::chrono::milliseconds limit = 5s) const;

    LuaFunctionLibraries libraries;
};

// A set whose Port 1 (and Port 2 when `path2` is given) opens the path, raw delimiting, no
// restart, and runs the script when one is given (Shift-JIS of the UTF-8 text).
std::shared_ptr<CommSet> scriptSet(const std::string& path1, const std::string& script1,
                                   const std::string& path2 = {}, const std::string& script2 = {});

} // namespace quellmar::test
