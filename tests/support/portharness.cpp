/*
 * Implements the engine-test harness. Journal::attach hooks the router's record sink, state
 * observer and line observer; each builds an Entry and appends it through add. add locks the mutex
 * and wakes every waiter. The wait functions block until a matching entry appears at or after a
 * given index, or until the limit passes. Pty opens a raw pseudo-terminal master on which the test
 * plays the device. PortTest clears the journal and attaches it to each new router, so journal
 * indices count from that start.
 */
#include "portharness.h"

#include "support/codename.h"
#include "support/ptymaster.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace quellmar::test {

std::string Entry::text() const
{
    // 64 bytes hold "state" or "line" followed by any int.
    char buffer[64];
    switch (type) {
    case State:
        std::snprintf(buffer, sizeof buffer, "state %d", state);
        return buffer;
    case Line:
        std::snprintf(buffer, sizeof buffer, "line %d", request);
        return buffer;
    case Record:
        break;
    }
    if (record.kind == 0) {
        std::string text = codeName(record.code);
        if (record.error != 0) text += " errno " + std::to_string(record.error);
        // Unlike lineOf, the message data is appended as stored, without Shift-JIS conversion, and
        // constData stops at its first zero byte.
        if (!record.data.isEmpty()) text.append(" ").append(record.data.constData());
        return text;
    }
    return std::string(record.kind == 1 ? "send " : "recv ")
        .append(record.data.toHex().toStdString());
}

void Journal::attach(PortRouter& router)
{
    // The callbacks capture this. In PortTest the router member is declared after the journal, so
    // the router is destroyed first.
    router.setRecordSink([this](const LogRecord& record) {
        Entry e;
        e.type = Entry::Record;
        e.port = record.port;
        e.record = record;
        add(std::move(e));
    });
    router.setStateObserver([this](int port, int state) {
        Entry e;
        e.type = Entry::State;
        e.port = port;
        e.state = state;
        add(std::move(e));
    });
    router.setLineObserver(
        [this](int port, int request, std::uint32_t word, const ByteBuffer* pending) {
            // LineNextCommand requests are dropped, so they never appear in the journal or satisfy
            // a wait.
            if (request == LineNextCommand) return;
            Entry e;
            e.type = Entry::Line;
            e.port = port;
            e.request = request;
            e.word = word;
            if (pending) e.pending = *pending;
            add(std::move(e));
        });
}

void Journal::add(Entry entry)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back(std::move(entry));
    // notify_all wakes every blocked waitFor, and each one rescans for its own predicate.
    m_changed.notify_all();
}

void Journal::clear()
{
    std::lock_guard lock(m_mutex);
    // clear does not notify, and it restarts the indices at 0, so any saved `from` index becomes
    // stale.
    m_entries.clear();
}

std::vector<Entry> Journal::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

std::vector<std::string> Journal::texts(int port) const
{
    std::vector<std::string> texts;
    for (const auto& e : entries())
        if (port < 0 || e.port == port) texts.push_back(e.text());
    return texts;
}

int Journal::waitFor(const std::function<bool(const Entry&)>& match,
                     std::chrono::milliseconds limit, std::size_t from) const
{
    std::unique_lock lock(m_mutex);
    int found = -1;
    // The predicate is checked before the first wait, so an entry already present returns at once.
    // Each wake rescans from `from`. match runs with the mutex held, so it must not call back into
    // the journal. found stays -1 when the limit passes.
    m_changed.wait_for(lock, limit, [&] {
        for (std::size_t i = from; i < m_entries.size(); ++i) {
            if (match(m_entries[i])) {
                found = int(i);
                return true;
            }
        }
        return false;
    });
    return found;
}

int Journal::waitForCode(int port, int code, std::chrono::milliseconds limit,
                         std::size_t from) const
{
    // isCode matches only message records, which have kind 0.
    return waitFor([&](const Entry& e) { return e.port == port && e.isCode(code); }, limit, from);
}

int Journal::waitForState(int port, int state, std::chrono::milliseconds limit,
                          std::size_t from) const
{
    return waitFor([&](const Entry& e) { return e.port == port && e.isState(state); }, limit, from);
}

