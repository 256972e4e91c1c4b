#include "gui/app/application.h"

#include "gui/app/aboutdialog.h"
#include "gui/app/guideviewer.h"
#include "gui/app/translations.h"
#include "gui/hexedit/colorbutton.h"
#include "gui/hexedit/comcontrolpane.h"
#include "gui/hexedit/hexeditwindows.h"
#include "gui/log/logview.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/settings/commsettingsdialog.h"
#include "gui/settings/othersettingsdialog.h"
#include "gui/tools/toolwindows.h"

#include "engine/windowrules.h"
#include "platform/regularfile.h"
#include "settings/appearance.h"
#include "settings/appsettings.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QPixmap>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <utility>

namespace quellmar {

Application::Application(QSettings& store) : m_store(store), m_settings(LoadAppSettings(store))
{
    // The random areas draw from the C library's generator.
    std::srand(unsigned(std::time(nullptr)));
    applyAppearance(m_settings);
    m_window = std::make_unique<MainWindow>(m_settings, m_store);
    QObject::connect(m_window.get(), &MainWindow::aboutRequested, m_window.get(),
                     [this] { showAbout(); });
    QObject::connect(m_window.get(), &MainWindow::helpRequested, m_window.get(),
                     [this] { openGuide(); });
    QObject::connect(m_window.get(), &MainWindow::commSettingsRequested, m_window.get(),
                     [this] { showCommSettings(); });
    QObject::connect(m_window.get(), &MainWindow::otherSettingsRequested, m_window.get(),
                     [this](int page, int designWindow) { showOtherSettings(page, designWindow); });
    m_tools = new ToolWindows(m_window.get());
    QObject::connect(m_window.get(), &MainWindow::comInfoRequested, m_tools,
                     &ToolWindows::showComInfo);
    QObject::connect(m_window.get(), &MainWindow::commandIssueRequested, m_tools,
                     &ToolWindows::showCommandIssue);
}

Application::~Application()
{
    m_window.reset();
}

const LuaFunctionLibraries& Application::libraries() const
{
    return m_window->session().luaLibraries();
}

void Application::start(const StartFiles& files)
{
    m_window->show();
    if (m_window->isMinimized()) m_window->showNormal();
    // Settings that could not be saved are told now, not lost at the end without a word.
    m_window->reportSettingsProblem(settingsStoreProblem(m_store));
    if (!files.set.isEmpty()) {
        m_window->ApplyCommunicationSet(files.set, false);
        return;
    }
    if (!files.log.isEmpty()) {
        m_window->loadLogFile(files.log);
        return;
    }
    const QString autoSet = QDir::current().filePath(QLatin1String(kStartupSetFile));
    if (QFileInfo::exists(autoSet))
        m_window->ApplyCommunicationSet(QLatin1String(kStartupSetFile), true);
}

int Application::showCommSettings()
{
    MainWindow& window = *m_window;
    const WindowState state = window.windowState();
    CommSettingsDialog dialog(window.commSet(),
                              PortLocks{state.ports[0].running, state.ports[1].running},
                              window.settingsPage(), &window);
    QObject::connect(&dialog, &CommSettingsDialog::applied, &window,
                     [&](const CommSet& set, bool displayChanged) {
                         window.takeCommSet(set);
                         if (displayChanged)
                             window.frameRefresh(MainWindow::FrameRefresh::Displays);
                         window.setSettingsPage(dialog.currentPage());
                     });
    // The rules pages show how often each rule answered, live while the port runs.
    for (int port = 0; port < kPortCount; ++port)
        dialog.setRuleHits(port, window.ruleHits(port));
    QObject::connect(&window, &MainWindow::ruleHitsChanged, &dialog,
                     &CommSettingsDialog::setRuleHits);
    if (m_beforeDialog) m_beforeDialog(&dialog);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        window.setSettingsPage(dialog.currentPage());
        window.frameRefresh(MainWindow::FrameRefresh::Title);
        window.refreshCommands();
    }
    return result;
}

