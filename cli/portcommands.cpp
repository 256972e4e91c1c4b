// quellmar ports: the serial devices of this machine, one per line.

#include "cli/commands.h"
#include "platform/portlist.h"

namespace quellmar::cli {

int portsCommand(const QStringList& args)
{
    if (!args.isEmpty()) {
        printError(QStringLiteral("ports takes no arguments"));
        return 2;
    }
    for (const PortInfo& port : listSerialPorts())
        printOut(QString::fromStdString(portListLine(port)) + u'\n');
    return 0;
}

} // namespace quellmar::cli
