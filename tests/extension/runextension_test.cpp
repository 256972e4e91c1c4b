// quellmar run with an extension-driven port, as the built program: the example device library
// found next to the program answers on a pseudo-terminal whose master side the test plays.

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

TEST(RunExtension, TheExampleDeviceLibraryAnswersOnAPty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);

    CommSet set;
    set.dateFormat = 1;
    PortSettings& port = set.ports[0];
    port.portEnabled = 1;
    port.devicePath = QByteArray(::ptsname(master));
    port.frameMode = 2;
    port.frameChars = QByteArray("\r");
    port.extensionMode = 1;
    port.dllName = "extension_device.so";
    port.dllSettings = "600000"; // no status line while the test runs
    const QString file = dir.filePath(QStringLiteral("ext.vkr"));
    ASSERT_TRUE(writeCommSetFile(set, file).ok());

    RunProcess run(file, dir.path());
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
    ::close(master);
}

} // namespace
} // namespace quellmar::test