int Application::showOtherSettings(int page, int designWindow)
{
    MainWindow& window = *m_window;
    OtherSettingsDialog dialog(
        m_settings, designWindow < 0 ? page : MainWindow::kOtherSettingsEditorPage, &window);
    if (designWindow >= 0) dialog.editorPage()->windowCombo()->setCurrentIndex(designWindow);
    QObject::connect(&dialog, &OtherSettingsDialog::applied, &window,
                     [&](const AppSettings& applied, const OtherSettingsChanges& changes) {
                         // The toolbar size takes effect at the next start.
                         m_settings = applied;
                         if (changes.editorDesign && window.sendEditor())
                             window.sendEditor()->ApplyDisplay(m_settings.editorDesign);
                         if (changes.detailDesign && window.detailWindow())
                             window.detailWindow()->ApplyDisplay(m_settings.detailDesign);
                         for (int port = 0; port < kPortCount; ++port)
                             if (changes.comDesign[std::size_t(port)] &&
                                 window.comControlPane(port))
                                 window.comControlPane(port)->ApplyDisplay(
                                     m_settings.comDesign[std::size_t(port)]);
                         if (changes.maxLog) {
                             window.logStore().setMaxLog(m_settings.maxLog);
                             window.frameRefresh(MainWindow::FrameRefresh::Displays);
                         }
                         if (changes.logFont) window.logView()->updateLogFont(m_settings.logFont);
                         if (changes.autoSave) window.updateAutoSave();
                         applyMenuEffect(m_settings);
                         window.frameRefresh(MainWindow::FrameRefresh::Title);
                         window.saveAppSettings();
                     });
    if (m_beforeDialog) m_beforeDialog(&dialog);
    return dialog.exec();
}

void Application::showAbout()
{
    AboutDialog dialog(m_settings.version, libraries(), guidePath(), m_window.get());
    QObject::connect(&dialog, &AboutDialog::helpRequested, &dialog, [this] { openGuide(); });
    dialog.exec();
}

QString Application::guideFileName(Language language)
{
    return language == Language::English ? QStringLiteral("guide_en.html")
                                         : QStringLiteral("guide.html");
}

QString Application::guidePath()
{
    // Installed under the program's prefix (also when the tree was moved), else the sources.
    const QString besideProgram = QDir(QCoreApplication::applicationDirPath())
                                      .filePath(QStringLiteral(QUELLMAR_RELATIVE_GUIDE_DIR));
    const QString name = guideFileName(currentLanguage());
    for (const QString& folder : {besideProgram, QStringLiteral(QUELLMAR_INSTALLED_GUIDE_DIR),
                                  QStringLiteral(QUELLMAR_SOURCE_GUIDE_DIR)}) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path)) return QDir::cleanPath(path);
    }
    return {};
}

bool Application::openGuide()
{
    const QString path = guidePath();
    if (path.isEmpty()) return false;
    const QUrl url = QUrl::fromLocalFile(path);
    if (m_guideLauncher ? m_guideLauncher(url) : QDesktopServices::openUrl(url)) return true;
    // No browser could be started: the same page in a window of the program.
    if (!m_guideViewer) m_guideViewer = new GuideViewer(m_window.get());
    return m_guideViewer->showGuide(path);
}

void applyAppearance(const AppSettings& settings)
{
    const UiStyle style = uiStyleOf(settings.uiTheme);
    if (QStyle* qtStyle = QStyleFactory::create(
            style == UiStyle::Classic ? QStringLiteral("Windows") : QStringLiteral("Fusion")))
        QApplication::setStyle(qtStyle);
    // The colours stay the desktop's, light or dark: the tinted style only moves its window and
    // button colours to a blue-grey of the same lightness. The palette before the tint comes
    // back when the style changes.
    static std::optional<QPalette> untinted;
    if (untinted) QApplication::setPalette(*std::exchange(untinted, std::nullopt));
    if (style == UiStyle::FusionTinted) {
        QPalette palette = QApplication::palette();
        untinted = palette;
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
            for (const QPalette::ColorGroup group :
                 {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                const QColor tinted =
                    colorOfRef(tintedColor(refOfColor(palette.color(group, role))));
                palette.setColor(group, role, tinted);
            }
        QApplication::setPalette(palette);
    }
    applyMenuEffect(settings);
}

void applyMenuEffect(const AppSettings& settings)
{
    const MenuAnimation animation = menuAnimationOf(settings.menuEffect);
    // The menu effects work only while the general effects are on.
    QApplication::setEffectEnabled(Qt::UI_General, animation != MenuAnimation::None);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, animation == MenuAnimation::Roll);
    QApplication::setEffectEnabled(Qt::UI_FadeMenu, animation == MenuAnimation::Fade);
}

