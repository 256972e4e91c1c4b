/*
 * Runs the built quellmar binary as a child process in the current environment, optionally edited,
 * and collects its exit code and output. The one-argument form passes no changes.
 */
#include "programrun.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace quellmar::test {

ProgramRun runQuellmar(const QStringList& args)
{
    return runQuellmar(args, {});
}

ProgramRun runQuellmar(const QStringList& args, const QStringList& changes)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& change : changes) {
        // The split is at the first '=', so a value may contain more '='. "LANG=C" sets LANG,
        // while a bare "LANG" removes it.
        const qsizetype equals = change.indexOf(QLatin1Char('='));
        if (equals < 0)
            environment.remove(change);
        else
            environment.insert(change.left(equals), change.mid(equals + 1));
    }
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUELLMAR_BINARY_DIR "/quellmar"), args);
    ProgramRun run;
    // On timeout the process is killed and reaped for up to 5 s more, and exitCode stays -1.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        run.err = QStringLiteral("did not finish");
        return run;
    }
    // An abnormal exit reports -2 in place of an exit code that means nothing.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace quellmar::test
