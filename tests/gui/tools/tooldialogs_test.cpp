// The COM information dialog and the command issue dialog as real widgets: what they show and
// how they answer the user while a command runs.

#include "gui/tools/cominfodialog.h"
#include "gui/tools/commandissuedialog.h"
#include "gui/tools/toolwindows.h"
#include "support/serialrig.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace quellmar {
namespace {

// Upper bound in milliseconds for a run of a command to finish; a run that reaches it counts as
// hung.
constexpr int kBoundMs = 20000;

// Finds a named child of the given type; if it is missing, EXPECT marks the test failed and null
// is returned, so callers check the pointers with ASSERT before using them.
template <typename T> T* child(QWidget& parent, const char* name)
{
    T* widget = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Returns true at once when nothing is running, because a finished signal already emitted would
// never reach a spy created now; otherwise waits up to boundMs for finished.
bool waitFinished(CommandIssueDialog& dialog, int boundMs = kBoundMs)
{
    if (!dialog.model().isRunning()) return true;
    QSignalSpy spy(&dialog.model(), &CommandIssueModel::finished);
    return spy.wait(boundMs);
}

using ToolDialogs = ::testing::Test;

TEST_F(ToolDialogs, ComInfoShowsTheReportOfTheChosenPort)
{
    ComInfoDialog dialog;
    dialog.show();
    auto* ports = child<QComboBox>(dialog, "portList");
    auto* report = child<QPlainTextEdit>(dialog, "reportText");
    auto* execute = child<QPushButton>(dialog, "executeButton");
    ASSERT_TRUE(ports && report && execute);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("COMツール"));
    EXPECT_GE(ports->count(), 130);
    EXPECT_EQ(ports->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(ports->itemText(127), QStringLiteral("COM128"));
    EXPECT_EQ(report->toPlainText(),
              QStringLiteral("COMポートのデフォルト設定を取得して表示します。"));
    EXPECT_TRUE(execute->isDefault());

    // A pseudo-terminal pair gives a real terminal device to query; the dialog is pointed at its
    // slave path.
    const test::PtyPeer pty;
    const QString slave = QString::fromStdString(pty.slavePath());
    ASSERT_FALSE(slave.isEmpty());
    // The port list is editable, so a device path can be typed with setEditText instead of being
    // chosen from the entries.
    ports->setEditText(slave);
    // The report is read right after the click with no wait, so the query runs within the click
    // and not later through the event loop.
    QTest::mouseClick(execute, Qt::LeftButton);
    const QString shown = report->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("#######################################\n"
                                                "# Default Status [") +
                                 slave + QStringLiteral("]\n")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\n# TCGETS\n")));
    // The report uses only line feeds, with no carriage returns.
    EXPECT_FALSE(shown.contains(u'\r'));

    // A missing device yields the open error, errno 2 with its text, after the report's header.
    ports->setEditText(QStringLiteral("/dev/ttyNoSuchDevice3"));
    QTest::mouseClick(execute, Qt::LeftButton);
    EXPECT_TRUE(report->toPlainText().contains(
        QStringLiteral("#\n\nOpen Error [2] No such file or directory\n")))
        << report->toPlainText().toStdString();
}

TEST_F(ToolDialogs, ComInfoDiagnosesTheChosenPort)
{
    ComInfoDialog dialog;
    auto* ports = child<QComboBox>(dialog, "portList");
    auto* report = child<QPlainTextEdit>(dialog, "reportText");
    auto* diagnose = child<QPushButton>(dialog, "diagnoseButton");
    ASSERT_TRUE(ports && report && diagnose);
    EXPECT_EQ(diagnose->text(), QStringLiteral("診断"));

    auto* execute = child<QPushButton>(dialog, "executeButton");
    QSignalSpy shown(&dialog, &ComInfoDialog::diagnosisShown);
    // The doctor runs beside the window: the buttons wait for it, the window answers.
    const auto diagnoseAndWait = [&] {
        QTest::mouseClick(diagnose, Qt::LeftButton);
        // The findings come back through the event loop, which has not run yet.
        EXPECT_TRUE(dialog.isDiagnosing());
        EXPECT_FALSE(diagnose->isEnabled() || execute->isEnabled());
        EXPECT_EQ(report->toPlainText(), QStringLiteral("診断しています…"));
        // Waits up to ten seconds for diagnosisShown; clear then empties the spy so that the next
        // call waits for a new emission.
        EXPECT_TRUE(shown.wait(10000));
        EXPECT_FALSE(dialog.isDiagnosing());
        EXPECT_TRUE(diagnose->isEnabled() && execute->isEnabled());
        shown.clear();
    };

    const test::PtyPeer pty;
    const QString slave = QString::fromStdString(pty.slavePath());
    ports->setEditText(slave);
    diagnoseAndWait();
    // The pty slave can be opened, so the findings begin with its path followed by "can be used".
    EXPECT_TRUE(report->toPlainText().startsWith(slave + QStringLiteral(": can be used\n")))
        << report->toPlainText().toStdString();
    ports->setEditText(QStringLiteral("/dev/ttyNoSuchDevice3"));
    diagnoseAndWait();
    EXPECT_TRUE(
        report->toPlainText().contains(QStringLiteral("/dev/ttyNoSuchDevice3 does not exist")))
        << report->toPlainText().toStdString();
}

TEST_F(ToolDialogs, ChoosingTheCommandShowsItsHelpAndTheParameterBuildsTheCommandLine)
{
    CommandIssueDialog dialog;
    dialog.show();
    auto* list = child<QTreeWidget>(dialog, "commandList");
    auto* parameter = child<QLineEdit>(dialog, "parameterEdit");
    auto* commandLine = child<QLineEdit>(dialog, "commandLineEdit");
    auto* status = child<QLineEdit>(dialog, "statusEdit");
    auto* help = child<QPlainTextEdit>(dialog, "helpBox");
    auto* output = child<QPlainTextEdit>(dialog, "outputBox");
    auto* host = child<QLineEdit>(dialog, "hostEdit");
    ASSERT_TRUE(list && parameter && commandLine && status && help && output && host);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("コマンド発行ツール"));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("stty"));
    // The host field exists and holds localhost but is not shown.
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(host->text(), QStringLiteral("localhost"));
    EXPECT_TRUE(commandLine->isReadOnly());
    EXPECT_TRUE(status->isReadOnly());

