#include "runharness.h"

#include "log/logfile.h"
#include "settings/setfile.h"

#include <dirent.h>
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
    p.rxLimit = 65536;
    p.rxQueueSize = 65536;
    p.txQueueSize = 65536;
    p.frameMode = port.frameMode;
    p.frameSize = port.frameSize;
    p.replyOnReceive = port.echo ? 1 : 0;
    p.replyKind = 1;
    p.replyTarget = 0;
    if (!WriteCommSetFile(set, QString::fromStdString(path))) {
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
    command(quellmar, "editor 55\n");
    const bool seen =
        waitForByte(master, 0x55, std::chrono::seconds(10), [&] { command(quellmar, "send 1\n"); });
    drainQuiet(master, std::chrono::milliseconds(300));
    return seen;
}

int quitQuellmar(Child& quellmar)
{
    command(quellmar, "quit\n");
    const int status = waitChild(quellmar.pid, std::chrono::seconds(30));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream errors(quellmar.errorPath);
        std::fprintf(stderr, "bench: quellmar run ended with status %d:\n%s\n", status,
                     std::string(std::istreambuf_iterator<char>(errors), {}).c_str());
    }
    ::unlink(quellmar.errorPath.c_str());
    return status;
}

void AutoSaveFollower::poll()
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
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        readFrom(m_directory + "/" + name, m_offsets[name]);
}

void AutoSaveFollower::readFrom(const std::string& path, std::uint64_t& offset)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::uint64_t size = std::uint64_t(in.tellg());
    if (offset == 0) {
        if (size < std::uint64_t(kLogFileHeaderSize)) return;
        offset = kLogFileHeaderSize;
    }
    std::vector<char> bytes(size - std::min(size, offset));
    in.seekg(std::streamoff(offset));
    in.read(bytes.data(), std::streamsize(bytes.size()));
    std::size_t at = 0;
    // Only whole entries are taken; a record being appended is read next time.
    while (bytes.size() - at >= 4) {
        const std::uint32_t length = readLe32(bytes.data() + at);
        if (bytes.size() - at - 4 < length) break;
        const auto record = parseLogRecord(bytes.data() + at + 4, qsizetype(length));
        at += 4 + length;
        if (!record || record->port != 0 || record->kind != 2) continue;
        ++m_records;
        for (const char c : record->data)
            if (static_cast<unsigned char>(c) != patternByte(m_bytes++)) m_inOrder = false;
    }
    offset += at;
}

} // namespace quellmar::bench
