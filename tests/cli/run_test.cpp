// quellmar run, as the built program: sets made here, ports on the null-modem cable and on
// pseudo-terminals whose master side the test plays.

#include "log/logfile.h"
#include "log/logstore.h"
#include "log/statuscodes.h"
#include "platform/serialdevice.h"
#include "settings/setfile.h"
#include "support/logfolder.h"
#include "support/ptymaster.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using namespace quellmar;

namespace {

constexpr int kWaitMs = 10000; // the bound of every wait for the program

// The master side of a pseudo-terminal: the device that the port opens as `slave`.
class PtyDevice
{
public:
    PtyDevice()
    {
        test::PtyMaster pty = test::openPtyMaster(test::PtyIo::NonBlocking);
        m_master = std::move(pty.fd);
        m_slave = QString::fromStdString(pty.slavePath);
    }
    const QString& slave() const { return m_slave; }

    void write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        QElapsedTimer timer;
        timer.start();
        while (done < bytes.size() && timer.elapsed() < kWaitMs) {
            const ssize_t n =
                ::write(m_master.get(), bytes.constData() + done, bytes.size() - done);
            if (n > 0) done += n;
            pollfd p{m_master.get(), POLLOUT, 0};
            if (n <= 0) ::poll(&p, 1, 50);
        }
    }
    // What arrives within `ms`, until `enough` says so.
    QByteArray read(int ms, const std::function<bool(const QByteArray&)>& enough)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (!enough(got) && timer.elapsed() < ms) {
            pollfd p{m_master.get(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) {
                if (p.revents) ::usleep(20000); // no slave open yet: a hang-up, not data
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(m_master.get(), buffer, sizeof buffer);
            if (n > 0) got.append(buffer, n);
        }
        return got;
    }

private:
    UniqueFd m_master;
    QString m_slave;
};

// One `quellmar run` with its standard input, output and error.
class RunProcess
{
public:
    explicit RunProcess(const QStringList& args)
    {
        m_process.start(QStringLiteral(QUELLMAR_BINARY_DIR "/quellmar"),
                        QStringList{QStringLiteral("run")} + args);
        m_process.waitForStarted(kWaitMs);
    }
    ~RunProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }

    // Without an event loop the bytes leave only while the process object waits.
    void command(const char* line)
    {
        m_process.write(QByteArray(line) + '\n');
        m_process.waitForBytesWritten(kWaitMs);
    }

    // Waits until standard output or error satisfies `done`; false after `ms`.
    bool waitFor(const std::function<bool()>& done, int ms = kWaitMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            collect();
            if (done()) return true;
            if (timer.elapsed() >= ms || m_process.state() == QProcess::NotRunning) return done();
            m_process.waitForReadyRead(20);
        }
    }
    bool waitForOut(const QString& text)
    {
        return waitFor([&] { return out().contains(text); });
    }
    bool waitForErr(const QString& text)
    {
        return waitFor([&] { return err().contains(text); });
    }

    // Exit code after a normal end within `ms`; -1 otherwise.
    int finish(int ms = kWaitMs)
    {
        if (!m_process.waitForFinished(ms)) return -1;
        collect();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    void closeInput() { m_process.closeWriteChannel(); }
    bool running() const { return m_process.state() == QProcess::Running; }

    QString out() const { return QString::fromUtf8(m_out); }
    QString err() const { return QString::fromUtf8(m_err); }

private:
    void collect()
    {
        m_out += m_process.readAllStandardOutput();
        m_err += m_process.readAllStandardError();
    }

    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// Sends `bytes` from `port` (1 or 2) over and over until the pty sees them, because the send
// command works only once the port is connected. Returns what the pty received meanwhile.
QByteArray sendUntilSeen(RunProcess& run, PtyDevice& pty, const QByteArray& bytes)
{
    run.command(("editor " + bytes.toHex()).constData());
    QByteArray seen;
    QElapsedTimer timer;
    timer.start();
    while (!seen.contains(bytes) && timer.elapsed() < kWaitMs) {
        run.command("send 1");
        seen += pty.read(200, [&](const QByteArray& got) { return got.contains(bytes); });
    }
    seen += pty.read(200, [](const QByteArray&) { return false; }); // repeated sends
    return seen;
}

// The records of every log file in `dir`, oldest file first.
std::vector<LogRecord> recordsIn(const QString& dir)
{
    return test::recordsInLogFolder(dir);
}

QByteArray receivedBytes(const std::vector<LogRecord>& records, int port)
{
    QByteArray bytes;
    for (const LogRecord& r : records)
        if (r.port == port && r.kind == KindReceive) bytes += r.data;
    return bytes;
}

bool hasStatus(const std::vector<LogRecord>& records, int port, int code)
{
    return std::any_of(records.begin(), records.end(), [&](const LogRecord& r) {
        return r.port == port && r.kind == KindMessage && r.code == code;
    });
}

class RunCommand : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A set with Port 1 on `port1` and Port 2 on `port2` (not enabled when empty); Port 2
    // echoes what it receives.
    QString makeSet(const QString& port1, const QString& port2 = {})
    {
        CommSet set;
        set.dateFormat = 1;
        set.ports[0].portEnabled = 1;
        set.ports[0].devicePath = port1.toLocal8Bit();
        set.ports[0].rxLimit = 65536;
        if (!port2.isEmpty()) {
            set.ports[1].portEnabled = 1;
            set.ports[1].devicePath = port2.toLocal8Bit();
            set.ports[1].replyOnReceive = 1;
            set.ports[1].replyKind = 1;
        }
        const QString file = path(QStringLiteral("test.vkr"));
        EXPECT_TRUE(writeCommSetFile(set, file).ok());
        return file;
    }

    QTemporaryDir m_dir;
};

