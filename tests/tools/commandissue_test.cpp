// The command issue tool's model with real commands: help runs, the command line, the output
// with its extra CR, abort, empty and large output, a command that cannot be started.

#include "support/serialrig.h"
#include "tools/commandissue.h"
#include "toolstest.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quellmar {
namespace {

// The bound, in milliseconds, for every wait on a model run in this file.
constexpr int kBoundMs = 20000;

// Waits for the run to end, with a bound.
bool waitFinished(CommandIssueModel& model)
{
    // If the run already ended, a spy created now would never see the signal, so the function
    // returns at once.
    if (!model.isRunning()) return true;
    QSignalSpy spy(&model, &CommandIssueModel::finished);
    return spy.wait(kBoundMs);
}

// A table with one command whose command line is `name parameter`.
std::vector<ToolCommand> table(const QString& name, const QString& parameter,
                               const QString& help = QStringLiteral("true"))
{
    // With ParameterOnly the command line is name, space, parameter. The help command defaults to
    // `true`.
    return {{name, ToolCommand::Kind::ParameterOnly, parameter, help}};
}

bool everyLfFollowsCr(const QString& text)
{
    // Returns false for an LF at index 0 or one not preceded by CR: "a\r\nb" passes, "\nb" and
    // "a\nb" fail.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) return false;
    return true;
}

QRegularExpression statusPattern(const QString& start)
{
    // Matches the whole status, e.g. "コマンド終了 経過時間 0.012 sec": the start text, then the seconds
    // with exactly three decimals.
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(start) +
                              QStringLiteral(" 経過時間 \\d+\\.\\d{3} sec$"));
}

class CommandIssue : public ::testing::Test
{
protected:
    void SetUp() override { test::coreApp(); }
};

TEST_F(CommandIssue, SelectingTheCommandRunsItsHelpAndTheParameterMakesTheCommandLine)
{
    CommandIssueModel model;
    // The default model has one command, stty, whose parameter and command line are checked here;
    // its host field is off.
    ASSERT_EQ(model.commands().size(), 1u);
    EXPECT_EQ(model.commands()[0].name, QStringLiteral("stty"));
    EXPECT_EQ(model.commandLine(), QStringLiteral("stty -F /dev/ttyS0 -a"));
    EXPECT_EQ(model.host(), QStringLiteral("localhost"));
    EXPECT_FALSE(model.hostEnabled());

    QSignalSpy parameters(&model, &CommandIssueModel::parameterChanged);
    // Selecting a command starts its help run at once: the model is running, cannot close, and
    // emits the command's parameter exactly once.
    model.selectCommand(0);
    EXPECT_TRUE(model.isRunning());
    EXPECT_TRUE(model.isHelpRun());
    EXPECT_FALSE(model.canClose());
    ASSERT_EQ(parameters.size(), 1);
    EXPECT_EQ(parameters[0][0].toString(), QStringLiteral("-F /dev/ttyS0 -a"));
    ASSERT_TRUE(waitFinished(model));

    // A help run ends with its own status text, distinct from the plain "コマンド終了" of an execute.
    EXPECT_TRUE(model.status().contains(statusPattern(QStringLiteral("HELPコマンド終了"))))
        << model.status().toStdString();
    EXPECT_TRUE(model.helpText().contains(QStringLiteral("stty")))
        << model.helpText().toStdString();
    // The help output also gets a CR before every LF, and nothing goes to the output box.
    EXPECT_TRUE(everyLfFollowsCr(model.helpText()));
    EXPECT_TRUE(model.outputText().isEmpty());
    EXPECT_FALSE(model.isHelpRun());
    EXPECT_TRUE(model.canClose());

    QSignalSpy lines(&model, &CommandIssueModel::commandLineChanged);
    // Changing the parameter rebuilds the command line and emits commandLineChanged once with the
    // new line.
    model.setParameter(QStringLiteral("-F /dev/ttyS2 -a"));
    EXPECT_EQ(model.commandLine(), QStringLiteral("stty -F /dev/ttyS2 -a"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0][0].toString(), QStringLiteral("stty -F /dev/ttyS2 -a"));
    EXPECT_EQ(model.parameter(), QStringLiteral("-F /dev/ttyS2 -a"));
}

