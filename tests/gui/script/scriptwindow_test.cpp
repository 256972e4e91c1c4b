// The script window: template, get and set script, open, save, save as, initialise, dropped
// files and the title, with its dialogs answered by the test.

#include "gui/script/coloreditwnd.h"
#include "gui/script/scriptwindow.h"
#include "script/scripttemplate.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quellmar {
namespace {

// Replaces the window's dialogs with answers set by the test. The file dialogs return chosenPath,
// confirm records its question and returns answer, and showError records its text. drop makes the
// protected dropEvent callable.
class AnsweredScriptWindow : public ScriptWindow
{
public:
    using ScriptWindow::ScriptWindow;

    QStringList questions;
    QStringList errors;
    bool answer = true;
    QString chosenPath;

protected:
    QString askOpenFileName() override { return chosenPath; }
    QString askSaveFileName() override { return chosenPath; }
    bool confirm(const QString& text) override
    {
        questions << text;
        return answer;
    }
    void showError(const QString& text) override { errors << text; }

public:
    void drop(QDropEvent* event) { dropEvent(event); }
};

QByteArray templateBytes()
{
    return QByteArray(scriptTemplate().data(), qsizetype(scriptTemplate().size()));
}

QByteArray withCrLf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // "<missing>" makes an unreadable file fail the comparison visibly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ScriptWindowTest : public ::testing::Test
{
protected:
    ScriptWindowTest() { window.setPane(QString::fromUtf8("ｽｸﾘﾌﾟﾄ1"), &pane); }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    QDockWidget pane;
    // Declared after pane, so it is destroyed before the dock it was given.
    AnsweredScriptWindow window{std::make_shared<LuaColorizer>(),
                                std::vector<std::string>{"LibSum"}};
};

TEST_F(ScriptWindowTest, StartsWithTheTemplateAndAnEmptyPath)
{
    // The template comes with CRLF line breaks. A fresh window has no path to save to and no undo
    // history.
    EXPECT_EQ(window.getScript(), withCrLf(templateBytes()));
    EXPECT_EQ(pane.windowTitle(), QString::fromUtf8("ｽｸﾘﾌﾟﾄ1"));
    EXPECT_FALSE(window.saveAction()->isEnabled());
    EXPECT_FALSE(window.editor()->model().canUndo());
    const QStringList tips = {window.clearAction()->toolTip(), window.openAction()->toolTip(),
                              window.saveAction()->toolTip(), window.saveAsAction()->toolTip()};
    EXPECT_EQ(
        tips,
        QString::fromUtf8("ﾃﾞｰﾀｸﾘｱ|ﾌｧｲﾙを選択して開く|上書き保存|名前を付けて保存").split('|'));
    // Library functions are coloured as the third group.
    window.setScript("LibSum(1)");
    EXPECT_EQ(window.editor()->model().lineColors(0)[0], kKeywordGroup3Color);
}

TEST_F(ScriptWindowTest, SetScriptTakesTheBytesOrTheTemplateAndForgetsThePath)
{
    const QByteArray script = "Logput(1,'\x82\xA0')\r\nend\r\n";
    // The failed open still sets the path, as the failure test shows; setScript then clears it and
    // the title drops the path again.
    ASSERT_TRUE(window.openFile(path("missing.lua")) == false);
    window.setScript(script);
    EXPECT_EQ(window.getScript(), script);
    EXPECT_TRUE(window.filePath().isEmpty());
    EXPECT_EQ(pane.windowTitle(), QString::fromUtf8("ｽｸﾘﾌﾟﾄ1"));
    EXPECT_FALSE(window.editor()->model().canUndo());
    // A set's script comes back byte for byte while nobody edits it, up to its first zero
    // byte; an edit gives the editor's text.
    const struct
    {
        QByteArray script, unedited;
    } cases[] = {
        {QByteArray("a\nb\0c\n", 6), "a\nb"},
        {"print(1)\r\n", "print(1)\r\n"},
        {"if x then\n\treturn 1\nend", "if x then\n\treturn 1\nend"},
    };
    for (const auto& c : cases) {
        window.setScript(c.script);
        // Untouched, a script comes back as set, with LF and tabs kept, but cut at its first zero
        // byte.
        EXPECT_EQ(window.getScript(), c.unedited);
    }
    window.setScript(QByteArray("a\nb\0c\n", 6));
    QTest::keyClick(window.editor(), Qt::Key_End);
    QTest::keyClick(window.editor(), Qt::Key_X);
    // After an edit the editor's text is returned: CRLF breaks and nothing from after the zero
    // byte.
    EXPECT_EQ(window.getScript(), QByteArray("ax\r\nb\r\n"));
    QTest::keyClick(window.editor(), Qt::Key_Backspace);
    EXPECT_EQ(window.getScript(), QByteArray("a\nb")) << "back as it was: the bytes as set";
    // An empty script gives the template, as for a fresh window.
    window.setScript(QByteArray());
    EXPECT_EQ(window.getScript(), withCrLf(templateBytes()));
}

TEST_F(ScriptWindowTest, OpenLoadsTabsAsSpacesAndSaveWritesCrLf)
{
    writeFile(path("a.lua"), "if x then\n\treturn 1\t-- one\nend");
    window.chosenPath = path("a.lua");
    window.openAction()->trigger();
    // Tabs stop at multiples of four columns: the first tab at column 0 becomes four spaces, and
    // the second, after "    return 1" at column 12, becomes four more up to 16. The last line
    // gains a CRLF.
    EXPECT_EQ(window.getScript(), QByteArray("if x then\r\n    return 1    -- one\r\nend\r\n"));
    EXPECT_EQ(pane.windowTitle(), QString::fromUtf8("ｽｸﾘﾌﾟﾄ1 - ") + path("a.lua"));
    EXPECT_TRUE(window.saveAction()->isEnabled());
    window.saveAction()->trigger();
    EXPECT_EQ(readFile(path("a.lua")), "if x then\r\n    return 1    -- one\r\nend\r\n");

    window.chosenPath = path("b.lua");
    window.saveAsAction()->trigger();
    EXPECT_EQ(readFile(path("b.lua")), "if x then\r\n    return 1    -- one\r\nend\r\n");
    // Save as moves the title to the new path.
    EXPECT_EQ(window.title(), QString::fromUtf8("ｽｸﾘﾌﾟﾄ1 - ") + path("b.lua"));
    EXPECT_TRUE(window.errors.isEmpty());
}

TEST_F(ScriptWindowTest, FailuresAreReportedAndLoseNothing)
{
    writeFile(path("keep.lua"), "old");
    window.chosenPath = path("keep.lua");
    window.openAction()->trigger();
    window.editor()->model().selectAll();
    window.editor()->model().backspace();
    window.saveAction()->trigger();
    // An empty editor is not saved: an error is shown and the file keeps "old".
    EXPECT_EQ(window.errors, QStringList{QString::fromUtf8("データがありません")});
    EXPECT_EQ(readFile(path("keep.lua")), "old");

    window.setScript("kept");
    EXPECT_FALSE(window.openFile(path("none.lua")));
    // The error holds the message, the path and the system's reason.
    EXPECT_EQ(window.errors.back(), QString::fromUtf8("ファイルの読み込みに失敗しました。\n\n") +
                                        path("none.lua") +
                                        QStringLiteral("\nNo such file or directory"));
    EXPECT_EQ(window.getScript(), "kept");
    EXPECT_EQ(window.filePath(), path("none.lua")); // the path shows the new file all the same
    // A FIFO would block the window in its open: refused before it, with the reason.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.lua")).constData(), 0600), 0);
    EXPECT_FALSE(window.openFile(path("fifo.lua")));
    EXPECT_EQ(window.errors.back(), QString::fromUtf8("ファイルの読み込みに失敗しました。\n\n") +
                                        path("fifo.lua") +
                                        QStringLiteral("\na FIFO, not a regular file"));
    EXPECT_EQ(window.getScript(), "kept");

    // Opening sets the path into a missing directory, so the save as below fails. Only the start
    // of its error is compared, since the reason is the system's text.
    window.openFile(dir.path() + "/no/such/dir/x.lua");
    window.setScript("x");
    window.chosenPath = dir.path() + "/no/such/dir/x.lua";
    window.saveAsAction()->trigger();
    EXPECT_TRUE(window.errors.back().startsWith(
        QString::fromUtf8("ファイルの保存に失敗しました。\n\n") + window.chosenPath + u'\n'))
        << window.errors.back().toStdString();
    // Saving would put a regular file in the FIFO's place: refused, with the reason.
    window.chosenPath = path("fifo.lua");
    window.saveAsAction()->trigger();
    EXPECT_EQ(window.errors.back(), QString::fromUtf8("ファイルの保存に失敗しました。\n\n") +
                                        path("fifo.lua") +
                                        QStringLiteral("\na FIFO, not a regular file"));
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path("fifo.lua")).constData(), &status), 0);
    // The save was refused, so the pipe is still there.
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "replaced by a regular file";
}

