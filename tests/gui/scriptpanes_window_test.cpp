// The script windows in the main window: the set fills them, a start takes their text, saving a
// set stores it, and a failing line is shown.

#include "gui/script/coloreditwnd.h"
#include "gui/script/scriptpanes.h"
#include "guifixture.h"
#include "log/logrecord.h"
#include "log/statuscodes.h"
#include "script/scripttemplate.h"
#include "settings/setfile.h"

#include <QAction>
#include <QDockWidget>
#include <QTest>

namespace quellmar::test {
namespace {

using C = WindowCommand;

// Waits (bounded) for a message record of Port 1 with `code` whose text starts with `text`.
bool waitForRecord(MainWindow& w, int code, const QByteArray& text)
{
    return QTest::qWaitFor(
        [&] {
            for (int i = 0; i < w.logStore().RecordCount(); ++i) {
                const LogRecord& r = w.logStore().RecordAt(i);
                if (r.port == 0 && r.kind == 0 && r.code == code && r.data.startsWith(text))
                    return true;
            }
            return false;
        },
        5000);
}

TEST_F(WindowFixture, ScriptWindowsFollowTheSetAndFeedTheirPorts)
{
    MainWindow& w = openWindow();
    ScriptPanes& scripts = *w.scriptPanes();
    EXPECT_EQ(w.pane(PaneId::Script1)->widget(), scripts.window(0));
    EXPECT_EQ(w.pane(PaneId::Script2)->widget(), scripts.window(1));
    EXPECT_EQ(w.pane(PaneId::Script1)->windowTitle(), QString::fromUtf8("ｽｸﾘﾌﾟﾄ1"));

    CommSet set = nullModemSet();
    set.ports[0].scriptMode = 1;
    set.scriptTexts = {ByteBuffer("-- from the set\r\nx = 1\r\n"), ByteBuffer()};
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(set), false));
    EXPECT_EQ(scripts.window(0)->getScript(), set.scriptTexts[0]);
    QByteArray withCrLf(scriptTemplate().data(), qsizetype(scriptTemplate().size()));
    withCrLf.replace("\n", "\r\n");
    EXPECT_EQ(scripts.window(1)->getScript(), withCrLf); // an empty script gives the template

    // A start runs the text of the port's window, not the set's.
    const ByteBuffer edited = "function OnConnected() Logput(1, 'from the window') end\r\n"
                              "function OnDisConnected() end\r\n";
    scripts.window(0)->setScript(edited);
    w.action(C::StartPort1)->trigger();
    EXPECT_TRUE(waitForRecord(w, StatusScriptInformation, "from the window"));
    w.action(C::StopPort1)->trigger();
    ASSERT_TRUE(waitForPort(0, false, false));
    // The start command comes back once the window has shown the port's end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.action(C::StartPort1)->isEnabled(); }, 5000));

    // Saving the set stores what the windows hold.
    ASSERT_TRUE(w.saveCommSet(path(QStringLiteral("saved.vkr"))));
    CommSet back;
    ASSERT_EQ(ReadCommSetFile(back, path(QStringLiteral("saved.vkr"))), SetFileOk);
    EXPECT_EQ(back.scriptTexts[0], edited);
    EXPECT_EQ(back.scriptTexts[1], withCrLf);

    // A failure whose message names a line selects it in the port's window.
    scripts.window(0)->setScript("function OnConnected()\r\n"
                                 "    local x = nil + 1\r\n"
                                 "end\r\n"
                                 "function OnDisConnected() end\r\n");
    w.action(C::StartPort1)->trigger();
    ASSERT_TRUE(waitForRecord(w, StatusScriptErrorDetail, "script1:2:"));
    EXPECT_EQ(scripts.window(0)->editor()->model().selectedText(), "    local x = nil + 1");
    w.action(C::StopPort1)->trigger();
    waitForPort(0, false, false);
}

} // namespace
} // namespace quellmar::test