TEST_F(CommandIssue, ACommandThatTakesAHostPutsItBetweenNameAndParameter)
{
    CommandIssueModel model({{QStringLiteral("echo"), ToolCommand::Kind::ParameterOnly,
                              QStringLiteral("one"), QStringLiteral("true")},
                             {QStringLiteral("ping"), ToolCommand::Kind::HostAndParameter,
                              QStringLiteral("-c 1"), QStringLiteral("true")}});
    EXPECT_EQ(model.commandLine(), QStringLiteral("echo one"));
    model.selectCommand(1);
    EXPECT_TRUE(model.hostEnabled());
    // For HostAndParameter the host sits between name and parameter: "ping localhost -c 1".
    EXPECT_EQ(model.commandLine(), QStringLiteral("ping localhost -c 1"));
    model.setHost(QStringLiteral("192.0.2.7"));
    EXPECT_EQ(model.commandLine(), QStringLiteral("ping 192.0.2.7 -c 1"));
    // The list is locked while the help run goes: another choice is ignored.
    model.selectCommand(0);
    EXPECT_EQ(model.currentCommand(), 1);
    ASSERT_TRUE(waitFinished(model));
    // The "-c 3" set here for ping must survive a switch to echo and back, which shows that each
    // command stores its own parameter.
    model.setParameter(QStringLiteral("-c 3"));
    model.selectCommand(0);
    EXPECT_FALSE(model.hostEnabled());
    EXPECT_EQ(model.commandLine(), QStringLiteral("echo one"));
    ASSERT_TRUE(waitFinished(model));
    model.selectCommand(1);
    EXPECT_EQ(model.parameter(), QStringLiteral("-c 3")) << "each command keeps its parameter";
    ASSERT_TRUE(waitFinished(model));
}

TEST_F(CommandIssue, SttyShowsTheSettingsOfAPseudoTerminal)
{
    // The pseudo-terminal gives stty a real terminal to show with -F.
    const test::PtyPeer pty;
    const QString slave = QString::fromStdString(pty.slavePath());

    CommandIssueModel model;
    model.setParameter(QStringLiteral("-F ") + slave + QStringLiteral(" -a"));
    // execute runs the command line itself, not the help, so isHelpRun stays false.
    model.execute();
    EXPECT_FALSE(model.isHelpRun());
    ASSERT_TRUE(waitFinished(model));
    EXPECT_TRUE(model.outputText().contains(QStringLiteral("speed")))
        << model.outputText().toStdString();
    EXPECT_TRUE(model.outputText().contains(QStringLiteral("baud")));
    EXPECT_TRUE(model.status().contains(statusPattern(QStringLiteral("コマンド終了"))))
        << model.status().toStdString();
}

TEST_F(CommandIssue, OutputOfBothStreamsGetsACrBeforeEveryLf)
{
    CommandIssueModel model(
        table(QStringLiteral("printf"), QStringLiteral("'a\\r\\nb\\n'; echo err >&2")));
    QSignalSpy help(&model, &CommandIssueModel::helpAppended);
    model.execute();
    ASSERT_TRUE(waitFinished(model));
    // An existing CR is kept and one more is added before the LF: "a\r\n" becomes "a\r\r\n", and
    // stderr's line follows stdout's.
    EXPECT_EQ(model.outputText(), QStringLiteral("a\r\r\nb\r\nerr\r\n"));
    EXPECT_TRUE(help.isEmpty()) << "a run's output goes to the output box only";
}

TEST_F(CommandIssue, AbortEndsTheCommandAndItsChildrenWithTheAbortedStatus)
{
    // The background sleep's pid is echoed first, and then a foreground sleep keeps the command
    // running.
    CommandIssueModel model(table(QStringLiteral("sleep"), QStringLiteral("5 & echo $!; sleep 5")));
    QSignalSpy output(&model, &CommandIssueModel::outputAppended);
    model.execute();
    // Running: the status tells the elapsed time; the background child's pid arrives.
    ASSERT_TRUE(output.wait(kBoundMs));
    EXPECT_TRUE(model.status().contains(statusPattern(QStringLiteral("コマンド実行中"))))
        << model.status().toStdString();
    const pid_t child = model.outputText().trimmed().toInt();
    ASSERT_GT(child, 0) << model.outputText().toStdString();
    const int childExit = int(::syscall(SYS_pidfd_open, child, 0)); // readable once it ends
    ASSERT_GE(childExit, 0) << errno;

    // The 4000 ms wait is shorter than the 5 s sleep, so a finish within it shows that the abort
    // cut the run short.
    model.execute();                // the button aborts while running ...
    EXPECT_TRUE(model.isRunning()); // ... and the run ends only with its finished message
    QSignalSpy finished(&model, &CommandIssueModel::finished);
    ASSERT_TRUE(finished.wait(4000)) << "abort did not end sleep 5 early";
    EXPECT_TRUE(model.status().contains(statusPattern(QStringLiteral("コマンド終了(中断)"))))
        << model.status().toStdString();
    EXPECT_FALSE(model.isRunning());

    // The background child was in the command's process group: it ends too.
    pollfd entry{childExit, POLLIN, 0};
    // poll returns 1 once the pidfd is readable, meaning the background child has ended.
    EXPECT_EQ(::poll(&entry, 1, kBoundMs), 1) << "the background child still runs";
    ::close(childExit);
}

TEST_F(CommandIssue, CommandThatPrintsNothingLeavesTheOutputEmpty)
{
    // An empty parameter leaves the command as `true`, which prints nothing, so outputAppended is
    // never emitted.
    CommandIssueModel model(table(QStringLiteral("true"), QString()));
    QSignalSpy appended(&model, &CommandIssueModel::outputAppended);
    model.execute();
    ASSERT_TRUE(waitFinished(model));
    EXPECT_TRUE(model.outputText().isEmpty());
    EXPECT_TRUE(appended.isEmpty());
    EXPECT_TRUE(model.status().contains(statusPattern(QStringLiteral("コマンド終了"))))
        << model.status().toStdString();
}

