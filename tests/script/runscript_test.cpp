// quellmar run with script-driven ports, as the built program: the example scripts on the
// null-modem cable, the Lua function libraries of the current directory, and the random areas
// of the send command.

#include "support/ptymaster.h"
#include "support/runprocess.h"

#include "editor/randomarea.h"
#include "platform/codepage.h"
#include "settings/setfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace quellmar {
namespace {

using test::RunProcess;

// Each test gets a fresh temporary directory for its set file, and that directory also serves as
// the run's working directory.
class RunScripts : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Port 1 on `port1` runs `script` (UTF-8); Port 2 on `port2` runs the standard loop.
    QString writeSet(CommSet set, const QString& port1, const QString& port2,
                     const QByteArray& script)
    {
        // The set always goes to test.vkr, so each call replaces the file of the one before. The
        // script is stored as Shift-JIS text, and port 1 runs it only when it is not empty. Port 2
        // is enabled only when a device is given for it.
        set.dateFormat = 1;
        set.ports[0].portEnabled = 1;
        set.ports[0].devicePath = port1.toLocal8Bit();
        set.ports[0].scriptMode = script.isEmpty() ? 0 : 1;
        set.scriptTexts[0] = qStringToSjis(QString::fromUtf8(script));
        set.ports[1].portEnabled = port2.isEmpty() ? 0 : 1;
        set.ports[1].devicePath = port2.toLocal8Bit();
        const QString file = path(QStringLiteral("test.vkr"));
        // EXPECT rather than ASSERT, because googletest's ASSERT macros work only in functions
        // that return void.
        EXPECT_TRUE(writeCommSetFile(set, file).ok());
        return file;
    }

    QTemporaryDir m_dir;
};

// An unreadable file gives an empty array, which the caller checks for.
QByteArray readFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(RunScripts, TheEchoExampleAnswersOverTheNullModemCable)
{
    const QByteArray echo =
        readFile(QStringLiteral(QUELLMAR_SOURCE_DIR "/examples/scripts/echo.lua"));
    ASSERT_FALSE(echo.isEmpty());
    RunProcess run(
        writeSet(CommSet{}, QStringLiteral("null-modem:A"), QStringLiteral("null-modem:B"), echo),
        m_dir.path());
    // Waits, sending no command, until the script's ready message is out.
    EXPECT_TRUE(run.repeatUntil({}, QStringLiteral("echo: ready")));
    // Fills the editor with the three bytes 41 42 43 that Port 2 will send.
    run.command("editor 41 42 43");
    // Port 2 sends, Port 1's script echoes, Port 2 logs the echo.
    const auto row = [](int port, const char* contents) {
        return QRegularExpression(QStringLiteral("\t%1:\\(-\\)\t[^\t]+\t").arg(port) +
                                  QRegularExpression::escape(QString::fromLatin1(contents)));
    };
    EXPECT_TRUE(run.repeatUntil("send 2", row(2, "Recv:0003:4142 43")))
        << run.out().toStdString() << run.err().toStdString();
    // Port 1's own rows show that the script received the bytes and sent the same three back.
    EXPECT_TRUE(run.out().contains(row(1, "Recv:0003:4142 43")));
    EXPECT_TRUE(run.out().contains(row(1, "Send:0003:4142 43")));
    EXPECT_EQ(run.quit(), 0);
    // The script's closing message is looked for only after quit, once the connection has closed.
    EXPECT_TRUE(run.out().contains(QStringLiteral("echo: ended"))) << run.out().toStdString();
}

TEST_F(RunScripts, TheLibrariesOfTheCurrentDirectoryReachTheScripts)
{
    // The run starts in a directory holding the library that replaces Logput.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESTLIB_A_PATH), path(QStringLiteral("liba.so"))));
    // OnReceive sends whatever Logput returns, so the bytes sent show which Logput ran.
    const QByteArray script = "function OnConnected() end\n"
                              "function OnReceive(recv) SendData(Logput(1, 'x')) end\n"
                              "function OnDisConnected() end\n";
    RunProcess run(
        writeSet(CommSet{}, QStringLiteral("null-modem:A"), QStringLiteral("null-modem:B"), script),
        m_dir.path());
    // One byte from Port 2 makes Port 1's OnReceive run. The ten letters of the answer show as the
    // count 0010 in five groups of two bytes.
    run.command("editor 3f");
    // "overridden" arrives at Port 2, in one read or in several.
    EXPECT_TRUE(run.repeatUntil("send 2", QStringLiteral("Send:0010:6F76 6572 7269 6464 656E")))
        << run.out().toStdString() << run.err().toStdString();
    EXPECT_EQ(run.quit(), 0);
}

