// quellmar: with a sub-command it works without a display and prints UTF-8.

#include "cli/commands.h"
#include "cli/help.h"
#include "settings/appsettings.h"
#include "settings/language.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quellmar::cli {

namespace {

// The program's arguments as bytes, the program's name first.
std::vector<std::string>& rawArguments()
{
    // A function-local static, so it is empty until headlessMain assigns argv to it; argumentBytes
    // called before that falls back to the word's UTF-8 bytes.
    static std::vector<std::string> arguments;
    return arguments;
}

} // namespace

std::string argumentBytes(const QStringList& args, qsizetype index)
{
    const std::vector<std::string>& raw = rawArguments();
    // Aligns `args` with the end of the raw list, as `args` is taken to be a tail of argv: with
    // raw {quellmar, run, a, b}, args {a, b} and index 1, at = 4 - 2 + 1 = 3, giving "b".
    const qsizetype at = qsizetype(raw.size()) - args.size() + index;
    const QString& word = args[index];
    // The raw bytes are returned only when they decode back to the same word.
    if (index >= 0 && at >= 0 && at < qsizetype(raw.size()) &&
        QString::fromLocal8Bit(raw[std::size_t(at)]) == word)
        return raw[std::size_t(at)];
    return word.toStdString();
}

void printError(const QString& message)
{
    const QByteArray utf8 = message.toUtf8();
    // Every error line gets the program-name prefix and its own newline.
    std::fprintf(stderr, "quellmar: %s\n", utf8.constData());
}

void printOut(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // No newline or flush is added; headlessMain flushes stdout once the command returns.
    std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), stdout);
}

int headlessMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (const auto setAside = setAsideUnusableSettingsStore()) printError(*setAside);
    // Recorded before any command runs, so argumentBytes can find the bytes.
    rawArguments().assign(argv, argv + argc);
    // Record texts in the window's language; the commands' own words stay English.
    ProgramTranslation translation;
    translation.install(programLanguage(storedLanguageChoice()));
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        std::fputs(usageText(), stderr);
        // Status 2 marks a usage error, as for an unknown command.
        return 2;
    }
    // Help and version requests are answered before any command name is looked up.
    if (const auto answered = answerHelpOrVersion(args)) return *answered;
    const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("set"), setCommand},
        {QStringLiteral("log"), logCommand},
        {QStringLiteral("ports"), portsCommand},
        {QStringLiteral("run"), runCommand},
        {QStringLiteral("info"), quellmar::cli::infoCommand},
        {QStringLiteral("doctor"), quellmar::cli::doctorCommand},
    };
    const QString name = args.takeFirst();
    const auto it = commands.find(name);
    if (it == commands.end()) {
        printError(QStringLiteral("unknown command \"%1\"").arg(name));
        std::fputs(usageText(), stderr);
        return 2;
    }
    const int rc = it->second(args);
    // Text from printOut may still sit in stdout's buffer.
    std::fflush(stdout);
    return rc;
}

} // namespace quellmar::cli