    // Choosing the command starts its help run in the model; the status, help and parameter are
    // filled only once that run ends, hence the wait.
    list->setCurrentItem(list->topLevelItem(0));
    ASSERT_TRUE(waitFinished(dialog));
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("HELPコマンド終了 経過時間 ")))
        << status->text().toStdString();
    EXPECT_TRUE(help->toPlainText().contains(QStringLiteral("stty")));
    EXPECT_FALSE(help->toPlainText().contains(u'\r'));
    EXPECT_TRUE(output->toPlainText().isEmpty());
    // Choosing the command fills in its default parameter.
    EXPECT_EQ(parameter->text(), QStringLiteral("-F /dev/ttyS0 -a"));

    parameter->clear();
    // keyClicks types one character at a time and the command line follows each change, ending as
    // the command name, a space and the parameter.
    QTest::keyClicks(parameter, QStringLiteral("-F /dev/ttyS3 -a"));
    EXPECT_EQ(commandLine->text(), QStringLiteral("stty -F /dev/ttyS3 -a"));
}

TEST_F(ToolDialogs, WhileACommandRunsTheButtonAbortsAndTheWindowStaysOpen)
{
    // A single command, sleep with parameter 5, which is still running when the abort is clicked.
    CommandIssueDialog dialog(nullptr, {{QStringLiteral("sleep"), ToolCommand::Kind::ParameterOnly,
                                         QStringLiteral("5"), QStringLiteral("true")}});
    dialog.show();
    auto* execute = child<QPushButton>(dialog, "executeButton");
    auto* list = child<QTreeWidget>(dialog, "commandList");
    auto* parameter = child<QLineEdit>(dialog, "parameterEdit");
    auto* status = child<QLineEdit>(dialog, "statusEdit");
    ASSERT_TRUE(execute && list && parameter && status);
    EXPECT_EQ(execute->text(), QStringLiteral("実行"));

    QTest::mouseClick(execute, Qt::LeftButton);
    EXPECT_EQ(execute->text(), QStringLiteral("中断"));
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(parameter->isEnabled());
    // While the run lasts, close is refused and Escape leaves the dialog visible.
    EXPECT_FALSE(dialog.close());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());

    QSignalSpy finished(&dialog.model(), &CommandIssueModel::finished);
    // The second click asks to abort; the button keeps its abort text until finished arrives,
    // which must happen within 4 seconds, well before sleep's five.
    QTest::mouseClick(execute, Qt::LeftButton);
    EXPECT_EQ(execute->text(), QStringLiteral("中断")) << "until the run has ended";
    ASSERT_TRUE(finished.wait(4000));
    EXPECT_EQ(execute->text(), QStringLiteral("実行"));
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("コマンド終了(中断) 経過時間 ")))
        << status->text().toStdString();
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(parameter->isEnabled());
    EXPECT_TRUE(dialog.close());
}

