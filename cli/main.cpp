// quellmar: with a sub-command it works without a display and prints UTF-8.

#include "cli/commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <map>

namespace quellmar::cli {

void printError(const QString& message)
{
    const QByteArray utf8 = message.toUtf8();
    std::fprintf(stderr, "quellmar: %s\n", utf8.constData());
}

void printOut(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), stdout);
}

namespace {

const char* const kUsage =
    "usage: quellmar                      start the window\n"
    "       quellmar set show SET.vkr\n"
    "       quellmar set make SET.json OUT.vkr\n"
    "       quellmar log show LOG.vkl [--set SET.vkr]\n"
    "       quellmar log export LOG.vkl (--csv OUT | --text OUT) [--set SET.vkr]\n"
    "         (log commands use the newest 9999 records of the file)\n"
    "       quellmar ports\n"
    "       quellmar info DEV                   (DEV: COM1..COM128 or a device path)\n"
    "       quellmar run SET.vkr [--port1 DEV] [--port2 DEV] [--for SECONDS] [--log OUT.vkl]\n"
    "                    [--max-log N] [--autosave DIR] [--quiet]\n";

} // namespace

int headlessMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("set"), setCommand},
        {QStringLiteral("log"), logCommand},
        {QStringLiteral("ports"), portsCommand},
        {QStringLiteral("run"), runCommand},
        {QStringLiteral("info"), quellmar::cli::infoCommand},
    };
    const QString name = args.takeFirst();
    const auto it = commands.find(name);
    if (it == commands.end()) {
        printError(QStringLiteral("unknown command \"%1\"").arg(name));
        std::fputs(kUsage, stderr);
        return 2;
    }
    const int rc = it->second(args);
    std::fflush(stdout);
    return rc;
}

} // namespace quellmar::cli
