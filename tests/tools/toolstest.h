#pragma once
// The event loop the runner's signals need in the tests of tools/, and the built program run
// with arguments that are no UTF-8.

#include "support/programrun.h"

#include <QCoreApplication>
#include <QProcess>

#include <string>
#include <vector>

namespace quellmar::test {

inline QCoreApplication& coreApp()
{
    static int argc = 1;
    static char name[] = "test_tools";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

// `quellmar` with arguments given as bytes, which need not be UTF-8 (QProcess passes its
// arguments as UTF-8): a shell makes each one from octal escapes. An argument must not end with
// a newline, which the shell's command substitution takes off.
inline ProgramRun runQuellmarWithBytes(const std::vector<std::string>& args)
{
    QString script = QStringLiteral("exec \"$0\"");
    QStringList shellArgs{QStringLiteral("-c"), QString(),
                          QStringLiteral(QUELLMAR_BINARY_DIR "/quellmar")};
    for (std::size_t i = 0; i < args.size(); ++i) {
        script += QStringLiteral(" \"$(printf \"${%1}\")\"").arg(i + 1);
        QString octal;
        for (const char c : args[i])
            octal += QStringLiteral("\\%1").arg(unsigned(static_cast<unsigned char>(c)), 3, 8,
                                                QLatin1Char('0'));
        shellArgs << octal;
    }
    shellArgs[1] = script;
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), shellArgs);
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