TEST_F(RunCommand, PrintsRowsAndTakesCommandsOverTheNullModemCable)
{
    RunProcess run({makeSet(QStringLiteral("null-modem:A"), QStringLiteral("null-modem:B"))});
    ASSERT_TRUE(run.running());
    run.command("editor 41 42 0d");
    // Port 2 echoes; Port 1 logs the echo. The send works once Port 1 is connected.
    const QRegularExpression echoRow(
        QStringLiteral("\n\\d{4}\t1:\\(-\\)\t\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\tRecv:0003:4142 0D  "));
    QElapsedTimer timer;
    timer.start();
    while (!run.out().contains(echoRow) && timer.elapsed() < kWaitMs) {
        run.command("send 1");
        run.waitFor([&] { return run.out().contains(echoRow); }, 200);
    }
    ASSERT_TRUE(run.out().contains(echoRow)) << run.out().toStdString();
    EXPECT_TRUE(run.out().contains(QRegularExpression(
        QStringLiteral("\t2:\\(-\\)\t[^\t]+\tRecv:0003:4142 0D {33}:\\[AB\\. {13}\\]\n"))))
        << run.out().toStdString();

    // A line the run does not understand is refused; the run goes on.
    run.command("sned 1");
    ASSERT_TRUE(run.waitForErr(QStringLiteral("unknown command \"sned\"")));
    run.command("rts 3 on");
    ASSERT_TRUE(run.waitForErr(QStringLiteral("port \"3\" is not 1 or 2")));
    EXPECT_TRUE(run.running());
    run.command("quit");
    EXPECT_EQ(run.finish(), 0) << run.err().toStdString();
}

TEST_F(RunCommand, SendReachesThePtyAndReceivedBytesArePrinted)
{
    PtyDevice pty;
    ASSERT_FALSE(pty.slave().isEmpty());
    RunProcess run({makeSet(pty.slave())});
    const QByteArray seen = sendUntilSeen(run, pty, QByteArray("\x01\x02hello\r", 8));
    EXPECT_TRUE(seen.contains(QByteArray("\x01\x02hello\r", 8))) << seen.toHex().toStdString();
    EXPECT_TRUE(run.waitForOut(QStringLiteral("Send:0008:0102 6865 6C6C 6F0D")));

    pty.write("XYZ");
    EXPECT_TRUE(run.waitForOut(QStringLiteral("Recv:0003:5859 5A")));
    run.command("quit");
    EXPECT_EQ(run.finish(), 0);
}

// The run takes the frame modes of its set: Port 1 ends a record after CR LF, Port 2 when its
// line was quiet for 300 ms.
TEST_F(RunCommand, ReceivedRecordsFollowTheSetsFrameModes)
{
    PtyDevice line, quiet;
    ASSERT_FALSE(line.slave().isEmpty() || quiet.slave().isEmpty());
    CommSet set;
    for (int p = 0; p < 2; ++p) {
        PortSettings& port = set.ports[std::size_t(p)];
        port.portEnabled = 1;
        port.devicePath = (p == 0 ? line : quiet).slave().toLocal8Bit();
    }
    set.ports[0].frameMode = kFrameModeSequence;
    set.ports[0].frameSequence = "\r\n";
    set.ports[1].frameMode = kFrameModeIdleGap;
    set.ports[1].frameGap = 300;
    const QString file = path(QStringLiteral("modes.vkr"));
    ASSERT_TRUE(writeCommSetFile(set, file).ok());

    RunProcess run({file});
    run.command("wait 1");
    run.command("wait 2");
    run.command("editor 5a");
    run.command("send 1");
    run.command("send 2");
    const auto sawZ = [](const QByteArray& got) { return got.contains('Z'); };
    ASSERT_TRUE(line.read(kWaitMs, sawZ).contains('Z')) << run.err().toStdString();
    ASSERT_TRUE(quiet.read(kWaitMs, sawZ).contains('Z')) << run.err().toStdString();

    line.write("AB\r");
    line.write("\nC");
    EXPECT_TRUE(run.waitForOut(QStringLiteral("Recv:0004:4142 0D0A"))) << run.out().toStdString();
    // Two writes 20 ms apart are one record; what comes after the quiet time is the next one.
    const auto start = std::chrono::steady_clock::now();
    quiet.write("\x01\x02");
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20));
    quiet.write("\x03\x04");
    EXPECT_TRUE(run.waitForOut(QStringLiteral("Recv:0004:0102 0304"))) << run.out().toStdString();
    quiet.write("\x05");
    EXPECT_TRUE(run.waitForOut(QStringLiteral("Recv:0001:05"))) << run.out().toStdString();
    run.command("quit");
    EXPECT_EQ(run.finish(), 0) << run.err().toStdString();
    EXPECT_FALSE(run.out().contains(QStringLiteral("Recv:0002:0102")));
}

TEST_F(RunCommand, ForEndsTheRunByItself)
{
    QElapsedTimer timer;
    timer.start();
    RunProcess run({makeSet(QStringLiteral("null-modem:A")), QStringLiteral("--for"),
                    QStringLiteral("1"), QStringLiteral("--quiet")});
    run.closeInput(); // the end of the input changes nothing
    EXPECT_EQ(run.finish(), 0) << run.err().toStdString();
    EXPECT_GE(timer.elapsed(), 1000);
    EXPECT_TRUE(run.out().isEmpty()) << run.out().toStdString();
}

TEST_F(RunCommand, StopSignalsEndTheRunAndWriteTheLog)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        PtyDevice pty;
        const QString log = path(QStringLiteral("out.vkl"));
        RunProcess run(
            {makeSet(pty.slave(), QStringLiteral("null-modem:B")), QStringLiteral("--log"), log});
        sendUntilSeen(run, pty, "ping");
        pty.write("pong");
        ASSERT_TRUE(run.waitForOut(QStringLiteral("Recv:0004:706F 6E67")));
        run.signal(signal);
        EXPECT_EQ(run.finish(), 0) << signal << run.err().toStdString();

        // The rows printed while running are those that `log show` prints for the log.
        QProcess show;
        show.start(QStringLiteral(QUELLMAR_BINARY_DIR "/quellmar"),
                   {QStringLiteral("log"), QStringLiteral("show"), log, QStringLiteral("--set"),
                    path(QStringLiteral("test.vkr"))});
        ASSERT_TRUE(show.waitForFinished(kWaitMs));
        EXPECT_EQ(QString::fromUtf8(show.readAllStandardOutput()).toStdString(),
                  run.out().toStdString());

        const std::vector<LogRecord> records = recordsIn(m_dir.path());
        EXPECT_EQ(receivedBytes(records, 0), QByteArray("pong")) << signal;
        EXPECT_TRUE(hasStatus(records, 0, StatusStopped)) << signal;
        EXPECT_TRUE(hasStatus(records, 1, StatusStopped)) << signal;
        EXPECT_FALSE(hasStatus(records, 0, StatusEnded)) << signal;
        QFile::remove(log);
    }
}

