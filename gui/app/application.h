#pragma once
// The window program's application object: the start-up order (instance stamp, random seed,
// settings, main window with its session and the session's function libraries, the start-up
// set), the About box, the user guide and the exit.

#include "script/functionlibs.h"
#include "settings/appsettings.h"
#include "settings/language.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class QSettings;
class QUrl;

namespace quellmar {

class GuideViewer;
class MainWindow;
class ToolWindows;

// The files named on the command line for the window: a communication set or a saved log.
struct StartFiles
{
    QString set;
    QString log;
};

class Application
{
public:
    static constexpr char kStartupSetFile[] = "auto.vkr";

    // Loads the settings from `store`, then creates the main window (not shown yet), whose
    // session loads the function libraries of the current directory and QUELLMAR_LUA_PATH.
    explicit Application(QSettings& store);
    ~Application();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Shows the window and applies the start-up set: `files.set` when given (no auto start
    // unless the set asks), else "auto.vkr" of the current directory when it exists (auto
    // start). A log named instead is loaded into the log view and starts no port: "auto.vkr"
    // is left alone then.
    void start(const StartFiles& files = {});

    MainWindow& window() { return *m_window; }
    AppSettings& settings() { return m_settings; }
    const LuaFunctionLibraries& libraries() const;
    // The COM information and command issue windows of the tools menu.
    ToolWindows& toolWindows() { return *m_tools; }

    void showAbout();
    // The communication settings dialog on the page shown last; QDialog's result.
    int showCommSettings();
    // The other settings on `page` (-1: the page shown last), on the editor page with
    // `designWindow` chosen when that is not -1; QDialog's result.
    int showOtherSettings(int page, int designWindow = -1);
    // Tests see each settings dialog before it runs (to answer it).
    void setBeforeDialog(std::function<void(QDialog*)> hook) { m_beforeDialog = std::move(hook); }
    // The user guide in the desktop's browser, or where none can be launched in the program's
    // own guide window; false only when the page cannot be found.
    bool openGuide();
    // What hands the guide to the desktop (QDesktopServices::openUrl unless a test says).
    void setGuideLauncher(std::function<bool(const QUrl&)> launcher)
    {
        m_guideLauncher = std::move(launcher);
    }
    // The program's guide window once it was needed, else null.
    GuideViewer* guideViewer() const { return m_guideViewer; }
    // The user guide shipped with the program in the window's language (currentLanguage()):
    // installed, else in the source tree.
    static QString guidePath();
    // The guide's file name for `language`: guide.html (Japanese) or guide_en.html.
    static QString guideFileName(Language language);

private:
    QSettings& m_store;
    AppSettings m_settings;
    std::unique_ptr<MainWindow> m_window;
    std::function<void(QDialog*)> m_beforeDialog;
    ToolWindows* m_tools = nullptr; // a child of the window
    std::function<bool(const QUrl&)> m_guideLauncher;
    GuideViewer* m_guideViewer = nullptr; // a child of the window
};

// Applies the appearance settings to the application (style, tint and menu animation). The
// colours stay those of the desktop's palette (or of one the application was given before).
void applyAppearance(const AppSettings& settings);
// The popup menu animation of `settings`.
void applyMenuEffect(const AppSettings& settings);

// The window program with the files named on the command line.
int runWindowProgram(int argc, char** argv, const StartFiles& files);

} // namespace quellmar
