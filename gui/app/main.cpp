// quellmar: without arguments, or with a set or log file, the window; with a sub-command it
// works without a display.

#include "cli/commands.h"
#include "gui/app/application.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// A file that the window opens: a communication set or a saved log (what the desktop hands
// over when one is double-clicked), told by its extension; anything else is a sub-command.
enum class WindowFile { None, Set, Log };

WindowFile windowFileOf(const char* argument)
{
    const QString text = QString::fromLocal8Bit(argument);
    if (text.endsWith(QStringLiteral(".vkr"), Qt::CaseInsensitive)) return WindowFile::Set;
    if (text.endsWith(QStringLiteral(".vkl"), Qt::CaseInsensitive)) return WindowFile::Log;
    return WindowFile::None;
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

int openWindow(int argc, char** argv, const quellmar::StartFiles& files)
{
    if (!hasDisplay()) {
        std::fputs("quellmar: there is no display to open the window on; the sub-commands work "
                   "without one (for example: quellmar run SET.vkr)\n",
                   stderr);
        return 2;
    }
    return quellmar::runWindowProgram(argc, argv, files);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc <= 1) return openWindow(argc, argv, {});
    if (argc == 2) {
        const QString file = QString::fromLocal8Bit(argv[1]);
        switch (windowFileOf(argv[1])) {
        case WindowFile::Set:
            return openWindow(1, argv, {file, {}});
        case WindowFile::Log:
            return openWindow(1, argv, {{}, file});
        case WindowFile::None:
            break;
        }
    }
    return quellmar::cli::headlessMain(argc, argv);
}