TEST_F(RunCommand, ALogPathThatBecameAFifoDoesNotHoldTheEnd)
{
    const QString log = path(QStringLiteral("late.vkl"));
    RunProcess run({makeSet(QStringLiteral("null-modem:A")), QStringLiteral("--log"), log});
    ASSERT_TRUE(run.waitForOut(QStringLiteral("1:(-)")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), 1);
    EXPECT_TRUE(run.err().contains(
        QStringLiteral("cannot write %1: cannot create the file (%1 is a FIFO, not a regular file)")
            .arg(log)))
        << run.err().toStdString();
}

TEST_F(RunCommand, AHangUpWhileDataFlowsIsNamedInTheRecordAndOnceOnStandardError)
{
    auto pty = std::make_unique<PtyDevice>();
    const QString slave = pty->slave();
    RunProcess run({makeSet(slave)});
    // Written again until the port, opened meanwhile, has received it.
    QElapsedTimer timer;
    timer.start();
    while (!run.out().contains(QStringLiteral("Recv:")) && timer.elapsed() < kWaitMs) {
        pty->write("data");
        run.waitFor([&] { return run.out().contains(QStringLiteral("Recv:")); }, 200);
    }
    ASSERT_TRUE(run.out().contains(QStringLiteral("Recv:"))) << run.out().toStdString();
    pty->write(QByteArray(1000, 'x'));
    pty.reset(); // the device goes away
    ASSERT_TRUE(run.waitForOut(QStringLiteral("(device removed or hung up)")))
        << run.out().toStdString();
    // Port 1's connection ends; the run goes on to `quit`.
    run.command("quit");
    EXPECT_EQ(run.finish(), 1) << run.err().toStdString();
    EXPECT_EQ(run.err().count(QStringLiteral("device removed or hung up")), 1)
        << run.err().toStdString();
    EXPECT_TRUE(run.err().contains(
        QStringLiteral("quellmar: port 1: %1: device removed or hung up (").arg(slave)))
        << run.err().toStdString();
}

TEST_F(RunCommand, AutoSaveKeepsEveryReceivedByteInOrder)
{
    PtyDevice pty;
    const QString dir = path(QStringLiteral("autosave"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString log = path(QStringLiteral("out.vkl"));
    RunProcess run({makeSet(pty.slave()), QStringLiteral("--autosave"), dir,
                    QStringLiteral("--quiet"), QStringLiteral("--max-log"), QStringLiteral("10"),
                    QStringLiteral("--log"), log});
    sendUntilSeen(run, pty, "go");

    QByteArray fed;
    for (int chunk = 0; chunk < 300; ++chunk) {
        QByteArray bytes;
        for (int i = 0; i < 1 + chunk % 61; ++i)
            bytes.append(char((chunk * 131 + i * 7) & 0xFF));
        pty.write(bytes);
        fed += bytes;
        if (chunk % 20 == 0) ::usleep(20000); // at least 15 reads, so more than 10 records
    }
    QByteArray saved;
    QElapsedTimer timer;
    timer.start();
    while (saved.size() < fed.size() && timer.elapsed() < kWaitMs) {
        ::usleep(50000);
        saved = receivedBytes(recordsIn(dir), 0);
    }
    EXPECT_EQ(saved.toHex().toStdString(), fed.toHex().toStdString());
    run.command("quit");
    EXPECT_EQ(run.finish(), 0);
    EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("AUTOSAVE*.vkl")}).size() >= 1);
    // The log keeps the newest --max-log records of all that the auto-save holds.
    const std::vector<LogRecord> all = recordsIn(dir);
    const std::vector<LogRecord> kept = recordsIn(m_dir.path());
    ASSERT_GT(all.size(), 10u);
    ASSERT_EQ(kept.size(), 10u);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const LogRecord& saved = all[all.size() - kept.size() + i];
        EXPECT_EQ(std::tie(kept[i].kind, kept[i].code, kept[i].data),
                  std::tie(saved.kind, saved.code, saved.data))
            << i;
    }
    EXPECT_EQ(kept.back().code, StatusStopped);
}

TEST_F(RunCommand, OpenFailuresAreExplainedOnStandardError)
{
    PtyDevice pty;
    // The test holds the device, as another program would.
    auto held = openSerialDevice(pty.slave().toStdString());
    ASSERT_TRUE(held.ok());
    RunProcess run({makeSet(pty.slave(), path(QStringLiteral("no-such-tty")))});
    ASSERT_TRUE(run.waitForErr(QStringLiteral("Held by process %1").arg(::getpid())))
        << run.err().toStdString();
    ASSERT_TRUE(run.waitForErr(QStringLiteral("The device does not exist.")))
        << run.err().toStdString();
    EXPECT_TRUE(run.err().contains(QStringLiteral("port 1: cannot open ") + pty.slave()));
    EXPECT_TRUE(run.err().contains(QStringLiteral("port 2: cannot open ") +
                                   path(QStringLiteral("no-such-tty"))));
    EXPECT_EQ(run.err().count(QStringLiteral("cannot open")), 2) << run.err().toStdString();
    // The records stay as the engine reports them.
    EXPECT_TRUE(run.waitForOut(QStringLiteral("\t2:(-)\t")));
    run.command("quit");
    EXPECT_EQ(run.finish(), 1) << "a port that failed to open fails the run";
}

// A FIFO or a plain file given as the port is named for what it is, and the log row of the
// open failure shows the error number its record holds.
TEST_F(RunCommand, APortThatIsNoSerialDeviceIsNamedForWhatItIs)
{
    const QString fifo = path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString file = path(QStringLiteral("plain"));
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct
    {
        QString device;
        const char* kind;
    } cases[] = {{fifo, "a FIFO"}, {file, "a regular file"}};
    for (const auto& c : cases) {
        RunProcess run({makeSet(c.device)});
        const QString said =
            QStringLiteral("port 1: cannot open %1: it is %2, not a serial device\n")
                .arg(c.device, QLatin1String(c.kind));
        EXPECT_TRUE(run.waitForErr(said)) << run.err().toStdString();
        EXPECT_TRUE(
            run.waitForOut(QStringLiteral("COMポートオープンエラー (エラー番号 %1)\n").arg(ENOTTY)))
            << run.out().toStdString();
        run.command("quit");
        EXPECT_EQ(run.finish(), 1);
    }
}