TEST_F(RunScripts, TheSendCommandWritesTheRandomAreas)
{
    // The master stays open for the whole test, so its slave can serve as port 1's device.
    const test::PtyMaster pty = test::openPtyMaster(test::PtyIo::NonBlocking);
    ASSERT_TRUE(pty.ok());
    const QString slave = QString::fromStdString(pty.slavePath);

    CommSet set;
    // Three bytes to send; bytes 0 and 1 lie in the random area.
    set.sendData = QByteArray("\x00\x00\x41", 3);
    RandomArea area;
    area.start = 0;
    area.end = 1;
    area.type = RandomByte;
    // With the minimum and maximum both 0xAA, the random byte always comes out 0xAA. That makes
    // the send predictable: AA AA 41 shows the area covers bytes 0 to 1 inclusive and leaves 0x41
    // alone.
    area.unsignedMin = 0xAA;
    area.unsignedMax = 0xAA;
    set.ports[0].randomArea = 1;
    set.ports[0].randomPerSend = 1;
    set.ports[0].randomAreas = encodeRandomAreas({area});
    // No port 2 and no script, so port 1 sends the set's send data.
    RunProcess run(writeSet(set, slave, {}, {}), m_dir.path());
    EXPECT_TRUE(run.repeatUntil("send 1", QStringLiteral("Send:0003:AAAA 41")))
        << run.out().toStdString() << run.err().toStdString();
    EXPECT_EQ(run.quit(), 0);
}

TEST_F(RunScripts, AStopEndsAScriptInLongStringCallsWithinASecond)
{
    // Each pass builds a 50-million-byte string, so most of the time is spent inside a library
    // call rather than in Lua code between calls.
    const QByteArray script = "function OnConnected() Logput(1, 'looping') "
                              "while true do local s = string.rep('x', 5e7) end end\n"
                              "function OnDisConnected() end\n";
    RunProcess run(writeSet(CommSet{}, QStringLiteral("null-modem:A"), {}, script), m_dir.path());
    ASSERT_TRUE(run.repeatUntil({}, QStringLiteral("looping")));
    // The timer starts before the stop command, so the one-second bound covers the whole stop.
    QElapsedTimer timer;
    timer.start();
    run.command("stop 1");
    // The stop's record, after the script's failure records naming it.
    ASSERT_TRUE(run.repeatUntil({}, QStringLiteral("script1:")));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(run.quit(), 0) << run.err().toStdString();
}

// A loop in xpcall's error handler, in a callback or at the script's top level, is ended by
// `quit` and by SIGTERM alike (not after the 10 s a worker is given), and the log holds the
// script's records. The script writes a file just before it loops.
TEST_F(RunScripts, AStopEndsAScriptLoopingInItsErrorHandlerAndItsRecordsReachTheLog)
{
    // In the callback, Logput works and puts "looping" in the log. At the top level Logput does
    // nothing, so only this script's log must hold the word, as checked below.
    const QByteArray inCallback = "function OnConnected() Logput(1, 'looping') "
                                  "FileWrite('looping', 'looping.txt') "
                                  "xpcall(error, function(e) while true do end end) end\n"
                                  "function OnDisConnected() end\n";
    const QByteArray atTopLevel = "function OnDisConnected() end\n"
                                  "FileWrite('looping', 'looping.txt') "
                                  "xpcall(error, function(e) while true do end end)\n";
    const struct
    {
        const char* what;
        QByteArray script;
        bool signal; // SIGTERM instead of `quit`
    } cases[] = {
        {"quit, in OnConnected", inCallback, false},
        {"SIGTERM, in OnConnected", inCallback, true},
        {"quit, at the top level", atTopLevel, false},
        {"SIGTERM, at the top level", atTopLevel, true},
    };
    // The relative path in FileWrite resolves against the working directory, so the file appears
    // here once the script reaches its loop.
    const QString log = path(QStringLiteral("x.vkl"));
    const QString looping = path(QStringLiteral("looping.txt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are removed before each case, so a file or log left by the previous case
        // cannot pass for this one.
        QFile::remove(log);
        QFile::remove(looping);
        // A bare QProcess, whose terminate() sends SIGTERM on this platform.
        QProcess run;
        run.setWorkingDirectory(m_dir.path());
        run.start(QStringLiteral(QUELLMAR_BINARY_DIR "/quellmar"),
                  {QStringLiteral("run"),
                   writeSet(CommSet{}, QStringLiteral("null-modem:A"), {}, c.script),
                   QStringLiteral("--log"), log});
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        // Standard output is collected while waiting, so the "stopped" check below sees everything
        // printed.
        while (!QFile::exists(looping) && timer.elapsed() < test::kWaitMs) {
            run.waitForReadyRead(20);
            out += run.readAllStandardOutput();
        }
        ASSERT_TRUE(QFile::exists(looping));
        if (c.signal) {
            run.terminate();
        } else {
            run.write("quit\n");
            run.waitForBytesWritten(test::kWaitMs);
        }
        ASSERT_TRUE(run.waitForFinished(test::kWaitMs));
        out += run.readAllStandardOutput();
        // NormalExit means the program ended by itself after SIGTERM rather than being killed by
        // it.
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains("stopped")) << out.toStdString();
        // The log holds the script's records up to the stop.
        QFile written(log);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        EXPECT_EQ(bytes.contains("looping"), c.script == inCallback);
        EXPECT_TRUE(bytes.contains("stopped"));
    }
}

