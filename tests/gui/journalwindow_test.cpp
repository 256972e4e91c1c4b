// The journal window on generated folders: order across files, damage and a torn last record,
// the find bar over the journal, go to time, follow, and exports compared byte for byte with
// what `quellmar log export` writes for the same records.

#include "gui/log/journaltablemodel.h"
#include "gui/log/journalwindow.h"
#include "gui/log/logfindbar.h"

#include "log/logfile.h"
#include "log/statuscodes.h"
#include "settings/commset.h"
#include "support/logentries.h"
#include "support/programrun.h"
#include "support/testfiles.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

using namespace quellmar;
using quellmar::test::readAll;
using quellmar::test::runQuellmar;

namespace {

// Builds one record: kind 0 gets the code StatusStarted and every other kind gets code 0. All
// records share the same day and differ only in hour and minute, so the hour and minute alone fix
// each record's place in time order.
LogRecord at(int hour, int minute, int port, int kind, const QByteArray& data)
{
    LogRecord r;
    r.port = port;
    r.kind = kind;
    r.code = kind == 0 ? StatusStarted : 0;
    r.data = data;
    r.time = {2026, 12, 0, 13, std::uint16_t(hour), std::uint16_t(minute), 0, 0};
    return r;
}

QByteArray entries(const std::vector<LogRecord>& records)
{
    return test::logFileEntries(records);
}

// Each test gets a fresh temporary directory holding the "auto" folder, which SetUp fills with two
// log files. `window` stays empty until open() or the test builds one itself.
struct JournalWindowFixture : ::testing::Test
{
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("auto"));
    CommSet display;
    std::unique_ptr<JournalWindow> window;

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // ASSERT_* may only return from a void function, so a failed open or a short write ends this
    // helper. The test then carries on, and the missing data shows up in its own checks.
    static void write(const QString& path, const QByteArray& bytes, bool append = false)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(append ? QIODevice::Append : QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // The two files are named in the opposite order to their times: b14 holds 14:00–14:02 and a15
    // holds 15:00–15:30. The window must therefore sort by record time, not by file name.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        // Name order is not time order; the newest file ends in a torn record.
        write(folder + "/b14.vkl",
              logFileHeader() + entries({at(14, 0, 0, 0, {}), at(14, 1, 0, 1, "\x02HELLO\x03"),
                                         at(14, 2, 1, 2, "\x15NAK")}));
        // Two whole entries, then only the first 20 bytes of a third. The third record stays
        // incomplete until the follow test appends the remaining bytes with mid(20).
        write(folder + "/a15.vkl",
              logFileHeader() + entries({at(15, 0, 1, 1, "\x02nak\x03"), at(15, 30, 0, 2, "ok")}) +
                  entries({at(15, 31, 0, 2, "torn")}).left(20));
    }
    // The spy is connected before start() so that an indexFinished emitted during start itself is
    // still counted. wait() then allows up to 5 s for indexing to end.
    void open()
    {
        window = std::make_unique<JournalWindow>(QStringList{folder}, display);
        window->show();
        QSignalSpy indexed(window.get(), &JournalWindow::indexFinished);
        ASSERT_TRUE(window->start());
        ASSERT_TRUE(indexed.wait(5000));
    }
    QString cell(int row, int column) const
    {
        auto* model = window->model();
        return model->data(model->index(row, column)).toString();
    }
    // Opens the find bar only when it is hidden, because triggering the action on an open bar
    // could toggle it. Index 1 of the mode box is the hex mode and index 0 the text mode.
    void search(const char* text, bool hex = false)
    {
        LogFindBar* bar = window->findBar();
        if (!bar->isVisible()) window->findAction()->trigger();
        bar->modeBox()->setCurrentIndex(hex ? 1 : 0);
        bar->textEdit()->setText(QString::fromUtf8(text));
        settle();
    }
    // Until the search that runs has ended.
    void settle()
    {
        // A search is done when none is running and the bar's count text ends with the count
        // suffix. Checking only isSearching could pass in the moment before a new search starts.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !window->isSearching() &&
                       window->findBar()->countText().endsWith(QStringLiteral("件"));
            },
            5000));
    }
    // Checks every row of the model as it stands now, so while the filter is on, row numbers count
    // the filtered rows.
    std::vector<int> highlighted() const
    {
        std::vector<int> rows;
        for (int row = 0; row < window->model()->rowCount(); ++row)
            if (window->isHighlighted(row)) rows.push_back(row);
        return rows;
    }
    int current() const { return window->view()->currentIndex().row(); }
};

