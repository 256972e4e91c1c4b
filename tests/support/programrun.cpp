#include "programrun.h"

#include <QProcess>

namespace quellmar::test {

ProgramRun runQuellmar(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(QUELLMAR_BINARY_DIR "/quellmar"), args);
    ProgramRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        run.err = QStringLiteral("did not finish");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace quellmar::test
