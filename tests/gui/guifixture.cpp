/*
 * Runs each GUI test against a main window that keeps its settings in an INI file inside a fresh
 * temporary directory, with auto-save pointed at that directory too. SetUp must run before
 * openWindow, because the window is built from the settings store that SetUp creates. openWindow
 * replaces any earlier window and passes it the recorded asker. closeWindow and TearDown answer
 * any remaining question with Discard. Set files are written into the same directory, and
 * waitForPort polls the router's flags for a port.
 */
#include "guifixture.h"

#include "settings/setfile.h"

#include <QTest>

namespace quellmar::test {

void WindowFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    // The store lives only as long as the temporary directory, so no test reads or writes the
    // user's real settings.
    store = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")),
                                        QSettings::IniFormat);
    settings.autoSavePath = dir.path();
}

void WindowFixture::TearDown()
{
    closeWindow();
}

MainWindow& WindowFixture::openWindow()
{
    // Only one window exists at a time; the old one is closed with its discard answer before the
    // new one is built.
    closeWindow();
    window = std::make_unique<MainWindow>(settings, *store);
    window->setAsker(answers.asker());
    return *window;
}

void WindowFixture::closeWindow()
{
    if (!window) return;
    // A set that the test changed is discarded, as a user would at the question.
    window->setAsker([](QMessageBox::Icon, const QString&, QMessageBox::StandardButtons) {
        return QMessageBox::Discard;
    });
    window->close();
    window.reset();
}

CommSet nullModemSet()
{
    CommSet set;
    set.setName = "NullModem";
    set.sendData = "HELLO\r\n";
    set.ports[0].portEnabled = 1;
    set.ports[0].devicePath = "null-modem:A";
    set.ports[1].portEnabled = 1;
    set.ports[1].devicePath = "null-modem:B";
    return set;
}

QString WindowFixture::writeSet(const CommSet& set, const QString& name)
{
    const QString file = dir.filePath(name);
    EXPECT_TRUE(bool(writeCommSetFile(set, file)));
    return file;
}

bool WindowFixture::waitForPort(int port, bool running, bool connected, int timeoutMs)
{
    // qWaitFor keeps the event loop running while it polls, so the router's flag updates can
    // arrive; it returns false once timeoutMs has passed.
    return QTest::qWaitFor(
        [&] {
            const PortFlags flags = window->router().flags(port);
            return flags.running == running && flags.connected == connected;
        },
        timeoutMs);
}

} // namespace quellmar::test