TEST_F(JournalWindowFixture, ShowsTheFilesAsOneHistoryWithTheLogsColumnsAndDetail)
{
    open();
    // Three records come from b14 and two from a15; the 20-byte fragment adds no row.
    ASSERT_EQ(window->model()->rowCount(), 5);
    const QStringList times{"14:00", "14:01", "14:02", "15:00", "15:30"};
    for (int row = 0; row < 5; ++row) {
        // Numbers run in time order and are padded to four digits, so row 0 shows "0001" and row 4
        // shows "0005".
        EXPECT_EQ(cell(row, JournalTableModel::ColumnNumber),
                  QStringLiteral("%1").arg(row + 1, 4, 10, QLatin1Char('0')));
        EXPECT_TRUE(cell(row, JournalTableModel::ColumnTime).contains(times[row]));
    }
    EXPECT_EQ(cell(0, JournalTableModel::ColumnContents), QStringLiteral("シリアル処理開始"));
    // 0007 is the byte count of "\x02HELLO\x03", followed by its first bytes in hex, 02 48 45 4C.
    EXPECT_TRUE(cell(1, JournalTableModel::ColumnContents).startsWith("Send:0007:0248 454C"));
    // The 14:02 record has port 1 and is shown as port 2.
    EXPECT_EQ(cell(2, JournalTableModel::ColumnId), QStringLiteral("2:(-)"));
    window->view()->setCurrentIndex(window->model()->index(2, 0));
    // The detail pane dumps the current record at offset 00000000. The bytes \x15 N A K appear as
    // 154E 414B.
    EXPECT_TRUE(window->detail()->toPlainText().contains("00000000: 154E 414B"))
        << window->detail()->toPlainText().toStdString();
    // Go to time: the first record at or after it.
    EXPECT_TRUE(window->goToTime({2026, 12, 0, 13, 14, 30, 0, 0}));
    // 14:30 falls between 14:02 (row 2) and 15:00, so the first record at or after it is row 3.
    EXPECT_EQ(current(), 3);
    // No record is at or after 16:00; the call returns false.
    EXPECT_FALSE(window->goToTime({2026, 12, 0, 13, 16, 0, 0, 0}));
}