TEST_F(RunCommand, RefusesWhatItCannotRun)
{
    QFile bad(path(QStringLiteral("bad.vkr")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(3000, 'x'));
    bad.close();
    CommSet scratch;
    const QString reason = setFileResultText(ReadCommSetFile(scratch, bad.fileName()));

    const QString set = makeSet(QStringLiteral("null-modem:A"));
    const struct
    {
        QStringList args;
        QString message;
    } cases[] = {
        {{bad.fileName()}, QStringLiteral("cannot read %1: %2").arg(bad.fileName(), reason)},
        {{path(QStringLiteral("missing.vkr"))}, QStringLiteral("cannot read")},
        {{}, QStringLiteral("missing set file")},
        {{set, QStringLiteral("--for"), QStringLiteral("soon")}, QStringLiteral("--for \"soon\"")},
        {{set, QStringLiteral("--max-log"), QStringLiteral("many")},
         QStringLiteral("--max-log \"many\"")},
        {{set, QStringLiteral("--port3"), QStringLiteral("x")},
         QStringLiteral("unknown option --port3")},
    };
    for (const auto& c : cases) {
        RunProcess run(c.args);
        EXPECT_EQ(run.finish(), 2) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.err().contains(c.message))
            << c.args.join(u' ').toStdString() << ": " << run.err().toStdString();
    }
}

