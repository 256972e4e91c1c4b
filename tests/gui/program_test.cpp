// The program itself: a sub-command runs without any display, while no argument, a set file or
// a log file opens the window.

#include "log/logfile.h"
#include "log/logstore.h"
#include "settings/commset.h"
#include "support/oddpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The binary and demo set paths come from build-time macros, so the tests run the program as
// built, whatever their own working directory is.
const QString kProgram = QStringLiteral(QUELLMAR_BINARY_DIR "/quellmar");
const QString kDemoSet = QStringLiteral(QUELLMAR_SOURCE_DIR "/examples/demo.vkr");

struct ProgramRun
{
    // Stays -1 when the run timed out or crashed, so a test expecting 0 or 2 fails instead of
    // matching a default.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the built program with the given environment and, when dir is non-empty, in that working
// directory, then waits up to 60 seconds. On timeout the child is killed and the default result is
// returned, so exitCode stays -1 and both outputs are empty.
ProgramRun run(const QStringList& args, const QProcessEnvironment& env, const QString& dir = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (!dir.isEmpty()) process.setWorkingDirectory(dir);
    process.start(kProgram, args);
    ProgramRun result;
    if (!process.waitForFinished(60000)) {
        // The short wait after kill reaps the child before the QProcess is destroyed.
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    // A crash counts as -1 rather than as whatever exitCode() reports after an abnormal exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Removes all three variables, so Qt finds neither an X11 nor a Wayland display nor a forced
// platform; tests that want a display add one back.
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
    // An unknown sub-command must fail with exit 2 and name the problem on stderr.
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
    // The test expects nothing to answer on ":77"; the message must quote the display as given and
    // end with exit 2, as for a missing display.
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
    // The offscreen platform lets the window open without any display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Pointing XDG_CONFIG_HOME into the temporary directory keeps the run away from the user's
    // settings and lets the test find the written store below.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    const QString picture = dir.filePath(QStringLiteral("window.png"));
    env.insert(QStringLiteral("QUELLMAR_SCREENSHOT"), picture + QStringLiteral(":1"));
    // The temporary directory is also the working directory, so files the program writes relative
    // to it land there.
    const ProgramRun window = run({kDemoSet}, env, dir.path());
    EXPECT_EQ(window.exitCode, 0) << window.err.toStdString();
    // A non-empty screenshot shows the window was actually drawn before the exit with 0.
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
        // The log is written with the library's own writer, so the program reads a file in the
        // format it produces.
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

// The settings store and the screenshot are written as every file of the program: a FIFO or a
// device of their names (a link to one included) is neither waited on nor replaced; the window
// works without the stored settings and says so.
TEST(Program, NoSettingsStoreOrScreenshotTakesThePlaceOfWhatIsNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString nodes = dir.filePath(QStringLiteral("nodes"));
    ASSERT_TRUE(QDir().mkpath(nodes));
    std::vector<quellmar::test::OddPath> odd;
    for (const auto& path : quellmar::test::makeOddPaths(nodes, QStringLiteral(".node")))
        if (path.label == "FIFO" || path.label == "link to FIFO") odd.push_back(path);
    for (const auto& path : quellmar::test::makeDeviceNodes(nodes, QStringLiteral(".node")))
        if (path.label == "null device") odd.push_back(path);
    // Stops the test rather than letting it pass with nothing checked when no such node could be
    // made here.
    ASSERT_FALSE(odd.empty());
    const QString store = dir.filePath(QStringLiteral("config/korvane/Quellmar.conf"));
    const QString picture = dir.filePath(QStringLiteral("window.png"));
    // The directory must exist so that the link can be created at the store's path.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store).absolutePath()));
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QUELLMAR_SCREENSHOT"), picture + QStringLiteral(":1"));
    for (const auto& path : odd) {
        for (const QString& name : {store, picture}) {
            // Each round replaces whatever the last round left, so both the store and the
            // screenshot become links to the same node.
            QFile::remove(name);
            ASSERT_TRUE(QFile::link(path.path, name));
        }
        // Taken before the run so that the node can be compared afterwards to detect its
        // replacement.
        const std::string node = quellmar::test::nodeOf(path.path);
        const ProgramRun window = run({kDemoSet}, env, dir.path());
        EXPECT_EQ(window.exitCode, 0) << path.label << ": " << window.err.toStdString();
        const QString err = QString::fromUtf8(window.err);
        EXPECT_TRUE(err.contains(QStringLiteral("the settings store %1 is %2, not a regular file")
                                     .arg(store, path.kind)))
            << path.label << ": " << window.err.toStdString();
        EXPECT_TRUE(err.contains(
            QStringLiteral("screenshot: %1 is %2, not a regular file").arg(picture, path.kind)))
            << path.label << ": " << window.err.toStdString();
        // Runs with the same environment, so the sub-command also meets the linked store and must
        // still succeed.
        const ProgramRun command =
            run({QStringLiteral("set"), QStringLiteral("show"), kDemoSet}, env);
        EXPECT_EQ(command.exitCode, 0) << path.label << ": " << command.err.toStdString();
        // The node is unchanged and both links still point at it, so neither run deleted the links
        // or wrote a regular file in their place.
        EXPECT_EQ(quellmar::test::nodeOf(path.path), node) << path.label << ": replaced";
        EXPECT_EQ(QFile::symLinkTarget(store), path.path) << path.label;
        EXPECT_EQ(QFile::symLinkTarget(picture), path.path) << path.label;
    }
}
