// quellmar: without arguments, or with a set file, the window; with a sub-command it works
// without a display.

#include "cli/commands.h"
#include "gui/app/application.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// The argument is a communication set file rather than a sub-command.
bool isSetFileArgument(const char* argument)
{
    const QString text = QString::fromLocal8Bit(argument);
    return text.endsWith(QStringLiteral(".vkr"), Qt::CaseInsensitive);
}

// Without a display the window cannot open: a clear word instead of Qt's abort.
bool hasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

int openWindow(int argc, char** argv, const QString& setFile)
{
    if (!hasDisplay()) {
        std::fputs("quellmar: there is no display to open the window on; the sub-commands work "
                   "without one (for example: quellmar run SET.vkr)\n",
                   stderr);
        return 2;
    }
    return quellmar::runWindowProgram(argc, argv, setFile);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc <= 1) return openWindow(argc, argv, {});
    if (argc == 2 && isSetFileArgument(argv[1]))
        return openWindow(1, argv, QString::fromLocal8Bit(argv[1]));
    return quellmar::cli::headlessMain(argc, argv);
}
