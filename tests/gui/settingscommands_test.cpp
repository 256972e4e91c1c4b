// The settings commands of the window program: F12 and F11 open the settings dialogs, and what
// they apply reaches the window (title, log display, page shown last, log size, saved settings).

#include "gui/app/application.h"
#include "gui/hexedit/colorbutton.h"
#include "gui/hexedit/comcontrolpane.h"
#include "gui/hexedit/hexeditview.h"
#include "gui/hexedit/hexeditwindows.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/replyrulespane.h"
#include "gui/settings/commsettingsdialog.h"
#include "gui/settings/commsettingspages.h"
#include "gui/settings/othersettingsdialog.h"
#include "gui/settings/replyrulespage.h"

#include "guifixture.h"

#include "settings/language.h"
#include "settings/replyruletable.h"
#include "settings/setfile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace quellmar;
using namespace quellmar::test;

namespace {

// Each test gets a temporary folder as its current folder, an ini file there as its settings
// store, and a started Application over that store. TearDown answers the close question with
// Discard, so a set changed by a test never stops the window from closing.
class SettingsCommands : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // This is read at construction, before SetUp moves the current folder.
    QString previous = QDir::currentPath();
    std::unique_ptr<QSettings> store;
    // The Application is built over *store. Because store is declared first, it outlives app even
    // without the explicit reset.
    std::unique_ptr<Application> app;

    void SetUp() override
    {
        // A failing ASSERT here stops SetUp, and the test body does not run.
        ASSERT_TRUE(dir.isValid());
        QDir::setCurrent(dir.path());
        store = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")),
                                            QSettings::IniFormat);
        app = std::make_unique<Application>(*store);
        app->start();
    }
    void TearDown() override
    {
        // A set a test changed is discarded at the close.
        app->window().setAsker([](QMessageBox::Icon, const QString&, QMessageBox::StandardButtons) {
            return QMessageBox::Discard;
        });
        app->window().close();
        app.reset();
        QDir::setCurrent(previous);
    }
    // The next dialog is answered by `answer` once it runs.
    void answer(std::function<void(QDialog*)> answer)
    {
        // The hook runs before the dialog starts. The zero-delay timer defers the answer until the
        // dialog's own event loop runs. Using the dialog as the timer's context drops the call if
        // the dialog is destroyed first.
        app->setBeforeDialog([answer](QDialog* dialog) {
            QTimer::singleShot(0, dialog, [answer, dialog] { answer(dialog); });
        });
    }
};

} // namespace

TEST_F(SettingsCommands, CommSettingsApplyTheSetToTheWindowAndRememberThePage)
{
    MainWindow& w = app->window();
    answer([](QDialog* d) {
        auto* dialog = qobject_cast<CommSettingsDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        // The first time, the dialog opens on the basic page.
        EXPECT_EQ(dialog->currentPage(), PageBasic);
        dialog->basicPage()->nameEdit()->setText(QStringLiteral("Bench"));
        dialog->logDisplayPage()->textColorButton(0, KindMessage)->setColor(rgb(200, 0, 0));
        // The page shown when the dialog is accepted is the one the window remembers.
        dialog->showPage(PageLogDisplay);
        dialog->accept();
    });
    w.action(WindowCommand::CommSettings)->trigger();
    // The name comes from the basic page, and the asterisk marks the set as changed.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("*Bench - Quellmar"));
    EXPECT_EQ(w.commSet().ports[0].logTextColor[KindMessage], rgb(200, 0, 0));
    EXPECT_EQ(w.settingsPage(), PageLogDisplay);

    // Cancel changes nothing; the dialog opens on the page shown last.
    answer([](QDialog* d) {
        auto* dialog = qobject_cast<CommSettingsDialog*>(d);
        // The page remembered from the first accept is where the dialog opens again.
        EXPECT_EQ(dialog->currentPage(), PageLogDisplay);
        dialog->basicPage()->nameEdit()->setText(QStringLiteral("Other"));
        dialog->reject();
    });
    w.action(WindowCommand::CommSettings)->trigger();
    // The reject throws away "Other", so the title keeps "Bench".
    EXPECT_EQ(w.windowTitle(), QStringLiteral("*Bench - Quellmar"));
}

