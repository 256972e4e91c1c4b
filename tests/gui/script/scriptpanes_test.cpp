// The two script windows as the ports and the set file see them.

#include "gui/script/coloreditwnd.h"
#include "gui/script/scriptpanes.h"
#include "log/logrecord.h"
#include "log/statuscodes.h"
#include "script/scripttemplate.h"
#include "settings/commset.h"

#include <QDockWidget>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quellmar {
namespace {

TEST(ScriptPanes, StoreAndLoadTheScriptsOfBothPortsUnchanged)
{
    // "LibSum" is passed as the library name, so it is coloured as the third keyword group.
    ScriptPanes panes({"LibSum"});
    CommSet set;
    set.scriptTexts = {ByteBuffer("-- one \x82\xA0\r\nLibSum()\r\n"), ByteBuffer()};
    panes.loadScripts(set);
    CommSet stored;
    panes.storeScripts(stored);
    EXPECT_EQ(stored.scriptTexts[0], set.scriptTexts[0]);
    QByteArray withCrLf(scriptTemplate().data(), qsizetype(scriptTemplate().size()));
    // Port 2's empty script is stored as the template, with LF turned into CRLF.
    EXPECT_EQ(stored.scriptTexts[1], withCrLf.replace("\n", "\r\n"));
    EXPECT_EQ(panes.window(0)->editor()->model().lineColors(1)[0], kKeywordGroup3Color);
    // The template's first line starts in the comment colour.
    EXPECT_EQ(panes.window(1)->editor()->model().lineColors(0)[0], kCommentColor);
}

TEST(ScriptPanes, AFailureThatNamesALineSelectsItInItsPortsWindow)
{
    ScriptPanes panes({});
    CommSet set;
    set.scriptTexts = {ByteBuffer("a = 1\nb = 2\n"), ByteBuffer("x = 1\ny = nil + 1\nz = 3\n")};
    panes.loadScripts(set);
    QSignalSpy shown(&panes, &ScriptPanes::failureShown);

    const struct
    {
        int port;
        int code;
        const char* text;
        bool shows;
    } cases[] = {
        {1, StatusScriptErrorDetail, "script2:2: attempt to perform arithmetic on a nil value",
         true},
        {1, StatusScriptWarning, "[string \"?\"]:2: fixed texts name no line", false},
        {0, StatusScriptErrorDetail, "no line here", false},
        {0, 39, "[string \"?\"]:1: not a script failure", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panes.showFailure(LogRecord::message(c.port, c.code, 0, c.text)), c.shows)
            << c.text;
    EXPECT_EQ(shown.count(), 1);
    // The signal fires once and carries port index 1.
    EXPECT_EQ(shown.front().front().toInt(), 1);
    // The named line is selected without its line break.
    EXPECT_EQ(panes.window(1)->editor()->model().selectedText(), "y = nil + 1");
    EXPECT_FALSE(panes.window(0)->editor()->model().hasSelection());
}

TEST(ScriptPanes, APaneTakesItsWindowAndShowsItsTitle)
{
    auto panes = std::make_unique<ScriptPanes>(std::vector<std::string>{});
    QDockWidget dock;
    dock.setWidget(panes->window(0));
    panes->window(0)->setPane(QString::fromUtf8("ｽｸﾘﾌﾟﾄ1"), &dock);
    // After setWidget the dock owns the window, so destroying the panes leaves the window in
    // place.
    panes.reset(); // the window stays with its pane
    ASSERT_NE(dock.widget(), nullptr);
    EXPECT_EQ(dock.windowTitle(), QString::fromUtf8("ｽｸﾘﾌﾟﾄ1"));
}

} // namespace
} // namespace quellmar
