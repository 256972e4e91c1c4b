#pragma once
// A main window on its own settings file in a temporary directory, with set files made there.

#include "gui/mainwindow/mainwindow.h"
#include "script/functionlibs.h"
#include "settings/appsettings.h"
#include "settings/commset.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace quellmar::test {

// The answers given to the window's message boxes, and the texts asked.
struct RecordedAsker
{
    std::vector<QString> texts;
    std::vector<QMessageBox::Icon> icons;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    MainWindow::Asker asker()
    {
        return [this](QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons) {
            texts.push_back(text);
            icons.push_back(icon);
            return answer;
        };
    }
};

// A set with Port 1 and Port 2 on the two ends of the null-modem cable, both enabled.
CommSet nullModemSet();

class WindowFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<QSettings> store;
    AppSettings settings = defaultAppSettings();
    LuaFunctionLibraries libraries;
    std::unique_ptr<MainWindow> window;
    RecordedAsker answers;

    void SetUp() override;
    void TearDown() override;

    // A window on this fixture's settings file; the previous one is closed first.
    MainWindow& openWindow();
    void closeWindow();
    // Writes `set` to `name` in the directory.
    QString writeSet(const CommSet& set, const QString& name = QStringLiteral("set.vkr"));
    QString path(const QString& name) const { return dir.filePath(name); }
    // Waits (bounded) until the port's flags say so.
    bool waitForPort(int port, bool running, bool connected, int timeoutMs = 5000);
};

// Acts on the next modal widget of type T once it is up (a question box the code under test
// runs in its own event loop); bounded by the number of tries.
template <typename T> void onNextModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        if (++*tries > 500) return timer->deleteLater();
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!widget) return;
        timer->stop();
        timer->deleteLater();
        act(widget);
    });
    timer->start();
}

} // namespace quellmar::test