namespace {

QtMessageHandler g_previousHandler = nullptr;
QString g_platformWarning; // what the platform plugin said before it gave up

// While the platform plugin starts: Qt ends the program with qFatal when no plugin can start
// (a DISPLAY whose server does not answer); that becomes a clear word and exit 2, as a missing
// display gives, instead of an abort.
void platformStartHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        if (type == QtWarningMsg || type == QtCriticalMsg) g_platformWarning = text;
        if (g_previousHandler) g_previousHandler(type, context, text);
        return;
    }
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
    const QString reason = g_platformWarning.isEmpty() ? text : g_platformWarning;
    std::fprintf(stderr,
                 "quellmar: the display \"%s\" cannot be reached (%s); the window cannot open. "
                 "The sub-commands work without a display (for example: quellmar run SET.vkr)\n",
                 display.toLocal8Bit().constData(), reason.trimmed().toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(2);
}

// The window's picture into `path`, replaced whole as every file the program writes; the format
// follows the name's suffix (PNG without one).
void saveScreenshot(const QPixmap& picture, const QString& path)
{
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    FileReplacement file(path);
    std::optional<FileFailure> failed = file.open();
    if (!failed && !picture.save(&file.device(), suffix.isEmpty() ? "png" : suffix.constData()))
        failed = FileFailure{FileFailure::Write, 0, QStringLiteral("the picture was not written")};
    if (!failed) failed = file.commit();
    if (failed)
        std::fprintf(stderr, "quellmar: screenshot: %s\n",
                     describeFileFailure(path, *failed).toLocal8Bit().constData());
}

} // namespace

int runWindowProgram(int argc, char** argv, const StartFiles& files)
{
    g_previousHandler = qInstallMessageHandler(platformStartHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    QApplication::setOrganizationName(QStringLiteral("korvane"));
    QApplication::setApplicationName(QStringLiteral("Quellmar"));
    QApplication::setApplicationVersion(programVersion());
    // The desktop finds the menu entry and its icon by the application id.
    QApplication::setDesktopFileName(QStringLiteral(QUELLMAR_APP_ID));
    if (const auto setAside = setAsideUnusableSettingsStore())
        std::fprintf(stderr, "quellmar: %s\n", setAside->toLocal8Bit().constData());
    // The window's language: the program's texts and Qt's own (file dialogs, standard buttons).
    QSettings store;
    QtTranslations translations;
    translations.setLanguage(windowLocale(programLanguage(storedLanguageChoice(store))));
    Application application(store);
    QApplication::setWindowIcon(application.window().windowIcon());
    application.start(files);
    // For the documentation: QUELLMAR_SCREENSHOT=FILE:SECONDS saves the window to FILE after
    // that many seconds and ends the program.
    const QString screenshot = qEnvironmentVariable("QUELLMAR_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        const qsizetype colon = screenshot.lastIndexOf(QLatin1Char(':'));
        const QString file = colon > 0 ? screenshot.left(colon) : screenshot;
        const int seconds = colon > 0 ? screenshot.mid(colon + 1).toInt() : 3;
        QTimer::singleShot(seconds * 1000, &app, [&application, file] {
            saveScreenshot(application.window().grab(), file);
            application.window().close();
        });
    }
    return app.exec();
}

} // namespace quellmar
