// The start-up of the window program: "auto.vkr" of the current directory (good, missing,
// broken), a set named on the command line, and the About box's library list.

#include "gui/app/aboutdialog.h"
#include "gui/app/application.h"
#include "gui/app/guideviewer.h"
#include "gui/app/translations.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/tools/cominfodialog.h"
#include "gui/tools/commandissuedialog.h"
#include "gui/tools/toolwindows.h"

#include "guifixture.h"

#include "log/logfile.h"
#include "log/logstore.h"
#include "settings/setfile.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <sys/stat.h>

#include <climits>

using namespace quellmar;
using namespace quellmar::test;

namespace {

// The application in a directory of its own, as the user would start it there.
class StartupFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Taken when the fixture is built, before SetUp changes into the temporary directory, so that
    // TearDown can return the process there; otherwise later tests would run in a directory that
    // is removed along with dir.
    QString previous = QDir::currentPath();
    // Each test gets its own INI file inside dir, so settings written by one test never reach
    // another; a test may replace the store before calling startApp, because the pointer is read
    // only when the Application is built.
    std::unique_ptr<QSettings> store;
    // Installed as the window's asker in startApp; its texts and icons, read by the tests, hold in
    // order each message the window put to the user.
    RecordedAsker answers;

    void SetUp() override
    {
        // Every later step needs the directory, so a failure stops the test before the current
        // directory is changed.
        ASSERT_TRUE(dir.isValid());
        // Start-up looks in the current directory for the auto set, so changing into dir makes
        // each test's auto.vkr, or its absence, the one the application sees.
        QDir::setCurrent(dir.path());
        store = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")),
                                            QSettings::IniFormat);
    }
    void TearDown() override { QDir::setCurrent(previous); }

    // Empty strings mean that no set file and no log file were given, as when the program starts
    // without arguments.
    std::unique_ptr<Application> startApp(const QString& setFile = {}, const QString& logFile = {})
    {
        auto app = std::make_unique<Application>(*store);
        // The asker is set before start so that messages raised during start-up, such as a broken
        // auto set or settings that cannot be saved, are recorded too.
        app->window().setAsker(answers.asker());
        app->start({setFile, logFile});
        return app;
    }
};

} // namespace

// Port 1 is disabled in the set and autoStart is zero, yet the set is applied and port 0 runs, so
// enabled ports start from the auto set whatever autoStart holds.
TEST_F(StartupFixture, AGoodAutoSetStartsItsEnabledPortsEvenWithoutItsAutoStart)
{
    CommSet set = nullModemSet();
    set.ports[1].portEnabled = 0;
    set.autoStart = 0;
    ASSERT_TRUE(bool(writeCommSetFile(set, dir.filePath(QStringLiteral("auto.vkr")))));
    auto app = startApp();
    MainWindow& w = app->window();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("NullModem - Quellmar"));
    EXPECT_TRUE(w.router().flags(0).running);
    EXPECT_FALSE(w.router().flags(1).running);
    // The connected icon may appear only after start has returned, so it is polled for up to 5
    // seconds instead of being read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.portStatusIcon(0) == IconConnected; }, 5000));
    // Neither the set applied at the start nor its ports' start is a change of the user.
    EXPECT_FALSE(w.isSetModified());
    EXPECT_TRUE(answers.texts.empty());
    w.close();
    // Closing must not ask to save the set either, since applying and starting it left the set
    // unmodified.
    EXPECT_TRUE(answers.texts.empty());
}

TEST_F(StartupFixture, WithoutAnAutoSetBothPortsStayIdle)
{
    auto app = startApp();
    MainWindow& w = app->window();
    // With no auto.vkr the window keeps the set named Default, starts nothing, and each port's
    // status reads None.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Default - Quellmar"));
    EXPECT_FALSE(w.router().anyPortRunning());
    EXPECT_EQ(w.portStatusText(0), QStringLiteral("None"));
    EXPECT_EQ(w.portStatusText(1), QStringLiteral("None"));
    EXPECT_TRUE(answers.texts.empty());
    w.close();
}