// The rules pages show the hits the window has, and follow its reports while the dialog is open.
TEST_F(SettingsCommands, TheRulesPagesShowTheWindowsHitsAsTheyCome)
{
    MainWindow& w = app->window();
    CommSet set = w.commSet();
    // Port 2's rules sit at index 1, and two of them give two rows with hits 1 and 2.
    set.ports[1].replyRules.resize(2);
    w.takeCommSet(set);
    w.setRuleHits(1, {1, 2});
    answer([&w](QDialog* d) {
        auto* dialog = qobject_cast<CommSettingsDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        const ReplyRuleTable* table = dialog->replyRulesPage(1)->table();
        const auto hits = [table](int row) {
            return table->index(row, ReplyRuleTable::ColumnHits).data().toString();
        };
        EXPECT_EQ(hits(0), QStringLiteral("1"));
        EXPECT_EQ(hits(1), QStringLiteral("2"));
        // A hit report that arrives while the dialog is open updates the table at once.
        w.setRuleHits(1, {1, 3});
        EXPECT_EQ(hits(1), QStringLiteral("3"));
        // Port 1 has no rules, so its table is empty.
        EXPECT_EQ(dialog->replyRulesPage(0)->table()->rowCount(), 0);
        dialog->reject();
    });
    w.action(WindowCommand::CommSettings)->trigger();

    // A double click on Port 2's rules in the pane opens the settings on their page.
    bool shown = false;
    answer([&shown](QDialog* d) {
        auto* dialog = qobject_cast<CommSettingsDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->currentPage(), PageReplyRules2);
        shown = true;
        dialog->reject();
    });
    // The window is shown and the pane raised so the table has geometry for visualRect.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.pane(PaneId::ReplyRules)->show();
    w.pane(PaneId::ReplyRules)->raise();
    QTableView* view = w.replyRulesPane()->view(1);
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 5000));
    const QRect cell = view->visualRect(view->model()->index(0, ReplyRuleTable::ColumnName));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(shown);
}

// While Port 2 runs on the null-modem cable, Port 1's pages stay editable and apply stores
// them; Port 2's pages are locked, say why, and keep their fields. Basic and log pages are
// always editable.
TEST_F(SettingsCommands, OnlyTheRunningPortsPagesAreLocked)
{
    MainWindow& w = app->window();
    CommSet set = nullModemSet();
    // Only port 2 is enabled, so only its pages should lock once it starts.
    set.ports[1].portEnabled = 1;
    const QString file = dir.filePath(QStringLiteral("running.vkr"));
    ASSERT_TRUE(bool(writeCommSetFile(set, file)));
    ASSERT_TRUE(w.ApplyCommunicationSet(file, false));
    w.action(WindowCommand::StartPort2)->trigger();
    // The wait ends when port 2 reports it is connected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.router().flags(1).connected; }, 5000));
    // The running port's settings are kept here to compare after the apply.
    const PortSettings running = w.commSet().ports[1];

    answer([](QDialog* d) {
        auto* dialog = qobject_cast<CommSettingsDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->locked(0));
        EXPECT_TRUE(dialog->locked(1));
        // The loop checks every page. For Port 2's four pages it expects the lock image and a note
        // naming the port; every other page must stay editable.
        for (int page = 0; page < kCommSettingsPageCount; ++page) {
            const bool port2 = page == PageConnection2 || page == PageBehaviour2 ||
                               page == PageExtension2 || page == PageReplyRules2;
            // The locked rules page can still be read.
            EXPECT_EQ(dialog->page(page)->isEnabled(), !port2 || page == PageReplyRules2) << page;
            EXPECT_EQ(SettingsDialog::treeImageOf(dialog->pageItem(page)),
                      port2 ? SettingsDialog::ImageLocked : SettingsDialog::ImagePage)
                << page;
            dialog->showPage(page);
            EXPECT_EQ(dialog->pageNote()->isVisible(), port2) << page;
            if (port2) {
                EXPECT_TRUE(dialog->pageNote()->text().contains(QString::fromUtf8("ポート２")));
            }
        }
        dialog->connectionPage(0)->baudEdit()->setText(QStringLiteral("115200"));
        dialog->behaviourPage(0)->scriptBox()->setChecked(true);
        // What the locked page holds is not stored, even when it was set behind its back.
        dialog->connectionPage(1)->baudEdit()->setText(QStringLiteral("300"));
        dialog->basicPage()->nameEdit()->setText(QStringLiteral("Running"));
        dialog->accept();
    });
    w.action(WindowCommand::CommSettings)->trigger();
    EXPECT_EQ(w.commSet().ports[0].baudRate, 115200);
    EXPECT_EQ(w.commSet().ports[0].scriptMode, 1);
    // Port 2's settings equal the snapshot, so 300 never reached them.
    EXPECT_EQ(w.commSet().ports[1], running);
    EXPECT_EQ(w.commSet().setName, ByteBuffer("Running"));
    // The apply leaves the running port running.
    EXPECT_TRUE(w.router().flags(1).running);
    EXPECT_TRUE(w.isSetModified());
}