TEST_F(RunScripts, AScriptReadsNoneOfTheRunnersInputAndOsExitEndsOnlyItsConnection)
{
    // "read:nil" shows that io.read gets none of the runner's input. OnDisConnected's record then
    // shows that os.exit(7) ended only the connection.
    const QByteArray script = "function OnConnected() Logput(1, 'read:' .. tostring(io.read())) "
                              "os.exit(7) end\n"
                              "function OnDisConnected() Logput(1, 'disconnected') end\n";
    RunProcess run(writeSet(CommSet{}, QStringLiteral("null-modem:A"), {}, script), m_dir.path());
    ASSERT_TRUE(run.repeatUntil({}, QStringLiteral("disconnected")))
        << run.out().toStdString() << run.err().toStdString();
    EXPECT_TRUE(run.out().contains(QStringLiteral("read:nil")));
    EXPECT_TRUE(run.out().contains(
        QStringLiteral("os.exit(7): the script ends its connection as Disconnect()")));
    // The program goes on and takes its commands; the connection ended normally.
    EXPECT_EQ(run.quit(), 0);
}

TEST_F(RunScripts, AFailingScriptFailsTheRunAndItsErrorsNameTheScript)
{
    RunProcess run(
        writeSet(CommSet{}, QStringLiteral("null-modem:A"), {}, "x = 1\nerror('boom')\n"),
        m_dir.path());
    ASSERT_TRUE(run.repeatUntil({}, QStringLiteral("script1:2: boom"))) << run.out().toStdString();
    // A failed script makes quit answer 1.
    EXPECT_EQ(run.quit(), 1);
}

TEST_F(RunScripts, WhatAScriptSendsBeforeDisconnectReachesTheDevice)
{
    // SendData's second argument is 0 in one pass and 1 in the other. Both times the bytes sent
    // just before Disconnect must arrive.
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        const QByteArray script = QByteArray("function OnConnected() end\n"
                                             "function OnReceive(r) SendData('BYE\\r', ") +
                                  mode +
                                  ") Disconnect() end\n"
                                  "function OnDisConnected() end\n";
        {
            // On a pseudo-terminal whose master side the test plays.
            const test::PtyMaster pty = test::openPtyMaster(test::PtyIo::NonBlocking);
            ASSERT_TRUE(pty.ok());
            const int master = pty.fd.get();
            RunProcess run(writeSet(CommSet{}, QString::fromStdString(pty.slavePath), {}, script),
                           m_dir.path());
            run.command("wait 1");
            QByteArray got;
            QElapsedTimer timer;
            timer.start();
            // The script answers the first byte it receives; until the port is open, the
            // pseudo-terminal may echo what is written.
            QElapsedTimer sinceWrite;
            // A byte is written at most every 300 ms until BYE\r arrives. Each poll waits at most
            // 50 ms, so the loop ends soon after kWaitMs.
            while (!got.contains("BYE\r") && timer.elapsed() < test::kWaitMs) {
                if (!sinceWrite.isValid() || sinceWrite.elapsed() >= 300) {
                    [[maybe_unused]] const ssize_t n = ::write(master, "x", 1);
                    sinceWrite.start();
                }
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
                    char buffer[64];
                    const ssize_t r = ::read(master, buffer, sizeof buffer);
                    // Reads are appended as they come, so BYE\r may arrive in pieces.
                    if (r > 0) got.append(buffer, r);
                }
            }
            EXPECT_TRUE(got.contains("BYE\r")) << got.toStdString();
            EXPECT_EQ(run.quit(), 0);
        }
        {
            // On the null-modem cable: Port 2 logs what arrives.
            RunProcess run(writeSet(CommSet{}, QStringLiteral("null-modem:A"),
                                    QStringLiteral("null-modem:B"), script),
                           m_dir.path());
            // Port 2 sends the one byte 78, and the four bytes of BYE\r must reach it.
            run.command("editor 78");
            EXPECT_TRUE(run.repeatUntil("send 2", QStringLiteral("Recv:0004:4259 450D")))
                << run.out().toStdString();
            EXPECT_EQ(run.quit(), 0);
        }
    }
}