TEST_F(StartupFixture, ABrokenAutoSetIsReportedAndTheSetReset)
{
    CommSet set = nullModemSet();
    QByteArray bytes = *serializeCommSetFile(set);
    // XOR with a nonzero value always changes the byte and the file keeps its length, so the
    // rejection can only come from the content check, whose reason is quoted below.
    bytes[100] = char(bytes[100] ^ 0x5a); // the checksum no longer fits
    QFile file(dir.filePath(QStringLiteral("auto.vkr")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    auto app = startApp();
    MainWindow& w = app->window();
    // Exactly one message, a critical one, names the file and the reason after a blank line; the
    // set then falls back to the defaults of both ports and nothing runs.
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0], QString::fromUtf8("ファイルの読み込みに失敗しました。\n\nauto.vkr\n"
                                                  "checksum mismatch"));
    EXPECT_EQ(answers.icons[0], QMessageBox::Critical);
    EXPECT_EQ(w.commSet().setName, ByteBuffer("Default"));
    EXPECT_EQ(w.commSet().ports[0], defaultPortSettings(0));
    EXPECT_EQ(w.commSet().ports[1], defaultPortSettings(1));
    EXPECT_FALSE(w.router().anyPortRunning());
    w.close();
}

// Settings that the store cannot keep are told once a run, when the window starts, and not
// again at each save or at the end.
TEST_F(StartupFixture, SettingsThatCannotBeSavedAreToldOnce)
{
    // A directory with an .ini name gives a store path that cannot be written as a file; the store
    // is replaced before startApp so the new Application uses it.
    const QString folder = dir.filePath(QStringLiteral("settings-folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    store = std::make_unique<QSettings>(folder, QSettings::IniFormat);
    auto app = startApp();
    MainWindow& w = app->window();
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(
        answers.texts[0],
        QString::fromUtf8("設定を保存できません。この実行の間に変えた設定は失われます。\n\n") +
            folder + QStringLiteral(" is a folder, not a settings file"));
    EXPECT_EQ(answers.icons[0], QMessageBox::Warning);
    // Neither an explicit save nor the close afterwards may add a second message, so the count
    // stays at one.
    w.saveAppSettings();
    w.close();
    EXPECT_EQ(answers.texts.size(), 1u);
}

// A set named on the command line is loaded and shown in the title, but no port starts from it,
// and Start for port 1 stays enabled so the user can start it.
TEST_F(StartupFixture, ASetOnTheCommandLineOpensWithoutAutoStart)
{
    CommSet set = nullModemSet();
    set.setName = "Named";
    const QString file = dir.filePath(QStringLiteral("named.vkr"));
    ASSERT_TRUE(bool(writeCommSetFile(set, file)));
    auto app = startApp(file);
    MainWindow& w = app->window();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Named - Quellmar"));
    EXPECT_FALSE(w.router().anyPortRunning());
    EXPECT_TRUE(w.action(WindowCommand::StartPort1)->isEnabled());
    w.close();
}

// A log file handed over by the desktop is shown; the auto set of the directory is not applied,
// so opening a log never starts a port.
TEST_F(StartupFixture, ALogOnTheCommandLineIsShownAndStartsNoPort)
{
    // auto.vkr exists here, so the test shows that the auto set is skipped when a log is given,
    // not merely absent.
    ASSERT_TRUE(bool(writeCommSetFile(nullModemSet(), dir.filePath(QStringLiteral("auto.vkr")))));
    const QString file = dir.filePath(QStringLiteral("saved.vkl"));
    {
        CommSet display;
        LogStore saved(display);
        LogRecord record;
        record.kind = 1;
        record.data = ByteBuffer("HELLO");
        // Passing false adds each record as not live, so no live-record hook runs; two records
        // make the count checked later come only from the file.
        saved.AddLog(record, false);
        saved.AddLog(record, false);
        ASSERT_TRUE(bool(WriteLogFile(saved, file)));
    }
    auto app = startApp({}, file);
    MainWindow& w = app->window();
    // Both records of the file are in the window's store while the title stays Default, because
    // loading a log loads no set.
    EXPECT_EQ(w.logStore().RecordCount(), 2);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Default - Quellmar"));
    EXPECT_FALSE(w.router().anyPortRunning());
    EXPECT_TRUE(answers.texts.empty());
    w.close();
}

// What is not a regular file is refused before any open, which would block the window on a
// FIFO without a writer; every other failure names the file and the reason.
TEST_F(StartupFixture, ASetThatCannotBeReadIsNamedWithTheReason)
{
    const QString fifo = dir.filePath(QStringLiteral("f.vkr"));
    // The FIFO must be created for its case to test anything; mode 0600 lets only the owner open
    // it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile small(dir.filePath(QStringLiteral("small.vkr")));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    // A regular, readable file whose content is not a set, so it fails at the format check rather
    // than at opening.
    small.write("VKR");
    small.close();
    const struct
    {
        QString path;
        QString reason;
    } cases[] = {
        {fifo, QStringLiteral("a FIFO, not a regular file")},
        {QStringLiteral("/dev/null"), QStringLiteral("a character device, not a regular file")},
        {dir.path(), QStringLiteral("a directory, not a regular file")},
        {dir.filePath(QStringLiteral("missing.vkr")), QStringLiteral("No such file or directory")},
        {small.fileName(), QStringLiteral("not a set file: wrong format mark")},
    };
    // Each case builds and drops its own Application, and the list is cleared first, so exactly
    // one message per start is expected.
    for (const auto& c : cases) {
        answers.texts.clear();
        auto app = startApp(c.path);
        ASSERT_EQ(answers.texts.size(), 1u) << c.path.toStdString();
        // Compared as std::string so that a mismatch prints both texts in the failure output.
        EXPECT_EQ(answers.texts[0].toStdString(),
                  (QString::fromUtf8("ファイルの読み込みに失敗しました。\n\n") + c.path + u'\n' +
                   c.reason)
                      .toStdString());
        app->window().close();
    }
}

// A saved geometry larger than the screens (or garbage) gives a window that fits them, whole,
// also once its layout has made it as large as it must be.
TEST_F(StartupFixture, ARestoredGeometryIsKeptOnTheScreens)
{
    // Builds a saved geometry in the stream layout that the window's restore reads: the same
    // rectangle in each of its three rectangle slots, followed by the given screen width.
    const auto saved = [](QRect rect, qint32 screenWidth) {
        QByteArray geometry;
        QDataStream out(&geometry, QIODevice::WriteOnly);
        // A fixed stream version keeps the integer and rectangle encodings the same whatever Qt's
        // default version is.
        out.setVersion(QDataStream::Qt_4_0);
        out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << rect << rect << qint32(0)
            << quint8(0) << quint8(0) << screenWidth << rect;
        return geometry;
    };
    // Most cases record the primary screen's real width, so only the rectangle is out of range;
    // the first case records 40000 instead.
    const qint32 width = QGuiApplication::primaryScreen()->geometry().width();
    const struct
    {
        const char* what;
        QByteArray geometry;
    } cases[] = {
        {"larger than the screens, far away", saved(QRect(-20000, 90000, 40000, 40000), 40000)},
        {"larger than the screens", saved(QRect(10, 10, 1000000, 1000000), width)},
        // Corners at the ends of the integers: a width that does not fit in one.
        {"corners at the ends of the integers",
         saved(QRect(QPoint(INT_MIN, INT_MIN), QPoint(INT_MAX, INT_MAX)), width)},
        {"a size below the window's smallest", saved(QRect(5000, 5000, 3, 3), width)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written under the geometry key before startApp, so the window finds it when it restores
        // its layout at start.
        store->setValue(QStringLiteral("layout/geometry"), c.geometry);
        auto app = startApp();
        MainWindow& w = app->window();
        // The frame geometry is final only once the window is exposed; checking earlier could miss
        // the growth that the layout causes.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // The available virtual geometry spans all screens less their reserved areas, and the
        // whole frame, not only its corner, must lie inside it.
        const QRect area = w.screen()->availableVirtualGeometry();
        EXPECT_TRUE(area.contains(w.frameGeometry()))
            << "frame " << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
            << w.frameGeometry().width() << "x" << w.frameGeometry().height() << ", client "
            << w.geometry().x() << "," << w.geometry().y() << " " << w.width() << "x" << w.height()
            << " in " << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
        w.close();
    }
}

// applyAppearance changes settings that apply to the whole process, so the test ends by applying
// the defaults again for the tests after it.
TEST_F(StartupFixture, TheThemeChoosesTheWidgetStyle)
{
    const struct
    {
        int uiTheme;
        const char* style;
    } cases[] = {{32827, "fusion"}, {32828, "fusion"}, {32829, "windows"}, {32830, "windows"}};
    for (const auto& c : cases) {
        AppSettings settings = defaultAppSettings();
        settings.uiTheme = c.uiTheme;
        // Each theme case also sets menuEffect 4, so the fade check shows that the menu effect
        // holds whichever style the theme picks.
        settings.menuEffect = 4; // "Fade"
        applyAppearance(settings);
        EXPECT_EQ(QApplication::style()->name(), QLatin1String(c.style)) << c.uiTheme;
        EXPECT_TRUE(QApplication::isEffectEnabled(Qt::UI_FadeMenu));
    }
    AppSettings rolling = defaultAppSettings();
    rolling.menuEffect = 2; // "Roll"
    applyAppearance(rolling);
    EXPECT_TRUE(QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
    EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_FadeMenu));
    applyAppearance(defaultAppSettings());
    // With the default settings the fade effect is off again, so the defaults do not use
    // menuEffect 4.
    EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_FadeMenu));
}

