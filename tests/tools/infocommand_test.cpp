// quellmar info, as the built program: its report and exit codes.

#include "platform/serialdevice.h"
#include "support/programrun.h"
#include "support/serialrig.h"
#include "toolstest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace quellmar {
namespace {

using test::runQuellmar;

TEST(InfoCommand, ExitCodesTellWhetherTheReportWasMade)
{
    test::coreApp();
    test::PtyPeer device;
    const QString slave = QString::fromStdString(device.slavePath());

    const auto pty = runQuellmar({QStringLiteral("info"), slave});
    {
        // Held by another program: the report names it.
        auto held = openSerialDevice(slave.toStdString());
        ASSERT_TRUE(held);
        const auto busy = runQuellmar({QStringLiteral("info"), slave});
        EXPECT_EQ(busy.exitCode, 1);
        EXPECT_TRUE(busy.outText().contains(QStringLiteral("\nOpen Error [16]\n")));
        EXPECT_TRUE(busy.outText().contains(QStringLiteral("Held by process %1").arg(::getpid())))
            << busy.outText().toStdString();
    }
    device.close();
    EXPECT_EQ(pty.exitCode, 0) << pty.err.toStdString();
    EXPECT_TRUE(pty.outText().startsWith(
        QStringLiteral("#######################################\n# Default Status [") + slave +
        u']'))
        << pty.outText().toStdString();
    EXPECT_TRUE(pty.outText().contains(QStringLiteral("\n# TCGETS\n")));
    EXPECT_FALSE(pty.out.contains('\r')) << "lines end with LF on the terminal";

    const auto cable = runQuellmar({QStringLiteral("info"), QStringLiteral("null-modem:B")});
    EXPECT_EQ(cable.exitCode, 0);
    EXPECT_TRUE(cable.outText().contains(QStringLiteral("\n# LineSettings\n")));

    const auto missing = runQuellmar({QStringLiteral("info"), QStringLiteral("/dev/ttyNoSuch9")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.outText().contains(QStringLiteral("\nOpen Error [2]\ncannot open ")))
        << missing.outText().toStdString();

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
    const auto help = runQuellmar({QStringLiteral("info"), QStringLiteral("--help")});
    EXPECT_TRUE(help.outText().contains(QStringLiteral("0 the report was made, 1 the device "
                                                       "could not be opened")))
        << help.outText().toStdString();
}

} // namespace
} // namespace quellmar
