// quellmar info DEV: the COM information report of one device.

#include "cli/commands.h"
#include "tools/comreport.h"

namespace quellmar::cli {

namespace {

const char* const kInfoHelp =
    "usage: quellmar info DEV\n"
    "Prints what the system reports about the serial device DEV (COM1..COM128 for\n"
    "/dev/ttyS0../dev/ttyS127, or a device path such as /dev/ttyUSB0, null-modem:A):\n"
    "driver properties, termios settings, modem lines, error counters and sysfs facts.\n"
    "Nothing of the device is changed.\n"
    "Exit codes: 0 the report was made, 1 no report: the device could not be opened\n"
    "(the report says why and what to do), the path is not a serial device, or a COM\n"
    "name is out of range; 2 bad usage.\n";

} // namespace

const char* infoHelpText()
{
    return kInfoHelp;
}

int infoCommand(const QStringList& args)
{
    // Help is given only when it is the single word, so `info /dev/ttyUSB0 --help` has two words
    // and ends as a usage fault.
    if (args.size() == 1 &&
        (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        printOut(QString::fromLatin1(kInfoHelp));
        return 0;
    }
    // No device, two devices, an empty word or any word starting with '-' gives exit 2.
    if (args.size() != 1 || args[0].isEmpty() || args[0].startsWith(u'-')) {
        printError(
            QStringLiteral("info takes one device: quellmar info DEV (see quellmar info --help)"));
        return 2;
    }
    // The argument's raw bytes are used, so a device path that is not UTF-8 is opened as given.
    const PortFacts facts = readPortFacts(argumentBytes(args, 0));
    // The report's lines end with CR LF; a terminal wants LF.
    printOut(QString::fromUtf8(comReport(facts)).remove(u'\r'));
    // An open error or a refusal gives exit 1 even though the report, with its reason, has already
    // been printed.
    return facts.openError || !facts.refusal.empty() ? 1 : 0;
}

} // namespace quellmar::cli