TEST_F(StartupFixture, AboutBoxListsTheFunctionLibraries)
{
    // With no libraries, the list box exists but holds no text.
    LuaFunctionLibraries none;
    AboutDialog empty(QStringLiteral("1.0"), none);
    EXPECT_TRUE(
        empty.findChild<QPlainTextEdit*>(QStringLiteral("libraryList"))->toPlainText().isEmpty());
    // QUELLMAR_BINARY_DIR is a string literal joined to the path at compile time; the examples
    // there must yield at least one library for the count check to mean anything.
    const LuaFunctionLibraries built =
        LuaFunctionLibraries::loadAll(QUELLMAR_BINARY_DIR "/examples");
    ASSERT_FALSE(built.empty());
    AboutDialog listed(QStringLiteral("1.0"), built);
    const QString lines =
        listed.findChild<QPlainTextEdit*>(QStringLiteral("libraryList"))->toPlainText();
    // One line per library carries the Lua marker, so the marker count equals the number of
    // libraries, and at least one line names a module.
    EXPECT_EQ(lines.count(QStringLiteral("[Lua] [")), int(built.libraries().size()));
    EXPECT_TRUE(lines.contains(QStringLiteral("[Module:")));
    EXPECT_FALSE(Application::guidePath().isEmpty());
}

