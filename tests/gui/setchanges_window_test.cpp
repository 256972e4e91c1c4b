// The communication set's changes in the window: the title's mark, and the question before
// another set is opened (menu, recent list, dropped file) or the window closes. And what the
// window logs when a port with bytes still waiting for their frame stops.

#include "guifixture.h"

#include "gui/hexedit/hexeditview.h"
#include "gui/hexedit/hexeditwindows.h"
#include "gui/script/coloreditwnd.h"
#include "gui/script/scriptpanes.h"
#include "log/statuscodes.h"
#include "settings/setfile.h"
#include "support/ptymaster.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

using namespace quellmar;
using namespace quellmar::test;

namespace {

using C = WindowCommand;

class SetChangesWindow : public WindowFixture
{
protected:
    // Set A applied from its file, with set B in the recent list after it.
    MainWindow& openOnA()
    {
        CommSet a = nullModemSet();
        a.setName = "A";
        CommSet b = nullModemSet();
        b.setName = "B";
        fileA = writeSet(a, QStringLiteral("a.vkr"));
        fileB = writeSet(b, QStringLiteral("b.vkr"));
        MainWindow& w = openWindow();
        EXPECT_TRUE(w.openSetFile(fileB));
        EXPECT_TRUE(w.openSetFile(fileA));
        EXPECT_FALSE(w.isSetModified());
        return w;
    }
    static ByteBuffer sendDataIn(const QString& file)
    {
        CommSet set;
        EXPECT_EQ(ReadCommSetFile(set, file), SetFileOk);
        return set.sendData;
    }

    QString fileA, fileB;
};

} // namespace

TEST_F(SetChangesWindow, EveryKindOfChangeMarksTheTitleAndSavingClearsIt)
{
    MainWindow& w = openOnA();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("A - Quellmar"));
    // What changes nothing of the set leaves it unchanged: a settings apply without a
    // change, a caret moved in the send data editor.
    w.takeCommSet(w.commSet());
    w.sendEditor()->view()->setFocus();
    QTest::keyClick(w.sendEditor()->view(), Qt::Key_Right);
    EXPECT_FALSE(w.isSetModified());

    const struct
    {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"settings dialog",
         [&] {
             CommSet set = w.commSet();
             set.ports[0].devicePath = "/dev/ttyUSB7";
             w.takeCommSet(set);
         }},
        {"script window",
         [&] { QTest::keyClicks(w.scriptPanes()->window(1)->editor(), QStringLiteral("x=1")); }},
        {"send data editor", [&] { w.sendEditor()->SetSendData("AT\r"); }},
        {"send data editor undo", [&] { w.sendEditor()->view()->undo(); }},
    };
    for (const auto& c : changes) {
        c.change();
        EXPECT_TRUE(w.isSetModified()) << c.what;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("*A - Quellmar")) << c.what;
        ASSERT_TRUE(w.saveCommSet(fileA)) << c.what;
        EXPECT_FALSE(w.isSetModified()) << c.what;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("A - Quellmar")) << c.what;
    }
    // Applying a set file clears the mark too, and puts nothing of its own into it.
    w.sendEditor()->SetSendData("changed");
    ASSERT_TRUE(w.isSetModified());
    answers.answer = QMessageBox::Discard;
    ASSERT_TRUE(w.openSetFile(fileB));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("B - Quellmar"));
    EXPECT_FALSE(w.isSetModified());
}

