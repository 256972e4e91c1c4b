/*
 * Runs quellmar run for the benchmarks and reads back what it saved: writeRunSet configures only
 * port 0 in a settings file, startQuellmar spawns the program with a command pipe on its standard
 * input, handshake waits for a byte it asks for, and quitQuellmar ends it. AutoSaveFollower counts
 * received-data records in the auto-save logs incrementally, file by file, while inOrder rereads
 * every file to check their bytes against the pattern.
 */
#include "runharness.h"

#include "log/logfile.h"
#include "settings/setfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace quellmar::bench {

void writeRunSet(const std::string& path, const RunPort& port)
{
    CommSet set;
    PortSettings& p = set.ports[0];
    p.portEnabled = 1;
    p.devicePath = QByteArray::fromStdString(port.device);
    p.baudRate = 115200;
    p.rxLimit = port.rxLimit;
    p.rxQueueSize = 65536;
    p.txQueueSize = 65536;
    p.frameMode = port.frameMode;
    p.frameSize = port.frameSize;
    const QByteArray frameBytes = QByteArray::fromStdString(port.frameBytes);
    (port.frameMode == 3 ? p.frameSequence : p.frameChars) = frameBytes;
    p.frameGap = port.frameGap;
    p.replyOnReceive = port.echo ? 1 : 0;
    p.replyKind = 1;
    p.replyTarget = 0;
    p.replyRules = port.rules;
    if (!writeCommSetFile(set, QString::fromStdString(path))) {
        std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

Child startQuellmar(const std::string& setPath, const std::vector<std::string>& extra)
{
    // QUELLMAR_BENCH_WRAP="perf record -g -o FILE --" profiles the run (its figures are then
    // those of the wrapper).
    std::vector<std::string> argv;
    if (const char* wrap = std::getenv("QUELLMAR_BENCH_WRAP")) {
        std::istringstream words(wrap);
        // The variable is split at whitespace with no quoting, and its first word becomes the
        // program spawned, so it must be a path.
        for (std::string word; words >> word;)
            argv.push_back(word);
    }
    argv.insert(argv.end(), {programDir() + "/quellmar", "run", setPath});
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The handshake's early sends are refused until the port is open: keep that out of the table.
    return spawnChild(argv, true, "/dev/null", setPath + ".stderr");
}

static void command(Child& quellmar, const char* line)
{
    writeAll(quellmar.input.get(), line, std::char_traits<char>::length(line));
}

bool handshake(Child& quellmar, int master)
{
    // The first send goes out at once and repeats every 100 ms until a 0x55 byte reaches the
    // master; the drain then drops the extra copies.
    command(quellmar, "editor 55\n");
    const bool seen =
        waitForByte(master, 0x55, std::chrono::seconds(10), [&] { command(quellmar, "send 1\n"); });
    drainQuiet(master, std::chrono::milliseconds(300));
    return seen;
}

int quitQuellmar(Child& quellmar)
{
    command(quellmar, "quit\n");
    // Any end but exit 0, including the kill after 30 s, prints the saved standard error; the file
    // is removed either way.
    const int status = waitChild(quellmar.pid, std::chrono::seconds(30));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream errors(quellmar.errorPath);
        std::fprintf(stderr, "bench: quellmar run ended with status %d:\n%s\n", status,
                     std::string(std::istreambuf_iterator<char>(errors), {}).c_str());
    }
    ::unlink(quellmar.errorPath.c_str());
    return status;
}

std::vector<std::string> AutoSaveFollower::fileNames() const
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(m_directory.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vkl") == 0)
                names.push_back(name);
        }
        ::closedir(dir);
    }
    // The sort fixes the order in which inOrder checks the pattern across files.
    std::sort(names.begin(), names.end());
    return names;
}

void AutoSaveFollower::poll()
{
    // m_offsets[name] starts a new file at 0, and countFrom advances the stored offset, so each
    // entry is counted once across polls.
    for (const std::string& name : fileNames())
        countFrom(m_directory + "/" + name, m_offsets[name]);
}

void AutoSaveFollower::countFrom(const std::string& path, std::uint64_t& offset)
{
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status
    {
    };
    if (!file.isValid() || ::fstat(file.get(), &status) != 0) return;
    const auto size = std::uint64_t(status.st_size);
    // Offset 0 marks a file not yet started: its header is skipped once it is whole, otherwise the
    // file is retried on the next poll.
    if (offset == 0) {
        if (size < std::uint64_t(kLogFileHeaderSize)) return;
        offset = kLogFileHeaderSize;
    }
    // Only whole entries are counted; a record being appended is counted next time. Only the
    // length and the fixed part of each entry are read.
    char fixed[4 + kRecordFixedSize];
    // Each entry is a 4-byte little-endian length and that many bytes, fixed part first; the loop
    // condition keeps size - offset - 4 from wrapping, and a length too short or past the end
    // stops here.
    while (size - offset >= sizeof fixed) {
        if (::pread(file.get(), fixed, sizeof fixed, off_t(offset)) != ssize_t(sizeof fixed)) break;
        const std::uint32_t length = readLe32(fixed);
        if (length < kRecordFixedSize || size - offset - 4 < length) break;
        const auto record = parseLogRecord(fixed + 4, kRecordFixedSize);
        // A non-zero code marks the record; its data bytes are the length minus the fixed part.
        if (record->port == 0 && record->kind == 2) {
            ++m_records;
            if (record->code != 0) ++m_marked;
            m_bytes += length - kRecordFixedSize;
        }
        offset += 4 + length;
    }
}

bool AutoSaveFollower::inOrder() const
{
    std::uint64_t at = 0;
    for (const std::string& name : fileNames()) {
        std::ifstream in(m_directory + "/" + name, std::ios::binary);
        const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
        // Unlike countFrom, a file too short for its header, a torn last entry or 1 to 3 stray
        // bytes at the end make the check fail.
        if (bytes.size() < std::size_t(kLogFileHeaderSize)) return false;
        std::size_t offset = kLogFileHeaderSize;
        while (bytes.size() - offset >= 4) {
            const std::uint32_t length = readLe32(bytes.data() + offset);
            if (bytes.size() - offset - 4 < length) return false; // a torn entry
            const auto record = parseLogRecord(bytes.data() + offset + 4, qsizetype(length));
            offset += 4 + length;
            if (!record || record->port != 0 || record->kind != 2) continue;
            for (const char c : record->data)
                if (static_cast<unsigned char>(c) != patternByte(at++)) return false;
        }
        if (offset != bytes.size()) return false;
    }
    // The bytes checked must equal those counted, so poll must have run first, as savedInOrder
    // does.
    return at == m_bytes;
}

} // namespace quellmar::bench