TEST_F(RunScripts, LibrariesAreAlsoFoundInTheLuaPathAndTheRunNamesThem)
{
    // The library lies in a directory of QUELLMAR_LUA_PATH, not in the current one.
    const QString libraries = path(QStringLiteral("libs"));
    ASSERT_TRUE(QDir().mkpath(libraries));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TESTLIB_A_PATH), libraries + QStringLiteral("/liba.so")));
    // The run's working directory is a separate, empty directory, so the library can be found only
    // through the path variable.
    const QString work = path(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    const QByteArray script = "function OnConnected() SendData(Logput(1, 'x')) end\n"
                              "function OnDisConnected() end\n";
    auto environment = QProcessEnvironment::systemEnvironment();
    // The value starts with a missing directory and an empty entry between the two colons. Neither
    // may keep the search from reaching the library directory.
    environment.insert(QStringLiteral("QUELLMAR_LUA_PATH"),
                       QStringLiteral("/no/such/dir::") + libraries);
    RunProcess run(
        writeSet(CommSet{}, QStringLiteral("null-modem:A"), QStringLiteral("null-modem:B"), script),
        work, environment);
    // The library's Logput gives "overridden".
    EXPECT_TRUE(run.repeatUntil({}, QStringLiteral("Send:0010:6F76 6572 7269 6464 656E")))
        << run.out().toStdString();
    const QString err = run.err();
    // Standard error names the library it loaded by its full path.
    EXPECT_TRUE(err.contains(QStringLiteral("Lua function library %1/liba.so: ").arg(libraries)))
        << err.toStdString();
    EXPECT_EQ(run.quit(), 0);
}

TEST_F(RunScripts, AWorkerThatDoesNotEndIsLeftBehindAfterTheLogIsWritten)
{
    // A script blocked in a call that no stop reaches (it waits for a child process).
    const QByteArray script = "function OnConnected() Logput(1, 'blocking') "
                              "os.execute('sleep 25') end\n"
                              "function OnDisConnected() end\n";
    const QString log = path(QStringLiteral("left.vkl"));
    QProcess run;
    run.setWorkingDirectory(m_dir.path());
    run.start(QStringLiteral(QUELLMAR_BINARY_DIR "/quellmar"),
              {QStringLiteral("run"),
               writeSet(CommSet{}, QStringLiteral("null-modem:A"), {}, script),
               QStringLiteral("--log"), log});
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains("blocking") && timer.elapsed() < test::kWaitMs) {
        run.waitForReadyRead(100);
        out += run.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("blocking"));
    // Quit arrives while the child's 25 s sleep still holds the worker, longer than the 10 s a
    // worker is given.
    run.write("quit\n");
    run.waitForBytesWritten(test::kWaitMs);
    timer.restart();
    // The program must end within 15 s, well before the sleep would finish. The wait allows 20 s,
    // so a late end fails the time check rather than the wait.
    ASSERT_TRUE(run.waitForFinished(20000));
    EXPECT_LT(timer.elapsed(), 15000);
    // Exit code 1 and the message report the worker left behind.
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(run.readAllStandardError())
                    .contains(QStringLiteral("a port worker did not end within 10 s")));
    EXPECT_TRUE(QFileInfo(log).size() > 32) << "the log was written before the exit";
}

} // namespace
} // namespace quellmar
