#include "cli/commands.h"

namespace quellmar::cli {

int logCommand(const QStringList&)
{
    printError(QStringLiteral("log: not yet available"));
    return 2;
}

} // namespace quellmar::cli