TEST_F(RunCommand, RefusesUnwritableDestinationsBeforeAnyPortStarts)
{
    PtyDevice pty;
    const QString set = makeSet(pty.slave());
    QFile plain(path(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString fifo = path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct
    {
        QStringList args;
        QString message;
    } cases[] = {
        {{QStringLiteral("--log"), path(QStringLiteral("no/such/dir/out.vkl"))},
         QStringLiteral("--log %1 cannot be written")
             .arg(path(QStringLiteral("no/such/dir/out.vkl")))},
        {{QStringLiteral("--log"), m_dir.path()}, QStringLiteral("is a directory")},
        {{QStringLiteral("--autosave"), path(QStringLiteral("plain"))},
         QStringLiteral("--autosave %1 is not a directory").arg(path(QStringLiteral("plain")))},
        {{QStringLiteral("--autosave"), path(QStringLiteral("missing"))},
         QStringLiteral("is not a directory")},
        // Nobody reads the FIFO: writing the log into it would never end.
        {{QStringLiteral("--for"), QStringLiteral("1"), QStringLiteral("--log"), fifo},
         QStringLiteral("--log %1 is a FIFO, not a regular file").arg(fifo)},
        {{QStringLiteral("--log"), QStringLiteral("/dev/null")},
         QStringLiteral("--log /dev/null is a character device, not a regular file")},
        {{QStringLiteral("--autosave"), fifo},
         QStringLiteral("--autosave %1 is not a directory (it is a FIFO)").arg(fifo)},
        {{QStringLiteral("--autosave"), path(QStringLiteral("plain"))},
         QStringLiteral("(it is a regular file)")},
    };
    for (const auto& c : cases) {
        RunProcess run(QStringList{set} + c.args);
        EXPECT_EQ(run.finish(), 2) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.err().contains(c.message)) << run.err().toStdString();
        EXPECT_TRUE(run.out().isEmpty()) << "no port started: " << run.out().toStdString();
    }
    // The device was never opened: nothing of a session reached it.
    EXPECT_TRUE(pty.read(100, [](const QByteArray&) { return false; }).isEmpty());
}

TEST_F(RunCommand, WaitSendAndExpectMakeACompleteDeviceTest)
{
    PtyDevice pty;
    const QString set = makeSet(pty.slave());
    {
        // The device answers ACK to what it is sent; the commands are all given at once.
        RunProcess run({set, QStringLiteral("--quiet")});
        run.command("wait 1\neditor 05\nsend 1\nexpect 1 06 5\nquit");
        const QByteArray asked =
            pty.read(kWaitMs, [](const QByteArray& got) { return got.contains('\x05'); });
        ASSERT_TRUE(asked.contains('\x05'));
        pty.write("\x06");
        EXPECT_EQ(run.finish(), 0) << run.err().toStdString();
        EXPECT_TRUE(run.err().isEmpty()) << run.err().toStdString();
    }
    {
        // No answer: expect times out after its time, the run goes on to `quit` and fails.
        RunProcess run({set, QStringLiteral("--quiet")});
        QElapsedTimer timer;
        timer.start();
        run.command("wait 1 5\nsleep 0.3\nexpect 1 4f4b 0.5\nquit");
        EXPECT_EQ(run.finish(), 1);
        EXPECT_GE(timer.elapsed(), 800);
        EXPECT_EQ(run.err().count(QStringLiteral("\n")), 1) << run.err().toStdString();
        EXPECT_TRUE(run.err().contains(
            QStringLiteral("expect 1 4f4b: port 1 received no record holding these bytes "
                           "within 0.5 s")))
            << run.err().toStdString();
    }
    {
        // A port that never connects: wait times out, and the send after it is refused.
        RunProcess run({makeSet(path(QStringLiteral("no-such-tty"))), QStringLiteral("--quiet")});
        run.command("wait 1 0.5\nsend 1\nquit");
        EXPECT_EQ(run.finish(), 1);
        EXPECT_TRUE(
            run.err().contains(QStringLiteral("wait 1: port 1 was not connected within 0.5 s")))
            << run.err().toStdString();
        EXPECT_TRUE(run.err().contains(QStringLiteral("port 1 is not connected")));
    }
}

TEST_F(RunCommand, AnOverLongLineIsDroppedUpToItsNewline)
{
    RunProcess run({makeSet(QStringLiteral("null-modem:A")), QStringLiteral("--quiet")});
    // The tail after the limit would read as `quit`.
    run.command(QByteArray(17 * 4096, 'x').append("quit").constData());
    run.command("st\x1bop 1");
    ASSERT_TRUE(run.waitForErr(QStringLiteral("unknown command \"st\\x1bop\"")))
        << run.err().toStdString();
    EXPECT_TRUE(run.running()) << "the tail of the long line did not run";
    EXPECT_EQ(run.err().count(QStringLiteral("longer than 65536 bytes was dropped")), 1)
        << run.err().toStdString();
    run.command("quit");
    EXPECT_EQ(run.finish(), 0);
}

// A line of `quit` padded with blanks to `length` bytes: acted on, it ends the run.
QByteArray paddedQuit(int length)
{
    return QByteArray(length - 4, ' ').append("quit");
}

TEST_F(RunCommand, TheLineLimitHoldsWhereverItFallsInARead)
{
    // Lines just over the limit end inside the same 4 KiB read as the limit; a short line
    // before one shifts where the reads fall.
    const struct
    {
        QByteArray before;
        int length;
    } cases[] = {{{}, 65537}, {{}, 65538},          {{}, 66000},         {{}, 69631},
                 {{}, 69632}, {"flush 1\n", 65537}, {"flush 1\n", 69000}};
    const QString set = makeSet(QStringLiteral("null-modem:A"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        RunProcess run({set, QStringLiteral("--quiet")});
        run.command((c.before + paddedQuit(c.length)).constData());
        run.command("st\x1bop 1");
        ASSERT_TRUE(run.waitForErr(QStringLiteral("unknown command \"st\\x1bop\"")))
            << run.err().toStdString();
        EXPECT_TRUE(run.running()) << "the over-long line was acted on";
        EXPECT_EQ(run.err().count(QStringLiteral("longer than 65536 bytes was dropped")), 1)
            << run.err().toStdString();
        run.command("quit");
        EXPECT_EQ(run.finish(), 0);
    }
    // A line of exactly the limit is acted on.
    RunProcess run({set, QStringLiteral("--quiet")});
    run.command(paddedQuit(65536).constData());
    EXPECT_EQ(run.finish(), 0) << run.err().toStdString();
    EXPECT_TRUE(run.err().isEmpty()) << run.err().toStdString();
}

TEST_F(RunCommand, AFullLogSaysHowManyRecordsLeftIt)
{
    RunProcess run({makeSet(QStringLiteral("null-modem:A"), QStringLiteral("null-modem:B")),
                    QStringLiteral("--quiet"), QStringLiteral("--max-log"), QStringLiteral("10")});
    run.command("wait 1\nwait 2\neditor 41\nsend 1\nexpect 2 41\nsend 1\nexpect 2 41\nsend "
                "1\nexpect 2 41\nquit");
    EXPECT_EQ(run.finish(), 0) << run.err().toStdString();
    EXPECT_TRUE(run.err().contains(QRegularExpression(
        QStringLiteral("\\d+ records left the log \\(--max-log 10 keeps the newest\\); "
                       "--autosave DIR keeps them all"))))
        << run.err().toStdString();
}

TEST_F(RunCommand, ARetriedOpenFailureIsExplainedOnceThenOneLineEach)
{
    CommSet set;
    set.ports[0].portEnabled = 1;
    // A control character in the path is shown escaped, in the explanation and in each line.
    set.ports[0].devicePath = path(QStringLiteral("no-such\ntty")).toLocal8Bit();
    set.ports[0].retryPeriod = 50;
    const QString file = path(QStringLiteral("retry.vkr"));
    ASSERT_TRUE(writeCommSetFile(set, file).ok());
    RunProcess run({file, QStringLiteral("--quiet")});
    ASSERT_TRUE(run.waitFor([&] { return run.err().count(QStringLiteral("(again)")) >= 3; }))
        << run.err().toStdString();
    run.command("quit");
    EXPECT_EQ(run.finish(), 1);
    EXPECT_EQ(run.err().count(QStringLiteral("The device does not exist.")), 1)
        << run.err().toStdString();
    const QString err = run.err();
    EXPECT_TRUE(err.contains(QStringLiteral("port 1: cannot open %1: No such file or directory\n")
                                 .arg(path(QStringLiteral("no-such\\x0atty")))))
        << err.toStdString();
    EXPECT_TRUE(
        err.contains(QStringLiteral("port 1: cannot open %1: No such file or directory (again)\n")
                         .arg(path(QStringLiteral("no-such\\x0atty")))))
        << err.toStdString();
    EXPECT_FALSE(err.contains(u'\n' + QStringLiteral("tty"))) << err.toStdString();
}

TEST_F(RunCommand, PermissionAdviceFitsTheGroupAndModeOfTheDevice)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (::geteuid() != 0 || setpriv.isEmpty())
        GTEST_SKIP() << "needs root (to give devices away) and setpriv (to run as nobody)";
    const group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    PtyDevice rootOnly;
    PtyDevice shared;
    const QByteArray rootOnlyPath = rootOnly.slave().toLocal8Bit();
    const QByteArray sharedPath = shared.slave().toLocal8Bit();
    ASSERT_EQ(::chown(rootOnlyPath.constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(rootOnlyPath.constData(), 0600), 0);
    ASSERT_EQ(::chown(sharedPath.constData(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(sharedPath.constData(), 0660), 0);
    const QString set = makeSet(rootOnly.slave(), shared.slave());
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(set).constData(), 0644), 0);

    QProcess run;
    run.setWorkingDirectory(m_dir.path());
    run.start(setpriv,
              {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
               QStringLiteral("--clear-groups"), QStringLiteral(QUELLMAR_BINARY_DIR "/quellmar"),
               QStringLiteral("run"), set, QStringLiteral("--quiet")});
    QByteArray errBytes;
    QElapsedTimer timer;
    timer.start();
    while (
        !(errBytes.contains("port 1: cannot open") && errBytes.contains("port 2: cannot open")) &&
        timer.elapsed() < kWaitMs) {
        run.waitForReadyRead(50);
        errBytes += run.readAllStandardError();
    }
    run.write("quit\n");
    run.waitForBytesWritten(kWaitMs);
    ASSERT_TRUE(run.waitForFinished(kWaitMs));
    EXPECT_EQ(run.exitCode(), 1);
    const QString err = QString::fromUtf8(errBytes + run.readAllStandardError());
    // The explanation of each port, whichever came first.
    const auto explanationOf = [&](int port) {
        const qsizetype start = err.indexOf(QStringLiteral("quellmar: port %1:").arg(port));
        const qsizetype next = err.indexOf(QStringLiteral("quellmar: port"), start + 1);
        return start < 0 ? QString() : err.mid(start, next < 0 ? -1 : next - start);
    };
    const QString first = explanationOf(1);
    const QString second = explanationOf(2);
    ASSERT_FALSE(first.isEmpty() || second.isEmpty()) << err.toStdString();
    // Root's device: no group to join, the udev rule that would make one.
    EXPECT_TRUE(first.contains(QStringLiteral("Permission denied"))) << err.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("does not help and would be unsafe")))
        << err.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("GROUP=\"dialout\", MODE=\"0660\"")))
        << err.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("usermod -aG root"))) << err.toStdString();
    // A device of a group that may use it: join that group.
    EXPECT_TRUE(second.contains(QStringLiteral("is not in that group")));
    EXPECT_TRUE(second.contains(QStringLiteral("Fix: sudo usermod -aG dialout $USER")))
        << err.toStdString();
    EXPECT_FALSE(second.contains(QStringLiteral("udev"))) << err.toStdString();
}

