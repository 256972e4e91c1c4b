#pragma once
// The help texts of the headless commands and the version text.

#include <QStringList>

#include <optional>

namespace quellmar::cli {

// The program's usage (all commands), for standard error after a usage fault.
const char* usageText();
// `--help`, `-h`, `help [COMMAND]`, `--version`, and `COMMAND ... --help` (or `-h`): prints the
// text on standard output and gives the exit code 0; `help TOPIC` for a TOPIC that is no command
// names it on standard error with the usage and gives 2. Nullopt when `args` asks for none of
// them.
std::optional<int> answerHelpOrVersion(const QStringList& args);

} // namespace quellmar::cli