TEST_F(CommandIssue, TenMegabytesOfOutputKeepTheNewestLinesAndCountTheRest)
{
    // 10485760 bytes of 17-byte lines make 616809 whole lines and 7 bytes left over, because head
    // -c cuts the last line.
    constexpr qsizetype kBytes = 10 * 1024 * 1024;
    constexpr qsizetype kLine = 17; // "0123456789abcdef\n"
    CommandIssueModel model(
        table(QStringLiteral("yes"),
              QStringLiteral("0123456789abcdef | head -c ") + QString::number(kBytes)));
    QSignalSpy appended(&model, &CommandIssueModel::outputAppended);
    // The 5 ms timer counts ticks, to show that the event loop kept running while the output came
    // in.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    model.execute();
    ASSERT_TRUE(waitFinished(model));

    // What is kept is the newest whole lines, within the bounds; with what was dropped it is
    // the whole output.
    const qsizetype lines = kBytes / kLine;
    const QString& kept = model.outputText();
    const qsizetype keptLines = kept.count(QStringLiteral("0123456789abcdef\r\n"));
    // The kept lines may exceed kOutputLines by at most a quarter, but never fall below it.
    EXPECT_LE(keptLines, CommandIssueModel::kOutputLines + CommandIssueModel::kOutputLines / 4);
    EXPECT_GE(keptLines, CommandIssueModel::kOutputLines);
    // The kept text starts with a whole line, so trimming cuts only at line ends.
    EXPECT_TRUE(kept.startsWith(QStringLiteral("0123456789abcdef\r\n0123")));
    // left(7 + 2) is "\r\n0123456": the text ends with the cut-off 7-byte line after the last
    // CRLF.
    EXPECT_TRUE(kept.endsWith(QStringLiteral("\r\n0123456789abcdef").left(kBytes % kLine + 2)));
    // The cut-off last line has no LF, so dropped plus kept lines equal the 616809 whole lines.
    EXPECT_EQ(model.droppedOutputLines() + keptLines, lines);
    // Each LF gained a CR, so dropped plus kept characters equal 10485760 + 616809.
    EXPECT_EQ(model.droppedOutputChars() + kept.size(), kBytes + lines);
    EXPECT_GT(ticks, 0) << "the event loop was served while the output came";
    EXPECT_GT(appended.size(), 1);
    EXPECT_LT(appended.size(), 2000) << "the output is handed over in batches, not per read";
}

TEST(TextRing, KeepsTheNewestLinesWithinBothBoundsAndCountsTheRest)
{
    // The cases test the line bound, the character bound, one long line with no LF that still has
    // to be cut, and input small enough that nothing is dropped.
    const struct
    {
        qsizetype maxLines;
        qsizetype maxChars;
        QString piece;
        int pieces;
    } cases[] = {
        {10, 1000, QStringLiteral("line\n"), 100},          // the line bound
        {1000, 50, QStringLiteral("a longer line\n"), 100}, // the character bound
        {10, 100, QStringLiteral("no line end "), 100},     // one line over the character bound
        {10, 1000, QStringLiteral("few\n"), 5},             // nothing to drop
    };
    for (const auto& c : cases) {
        TextRing ring(c.maxLines, c.maxChars);
        QString whole;
        for (int i = 0; i < c.pieces; ++i) {
            ring.append(c.piece);
            whole += c.piece;
            // After every append, both counts stay within a quarter above their bounds, not only
            // at the end.
            EXPECT_LE(ring.lineBreaks(), c.maxLines + c.maxLines / 4);
            EXPECT_LE(ring.text().size(), c.maxChars + c.maxChars / 4);
        }
        // Whatever is kept is always the newest part of everything appended.
        EXPECT_TRUE(whole.endsWith(ring.text())) << c.piece.toStdString();
        EXPECT_EQ(ring.droppedChars() + ring.text().size(), whole.size());
        EXPECT_EQ(ring.droppedLines() + ring.lineBreaks(), whole.count(u'\n'));
        EXPECT_EQ(ring.lineBreaks(), ring.text().count(u'\n'));
        // Whole lines go where there are line ends.
        if (c.piece.endsWith(u'\n') && ring.droppedChars() > 0) {
            EXPECT_TRUE(ring.text().startsWith(c.piece)) << c.piece.toStdString();
        }
    }
}

TEST_F(CommandIssue, CommandThatCannotStartReportsItAndEndsNormally)
{
    // One argument longer than the system takes: the shell cannot be started with it.
    CommandIssueModel model(table(QStringLiteral("echo"), QString(300 * 1024, u'x')));
    QSignalSpy failed(&model, &CommandIssueModel::startFailed);
    model.execute();
    ASSERT_TRUE(waitFinished(model));
    // A start failure emits startFailed exactly once, and the run still ends with the normal
    // finished status.
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(model.status().contains(statusPattern(QStringLiteral("コマンド終了"))))
        << model.status().toStdString();
}

} // namespace
} // namespace quellmar
