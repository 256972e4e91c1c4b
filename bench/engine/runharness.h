#pragma once
// `quellmar run` as the benchmarks drive it: a set for one port on a pseudo-terminal, the
// program started with standard input for its commands, the handshake that shows the port is
// open, and a reader of the auto-save files that follows them while they grow.

#include "harness.h"
#include "settings/replyrule.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quellmar::bench {

struct RunPort
{
    std::string device;
    int frameMode = 0; // 0 raw, 1 fixed size, 2 delimiters, 3 a sequence, 4 an idle gap
    int frameSize = 0;
    bool echo = false;                 // reply kind 1 (the received data), target 0
    std::vector<ReplyRule> rules = {}; // Port 1's reply rules
    std::string frameBytes = {};       // the delimiters of mode 2 or the sequence of mode 3
    int frameGap = 0;                  // mode 4, milliseconds
    int rxLimit = 65536;               // the most bytes one read may find waiting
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

// Follows the auto-save files of one directory: how many received bytes of Port 1 they hold,
// counted from the entries' fixed parts as the files grow (as cheap as the floor's stat, so the
// timed part of a benchmark measures the program, not this reader), and at the end whether they
// are the pattern, in file and record order.
class AutoSaveFollower
{
public:
    explicit AutoSaveFollower(std::string directory) : m_directory(std::move(directory)) {}
    // Counts what was appended since the last call.
    void poll();
    std::uint64_t bytes() const { return m_bytes; }     // received bytes seen
    std::uint64_t records() const { return m_records; } // received-data records seen
    // received-data records seen whose code marks them (StatusOverlongFrame)
    std::uint64_t markedRecords() const { return m_marked; }
    std::size_t files() const { return m_offsets.size(); }
    // Reads all files again: true when their received data is the pattern from offset 0 on and
    // as much as counted.
    bool inOrder() const;

private:
    std::vector<std::string> fileNames() const;
    void countFrom(const std::string& path, std::uint64_t& offset);

    std::string m_directory;
    std::map<std::string, std::uint64_t> m_offsets; // file -> bytes taken
    std::uint64_t m_bytes = 0;
    std::uint64_t m_records = 0;
    std::uint64_t m_marked = 0;
};

} // namespace quellmar::bench