TEST_F(ScriptWindowTest, InitialiseAsksFirst)
{
    window.setScript("mine");
    window.openFile(path("none.lua"));
    window.answer = false;
    // With answer false the clear is refused and the script stays.
    window.clearAction()->trigger();
    EXPECT_EQ(window.getScript(), "mine");
    window.answer = true;
    window.clearAction()->trigger();
    EXPECT_EQ(window.questions,
              QStringList(2, QString::fromUtf8("スクリプトを初期化します。\nよろしいですか？")));
    EXPECT_EQ(window.getScript(), withCrLf(templateBytes()));
    EXPECT_TRUE(window.filePath().isEmpty());
    // The clear brings back the template, drops the path and empties the undo history.
    EXPECT_FALSE(window.editor()->model().canUndo());
}

TEST_F(ScriptWindowTest, OfSeveralDroppedFilesOnlyTheFirstIsLoaded)
{
    writeFile(path("first.lua"), "first");
    writeFile(path("second.lua"), "second");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("first.lua")), QUrl::fromLocalFile(path("second.lua"))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(window.acceptDrops());
    window.drop(&drop);
    // Only one question is asked, naming the first file, and only that file is loaded.
    EXPECT_EQ(
        window.questions,
        QStringList{path("first.lua") +
                    QString::fromUtf8("\r\nをｽｸﾘﾌﾟﾄﾌｧｲﾙとして読み込みます。\r\nよろしいですか？")});
    EXPECT_EQ(window.getScript(), "first");
    EXPECT_EQ(window.filePath(), path("first.lua"));
    EXPECT_TRUE(window.saveAction()->isEnabled());
}

TEST_F(ScriptWindowTest, ShowLineSelectsTheFailingLine)
{
    window.setScript("a = 1\nb = nil + 1\nc = 3\n");
    window.showLine(2);
    EXPECT_EQ(window.editor()->model().selectedText(), "b = nil + 1");
}

} // namespace
} // namespace quellmar