TEST_F(RunCommand, DisconnectAfterSendingDeliversTheBytesFirst)
{
    PtyDevice pty;
    CommSet set;
    set.ports[0].portEnabled = 1;
    set.ports[0].devicePath = pty.slave().toLocal8Bit();
    set.ports[0].disconnectAfterSend = 1;
    set.sendData = QByteArray(3000, 'z'); // more than one write of the driver may take at once
    set.ports[0].txQueueSize = 4096;
    const QString file = path(QStringLiteral("after.vkr"));
    ASSERT_TRUE(writeCommSetFile(set, file).ok());
    RunProcess run({file});
    run.command("wait 1\nsend 1");
    // The test reads only after the connection has ended: the bytes wait in the driver.
    ASSERT_TRUE(run.waitForOut(QString::fromUtf8("シリアル処理終了"))) << run.out().toStdString();
    const QByteArray got =
        pty.read(kWaitMs, [](const QByteArray& bytes) { return bytes.count('z') >= 3000; });
    EXPECT_EQ(got.count('z'), 3000);
    run.command("quit");
    EXPECT_EQ(run.finish(), 0);
}

TEST_F(RunCommand, AFullAutoSaveDirectoryIsToldOnceAndFailsTheRun)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    const QString dir = path(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QByteArray mountPoint = QFile::encodeName(dir);
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount
    {
        QByteArray point;
        ~Unmount() { ::umount2(point.constData(), MNT_DETACH); }
    } unmount{mountPoint};

    PtyDevice pty;
    RunProcess run(
        {makeSet(pty.slave()), QStringLiteral("--autosave"), dir, QStringLiteral("--quiet")});
    run.command("wait 1");
    // Far more than the file system holds, in many records.
    const QByteArray chunk(1000, 'd');
    QElapsedTimer timer;
    timer.start();
    while (!run.err().contains(QStringLiteral("auto-save: cannot write to")) &&
           timer.elapsed() < kWaitMs) {
        pty.write(chunk);
        run.waitFor([] { return false; }, 20);
    }
    for (int i = 0; i < 20; ++i) {
        pty.write(chunk);
        run.waitFor([] { return false; }, 10);
    }
    run.command("quit");
    EXPECT_EQ(run.finish(), 1);
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    EXPECT_EQ(
        run.err().count(QStringLiteral("auto-save: cannot write to %1: %2").arg(dir, noSpace)), 1)
        << run.err().toStdString();
    EXPECT_TRUE(run.err().contains(
        QRegularExpression(QStringLiteral("auto-save: \\d+ records were not saved to %1: %2")
                               .arg(QRegularExpression::escape(dir), noSpace))))
        << run.err().toStdString();
}

TEST_F(RunCommand, TheExitStatusTellsWhetherEveryConnectionEndedNormally)
{
    PtyDevice pty;
    const struct
    {
        const char* what;
        std::function<void(PortSettings&)> change;
        QStringList commands;
        int status;
    } cases[] = {
        {"ended by --for", [](PortSettings&) {}, {}, 0},
        {"line settings refused", [](PortSettings& p) { p.dataBits = 9; }, {}, 1},
        {"ended by the receive time-out",
         [](PortSettings& p) {
             p.idleDisconnect = 1;
             p.idlePeriod = 50;
         },
         {},
         0},
        {"stopped by the user",
         [](PortSettings&) {},
         {QStringLiteral("wait 1"), QStringLiteral("stop 1")},
         0},
    };
    for (const auto& c : cases) {
        CommSet set;
        set.ports[0].portEnabled = 1;
        set.ports[0].devicePath = pty.slave().toLocal8Bit();
        c.change(set.ports[0]);
        const QString file = path(QStringLiteral("status.vkr"));
        ASSERT_TRUE(writeCommSetFile(set, file).ok());
        RunProcess run(
            {file, QStringLiteral("--quiet"), QStringLiteral("--for"), QStringLiteral("1")});
        for (const QString& command : c.commands)
            run.command(command.toUtf8().constData());
        EXPECT_EQ(run.finish(), c.status) << c.what << ": " << run.err().toStdString();
    }
}

// On the in-process cable the echo comes within microseconds of the send, usually before the
// runner reads the `expect` after it: expect still sees it.
TEST_F(RunCommand, ExpectSeesAnAnswerThatCameBeforeItWasRead)
{
    const QString set = makeSet(QStringLiteral("null-modem:A"), QStringLiteral("null-modem:B"));
    for (int i = 0; i < 5; ++i) {
        RunProcess run({set, QStringLiteral("--quiet")});
        run.command(
            "wait 1\nwait 2\neditor 06\nsend 1\nexpect 1 06 2\nsend 1\n\nexpect 2 06 2\nquit");
        EXPECT_EQ(run.finish(), 0) << i << run.err().toStdString();
    }
}

} // namespace