TEST_F(StartupFixture, TheToolsMenuOpensOneComInfoAndOneCommandIssueWindow)
{
    auto app = startApp();
    MainWindow& w = app->window();
    // Each action is triggered twice; the second trigger must reuse the window of the first, so
    // each dialog type ends up as one child of the main window.
    for (int i = 0; i < 2; ++i) {
        w.action(WindowCommand::ComInfo)->trigger();
        w.action(WindowCommand::CommandIssue)->trigger();
    }
    EXPECT_EQ(w.findChildren<ComInfoDialog*>().size(), 1);
    EXPECT_EQ(w.findChildren<CommandIssueDialog*>().size(), 1);
    ASSERT_NE(app->toolWindows().comInfo(), nullptr);
    ASSERT_NE(app->toolWindows().commandIssue(), nullptr);
    EXPECT_TRUE(app->toolWindows().comInfo()->isVisible());
    EXPECT_TRUE(app->toolWindows().commandIssue()->isVisible());
    EXPECT_FALSE(app->toolWindows().commandIssue()->isModal());
    w.close();
}

TEST_F(StartupFixture, HelpFallsBackToTheProgramsOwnGuideWindowWhenNoBrowserStarts)
{
    auto app = startApp();
    MainWindow& w = app->window();
    EXPECT_TRUE(w.action(WindowCommand::Help)->text().contains(QStringLiteral("ﾕｰｻﾞｰｶﾞｲﾄﾞ")));

    // A desktop that launches the browser: the program opens no window of its own.
    QList<QUrl> launched;
    // This launcher records the URL and reports success, so help opens nothing of the program's
    // own and guideViewer stays null.
    app->setGuideLauncher([&](const QUrl& url) {
        launched.append(url);
        return true;
    });
    w.action(WindowCommand::Help)->trigger();
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched.front().toLocalFile(), Application::guidePath());
    EXPECT_EQ(app->guideViewer(), nullptr);

    // None can be launched (also what the offscreen platform itself answers): the same page in
    // the guide window, once, however often help is asked for.
    for (bool ownLauncher : {true, false}) {
        // The first pass installs a launcher that reports failure, the second an empty one; both
        // lead to the guide window, and the second pass reuses the viewer of the first, which the
        // final count of one confirms.
        if (ownLauncher)
            app->setGuideLauncher([](const QUrl&) { return false; });
        else
            app->setGuideLauncher({});
        w.action(WindowCommand::Help)->trigger();
        GuideViewer* viewer = app->guideViewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(viewer->browser()->source().toLocalFile(), Application::guidePath());
        EXPECT_TRUE(viewer->browser()->toPlainText().contains(
            QString::fromUtf8("Quellmar ユーザーガイド")));
        EXPECT_EQ(viewer->windowTitle(), QString::fromUtf8("Quellmar ユーザーガイド"));
    }
    EXPECT_EQ(w.findChildren<GuideViewer*>().size(), 1);
    w.close();
}