TEST_F(ToolDialogs, TenMegabytesOfOutputLeaveTheNewestLinesAndANoteOfTheRest)
{
    // The parameter pipes yes into head -c, so the output is exactly kBytes bytes of the repeated
    // line, with the final line cut at the byte limit.
    constexpr int kBytes = 10 * 1024 * 1024;
    CommandIssueDialog dialog(
        nullptr, {{QStringLiteral("yes"), ToolCommand::Kind::ParameterOnly,
                   QStringLiteral("0123456789abcdef | head -c ") + QString::number(kBytes),
                   QStringLiteral("true")}});
    dialog.show();
    auto* output = child<QPlainTextEdit>(dialog, "outputBox");
    ASSERT_TRUE(output);
    int ticks = 0;
    // A 5 ms timer counts how often the event loop ran during the run; zero ticks would mean the
    // output was read while the loop was blocked.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    QTest::mouseClick(child<QPushButton>(dialog, "executeButton"), Qt::LeftButton);
    // Ten megabytes through the window take a few seconds of processor time; a busy machine
    // (or the sanitizers) stretches that well past the usual bound.
    ASSERT_TRUE(waitFinished(dialog, 4 * kBoundMs));

    // The box holds the newest lines, the last one cut as it came; a line above it says how
    // much went.
    EXPECT_EQ(output->document()->blockCount(), CommandIssueModel::kOutputLines + 1);
    // The last block begins with the repeated text but ends where head stopped, not at a line end.
    EXPECT_TRUE(output->document()->lastBlock().text().startsWith(QStringLiteral("0123")));
    QLabel* note = dialog.outputNote();
    EXPECT_TRUE(note->isVisible());
    // The note shows the number of dropped lines that the model counted.
    EXPECT_TRUE(note->text().contains(QString::number(dialog.model().droppedOutputLines())))
        << note->text().toStdString();
    // A new run starts without the note.
    dialog.model().selectCommand(0);
    // Selecting the command hides the note at once; the wait that follows lets the help run it
    // started end before the dialog is destroyed.
    EXPECT_FALSE(note->isVisible());
    ASSERT_TRUE(waitFinished(dialog));
    EXPECT_GT(ticks, 0) << "the event loop was served while the output came";
}

TEST_F(ToolDialogs, EachToolActionShowsOneWindowBesideTheMainWindow)
{
    QWidget mainWindow;
    mainWindow.show();
    QAction comInfo(QStringLiteral("COMﾂｰﾙ(&C)..."), &mainWindow);
    QAction commandIssue(QStringLiteral("ｺﾏﾝﾄﾞ発行ﾂｰﾙ(&N)..."), &mainWindow);
    // The main window is given as parent, so the dialogs that ToolWindows makes are its children
    // and are found by findChildren.
    ToolWindows tools(&mainWindow);
    tools.connectActions(&comInfo, &commandIssue);
    // No window exists before the first trigger.
    EXPECT_EQ(tools.comInfo(), nullptr);

    for (int i = 0; i < 2; ++i) {
        comInfo.trigger();
        commandIssue.trigger();
    }
    EXPECT_EQ(mainWindow.findChildren<ComInfoDialog*>().size(), 1);
    EXPECT_EQ(mainWindow.findChildren<CommandIssueDialog*>().size(), 1);
    ASSERT_TRUE(tools.comInfo() && tools.commandIssue());
    EXPECT_TRUE(tools.comInfo()->isVisible());
    EXPECT_TRUE(tools.commandIssue()->isVisible());
    EXPECT_FALSE(tools.comInfo()->isModal());
    EXPECT_FALSE(tools.commandIssue()->isModal());

    // A closed window comes back as it was left.
    ComInfoDialog* first = tools.comInfo();
    // Closing only hides the dialog, so the next trigger shows the same object again instead of
    // making a new one.
    first->close();
    comInfo.trigger();
    EXPECT_EQ(tools.comInfo(), first);
    EXPECT_TRUE(first->isVisible());
}

} // namespace
} // namespace quellmar

// The application lives for the whole run and ends before the program does, with everything
// it holds.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Without a display the offscreen platform is used, while a platform already named in the
    // environment is kept; QApplication reads this when it is constructed, so it must be set
    // first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
