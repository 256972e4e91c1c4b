// quellmar: without arguments, or with a set file, the window; with a sub-command it works
// without a display.

#include "cli/commands.h"
#include "gui/app/application.h"

#include <QString>

#include <cstring>

namespace {

// The argument is a communication set file rather than a sub-command.
bool isSetFileArgument(const char* argument)
{
    const QString text = QString::fromLocal8Bit(argument);
    return text.endsWith(QStringLiteral(".vkr"), Qt::CaseInsensitive);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc <= 1) return quellmar::runWindowProgram(argc, argv, {});
    if (argc == 2 && isSetFileArgument(argv[1]))
        return quellmar::runWindowProgram(1, argv, QString::fromLocal8Bit(argv[1]));
    return quellmar::cli::headlessMain(argc, argv);
}
