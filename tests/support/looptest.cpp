/*
 * Turns journal entries into text lines and matches them against patterns with '*' wildcards, so
 * loop tests can wait for and count a port's record lines. LoopTest builds on PortTest: startLoops
 * starts the router and installs the script loop, after which records, waitLine and countLines all
 * read the shared journal. scriptSet builds on makeSet.
 */
#include "looptest.h"
#include "codename.h"
#include "waituntil.h"

#include "platform/codepage.h"
#include "script/scriptloop.h"

#include <thread>

namespace quellmar::test {

std::string lineOf(const Entry& entry)
{
    if (entry.type == Entry::State) return "state " + std::to_string(entry.state);
    if (entry.type == Entry::Line) return "line " + std::to_string(entry.request);
    const LogRecord& record = entry.record;
    // Kind 1 is sent data and any other nonzero kind is shown as received, so sent bytes 41 42
    // give "send 4142".
    if (record.kind != 0)
        return std::string(record.kind == 1 ? "send " : "recv ")
            .append(record.data.toHex().toStdString());
    std::string line = codeName(record.code);
    if (record.error != 0) line += " errno " + std::to_string(record.error);
    if (!record.data.isEmpty()) {
        const ByteBuffer text(record.data.constData()); // up to the zero byte
        // The Shift-JIS text is converted to UTF-8, so test patterns can be plain UTF-8 strings.
        line.append(" ").append(sjisToQString(text).toStdString());
    }
    return line;
}

// The text before the first star must be a prefix and the text after the last star a suffix. Each
// middle part is found at its earliest place after the previous part. For example, "send *42*"
// against "send 414243" matches the prefix and sets at to 5. It then finds "42" at 7, which moves
// at to 9. The last part is empty, so it matches.
bool matches(const std::string& line, const std::string& pattern)
{
    // '*' stands for any run of characters.
    std::size_t star = pattern.find('*');
    if (star == std::string::npos) return line == pattern;
    if (line.compare(0, star, pattern, 0, star) != 0) return false;
    std::size_t at = star;
    for (;;) {
        const std::size_t begin = star + 1;
        star = pattern.find('*', begin);
        const std::string part =
            pattern.substr(begin, star == std::string::npos ? std::string::npos : star - begin);
        // The size check against at keeps the suffix from overlapping text that is already
        // matched, so "a*a" does not match "a".
        if (star == std::string::npos)
            return line.size() >= at + part.size() &&
                   line.compare(line.size() - part.size(), part.size(), part) == 0;
        const std::size_t found = line.find(part, at);
        if (found == std::string::npos) return false;
        at = found + part.size();
    }
}

void LoopTest::startLoops(std::shared_ptr<CommSet> set, PortLoopRunner extensionLoop)
{
    startRouter(std::move(set));
    // setLoopRunners needs the router that startRouter has just created.
    router->setLoopRunners(scriptLoopRunner(&libraries), std::move(extensionLoop));
}

std::vector<std::string> LoopTest::records(int port) const
{
    std::vector<std::string> lines;
    // This reads a copy of the journal, so no lock is held while lines are formatted. Only Record
    // entries appear here.
    for (const Entry& e : journal.entries())
        if (e.type == Entry::Record && e.port == port) lines.push_back(lineOf(e));
    return lines;
}

int LoopTest::waitLine(int port, const std::string& pattern, std::chrono::milliseconds limit,
                       std::size_t from) const
{
    return journal.waitFor(
        [&](const Entry& e) {
            // The predicate runs under the journal's lock, so it only looks at the entry.
            return e.type == Entry::Record && e.port == port && matches(lineOf(e), pattern);
        },
        limit, from);
}

int LoopTest::countLines(int port, const std::string& pattern) const
{
    int n = 0;
    for (const std::string& line : records(port))
        n += matches(line, pattern) ? 1 : 0;
    return n;
}

bool LoopTest::waitUntil(const std::function<bool()>& condition,
                         std::chrono::milliseconds limit) const
{
    // The call must be qualified, because an unqualified call would find this member and recurse.
    return test::waitUntil(condition, limit);
}

bool LoopTest::waitEnded(int port, std::size_t from, std::chrono::milliseconds limit) const
{
    return journal.waitForState(port, StateEnded, limit, from) >= 0;
}

std::shared_ptr<CommSet> scriptSet(const std::string& path1, const std::string& script1,
                                   const std::string& path2, const std::string& script2)
{
    auto set = makeSet(path1, path2);
    // makeSet enables both ports, so port 2 is switched off again when it has no path.
    set->ports[1].portEnabled = path2.empty() ? 0 : 1;
    const std::string* scripts[] = {&script1, &script2};
    for (std::size_t p = 0; p < 2; ++p) {
        // Only a port with a script gets script mode and its text converted to Shift-JIS.
        if (scripts[p]->empty()) continue;
        set->ports[p].scriptMode = 1;
        set->scriptTexts[p] = qStringToSjis(QString::fromStdString(*scripts[p]));
    }
    return set;
}

} // namespace quellmar::test