TEST_F(SetChangesWindow, AChangedSetAsksFirstAndEachAnswerDoesWhatItSays)
{
    enum class Via { Menu, Recent, Drop, Quit };
    const struct
    {
        const char* name;
        Via via;
    } ways[] = {
        {"menu", Via::Menu}, {"recent", Via::Recent}, {"drop", Via::Drop}, {"quit", Via::Quit}};
    const struct
    {
        const char* name;
        QMessageBox::StandardButton button;
    } replies[] = {{"save", QMessageBox::Save},
                   {"discard", QMessageBox::Discard},
                   {"cancel", QMessageBox::Cancel}};
    for (const auto& way : ways) {
        for (const auto& reply : replies) {
            const std::string what = std::string(way.name) + " " + reply.name;
            MainWindow& w = openOnA();
            const ByteBuffer before = sendDataIn(fileA);
            w.sendEditor()->SetSendData("edited");
            ASSERT_TRUE(w.isSetModified()) << what;
            answers.texts.clear();
            answers.answer = reply.button;
            bool goesOn = reply.button != QMessageBox::Cancel;
            switch (way.via) {
            case Via::Menu:
                // The file dialog comes only after the question let the window go on.
                if (goesOn)
                    onNextModal<QFileDialog>([this](QFileDialog* dialog) {
                        // The dialog's list fills in the background and selects the current
                        // set's file when it arrives, and selectFile leaves the name field
                        // alone while it has the focus: B is chosen once the dialog says so.
                        EXPECT_TRUE(QTest::qWaitFor(
                            [&] {
                                if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
                                dialog->selectFile(fileB);
                                const QStringList chosen = dialog->selectedFiles();
                                return chosen.size() == 1 &&
                                       QFileInfo(chosen[0]) == QFileInfo(fileB);
                            },
                            10000));
                        static_cast<QDialog*>(dialog)->accept();
                    });
                w.action(C::OpenSet)->trigger();
                break;
            case Via::Recent: {
                QAction* entry = nullptr;
                for (QAction* action : w.recentSetsMenu()->actions())
                    if (action->text().endsWith(fileB)) entry = action;
                ASSERT_NE(entry, nullptr) << what;
                entry->trigger();
                break;
            }
            case Via::Drop:
                EXPECT_EQ(w.dropFile(fileB), goesOn) << what;
                break;
            case Via::Quit:
                EXPECT_EQ(w.close(), goesOn) << what;
                break;
            }
            ASSERT_EQ(answers.texts.size(), 1u) << what;
            EXPECT_TRUE(answers.texts[0].contains(QStringLiteral("A"))) << what;
            // Save writes the changed set to its file first; the others leave the file.
            EXPECT_EQ(sendDataIn(fileA),
                      reply.button == QMessageBox::Save ? ByteBuffer("edited") : before)
                << what;
            if (way.via != Via::Quit) {
                const char* shown = goesOn ? "B - Quellmar" : "*A - Quellmar";
                EXPECT_EQ(w.windowTitle(), QLatin1String(shown)) << what;
                EXPECT_EQ(w.isSetModified(), !goesOn) << what;
            } else if (!goesOn) {
                EXPECT_TRUE(w.isSetModified()) << what;
            }
            closeWindow();
        }
    }
}

TEST_F(SetChangesWindow, TheQuestionsDefaultButtonKeepsTheChangedSet)
{
    MainWindow& w = openOnA();
    w.setAsker({});
    w.show();
    w.sendEditor()->SetSendData("edited");
    QStringList buttons;
    bool cancelIsDefault = false;
    onNextModal<QMessageBox>([&](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        cancelIsDefault =
            static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::Cancel);
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(cancelIsDefault);
    buttons.sort();
    QStringList expected = {QString::fromUtf8("保存"), QString::fromUtf8("破棄"),
                            QString::fromUtf8("ｷｬﾝｾﾙ")};
    expected.sort();
    EXPECT_EQ(buttons, expected);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isSetModified());
    EXPECT_EQ(sendDataIn(fileA), nullModemSet().sendData);
}

// A device answered "PARTIAL" without its line end: stopping the port, or closing the window
// while it runs, logs those bytes as one received record before the stop record.
TEST_F(SetChangesWindow, BytesWaitingForTheirLineEndAreLoggedWhenThePortStops)
{
    for (const bool byClose : {false, true}) {
        const PtyMaster pty = openPtyMaster();
        ASSERT_TRUE(pty.ok());
        const int master = pty.fd.get();
        CommSet set;
        set.ports[0].portEnabled = 1;
        set.ports[0].devicePath = QByteArray::fromStdString(pty.slavePath);
        set.ports[0].frameMode = 2;
        set.ports[0].frameChars = "\n";
        set.sendData = "x";
        MainWindow& w = openWindow();
        ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(set), false));
        w.action(C::StartPort1)->trigger();
        ASSERT_TRUE(waitForPort(0, true, true));
        // The port is open and past its purge once the device sees what the port sends.
        bool seen = false;
        for (int tries = 0; tries < 50 && !seen; ++tries) {
            w.action(C::SendPort1)->trigger();
            seen = QTest::qWaitFor(
                [&] {
                    pollfd ready{master, POLLIN, 0};
                    char byte = 0;
                    return ::poll(&ready, 1, 0) > 0 && ::read(master, &byte, 1) == 1;
                },
                100);
        }
        ASSERT_TRUE(seen) << byClose;
        ASSERT_EQ(::write(master, "PARTIAL", 7), 7);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.router().pendingBytes(0) == "PARTIAL"; }, 5000));
        if (byClose)
            EXPECT_TRUE(w.close());
        else
            w.action(C::StopPort1)->trigger();
        ASSERT_TRUE(waitForPort(0, false, false));
        int partial = -1, stopped = -1;
        LogStore& log = w.logStore();
        // The stop record is the port's last; the window shows it once it handled the events.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int i = 0; i < log.RecordCount(); ++i) {
                    const LogRecord& r = log.RecordAt(i);
                    if (r.kind == KindReceive && r.data == "PARTIAL") partial = i;
                    if (r.kind == KindMessage && r.code == StatusStopped) stopped = i;
                }
                return stopped >= 0;
            },
            5000))
            << byClose;
        EXPECT_GE(partial, 0) << byClose;
        EXPECT_LT(partial, stopped) << byClose;
        closeWindow();
    }
}
