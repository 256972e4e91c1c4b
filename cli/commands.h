#pragma once
// The headless sub-commands. Each takes the words after its own name and returns the exit code:
// 0 success, 1 failure while working, 2 bad usage or an input file that cannot be read.

#include <QStringList>

#include <string>

namespace quellmar::cli {

int setCommand(const QStringList& args);    // set show | set make
int logCommand(const QStringList& args);    // log show | log export | log find
int portsCommand(const QStringList& args);  // ports
int runCommand(const QStringList& args);    // run
int infoCommand(const QStringList& args);   // info
int doctorCommand(const QStringList& args); // doctor

// The help texts of `info` and `doctor` (`info --help`, `help info`, ...).
const char* infoHelpText();
const char* doctorHelpText();
// The bytes of args[index] as the program was given them. A word that is no UTF-8 (a file
// name in another encoding) keeps its bytes here, where QStringList has replaced them. `args`
// is the tail of the program's arguments that a command gets.
std::string argumentBytes(const QStringList& args, qsizetype index);

// The program with a sub-command: runs it without a display and returns the exit code.
int headlessMain(int argc, char** argv);

// Prints `message` and a newline to standard error (UTF-8).
void printError(const QString& message);
// Prints `text` to standard output (UTF-8) as it is.
void printOut(const QString& text);

} // namespace quellmar::cli
