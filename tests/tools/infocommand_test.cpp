// quellmar info, as the built program: its report and exit codes.

#include "platform/serialdevice.h"
#include "support/programrun.h"
#include "support/serialrig.h"
#include "toolstest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellmar {
namespace {

using test::runQuellmar;

TEST(InfoCommand, ExitCodesTellWhetherTheReportWasMade)
{
    // The pair's slave end is the device that info reports on; this test process holds the master
    // end through device.
    test::coreApp();
    test::PtyPeer device;
    const QString slave = QString::fromStdString(device.slavePath());

    // This run is made while nothing holds the slave, so it can expect exit 0. Its result is kept
    // and checked only after the busy case below.
    const auto pty = runQuellmar({QStringLiteral("info"), slave});
    {
        // Held by another program: the report names it.
        auto held = openSerialDevice(slave.toStdString());
        ASSERT_TRUE(held);
        const auto busy = runQuellmar({QStringLiteral("info"), slave});
        // A device that cannot be opened gives exit 1, the same code as a missing one.
        EXPECT_EQ(busy.exitCode, 1);
        EXPECT_TRUE(
            busy.outText().contains(QStringLiteral("\nOpen Error [16] Device or resource busy\n")));
        // The holder named in the report must be this test process itself, found by its pid.
        EXPECT_TRUE(busy.outText().contains(QStringLiteral("Held by process %1").arg(::getpid())))
            << busy.outText().toStdString();
    }
    // The pair is closed only after the busy run has finished with it.
    device.close();
    EXPECT_EQ(pty.exitCode, 0) << pty.err.toStdString();
    // The report opens with a banner of '#' and then the device's Default Status line, with the
    // path in brackets.
    EXPECT_TRUE(pty.outText().startsWith(
        QStringLiteral("#######################################\n# Default Status [") + slave +
        u']'))
        << pty.outText().toStdString();
    EXPECT_TRUE(pty.outText().contains(QStringLiteral("\n# TCGETS\n")));
    // This is checked on the raw bytes in out rather than on outText, so no CR can go unnoticed.
    EXPECT_FALSE(pty.out.contains('\r')) << "lines end with LF on the terminal";

    // null-modem:B names no file, yet it still gets a report, with a LineSettings section where
    // the slave's report has TCGETS.
    const auto cable = runQuellmar({QStringLiteral("info"), QStringLiteral("null-modem:B")});
    EXPECT_EQ(cable.exitCode, 0);
    EXPECT_TRUE(cable.outText().contains(QStringLiteral("\n# LineSettings\n")));

    // ENOENT shows as errno 2 in the Open Error line, followed by a "cannot open" line and exit 1.
    const auto missing = runQuellmar({QStringLiteral("info"), QStringLiteral("/dev/ttyNoSuch9")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.outText().contains(
        QStringLiteral("\nOpen Error [2] No such file or directory\ncannot open ")))
        << missing.outText().toStdString();

    // Each usage case pairs arguments with their exit code: no device, two devices and an unknown
    // option each give 2, and --help gives 0.
    const struct
    {
        QStringList args;
        int exitCode;
    } usage[] = {
        {{QStringLiteral("info")}, 2},
        {{QStringLiteral("info"), QStringLiteral("COM1"), QStringLiteral("COM2")}, 2},
        {{QStringLiteral("info"), QStringLiteral("--bogus")}, 2},
        {{QStringLiteral("info"), QStringLiteral("--help")}, 0},
    };
    for (const auto& c : usage) {
        const auto run = runQuellmar(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
    }
    // --help is run once more so that its text can be checked for the meaning of the exit codes.
    const auto help = runQuellmar({QStringLiteral("info"), QStringLiteral("--help")});
    EXPECT_TRUE(help.outText().contains(QStringLiteral("0 the report was made, 1 no report: the "
                                                       "device could not be opened")))
        << help.outText().toStdString();
}

// What is no serial device, or no name of one, gets a plain sentence and exit 1; a path is
// quoted with its control characters escaped.
TEST(InfoCommand, WhatIsNoSerialDeviceIsSaidPlainly)
{
    test::coreApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // A FIFO must be named as one without ever being opened as a port.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString plain = dir.filePath(QStringLiteral("plain"));
    // The temporary QFile creates an empty regular file and closes it at the end of the statement.
    QFile(plain).open(QIODevice::WriteOnly);
    // The newline in this name must come out as \x0a, so it cannot break the report into more
    // lines.
    const QString newline = dir.filePath(QStringLiteral("a\nb"));
    QFile(newline).open(QIODevice::WriteOnly);
    // U+009B is encoded in the path as the two UTF-8 bytes c2 9b, and the expected text escapes
    // each byte on its own.
    const QString c1 = dir.filePath(QStringLiteral("c\u009b31md"));
    QFile(c1).open(QIODevice::WriteOnly);
    // The same range sentence answers COM0, COM129 and a number far too big for any integer type,
    // so a too-large number gives no other message.
    const QString range = QStringLiteral(
        "is out of range: the COM names go from COM1 to COM128 (/dev/ttyS0 to /dev/ttyS127)");
    // Each case gives a name and a piece of text that the output must contain.
    const struct
    {
        QString name;
        QString says;
    } cases[] = {
        {QStringLiteral("/dev/null"),
         QStringLiteral("/dev/null is a character device without terminal settings (TCGETS: "
                        "Inappropriate ioctl for device), not a serial device\n")},
        {fifo, fifo + QStringLiteral(" is a FIFO, not a serial device\n")},
        {plain, plain + QStringLiteral(" is a regular file, not a serial device\n")},
        {dir.path(), dir.path() + QStringLiteral(" is a directory, not a serial device\n")},
        {newline, dir.filePath(QStringLiteral("a\\x0ab is a regular file"))},
        {c1, dir.filePath(QStringLiteral("c\\xc2\\x9b31md is a regular file"))},
        {QStringLiteral("COM0"), QStringLiteral("COM0 ") + range},
        {QStringLiteral("COM129"), QStringLiteral("COM129 ") + range},
        {QStringLiteral("COM99999999999999999999"),
         QStringLiteral("COM99999999999999999999 ") + range},
    };
    for (const auto& c : cases) {
        const auto run = runQuellmar({QStringLiteral("info"), c.name});
        EXPECT_EQ(run.exitCode, 1) << c.name.toStdString();
        EXPECT_TRUE(run.outText().contains(c.says)) << run.outText().toStdString();
        // Each of these cases gives a plain sentence in place of the "Open Error [n]" line that a
        // failed open gives.
        EXPECT_FALSE(run.outText().contains(QStringLiteral("Error [")))
            << run.outText().toStdString();
        // The banner and the sentence make five LF in all. A raw newline from the a\nb name would
        // make it six.
        EXPECT_EQ(run.outText().count(u'\n'), 5)
            << "the banner and the sentence: " << run.outText().toStdString();
    }
}

} // namespace
} // namespace quellmar