TEST_F(SettingsCommands, OtherSettingsStoreTheLogSizeAtLeastTenAndSaveTheSettings)
{
    MainWindow& w = app->window();
    answer([](QDialog* d) {
        auto* dialog = qobject_cast<OtherSettingsDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->showPage(PageLog);
        // A count of 3 is below the minimum, so 10 is stored.
        dialog->logPage()->countEdit()->setText(QStringLiteral("3"));
        dialog->systemPage()->toolbarCombo()->setCurrentIndex(1);
        dialog->systemPage()->languageCombo()->setCurrentIndex(LanguageEnglish);
        dialog->accept();
    });
    const QString menuBefore = w.menuBar()->actions().front()->text();
    w.action(WindowCommand::OtherSettings)->trigger();
    EXPECT_EQ(app->settings().maxLog, 10);
    // The new maximum reaches both the application's settings and the window's log store.
    EXPECT_EQ(w.logStore().maxLog(), 10);
    // The settings are read back from the ini file, which shows the apply wrote them.
    const AppSettings saved = LoadAppSettings(*store);
    EXPECT_EQ(saved.maxLog, 10);
    EXPECT_EQ(saved.toolbarSize, 1);
    // The language is stored for the next start; the window keeps its language until then.
    EXPECT_EQ(saved.language, LanguageEnglish);
    EXPECT_EQ(storedLanguageChoice(*store), LanguageEnglish);
    // The first menu keeps its text, because the language only changes at the next start.
    EXPECT_EQ(w.menuBar()->actions().front()->text(), menuBefore);
    // lastPage is static, so it holds the page shown last across dialogs.
    EXPECT_EQ(OtherSettingsDialog::lastPage, PageLog);
}

TEST_F(SettingsCommands, TheAutoSaveTakesItsSettingsAtOnceWhilePortsRun)
{
    // Port 1 sends every 50 ms over the null-modem cable; Port 2 receives.
    MainWindow& w = app->window();
    CommSet set = nullModemSet();
    set.ports[0].autoSend = 1;
    set.ports[0].autoSendPeriod = 50;
    const QString setPath = dir.filePath(QStringLiteral("both.vkr"));
    ASSERT_TRUE(bool(writeCommSetFile(set, setPath)));
    // With true, the ports come up without a start command, as the wait for a connection below
    // shows.
    ASSERT_TRUE(w.ApplyCommunicationSet(setPath, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.router().flags(1).connected; }, 5000));

    // Unit index 1 turns the auto save on and 0 turns it off; the folder is given with either.
    const auto setAutoSave = [&](int unit, const QString& folder) {
        answer([unit, folder](QDialog* d) {
            auto* dialog = qobject_cast<OtherSettingsDialog*>(d);
            ASSERT_NE(dialog, nullptr);
            dialog->showPage(PageLog);
            dialog->logPage()->unitCombo()->setCurrentIndex(unit);
            dialog->logPage()->pathEdit()->setText(folder);
            dialog->accept();
        });
        w.action(WindowCommand::OtherSettings)->trigger();
    };
    const auto filesIn = [](const QString& folder) {
        return QDir(folder).entryList({QStringLiteral("*.vkl")}, QDir::Files);
    };
    const QString first = dir.filePath(QStringLiteral("first"));
    const QString second = dir.filePath(QStringLiteral("second"));
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));

    setAutoSave(1, first); // on
    // A .vkl file appears in the first folder while Port 1 keeps sending.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !filesIn(first).isEmpty(); }, 5000));
    setAutoSave(1, second); // moved
    EXPECT_TRUE(QTest::qWaitFor([&] { return !filesIn(second).isEmpty(); }, 5000));
    const auto sizeOf = [&](const QString& folder) {
        qint64 size = 0;
        for (const QString& file : filesIn(folder))
            size += QFileInfo(QDir(folder).filePath(file)).size();
        return size;
    };
    // The first folder no longer grows; the journal opens the folder written to.
    const qint64 firstSize = sizeOf(first);
    const qint64 secondSize = sizeOf(second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sizeOf(second) > secondSize; }, 5000));
    EXPECT_EQ(sizeOf(first), firstSize);
    EXPECT_EQ(w.session().autoSaveSettings().directory, second);

    setAutoSave(0, second); // off: the records that follow are in no file
    const qint64 stoppedAt = sizeOf(second);
    const qint64 records = w.session().liveRecords();
    // Four more records arrive while the second folder's size stays where it stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.session().liveRecords() >= records + 4; }, 5000));
    EXPECT_EQ(sizeOf(second), stoppedAt);
}