TEST_F(RunCommand, BytesWaitingForTheirLineEndAreLoggedWhenTheRunEnds)
{
    // The device answers "OK\n" and then "PARTIAL" without its line end; however the run ends,
    // PARTIAL is one received record before the record of the end. Disconnect after receive
    // ends the connection with "OK\n" and drops what followed it.
    const struct
    {
        const char* what;
        bool disconnectAfterReceive;
        QStringList extraArgs;
        std::function<void(RunProcess&)> end;
        QByteArray received;
    } cases[] = {
        {"quit", false, {}, [](RunProcess& run) { run.command("quit"); }, "OK\nPARTIAL"},
        {"SIGTERM", false, {}, [](RunProcess& run) { run.signal(SIGTERM); }, "OK\nPARTIAL"},
        {"--for", false, {QStringLiteral("--for"), QStringLiteral("2")}, {}, "OK\nPARTIAL"},
        {"stop 1", false, {}, [](RunProcess& run) { run.command("stop 1\nquit"); }, "OK\nPARTIAL"},
        {"disconnect after receive",
         true,
         {},
         [](RunProcess& run) {
             ASSERT_TRUE(run.waitForOut(QString::fromUtf8("シリアル処理終了")));
             run.command("quit");
         },
         "OK\n"},
    };
    for (const auto& c : cases) {
        PtyDevice pty;
        CommSet set;
        set.ports[0].portEnabled = 1;
        set.ports[0].devicePath = pty.slave().toLocal8Bit();
        set.ports[0].frameMode = 2;
        set.ports[0].frameChars = QByteArray("\n");
        set.ports[0].disconnectAfterReceive = c.disconnectAfterReceive ? 1 : 0;
        const QString file = path(QStringLiteral("partial.vkr"));
        const QString log = path(QStringLiteral("partial.vkl"));
        ASSERT_TRUE(writeCommSetFile(set, file).ok());
        RunProcess run(QStringList{file, QStringLiteral("--log"), log} + c.extraArgs);
        // The port is open and past its purge once the device sees what it sends.
        sendUntilSeen(run, pty, "AT\r");
        // One write: the line and the partial answer reach the port in the same read.
        pty.write("OK\nPARTIAL");
        ASSERT_TRUE(run.waitForOut(QStringLiteral("Recv:0003:4F4B 0A"))) << c.what;
        if (c.end) c.end(run);
        ASSERT_EQ(run.finish(), 0) << c.what << ": " << run.err().toStdString();

        std::vector<LogRecord> records;
        {
            CommSet display;
            LogStore store(display);
            ASSERT_TRUE(ReadLogFile(store, log)) << c.what;
            for (int i = 0; i < store.RecordCount(); ++i)
                records.push_back(store.RecordAt(i));
        }
        EXPECT_EQ(receivedBytes(records, 0), c.received) << c.what;
        const auto partial = std::find_if(records.begin(), records.end(), [](const LogRecord& r) {
            return r.kind == KindReceive && r.data == "PARTIAL";
        });
        const auto end = std::find_if(records.begin(), records.end(), [](const LogRecord& r) {
            return r.kind == KindMessage && (r.code == StatusStopped || r.code == StatusEnded);
        });
        ASSERT_NE(end, records.end()) << c.what;
        if (!c.disconnectAfterReceive) {
            EXPECT_LT(partial, end) << c.what;
        }
        QFile::remove(log);
    }
}

// Reply rules in a run: a set with rules on the ports, written as the program writes it.
class RunRules : public RunCommand
{
protected:
    static ReplyRule rule(const char* name, const char* match, const char* reply, int target = 0)
    {
        ReplyRule r;
        r.name = name;
        r.match = match;
        r.reply = reply;
        r.target = target;
        return r;
    }
    QString writeSet(const CommSet& set)
    {
        const QString file = path(QStringLiteral("rules.vkr"));
        EXPECT_TRUE(writeCommSetFile(set, file).ok());
        return file;
    }
    // The answer the pty gets to `request`, once it holds `size` bytes.
    static QByteArray ask(PtyDevice& pty, const QByteArray& request, qsizetype size)
    {
        pty.write(request);
        return pty.read(kWaitMs, [&](const QByteArray& got) { return got.size() >= size; });
    }
};

TEST_F(RunRules, RulesAnswerADeviceOnAPtyAndTheirHitsArePrintedAtTheEnd)
{
    PtyDevice pty;
    CommSet set;
    set.ports[0].portEnabled = 1;
    set.ports[0].devicePath = pty.slave().toLocal8Bit();
    set.ports[0].replyOnReceive = 1;
    set.ports[0].replyKind = 1; // the automatic reply echoes what no rule takes
    set.ports[0].replyRules = {
        rule("read registers", "01 03 00 00 00 0A C5 CD", "01 03 04 12 34 56 78 {crc16-modbus}"),
        rule("at", "\"AT\\r\"", "\"OK\\r\\n\""),
        rule("version", "\"AT+GMR\\r\"", "\"1.2.3\\r\\n\""),
    };
    RunProcess run({writeSet(set)});
    // Once the port's own send arrives, its loop runs and nothing sent to it is purged.
    ASSERT_TRUE(sendUntilSeen(run, pty, ".").contains('.'));

    EXPECT_EQ(ask(pty, QByteArray::fromHex("01030000000ac5cd"), 9).toHex(),
              QByteArray("010304123456788107")); // CRC-16/Modbus of the eight bytes before it
    EXPECT_EQ(ask(pty, "AT\r", 4), "OK\r\n");
    EXPECT_EQ(ask(pty, "AT+GMR\r", 7), "1.2.3\r\n");
    EXPECT_EQ(ask(pty, "ATI\r", 4), "ATI\r") << "no rule: the automatic reply";
    EXPECT_EQ(ask(pty, "AT\r", 4), "OK\r\n");
    ASSERT_TRUE(run.waitForOut(QStringLiteral("(at)")));
    run.command("quit");
    EXPECT_EQ(run.finish(), 0) << run.err().toStdString();
    EXPECT_TRUE(run.out().endsWith(QStringLiteral("reply rule hits of Port 1:\n"
                                                  "  #1 read registers: 1\n"
                                                  "  #2 at: 2\n"
                                                  "  #3 version: 1\n")))
        << run.out().toStdString();

    // --quiet prints neither rows nor hits.
    RunProcess quiet({writeSet(set), QStringLiteral("--quiet")});
    quiet.command("wait 1\nquit");
    EXPECT_EQ(quiet.finish(), 0) << quiet.err().toStdString();
    EXPECT_TRUE(quiet.out().isEmpty()) << quiet.out().toStdString();
}

