#pragma once
// Test harness of the port engine: a router over a set built by the test, a journal of
// everything the router reports (records, states, pane traffic) with bounded waits, and
// pseudo-terminal pairs on which the test plays the device.

#include "engine/portrouter.h"
#include "platform/uniquefd.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quellmar::test {

using namespace std::chrono_literals;

// One thing the router reported, in order.
struct Entry
{
    enum Type { Record, State, Line } type = Record;
    int port = 0;
    LogRecord record;       // Record
    int state = 0;          // State
    int request = 0;        // Line
    std::uint32_t word = 0; // Line: LineStatus word
    ByteBuffer pending;     // Line: LinePending bytes

    bool isCode(int code) const
    {
        return type == Record && record.kind == 0 && record.code == code;
    }
    bool isData(int kind) const { return type == Record && record.kind == kind; }
    bool isState(int s) const { return type == State && state == s; }
    bool isLine(int r) const { return type == Line && request == r; }
    // "state 3", "StatusStarted", "StatusOpenError errno 2", "send 414243", "recv 41", "line 0"...
    // (a status code by its name, codeName).
    std::string text() const;
};

class Journal
{
public:
    void attach(PortRouter& router);
    void add(Entry entry);
    void clear();

    std::vector<Entry> entries() const;
    std::vector<std::string> texts(int port = -1) const; // all ports when -1
    // Waits until an entry at index >= `from` matches; returns its index or -1 after `limit`.
    int waitFor(const std::function<bool(const Entry&)>& match,
                std::chrono::milliseconds limit = 5s, std::size_t from = 0) const;
    int waitForCode(int port, int code, std::chrono::milliseconds limit = 5s,
                    std::size_t from = 0) const;
    int waitForState(int port, int state, std::chrono::milliseconds limit = 5s,
                     std::size_t from = 0) const;
    std::size_t size() const;
    int count(const std::function<bool(const Entry&)>& match) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Entry> m_entries;
};

// A pseudo-terminal: the master end, played by the test, and the path of the slave end that
// the port opens. Closing the master makes the slave hang up.
class Pty
{
public:
    Pty();
    bool ok() const { return m_master.isValid(); }
    const std::string& slavePath() const { return m_slavePath; }
    int master() const { return m_master.get(); }
    void write(const ByteBuffer& bytes) const;
    // Reads what arrives within `limit` until `count` bytes came.
    ByteBuffer read(std::size_t count, std::chrono::milliseconds limit = 3s) const;
    // Reads what arrives within `quiet` of silence.
    ByteBuffer readAvailable(std::chrono::milliseconds quiet = 200ms) const;
    void closeMaster() { m_master.reset(); }

private:
    UniqueFd m_master;
    std::string m_slavePath;
};

// A router over a set, with the journal attached; shut down after each test.
class PortTest : public ::testing::Test
{
protected:
    void startRouter(std::shared_ptr<CommSet> set, InstanceId instance = InstanceId::current());
    void stopRouter();
    void TearDown() override { stopRouter(); }
    // Starts the port and waits until its loop waits (its first line-status word).
    bool startAndWaitReady(int port);

    Journal journal;
    std::unique_ptr<PortRouter> router;
};

// A set whose ports open the given paths, raw framing, no restart.
std::shared_ptr<CommSet> makeSet(const std::string& path1, const std::string& path2 = {});

ByteBuffer hex(const std::string& text); // "41 42 0d"

} // namespace quellmar::test
