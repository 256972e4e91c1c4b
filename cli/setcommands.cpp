// quellmar set show SET.vkr | quellmar set make SET.json OUT.vkr

#include "cli/commands.h"
#include "platform/regularfile.h"
#include "settings/setfile.h"
#include "settings/setjson.h"
#include "settings/setranges.h"

#include <QFile>

namespace quellmar::cli {

namespace {

// Reads the set file into a CommSet and prints it as JSON; a read failure reports the numeric
// result code together with its reason, and exits with 2.
int showSet(const QString& path)
{
    CommSet set;
    const int result = ReadCommSetFile(set, path);
    if (result != SetFileOk) {
        printError(QStringLiteral("cannot read set file %1: %2 (%3)")
                       .arg(path)
                       .arg(result)
                       .arg(setFileFailureReason(path, result)));
        return 2;
    }
    printOut(QString::fromUtf8(commSetToJsonText(set)));
    return 0;
}

int makeSet(const QString& jsonPath, const QString& outPath)
{
    // A file or a pipe with a writer; a FIFO without one, a terminal or a device is refused.
    const auto jsonFile = openInputFile(jsonPath);
    if (!jsonFile) {
        printError(QStringLiteral("cannot read %1: %2").arg(jsonPath, jsonFile.error().reason));
        return 2;
    }
    // readAll can stop early on a read error, so the device's error state is checked afterwards
    // instead of trusting the returned bytes.
    const QByteArray json = (*jsonFile)->readAll();
    if ((*jsonFile)->error() != QFileDevice::NoError) {
        printError(QStringLiteral("cannot read %1: %2").arg(jsonPath, (*jsonFile)->errorString()));
        return 2;
    }
    // Parsing comes first and the range check second, so a set is written only after passing both,
    // and no out-of-range value reaches the output file.
    const Result<CommSet, QString> set = commSetFromJsonText(json);
    if (!set) {
        printError(QStringLiteral("%1: %2").arg(jsonPath, set.error()));
        return 2;
    }
    if (const auto outside = firstValueOutOfRange(*set)) {
        printError(QStringLiteral("%1: %2").arg(jsonPath, *outside));
        return 2;
    }
    // The write failure carries its action as a std::string, which is converted for the message.
    const Result<void> written = writeCommSetFile(*set, outPath);
    if (!written) {
        printError(QStringLiteral("cannot write set file %1: %2")
                       .arg(outPath, QString::fromStdString(written.error().action)));
        return 2;
    }
    return 0;
}

} // namespace

// The subcommand and the exact argument count must both match: "show a b" has three arguments and
// gets the usage line. Every failure returns 2 and success returns 0.
int setCommand(const QStringList& args)
{
    const QString sub = args.value(0);
    if (sub == QLatin1String("show") && args.size() == 2) return showSet(args.at(1));
    if (sub == QLatin1String("make") && args.size() == 3) return makeSet(args.at(1), args.at(2));
    printError(QStringLiteral("usage: quellmar set show SET.vkr | quellmar set make SET.json "
                              "OUT.vkr"));
    return 2;
}

} // namespace quellmar::cli
