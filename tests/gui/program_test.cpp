// The program itself: a sub-command runs without any display, while no argument, a set file or
// a log file opens the window.

#include "log/logfile.h"
#include "log/logstore.h"
#include "settings/commset.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral(QUELLMAR_BINARY_DIR "/quellmar");
const QString kDemoSet = QStringLiteral(QUELLMAR_SOURCE_DIR "/examples/demo.vkr");

struct ProgramRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ProgramRun run(const QStringList& args, const QProcessEnvironment& env, const QString& dir = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (!dir.isEmpty()) process.setWorkingDirectory(dir);
    process.start(kProgram, args);
    ProgramRun result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    return env;
}

} // namespace

TEST(Program, SubCommandsNeedNoDisplay)
{
    const ProgramRun shown =
        run({QStringLiteral("set"), QStringLiteral("show"), kDemoSet}, withoutDisplay());
    EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_TRUE(shown.out.contains("\"setName\"")) << shown.out.toStdString();
    const ProgramRun unknown = run({QStringLiteral("frobnicate")}, withoutDisplay());
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("unknown command")) << unknown.err.toStdString();
    // The window needs a display: without one, a clear word and exit 2 (no abort).
    const ProgramRun window = run({}, withoutDisplay());
    EXPECT_EQ(window.exitCode, 2);
    EXPECT_TRUE(window.err.contains("no display")) << window.err.toStdString();
}

TEST(Program, AnUnreachableDisplayIsToldLikeAMissingOne)
{
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":77"));
    const ProgramRun window = run({}, env);
    EXPECT_EQ(window.exitCode, 2) << window.err.toStdString();
    EXPECT_TRUE(window.err.contains("quellmar: the display \":77\" cannot be reached"))
        << window.err.toStdString();
}

TEST(Program, ASetFileArgumentOpensTheWindowWithIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    const QString picture = dir.filePath(QStringLiteral("window.png"));
    env.insert(QStringLiteral("QUELLMAR_SCREENSHOT"), picture + QStringLiteral(":1"));
    const ProgramRun window = run({kDemoSet}, env, dir.path());
    EXPECT_EQ(window.exitCode, 0) << window.err.toStdString();
    EXPECT_GT(QFileInfo(picture).size(), 0);
    // The window saved its layout and the settings when it closed.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("config/korvane/Quellmar.conf"))));
}

// What the desktop hands over when a log file is double-clicked opens the window, not a
// sub-command.
TEST(Program, ALogFileArgumentOpensTheWindowWithIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("saved.VKL"));
    {
        quellmar::CommSet display;
        quellmar::LogStore saved(display);
        quellmar::LogRecord record;
        record.kind = 2;
        record.data = quellmar::ByteBuffer("HELLO");
        saved.AddLog(record, false);
        ASSERT_TRUE(bool(quellmar::WriteLogFile(saved, log)));
    }
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    const QString picture = dir.filePath(QStringLiteral("window.png"));
    env.insert(QStringLiteral("QUELLMAR_SCREENSHOT"), picture + QStringLiteral(":1"));
    const ProgramRun window = run({log}, env, dir.path());
    EXPECT_EQ(window.exitCode, 0) << window.err.toStdString();
    EXPECT_GT(QFileInfo(picture).size(), 0);
}