// Help opens the guide in the window's language: the About box names it and the guide window
// shows it.
TEST_F(StartupFixture, HelpOpensTheGuideOfTheWindowsLanguage)
{
    const struct
    {
        Language language;
        const char* file;
        const char* title;
    } cases[] = {
        {Language::English, "guide_en.html", "Quellmar user guide"},
        {Language::Japanese, "guide.html", "Quellmar ユーザーガイド"},
    };
    for (const auto& c : cases) {
        QtTranslations translations;
        // The language is set before startApp so that the application and guidePath both see it:
        // English gives guide_en.html and Japanese gives guide.html.
        translations.setLanguage(windowLocale(c.language));
        auto app = startApp();
        const QString path = Application::guidePath();
        EXPECT_EQ(QFileInfo(path).fileName(), QLatin1String(c.file));
        // A launcher that always fails forces the guide window, whose source and title then show
        // which guide was chosen.
        app->setGuideLauncher([](const QUrl&) { return false; });
        app->window().action(WindowCommand::Help)->trigger();
        ASSERT_NE(app->guideViewer(), nullptr);
        EXPECT_EQ(app->guideViewer()->browser()->source().toLocalFile(), path);
        EXPECT_EQ(app->guideViewer()->windowTitle(), QString::fromUtf8(c.title));
        app->window().close();
    }
}
