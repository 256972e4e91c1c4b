#pragma once
// Test rigs for serial devices: the device under test and whatever plays the other side of the
// line (the master of a pseudo-terminal, or the other end of the null-modem cable).

#include "platform/nullmodem.h"
#include "platform/serialdevice.h"
#include "platform/uniquefd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace quellmar::test {

using namespace std::chrono_literals;

inline constexpr auto kBound = std::chrono::milliseconds(5000); // no wait of a test is longer

// The other side of the line.
class Peer
{
public:
    virtual ~Peer() = default;
    virtual void write(const ByteBuffer& bytes) = 0;
    // Reads until `count` bytes came or the bound passed.
    virtual ByteBuffer read(std::size_t count) = 0;
};

struct Rig
{
    std::string path;
    SerialDevicePtr device;
    std::unique_ptr<Peer> peer;
};

// A pseudo-terminal: the device is the slave, the test plays the master.
class PtyPeer final : public Peer
{
public:
    PtyPeer();
    const std::string& slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master.get(); }
    void close() { m_master.reset(); }
    void write(const ByteBuffer& bytes) override;
    ByteBuffer read(std::size_t count) override;

private:
    UniqueFd m_master;
    std::string m_slavePath;
};

// The far end of the null-modem cable, opened as a device of its own.
class NullModemPeer final : public Peer
{
public:
    explicit NullModemPeer(SerialDevicePtr end) : m_end(std::move(end)) {}
    SerialDevice& device() { return *m_end; }
    void write(const ByteBuffer& bytes) override;
    ByteBuffer read(std::size_t count) override;

private:
    SerialDevicePtr m_end;
};

Rig makePtyRig();
Rig makeNullModemRig(); // the device is end A, the peer end B

// Waits until the device reports at least `count` waiting bytes; returns the waiting count.
std::size_t waitForWaitingBytes(SerialDevice& device, std::size_t count);
// Reads everything that arrives up to `count` bytes.
ByteBuffer readFromDevice(SerialDevice& device, std::size_t count);
// Waits for the communication event and takes the events (all false after the bound).
CommEvents waitForCommEvents(SerialDevice& device);
// Waits for the next write completion.
std::optional<Result<std::size_t>> waitForWriteResult(SerialDevice& device);

} // namespace quellmar::test
