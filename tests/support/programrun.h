#pragma once
// One command of the built program, run to its end: what it printed and how it ended.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quellmar::test {

struct ProgramRun
{
    int exitCode = -1; // -1 when it did not end in time, -2 when it crashed
    QByteArray out;    // standard output as written
    QString err;       // standard error; "did not finish" when it did not end in time

    QString outText() const { return QString::fromUtf8(out); }
};

// Runs `quellmar` of the build with `args`, bounded to 30 s.
ProgramRun runQuellmar(const QStringList& args);
// The same in an environment changed by `changes`: "NAME=VALUE" sets, "NAME" removes.
ProgramRun runQuellmar(const QStringList& args, const QStringList& changes);

} // namespace quellmar::test