TEST_F(RunRules, ARuleOfOnePortAnswersThroughTheOtherOnTheNullModemCable)
{
    // Port 1 asks over the cable; Port 2's rule computes the Modbus answer and has Port 1
    // send a note back, so both ends see a rule's reply.
    CommSet set;
    for (int p = 0; p < 2; ++p) {
        set.ports[std::size_t(p)].portEnabled = 1;
        set.ports[std::size_t(p)].devicePath = p == 0 ? "null-modem:A" : "null-modem:B";
    }
    set.ports[1].replyRules = {
        rule("read", "01 03 00 0A 00 02 E4 09", "01 03 04 00 01 00 02 {crc16-modbus}"),
        rule("note", "\"ping\"", "\"pong\"", 1),
    };
    const QString log = path(QStringLiteral("run.vkl"));
    RunProcess run({writeSet(set), QStringLiteral("--log"), log});
    run.command("wait 1\nwait 2\neditor 01 03 00 0a 00 02 e4 09\nsend 1\n"
                "expect 1 010304000100022a32\neditor 70 69 6e 67\nsend 1\n"
                "expect 2 706f6e67\nquit");
    EXPECT_EQ(run.finish(), 0) << run.err().toStdString();
    EXPECT_TRUE(run.out().contains(QStringLiteral("reply rule hits of Port 2:\n"
                                                  "  #1 read: 1\n"
                                                  "  #2 note: 1\n")))
        << run.out().toStdString();

    // In the log, the rule's record comes before its reply, which Port 1 sent.
    const std::vector<LogRecord> records = recordsIn(m_dir.path());
    const auto named = std::find_if(records.begin(), records.end(), [](const LogRecord& r) {
        return r.port == 1 && r.code == StatusRuleReply && r.data == QByteArray("note") + '\0';
    });
    ASSERT_NE(named, records.end());
    EXPECT_TRUE(std::any_of(named, records.end(), [](const LogRecord& r) {
        return r.port == 0 && r.kind == KindSend && r.data == "pong";
    }));
    EXPECT_EQ(receivedBytes(records, 1).right(4), "pong");
}

// A Modbus device answers nothing that is not a whole request with a sound CRC: a request whose
// CRC is off, a fragment and a request to another unit go unanswered, and the first answer the
// bus hears is the one to the sound request after them.
TEST_F(RunRules, TheModbusExampleStaysSilentOnABadCrcAndOnAFragment)
{
    PtyDevice pty;
    // Not quiet: the row of each received record shows that the port took it (and decided on
    // any answer before it printed the row).
    RunProcess run({QStringLiteral(QUELLMAR_SOURCE_DIR "/examples/modbus-device.vkr"),
                    QStringLiteral("--port1"), pty.slave()});
    ASSERT_TRUE(sendUntilSeen(run, pty, ".").contains('.'));
    const struct
    {
        QByteArray request;
        QString row;
    } unanswered[] = {
        {QByteArray::fromHex("010300640001c5d4"), QStringLiteral("Recv:0008:0103 0064 0001 C5D4")},
        {QByteArray::fromHex("010300640001c4d5"), QStringLiteral("Recv:0008:0103 0064 0001 C4D5")},
        {QByteArray::fromHex("010300"), QStringLiteral("Recv:0003:0103 00")},
        {QByteArray::fromHex("01100001000204000a0102"),
         QStringLiteral("Recv:0011:0110 0001 0002 0400 0A01 02")},
        {QByteArray::fromHex("020300640001c5d5"), QStringLiteral("Recv:0008:0203 0064 0001 C5D5")},
    };
    for (const auto& c : unanswered) {
        pty.write(c.request);
        ASSERT_TRUE(run.waitForOut(c.row)) << run.out().toStdString();
    }
    const QByteArray answer =
        QByteArray::fromHex("01031403e803e903ea03eb03ec00fa00fb00fc00fd00fe8ccc");
    EXPECT_EQ(ask(pty, QByteArray::fromHex("01030000000ac5cd"), answer.size()).toHex(),
              answer.toHex());
    run.command("quit");
    EXPECT_EQ(run.finish(), 0) << run.err().toStdString();
    EXPECT_TRUE(
        run.out().contains(QStringLiteral("  #1 read holding registers 0-9: 1\n"
                                          "  #2 other registers: illegal data address: 0\n")))
        << run.out().toStdString();
}

TEST_F(RunRules, TheExampleDevicesAnswerOnTheDeviceGivenToRun)
{
    const struct
    {
        const char* set;
        QByteArray request;
        QByteArray answer;
    } cases[] = {
        {"modbus-device.vkr", QByteArray::fromHex("01030000000ac5cd"),
         QByteArray::fromHex("01031403e803e903ea03eb03ec00fa00fb00fc00fd00fe8ccc")},
        {"modbus-device.vkr", QByteArray::fromHex("010300640001c5d5"),
         QByteArray::fromHex("018302c0f1")},
        {"modbus-device.vkr", QByteArray::fromHex("010600010003980b"),
         QByteArray::fromHex("01860183a0")},
        {"modbus-device.vkr", QByteArray::fromHex("01100001000204000a01029230"),
         QByteArray::fromHex("0190018dc0")},
        {"at-modem.vkr", "AT\r", "AT\r\r\nOK\r\n"},
        {"at-modem.vkr", "at\r\nAT\r", "at\r\r\nOK\r\n\nAT\r\r\nOK\r\n"},
        {"at-modem.vkr", "ATE0\rAT+GMR\r",
         "ATE0\r\r\nOK\r\n\r\nQuellmar AT modem 1.0\r\n\r\nOK\r\n"},
        {"at-modem.vkr", "AT+FOO\r", "AT+FOO\r\r\nERROR\r\n"},
    };
    for (const auto& c : cases) {
        PtyDevice pty;
        RunProcess run({QStringLiteral(QUELLMAR_SOURCE_DIR "/examples/") + c.set,
                        QStringLiteral("--port1"), pty.slave(), QStringLiteral("--quiet")});
        // Once the port's own send arrives, the device is configured: nothing sent to it now is
        // echoed by the terminal's line discipline or purged.
        ASSERT_TRUE(sendUntilSeen(run, pty, ".").contains('.'));
        const QByteArray answer = ask(pty, c.request, c.answer.size());
        EXPECT_EQ(answer.toHex(), c.answer.toHex()) << c.set << " " << c.request.toHex().data();
        run.command("quit");
        EXPECT_EQ(run.finish(), 0) << run.err().toStdString();
    }
}