TEST_F(JournalWindowFixture, FindCountsHighlightsFiltersAndGoesRound)
{
    open();
    window->findAction()->trigger();
    LogFindBar* bar = window->findBar();
    bar->caseBox()->setChecked(true);
    // With case on, "nak" matches only row 3's lower-case data and not row 2's "NAK".
    search("nak");
    EXPECT_EQ(highlighted(), (std::vector<int>{3}));
    bar->caseBox()->setChecked(false);
    settle();
    // Unchecking case starts a new search on its own, so settle() is enough without retyping the
    // text. Rows 2 and 3 now both match.
    EXPECT_EQ(highlighted(), (std::vector<int>{2, 3}));
    EXPECT_EQ(bar->countText(), QStringLiteral("2 件"));
    search("02 ?? ?? ?? 03", true);
    EXPECT_EQ(highlighted(), (std::vector<int>{3}));
    search("nak");
    window->view()->setCurrentIndex(window->model()->index(3, 0));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // F3 goes to the next match after row 3. None follows, so it wraps to the first match, row 2.
    QTest::keyClick(window.get(), Qt::Key_F3);
    EXPECT_EQ(current(), 2); // round the end
    // Shift+F3 searches backward from row 2, finds nothing before it and wraps to the last match,
    // row 3.
    QTest::keyClick(window.get(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(current(), 3);

    bar->filterBox()->setChecked(true);
    ASSERT_EQ(window->model()->rowCount(), 2);
    // Filtering keeps each record's number from the whole journal, so the two rows still read 0003
    // and 0004.
    EXPECT_TRUE(cell(0, JournalTableModel::ColumnNumber) == "0003");
    EXPECT_TRUE(cell(1, JournalTableModel::ColumnNumber) == "0004");
    // Escape in the text box ends the find. The filter is lifted and the highlights cleared.
    QTest::keyClick(bar->textEdit(), Qt::Key_Escape);
    EXPECT_EQ(window->model()->rowCount(), 5);
    EXPECT_TRUE(highlighted().empty());
}

TEST_F(JournalWindowFixture, ExportsMatchWhatTheCommandWritesForTheSameRecords)
{
    open();
    // The rows of Port 2, found with the filters alone.
    window->findAction()->trigger();
    LogFindBar* bar = window->findBar();
    // No search text is entered: the port choice plus the filter box alone narrow the view to the
    // two port-1 records at 14:02 and 15:00.
    bar->portBox()->setCurrentIndex(2);
    bar->filterBox()->setChecked(true);
    // The filter is applied after a delay, so the test polls the row count instead of reading it
    // at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->model()->rowCount() == 2; }, 5000));
    for (const auto& [format, option] : {std::pair{JournalExportFormat::Csv, "--csv"},
                                         std::pair{JournalExportFormat::Text, "--text"},
                                         std::pair{JournalExportFormat::Log, "--vkl"}}) {
        // false exports the rows the view shows, which here are the filtered rows. The same file
        // name is reused for each format.
        ASSERT_TRUE(window->exportRows(path("window.out"), format, false)) << option;
        const auto run =
            runQuellmar({"log", "export", folder, "--port", "2", option, path("command.out")});
        // Nobody finishes the torn record at the end of the newest file: the command, which looks
        // once, names it as damage once the file has rested, and exports the rest.
        ASSERT_EQ(run.exitCode, 2) << run.err.toStdString();
        // The incomplete third entry of a15.vkl is reported by its file and entry number.
        EXPECT_TRUE(run.err.contains(folder + "/a15.vkl: entry 3")) << run.err.toStdString();
        // The window's export must equal the command's output byte for byte for the same records.
        EXPECT_EQ(readAll(path("window.out")), readAll(path("command.out"))) << option;
    }
    // A selected range: rows 2..3 of the whole journal, as a log file.
    QTest::keyClick(bar->textEdit(), Qt::Key_Escape);
    // Selects rows 1 and 2 across columns 0..3. Rows selects whole rows, so the chosen column
    // range does not limit the selection.
    window->view()->selectionModel()->select(
        QItemSelection(window->model()->index(1, 0), window->model()->index(2, 3)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // true exports only the selected rows. The result is a new log file made of a header and those
    // two entries in time order.
    ASSERT_TRUE(window->exportRows(path("range.vkl"), JournalExportFormat::Log, true));
    EXPECT_EQ(readAll(path("range.vkl")),
              logFileHeader() +
                  entries({at(14, 1, 0, 1, "\x02HELLO\x03"), at(14, 2, 1, 2, "\x15NAK")}));
}

TEST_F(JournalWindowFixture, FollowShowsRecordsAsTheyAreWritten)
{
    open();
    ASSERT_EQ(window->model()->rowCount(), 5);
    // Connected before follow is turned on, so no emission is missed.
    QSignalSpy added(window.get(), &JournalWindow::recordsAdded);
    window->followAction()->setChecked(true);
    // The writer completes the torn record, then a new hour begins.
    write(folder + "/a15.vkl", entries({at(15, 31, 0, 2, "torn")}).mid(20), true);
    // Appending the last bytes completes the 15:31 entry, which then becomes row 6 in the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->model()->rowCount() == 6; }, 5000));
    // A file created after indexing must be picked up by follow as well, not only growth in files
    // already known.
    write(folder + "/c16.vkl", logFileHeader() + entries({at(16, 0, 0, 2, "next hour")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->model()->rowCount() == 7; }, 5000));
    EXPECT_TRUE(cell(6, JournalTableModel::ColumnTime).contains("16:00"));
    // The incomplete entry was completed before it could count as damage, so no fault is recorded.
    EXPECT_TRUE(window->journal().faults().isEmpty());
}

TEST_F(JournalWindowFixture, FollowShowsWhatTheAutoSaveWriterWrites)
{
    // The running program's writer, hourly files with a prefix, into a folder empty at first.
    const AutoSaveSettings settings{1, path("live"), "P"};
    // The folder starts empty, so indexing ends with zero rows.
    ASSERT_TRUE(QDir().mkpath(settings.directory));
    window = std::make_unique<JournalWindow>(QStringList{settings.directory}, display);
    window->show();
    QSignalSpy indexed(window.get(), &JournalWindow::indexFinished);
    ASSERT_TRUE(window->start());
    ASSERT_TRUE(indexed.wait(5000));
    ASSERT_EQ(window->model()->rowCount(), 0);
    window->followAction()->setChecked(true);
    // The saver is created after follow is on, so every record it writes arrives through follow.
    AutoSaver saver(settings);
    ASSERT_TRUE(saver.save(at(9, 0, 0, 2, "first")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->model()->rowCount() == 1; }, 5000));
    ASSERT_TRUE(saver.save(at(9, 59, 1, 1, "second")));
    // The 10:00 record starts a second file, while 9:00 and 9:59 share the first. That split gives
    // the files count of 2.
    ASSERT_TRUE(saver.save(at(10, 0, 0, 2, "next hour")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->model()->rowCount() == 3; }, 5000));
    EXPECT_EQ(window->journal().files().size(), 2);
    EXPECT_TRUE(cell(2, JournalTableModel::ColumnTime).contains("10:00"));
    EXPECT_TRUE(window->journal().faults().isEmpty());
}

TEST_F(JournalWindowFixture, ADamagedFileIsNamedAndTheRestShown)
{
    // One good entry, then four zero bytes and "rest" that cannot be read as an entry. Only the
    // good entry of b14 is kept.
    write(folder + "/b14.vkl",
          logFileHeader() + entries({at(14, 0, 0, 0, {})}) + QByteArray(4, '\0') + "rest");
    open();
    // One row from b14 plus a15's two whole entries.
    EXPECT_EQ(window->model()->rowCount(), 3);
    ASSERT_EQ(window->journal().faults().size(), 1);
    EXPECT_EQ(window->journal().faults().first().error.offset, 32 + 60);
    QString problem;
    // A folder that does not exist makes start() fail, and the message it writes names the path.
    JournalWindow missing({path("none")}, display);
    EXPECT_FALSE(missing.start(&problem));
    EXPECT_TRUE(problem.contains("none"));
}

// The window names what it cannot use: a FIFO among the files (not opened: it would hold the
// indexer), and the newest file once it has rested with a torn record at its end.
TEST_F(JournalWindowFixture, WhatCannotBeReadIsNamedInTheStatusBar)
{
    // A FIFO with a log file's name sits among the regular files.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/c16.vkl").constData(), 0600), 0);
    open();
    EXPECT_EQ(window->model()->rowCount(), 5);
    QLabel* label = nullptr;
    // The status label is found by its accessible name, not by its object name.
    for (QLabel* candidate : window->findChildren<QLabel*>())
        if (candidate->accessibleName() == QStringLiteral("読めないファイル")) label = candidate;
    ASSERT_NE(label, nullptr);
    // Right after indexing only the FIFO is a fault. a15's incomplete entry is not counted yet.
    ASSERT_EQ(window->journal().faults().size(), 1);
    EXPECT_EQ(window->journal().faults().first().path, folder + "/c16.vkl");
    EXPECT_EQ(label->text(), QStringLiteral("読めない箇所: 1"));
    EXPECT_TRUE(label->toolTip().contains(folder + "/c16.vkl: a FIFO, not a regular file"))
        << label->toolTip().toStdString();
    // Nobody finishes the torn record: once its file has rested, it is damage.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->journal().faults().size() == 2; }, 10000));
    // The second fault is a15.vkl, added only after a wait. The test allows up to 10 s for it.
    EXPECT_EQ(window->journal().faults().last().path, folder + "/a15.vkl");
    // The last entry's length reaches past the end of the file.
    EXPECT_EQ(window->journal().faults().last().error.kind, LogFileError::LengthPastEnd);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return label->text() == QStringLiteral("読めない箇所: 2"); }, 5000));
}

} // namespace
