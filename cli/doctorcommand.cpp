// quellmar doctor [DEVICE...]: why a serial device cannot be opened, and how to fix it.

#include "cli/commands.h"
#include "tools/portdoctor.h"

namespace quellmar::cli {

namespace {

const char* const kDoctorHelp =
    "usage: quellmar doctor [--baud RATE]... [DEVICE...]\n"
    "Examines each DEVICE (COM1..COM128 or a device path; every serial device when none is\n"
    "named) and reports, each finding with the command that fixes it:\n"
    "  - whether this user may open it: owner, group and mode against the user's groups, and\n"
    "    \"in dialout, but this login started before\" when a new group needs a new login;\n"
    "  - the processes that hold it or have locked it (lock files under /var/lock, /run/lock);\n"
    "  - ModemManager running and not told to ignore it; brltty's udev rules naming the\n"
    "    adapter, and adapters whose serial device brltty took;\n"
    "  - the driver, the USB identity, the stable /dev/serial/by-id path, the FTDI latency\n"
    "    timer;\n"
    "  - whether the kernel keeps the baud rates: 9600, 115200 and 250000 (a custom rate) by\n"
    "    default, or each RATE given.\n"
    "Nothing is changed: the device is opened only when the user may and no other program\n"
    "has it (without waiting for a carrier, at most 2 s), each rate is set and read back,\n"
    "and the old settings are put back exactly as they were read, speeds included. What\n"
    "could not be read is reported. A device \"can be used\" only once it was opened and\n"
    "looked at; a path that cannot even be looked at (a folder this user may not enter, a\n"
    "loop of links, a name too long) cannot be used. Pseudo-terminals get advice that fits\n"
    "them; /dev/ptmx, /dev/tty and the consoles are no serial devices.\n"
    "For tests, --root DIR (or QUELLMAR_DOCTOR_ROOT) reads /sys, /proc, /dev, /etc and /run\n"
    "below DIR.\n"
    "Exit codes: 0 every device named can be opened and configured, 1 a finding blocks one\n"
    "or one could not be examined, 2 bad usage.\n";

} // namespace

const char* doctorHelpText()
{
    return kDoctorHelp;
}

int doctorCommand(const QStringList& args)
{
    DoctorOptions options;
    // The environment gives the first value, so a --root on the command line overrides it.
    options.root = doctorRootFromEnvironment();
    std::vector<std::string> devices;
    // Options and devices may come in any order. Each --baud adds one more rate, so several rates
    // can be checked in one run.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == u"--help" || arg == u"-h") {
            printOut(QString::fromLatin1(kDoctorHelp));
            return 0;
        }
        if (arg == u"--root" || arg == u"--baud") {
            if (i + 1 >= args.size()) {
                printError(
                    QStringLiteral("%1 needs a value (see quellmar doctor --help)").arg(arg));
                return 2;
            }
            // The pre-increment uses up the value, so it is never taken as a device name.
            const QString value = args[++i];
            if (arg == u"--root") {
                // The argument's own bytes are used rather than the QString, so a root that is not
                // UTF-8 still names the right folder.
                options.root = argumentBytes(args, i);
                continue;
            }
            bool ok = false;
            const uint rate = value.toUInt(&ok);
            // toUInt fails on text, signs and overflow. Together with these bounds, "0", "-5",
            // "abc" and 100000001 all give exit 2.
            if (!ok || rate == 0 || rate > 100'000'000) {
                printError(QStringLiteral("--baud takes a rate from 1 to 100000000, not \"%1\"")
                               .arg(value));
                return 2;
            }
            options.baudRates.push_back(rate);
            continue;
        }
        // Any other word beginning with '-' is refused as an option, and an empty word is refused
        // too, so neither reaches diagnoseDevices as a device.
        if (arg.isEmpty() || arg.startsWith(u'-')) {
            printError(
                QStringLiteral("unknown option \"%1\" (see quellmar doctor --help)").arg(arg));
            return 2;
        }
        // With no device named, the empty list is passed on as it is; the help text describes that
        // case as every serial device.
        devices.push_back(argumentBytes(args, i));
    }
    const DoctorReport report = diagnoseDevices(devices, options);
    printOut(QString::fromStdString(doctorReportText(report)));
    // The whole report is printed in either case; only the exit code tells whether every device is
    // usable.
    return report.allUsable() ? 0 : 1;
}

} // namespace quellmar::cli
