// quellmar run with an extension-driven port, as the built program: the example device library
// found next to the program answers on a pseudo-terminal whose master side the test plays.

#include "support/ptymaster.h"
#include "support/runprocess.h"

#include "settings/setfile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace quellmar::test {
namespace {

// What the master side reads within `ms` until it holds `wanted`.
QByteArray readUntil(int master, const QByteArray& wanted, int ms)
{
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (!got.contains(wanted) && timer.elapsed() < ms) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
        char buffer[256];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, n);
    }
    return got;
}

// A set whose Port 1 runs the example device library on the slave end of `pty`.
QString writeExampleSet(const QTemporaryDir& dir, const PtyMaster& pty)
{
    CommSet set;
    set.dateFormat = 1;
    PortSettings& port = set.ports[0];
    port.portEnabled = 1;
    port.devicePath = QByteArray::fromStdString(pty.slavePath);
    port.frameMode = 2;
    port.frameChars = QByteArray("\r");
    port.extensionMode = 1;
    port.dllName = "extension_device.so";
    port.dllSettings = "600000"; // no status line while the test runs
    const QString file = dir.filePath(QStringLiteral("ext.vkr"));
    EXPECT_TRUE(writeCommSetFile(set, file).ok());
    return file;
}

TEST(RunExtension, TheExampleDeviceLibraryAnswersOnAPty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PtyMaster pty = openPtyMaster(PtyIo::NonBlocking);
    ASSERT_TRUE(pty.ok());
    const int master = pty.fd.get();
    RunProcess run(writeExampleSet(dir, pty), dir.path());
    // The port may not be open yet: ask until the answer comes.
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (!got.contains("PONG\r") && timer.elapsed() < kWaitMs) {
        [[maybe_unused]] const ssize_t n = ::write(master, "PING\r", 5);
        got += readUntil(master, "PONG\r", 200);
    }
    EXPECT_TRUE(got.contains("PONG\r")) << got.toStdString();
    EXPECT_TRUE(run.repeatUntil({}, QStringLiteral("Send:0005:504F 4E47 0D")))
        << run.out().toStdString();
    EXPECT_EQ(run.quit(), 0);
}

TEST(RunExtension, WhatTheLibrarySendsBeforeItsDisconnectReachesTheDevice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PtyMaster pty = openPtyMaster(PtyIo::NonBlocking);
    ASSERT_TRUE(pty.ok());
    const int master = pty.fd.get();
    RunProcess run(writeExampleSet(dir, pty), dir.path());
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (!got.contains("PONG\r") && timer.elapsed() < kWaitMs) {
        [[maybe_unused]] const ssize_t n = ::write(master, "PING\r", 5);
        got += readUntil(master, "PONG\r", 200);
    }
    ASSERT_TRUE(got.contains("PONG\r"));
    [[maybe_unused]] const ssize_t n = ::write(master, "BYE\r", 4);
    EXPECT_TRUE(readUntil(master, "BYE\r", kWaitMs).contains("BYE\r"));
    // The connection ended by the library's disconnect action: a normal end.
    EXPECT_TRUE(run.repeatUntil({}, QStringLiteral("Send:0004:4259 450D")));
    EXPECT_EQ(run.quit(), 0);
}

TEST(RunExtension, TheLibrarysByeReachesTheOtherEndOfTheNullModemCable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CommSet set;
    set.dateFormat = 1;
    PortSettings& library = set.ports[0];
    library.portEnabled = 1;
    library.devicePath = "null-modem:A";
    library.frameMode = 2;
    library.frameChars = QByteArray("\r");
    library.extensionMode = 1;
    library.dllName = "extension_device.so";
    library.dllSettings = "600000";
    set.ports[1].portEnabled = 1;
    set.ports[1].devicePath = "null-modem:B";
    set.sendData = "BYE\r";
    const QString file = dir.filePath(QStringLiteral("cable.vkr"));
    ASSERT_TRUE(writeCommSetFile(set, file).ok());

    RunProcess run(file, dir.path());
    run.command("wait 1");
    run.command("wait 2");
    run.command("send 2");
    // Port 2 receives the answer the library sent just before its disconnect action.
    EXPECT_TRUE(run.repeatUntil(
        {}, QRegularExpression(QStringLiteral("\t2:\\(-\\)\t[^\t]+\tRecv:0004:4259 450D"))))
        << run.out().toStdString();
    EXPECT_EQ(run.quit(), 0);
}

} // namespace
} // namespace quellmar::test
