/*
 * Implements the serial test peers, the rig builders and the wait helpers that the serial tests
 * share. A pseudo-terminal rig opens a non-blocking master and opens its slave path as the device
 * under test. A null-modem rig opens both cable ends and wraps end B as the peer. Peer reads and
 * writes loop on single calls with short polls in between until they are done or kBound passes,
 * and report a shortfall as a test failure rather than throwing. readFromDevice relies on
 * waitForWaitingBytes, which polls the device's error status and sleeps on its communication event
 * between checks.
 */
#include "serialrig.h"

#include "support/ptymaster.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>

#include <cerrno>

namespace quellmar::test {

using Clock = std::chrono::steady_clock;

PtyPeer::PtyPeer()
{
    // A failed open is recorded as a test failure, but construction still goes on and takes
    // whatever descriptor and slave path the call returned.
    PtyMaster pty = openPtyMaster(PtyIo::NonBlocking);
    EXPECT_TRUE(pty.ok()) << "no pseudo-terminal: " << errno;
    m_master = std::move(pty.fd);
    m_slavePath = pty.slavePath;
}

void PtyPeer::write(const ByteBuffer& bytes)
{
    qsizetype written = 0;
    // The master is non-blocking, so a call that writes nothing does not wait; the loop then polls
    // for POLLOUT for up to 50 ms. It ignores the poll result because the deadline check bounds
    // the loop anyway.
    const auto deadline = Clock::now() + kBound;
    while (written < bytes.size() && Clock::now() < deadline) {
        const auto count = ::write(m_master.get(), bytes.constData() + written,
                                   std::size_t(bytes.size() - written));
        if (count > 0) {
            written += count;
            continue;
        }
        pollfd entry{m_master.get(), POLLOUT, 0};
        ::poll(&entry, 1, 50);
    }
    // A partial write shows up as a failure with both counts, and the test keeps running.
    EXPECT_EQ(written, bytes.size());
}

ByteBuffer PtyPeer::read(std::size_t count)
{
    ByteBuffer got;
    const auto deadline = Clock::now() + kBound;
    // Each call asks for at most the bytes still missing, capped at the 4096-byte buffer, so it
    // never returns more than `count`. A short buffer after the deadline is returned without a
    // failure, and the caller checks the size.
    while (std::size_t(got.size()) < count && Clock::now() < deadline) {
        char buffer[4096];
        const auto n = ::read(m_master.get(), buffer,
                              std::min(sizeof buffer, count - std::size_t(got.size())));
        if (n > 0) {
            got.append(buffer, n);
            continue;
        }
        pollfd entry{m_master.get(), POLLIN, 0};
        ::poll(&entry, 1, 50);
    }
    return got;
}

void NullModemPeer::write(const ByteBuffer& bytes)
{
    // ASSERT in a void function only leaves this method on failure, so the calling test goes on
    // after a failed write.
    ASSERT_TRUE(m_end->startWrite(bytes).ok());
    const auto result = waitForWriteResult(*m_end);
    // The outer check catches a wait that timed out (nullopt); the inner one catches a write that
    // completed with an error.
    ASSERT_TRUE(result && result->ok());
}

ByteBuffer NullModemPeer::read(std::size_t count)
{
    return readFromDevice(*m_end, count);
}

Rig makePtyRig()
{
    // The peer is made first because its slave path must exist before the device can be opened on
    // it; rig.path is copied before the peer is moved into the rig.
    auto peer = std::make_unique<PtyPeer>();
    Rig rig;
    rig.path = peer->slavePath();
    auto device = openSerialDevice(rig.path);
    // The error's action is read only when the open failed; on failure rig.device stays empty and
    // rig.peer is still set.
    EXPECT_TRUE(device.ok()) << (device.ok() ? "" : device.error().action);
    if (device) rig.device = std::move(*device);
    rig.peer = std::move(peer);
    return rig;
}

Rig makeNullModemRig()
{
    Rig rig;
    rig.path = kNullModemPathA;
    // If either end fails to open, the rig keeps its path but has neither device nor peer.
    auto a = openSerialDevice(kNullModemPathA);
    auto b = openSerialDevice(kNullModemPathB);
    EXPECT_TRUE(a.ok() && b.ok());
    if (a && b) {
        rig.device = std::move(*a);
        rig.peer = std::make_unique<NullModemPeer>(std::move(*b));
    }
    return rig;
}

std::size_t waitForWaitingBytes(SerialDevice& device, std::size_t count)
{
    const auto deadline = Clock::now() + kBound;
    std::size_t waiting = 0;
    while (Clock::now() < deadline) {
        const auto status = device.takeErrorStatus();
        // A failed status read ends the wait with the last count seen, which is 0 if the very
        // first read fails.
        if (!status) return waiting;
        waiting = status->waitingBytes;
        if (waiting >= count) return waiting;
        // Waits up to 20 ms for the communication event. The result is unused because the next
        // pass reads the status again anyway.
        [[maybe_unused]] const auto woken = waitForAny({device.commEvent()}, 20ms);
    }
    return waiting;
}

ByteBuffer readFromDevice(SerialDevice& device, std::size_t count)
{
    ByteBuffer got;
    const auto deadline = Clock::now() + kBound;
    while (std::size_t(got.size()) < count && Clock::now() < deadline) {
        // A result of 0 means the bound passed or the status read failed, so the loop stops with
        // what it has.
        const std::size_t waiting = waitForWaitingBytes(device, 1);
        if (waiting == 0) break;
        // The chunk is min(waiting, remaining): with count 10, 4 bytes already read and 8 waiting,
        // it reads 6.
        ByteBuffer chunk(qsizetype(std::min(waiting, count - std::size_t(got.size()))), '\0');
        const auto read = device.read(std::span<char>(chunk.data(), std::size_t(chunk.size())));
        if (!read) break;
        // Only the bytes the read actually returned are appended, and the rest of the zero-filled
        // chunk is discarded.
        got.append(chunk.left(qsizetype(*read)));
    }
    return got;
}

CommEvents waitForCommEvents(SerialDevice& device)
{
    const auto woken = waitForAny({device.commEvent()}, kBound);
    // A failed wait, a timeout or a failed take each give default-constructed events.
    if (!woken || woken->timedOut()) return CommEvents{};
    const auto events = device.takeCommEvents();
    return events ? *events : CommEvents{};
}

std::optional<Result<std::size_t>> waitForWriteResult(SerialDevice& device)
{
    const auto woken = waitForAny({device.writeCompletion()}, kBound);
    // nullopt means no completion arrived, which is different from a completion that carries an
    // error.
    if (!woken || woken->timedOut()) return std::nullopt;
    return device.takeWriteResult();
}

} // namespace quellmar::test
