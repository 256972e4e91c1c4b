#pragma once
// `quellmar run` as the benchmarks drive it: a set for one port on a pseudo-terminal, the
// program started with standard input for its commands, the handshake that shows the port is
// open, and a reader of the auto-save files that follows them while they grow.

#include "harness.h"

#include <cstdint>
#include <map>
#include <string>

namespace quellmar::bench {

struct RunPort
{
    std::string device;
    int frameMode = 0; // 0 raw, 1 fixed size
    int frameSize = 0;
    bool echo = false; // reply kind 1 (the received data), target 0
};

// Writes the set (Port 1 only) to `path`.
void writeRunSet(const std::string& path, const RunPort& port);

// Starts `quellmar run SET [extra...]`; rows go to /dev/null unless `extra` holds --quiet.
Child startQuellmar(const std::string& setPath, const std::vector<std::string>& extra);

// Sends 0x55 from Port 1 until the device sees it (the port is open and configured), then
// drops what follows. False after 10 s.
bool handshake(Child& quellmar, int master);

// `quit`, then waits for the end. Returns the wait status.
int quitQuellmar(Child& quellmar);

// Follows the auto-save files of one directory: the received data of Port 1 in file and
// record order, checked against the pattern as it comes.
class AutoSaveFollower
{
public:
    explicit AutoSaveFollower(std::string directory) : m_directory(std::move(directory)) {}
    // Reads what was appended since the last call.
    void poll();
    std::uint64_t bytes() const { return m_bytes; }     // received bytes seen
    std::uint64_t records() const { return m_records; } // received-data records seen
    bool inOrder() const { return m_inOrder; }          // every byte matched the pattern
    std::size_t files() const { return m_offsets.size(); }

private:
    void readFrom(const std::string& path, std::uint64_t& offset);

    std::string m_directory;
    std::map<std::string, std::uint64_t> m_offsets; // file -> bytes taken
    std::uint64_t m_bytes = 0;
    std::uint64_t m_records = 0;
    bool m_inOrder = true;
};

} // namespace quellmar::bench
