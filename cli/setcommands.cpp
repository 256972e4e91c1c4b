#include "cli/commands.h"

namespace quellmar::cli {

int setCommand(const QStringList&)
{
    printError(QStringLiteral("set: not yet available"));
    return 2;
}

} // namespace quellmar::cli