TEST_F(SettingsCommands, DesignsReachTheirWindowsOnlyOnApply)
{
    MainWindow& w = app->window();
    ASSERT_NE(w.detailWindow(), nullptr);
    ASSERT_NE(w.sendEditor(), nullptr);
    const DisplayDesign detailBefore = w.detailWindow()->view()->display();
    const DisplayDesign sendBefore = w.sendEditor()->view()->display();
    // This picks a group size unlike the current one. If detailBefore.groupSize is 2, index 0 is
    // chosen and groupSize 0 is expected afterwards; otherwise 2 is chosen. The value serves both
    // as the combo index and as the expected groupSize.
    const int changedGroup = detailBefore.groupSize == 2 ? 0 : 2;
    // The window combo is switched to the detail design, its group changed, and then switched on
    // to the editor design. The edit made before the switch must survive it and apply to the
    // detail window alone.
    auto editDetail = [changedGroup](OtherSettingsDialog* dialog) {
        EditorPage* page = dialog->editorPage();
        page->windowCombo()->setCurrentIndex(DesignDetail);
        page->groupCombo()->setCurrentIndex(changedGroup);
        page->windowCombo()->setCurrentIndex(DesignEditor);
    };
    answer([&](QDialog* d) {
        editDetail(qobject_cast<OtherSettingsDialog*>(d));
        d->reject();
    });
    w.action(WindowCommand::OtherSettings)->trigger();
    // Cancelling leaves the detail window's design untouched.
    EXPECT_EQ(w.detailWindow()->view()->display(), detailBefore) << "cancel changes nothing";

    answer([&](QDialog* d) {
        editDetail(qobject_cast<OtherSettingsDialog*>(d));
        d->accept();
    });
    w.action(WindowCommand::OtherSettings)->trigger();
    EXPECT_EQ(w.detailWindow()->view()->display().groupSize, changedGroup);
    // Only the detail window's design changes; the send editor keeps its own.
    EXPECT_EQ(w.sendEditor()->view()->display(), sendBefore);
    // The applied design is also saved in the store.
    EXPECT_EQ(LoadAppSettings(*store).detailDesign.groupSize, changedGroup);
}

TEST_F(SettingsCommands, EveryHexWindowsPropertiesOpenTheEditorPageOnThatWindow)
{
    MainWindow& w = app->window();
    const struct
    {
        QAction* action;
        int designWindow;
    } cases[] = {
        {w.sendEditor()->actions()->action(CmdProperties), DesignEditor},
        {w.detailWindow()->actions()->action(CmdProperties), DesignDetail},
        {w.comControlPane(0)->pendingView()->actions()->action(CmdProperties), DesignCom1},
        {w.comControlPane(1)->pendingView()->actions()->action(CmdProperties), DesignCom2},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.action, nullptr);
        ASSERT_TRUE(c.action->isEnabled());
        int page = -1;
        int window = -1;
        answer([&](QDialog* dialog) {
            auto* other = qobject_cast<OtherSettingsDialog*>(dialog);
            ASSERT_NE(other, nullptr);
            page = other->currentPage();
            window = other->editorPage()->windowCombo()->currentIndex();
            dialog->reject();
        });
        c.action->trigger();
        // Each window's Properties opens the editor page with the combo on that window's own
        // design.
        EXPECT_EQ(page, MainWindow::kOtherSettingsEditorPage) << c.designWindow;
        EXPECT_EQ(window, c.designWindow);
    }
}