std::size_t Journal::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

int Journal::count(const std::function<bool(const Entry&)>& match) const
{
    int n = 0;
    for (const auto& e : entries())
        n += match(e) ? 1 : 0;
    return n;
}

Pty::Pty()
{
    PtyMaster pty = openPtyMaster();
    // On failure m_master stays invalid, so ok() is false and the test must check it.
    if (!pty.ok()) return;
    UniqueFd& master = pty.fd;
    // The master side stays raw so the bytes the test writes arrive unchanged.
    termios raw{};
    // If tcgetattr fails, the master keeps its default modes.
    if (::tcgetattr(master.get(), &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(master.get(), TCSANOW, &raw);
    }
    m_slavePath = pty.slavePath;
    m_master = std::move(master);
}

void Pty::write(const ByteBuffer& bytes) const
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    // write may take fewer bytes than asked for, so this loops. An error or a zero return ends it
    // silently and drops the rest.
    while (left > 0) {
        const auto n = ::write(m_master.get(), p, std::size_t(left));
        if (n <= 0) return;
        p += n;
        left -= n;
    }
}

ByteBuffer Pty::read(std::size_t count, std::chrono::milliseconds limit) const
{
    ByteBuffer got;
    // The deadline is fixed once, so all the polls together wait at most `limit`. The result can
    // be shorter on timeout or hangup, or longer than count because a read takes up to 4096 bytes.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::size_t(got.size()) < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd entry{m_master.get(), POLLIN, 0};
        if (::poll(&entry, 1, int(left.count())) <= 0) break;
        // A hangup without readable data also ends the read.
        if (!(entry.revents & POLLIN)) break;
        char buffer[4096];
        const auto n = ::read(m_master.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, n);
    }
    return got;
}

ByteBuffer Pty::readAvailable(std::chrono::milliseconds quiet) const
{
    ByteBuffer got;
    for (;;) {
        pollfd entry{m_master.get(), POLLIN, 0};
        // Each poll waits the full quiet period, so this returns only after `quiet` ms with no
        // data, and steady traffic keeps it reading.
        if (::poll(&entry, 1, int(quiet.count())) <= 0 || !(entry.revents & POLLIN)) break;
        char buffer[4096];
        const auto n = ::read(m_master.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, n);
    }
    return got;
}

void PortTest::startRouter(std::shared_ptr<CommSet> set, InstanceId instance)
{
    // The old router is stopped first, so none of its callbacks add to the cleared journal.
    stopRouter();
    journal.clear();
    router = std::make_unique<PortRouter>(std::move(set), instance);
    journal.attach(*router);
}

void PortTest::stopRouter()
{
    if (!router) return;
    // A shutdown that overruns 5 s fails the test, but the router is still released.
    EXPECT_TRUE(router->shutdown(5s));
    router.reset();
}

bool PortTest::startAndWaitReady(int port)
{
    // The index is taken before StartPort, so an earlier start's entry cannot satisfy the wait and
    // a fast one is not missed.
    const std::size_t from = journal.size();
    if (!router->StartPort(port)) return false;
    return journal.waitFor(
               [port](const Entry& e) { return e.port == port && e.isLine(LineStatus); }, 5s,
               from) >= 0;
}

std::shared_ptr<CommSet> makeSet(const std::string& path1, const std::string& path2)
{
    auto set = std::make_shared<CommSet>();
    set->ports[0].devicePath = QByteArray::fromStdString(path1);
    set->ports[1].devicePath = QByteArray::fromStdString(path2);
    // Every port gets the same settings, so port 2 is enabled even with an empty path.
    for (auto& port : set->ports) {
        port.portEnabled = 1;
        port.commType = 3;
        port.retryPeriod = 0;
        port.frameMode = 0;
    }
    return set;
}

ByteBuffer hex(const std::string& text)
{
    // fromHex skips characters that are not hex digits, so "41 42 0d" gives three bytes.
    return QByteArray::fromHex(QByteArray::fromStdString(text));
}

} // namespace quellmar::test
