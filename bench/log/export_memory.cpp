// Peak memory of `quellmar log show` and `quellmar log export` for a log file of one large
// record and for one of many records: the commands must stay within a small multiple of the
// largest record they hold, however many records the file has.
//
//     build/bench_log_export_memory [MEBIBYTES]      (default 100)
//
// Prints, for each file and command, the peak resident set of the program and its ratio to the
// largest record.

#include "log/logfile.h"
#include "log/logrecord.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The peak resident set of the command in KiB, or -1 when it failed.
long peakKibibytes(const std::vector<std::string>& args)
{
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

// Writes a log file of `count` receive records of `size` bytes each.
bool writeLog(const QString& path, int count, qsizetype size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(quellmar::logFileHeader());
    quellmar::LogRecord record;
    record.kind = 2;
    record.time = {2024, 5, 3, 17, 9, 0, 0, 0};
    record.data = QByteArray(size, '\x5a');
    const QByteArray entry = quellmar::serializeLogRecord(record);
    QByteArray length(4, '\0');
    const auto bytes = std::uint32_t(entry.size());
    for (int i = 0; i < 4; ++i)
        length[i] = char((bytes >> (8 * i)) & 0xFF);
    for (int i = 0; i < count; ++i)
        if (file.write(length) != 4 || file.write(entry) != entry.size()) return false;
    return true;
}

void measure(const QTemporaryDir& dir, int count, long mebibytes)
{
    const QString log = dir.filePath(QStringLiteral("big.vkl"));
    if (!writeLog(log, count, qsizetype(mebibytes) << 20)) return;
    const std::string program = QUELLMAR_BINARY_DIR "/quellmar";
    const std::string in = log.toStdString();
    const std::string out = dir.filePath(QStringLiteral("out")).toStdString();
    const struct
    {
        const char* name;
        std::vector<std::string> args;
    } commands[] = {
        {"log show", {program, "log", "show", in}},
        {"log export --csv", {program, "log", "export", in, "--csv", out + ".csv"}},
        {"log export --text", {program, "log", "export", in, "--text", out + ".txt"}},
    };
    std::printf("%d record(s) of %ld MiB\n", count, mebibytes);
    for (const auto& command : commands) {
        const long peak = peakKibibytes(command.args);
        if (peak < 0) {
            std::printf("  %-18s failed\n", command.name);
            continue;
        }
        std::printf("  %-18s peak %7.1f MiB  (%.2f x the largest record)\n", command.name,
                    peak / 1024.0, double(peak) / double(mebibytes * 1024));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 100;
    QTemporaryDir dir;
    if (!dir.isValid() || mebibytes <= 0) return 1;
    measure(dir, 1, mebibytes);
    measure(dir, 200, std::max(1L, mebibytes / 50));
    return 0;
}
