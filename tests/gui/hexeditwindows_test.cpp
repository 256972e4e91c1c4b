/*
 * Tests the send-data editor window (CHexEditSend) and the detail window (CHexEditDump) as a
 * whole. It covers loading and saving files, drops, captions, clearing, cross-thread data, storing
 * markers in sets and tooltips. Message boxes are answered by single-shot timers that fire inside
 * each box's modal event loop, so calls that would block on a question run straight through.
 * Action enable states come from each window's EditorActions, read by command id.
 */
#include "gui/hexedit/hexeditwindows.h"
#include "log/statuscodes.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHelpEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <thread>

using namespace quellmar;

namespace {

void writeFile(const QString& path, const ByteBuffer& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Answers the next message box with `button` once it shows.
void answerNextMessageBox(QMessageBox::StandardButton button)
{
    // A zero-delay timer runs once the box's own event loop starts, so it must be armed before the
    // call that shows the box.
    QTimer::singleShot(0, [button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box) box->button(button)->click();
    });
}

bool enabled(EditorActions* actions, int command)
{
    return actions->action(command)->isEnabled();
}

} // namespace

TEST(EditorWindows, SendEditorFilesCaptionDataClearAndDrops)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.bin"));
    const QString second = dir.filePath(QStringLiteral("b.bin"));
    writeFile(first, ByteBuffer::fromHex("0102"));
    writeFile(second, ByteBuffer::fromHex("0304"));
    CHexEditSend send;
    send.show();
    QSignalSpy captions(&send, &CHexEditSend::captionChanged);
    EXPECT_FALSE(enabled(send.actions(), CmdSaveFile));
    EXPECT_FALSE(enabled(send.actions(), CmdUndo));

    // Dropping three files loads the first only.
    QMimeData mime;
    mime.setUrls(
        {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second), QUrl::fromLocalFile(second)});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Sending the event straight through QObject::event runs the widget's drop handler without a
    // real drag session.
    static_cast<QObject&>(send).event(&drop); // the widget's own handling, without a drag
    EXPECT_TRUE(drop.isAccepted());
    // Only the first of the three URLs is loaded, and the caption changes exactly once.
    EXPECT_EQ(send.GetSendData(), ByteBuffer::fromHex("0102"));
    EXPECT_EQ(send.caption(), QString::fromUtf8("送信ﾃﾞｰﾀｴﾃﾞｨﾀ - ") + first);
    EXPECT_EQ(captions.size(), 1);
    EXPECT_TRUE(enabled(send.actions(), CmdSaveFile));
    EXPECT_TRUE(enabled(send.actions(), CmdUndo));

    // Save writes the edited bytes to the tied file; save as ties another one.
    send.view()->model().move(2, 0);
    send.view()->model().typeHexDigit('f');
    send.view()->refresh();
    EXPECT_TRUE(send.saveFile());
    QFile saved(first);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), ByteBuffer::fromHex("0102f0"));
    const QString third = dir.filePath(QStringLiteral("c.bin"));
    EXPECT_TRUE(send.saveFileAs(third));
    EXPECT_TRUE(send.caption().endsWith(third));

    // A FIFO would block the window in its open: refused before it, naming it.
    const QString fifo = dir.filePath(QStringLiteral("fifo.bin"));
    // Creating the FIFO must succeed, or the refusal checks below would test nothing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The message an action that fails puts up, closed with OK.
    const auto failureOf = [](const std::function<bool()>& action) {
        QString text;
        // The lambda captures text by reference; this is valid because the box is modal, so the
        // timer fires before action() returns.
        QTimer::singleShot(0, [&text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_FALSE(action());
        return text;
    };
    EXPECT_EQ(failureOf([&] { return send.loadFile(fifo); }),
              QString::fromUtf8("ファイルの読み込みに失敗しました。\n\n") + fifo +
                  QStringLiteral("\na FIFO, not a regular file"));
    // The refused load leaves the earlier data untouched.
    EXPECT_EQ(send.GetSendData(), ByteBuffer::fromHex("0102f0"));
    // Saving there would put a regular file in the FIFO's place: refused, naming it; a save
    // that fails names the file and the reason.
    const auto saveFailure = [&](const QString& path) {
        return failureOf([&] { return send.saveFileAs(path); });
    };
    EXPECT_EQ(saveFailure(fifo), QString::fromUtf8("ファイルの保存に失敗しました。\n\n") + fifo +
                                     QStringLiteral("\na FIFO, not a regular file"));
    struct stat status
    {
    };
    // The path must still be a FIFO after the refused save as.
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "replaced by a regular file";
    // The subdirectories do not exist, so the save fails in the file system rather than at the
    // FIFO check.
    const QString noDir = dir.filePath(QStringLiteral("no/dir/d.bin"));
    const QString saveText = saveFailure(noDir);
    EXPECT_TRUE(saveText.startsWith(QString::fromUtf8("ファイルの保存に失敗しました。\n\n") +
                                    noDir + u'\n'))
        << saveText.toStdString();
    // The message must go on past the header, the path and the newline; the text after them is the
    // reason.
    EXPECT_GT(saveText.size(),
              QString::fromUtf8("ファイルの保存に失敗しました。\n\n").size() + noDir.size() + 1)
        << "no reason: " << saveText.toStdString();

    // A failed load keeps the chosen path and the data.
    answerNextMessageBox(QMessageBox::Ok);
    EXPECT_FALSE(send.loadFile(dir.filePath(QStringLiteral("missing.bin"))));
    EXPECT_EQ(send.GetSendData(), ByteBuffer::fromHex("0102f0"));
    // The caption already names the missing file, and Save stays enabled, so saving would now
    // target that path.
    EXPECT_TRUE(send.caption().endsWith(QStringLiteral("missing.bin")));
    EXPECT_TRUE(enabled(send.actions(), CmdSaveFile));

    // Data clear: Cancel changes nothing; OK empties data, history and the file tie.
    answerNextMessageBox(QMessageBox::Cancel);
    // Cancel on the question returns false and leaves all three bytes.
    EXPECT_FALSE(send.dataClear());
    EXPECT_EQ(send.GetSendData().size(), 3);
    answerNextMessageBox(QMessageBox::Ok);
    EXPECT_TRUE(send.dataClear());
    EXPECT_TRUE(send.GetSendData().isEmpty());
    EXPECT_FALSE(enabled(send.actions(), CmdUndo));
    EXPECT_FALSE(enabled(send.actions(), CmdSaveFile));
    EXPECT_EQ(send.caption(), QString::fromUtf8("送信ﾃﾞｰﾀｴﾃﾞｨﾀ"));
}

TEST(EditorWindows, SendDataFromOtherThreadsIsWholeAndUndoable)
{
    auto buffer = std::make_shared<SharedBytes>();
    CHexEditSend send(buffer);
    send.SetSendData(ByteBuffer("first"));
    QSignalSpy edited(send.view(), &HexEditView::edited);
    // The worker reads and writes the send data on its own thread; the shared buffer shows the new
    // bytes as soon as the thread has joined.
    std::thread worker([&] {
        EXPECT_EQ(send.GetSendData(), ByteBuffer("first"));
        send.SetSendData(ByteBuffer("second"));
    });
    worker.join();
    EXPECT_EQ(buffer->data(), ByteBuffer("second"));
    // Undo becomes enabled only after the edited signal reaches the GUI thread.
    ASSERT_TRUE(edited.wait(5000));
    EXPECT_TRUE(enabled(send.actions(), CmdUndo));
    send.view()->undo();
    send.view()->undo();
    EXPECT_EQ(send.GetSendData(), ByteBuffer("first"));
}

TEST(EditorWindows, DetailWindowShowsDataOrStatusTextAndSendsToTheEditor)
{
    CHexEditDump dump;
    CHexEditSend send;
    // "Send to editor" reaches the editor only through this connection; the dump window does not
    // know the send window.
    QObject::connect(&dump, &CHexEditDump::sendToEditor, &send, &CHexEditSend::SetSendData);
    send.SetSendData(ByteBuffer("before"));
    dump.show();

    LogRecord received;
    // A record with bytes is shown in the hex view; a status message record is shown as text.
    received.kind = 2;
    received.data = ByteBuffer("\x01\x02\x03", 3);
    dump.showRecord(received);
    EXPECT_TRUE(dump.showingHex());
    EXPECT_EQ(dump.view()->GetData(), received.data);
    for (const int command : {CmdAnalysis, CmdSendToEditor, CmdSaveAs, CmdMarkerInfo})
        EXPECT_TRUE(enabled(dump.actions(), command)) << command;
    // Sending replaces the editor's data as an edit that two undo steps revert, the same as in the
    // other tests.
    dump.actions()->action(CmdSendToEditor)->trigger();
    EXPECT_EQ(send.GetSendData(), received.data);
    send.view()->undo();
    send.view()->undo();
    EXPECT_EQ(send.GetSendData(), ByteBuffer("before"));

    // A status record reports its result code, here 5, in the text view, and turns off the actions
    // that need bytes.
    dump.showRecord(LogRecord::message(0, StatusOpenError, 5));
    EXPECT_FALSE(dump.showingHex());
    const QString text = dump.textView()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("RESULT CODE = (5)"))) << text.toStdString();
    for (const int command : {CmdAnalysis, CmdSendToEditor, CmdSaveAs, CmdMarker, CmdMarkerInfo})
        EXPECT_FALSE(enabled(dump.actions(), command)) << command;
    EXPECT_TRUE(enabled(dump.actions(), CmdSelectAll));
    // Copy follows the text selection, so it is disabled until Select All creates one.
    EXPECT_FALSE(enabled(dump.actions(), CmdCopy));
    dump.actions()->action(CmdSelectAll)->trigger();
    EXPECT_TRUE(enabled(dump.actions(), CmdCopy));

    // After clearing, the text view is still shown but empty.
    dump.clearRecord();
    EXPECT_FALSE(dump.showingHex());
    EXPECT_TRUE(dump.textView()->toPlainText().isEmpty());
}

TEST(EditorWindows, SetsCarryTheSendDataAndTheMarkersOfBothWindows)
{
    CommSet set;
    set.sendData = ByteBuffer("\x10\x20\x30", 3);
    set.sendMarkers = encodeMarkerArray({Marker{1, 2, 0x0000FF, 0x00CCCCFF, "send"}});
    set.detailMarkers = encodeMarkerArray({Marker{0, 4, 0, 0x00FF0000, "detail"}});
    CHexEditSend send;
    CHexEditDump dump;
    send.SetSendData(ByteBuffer("old"));
    // The editor's "old" data is replaced by the set's data as an undoable edit, and each window
    // takes the marker array that belongs to it.
    send.applySet(set);
    dump.applySet(set);
    EXPECT_EQ(send.GetSendData(), set.sendData);
    ASSERT_EQ(send.view()->model().markers().size(), 1u);
    EXPECT_EQ(dump.view()->model().markers().front().comment, ByteBuffer("detail"));
    // Applying a set can be undone in the editor.
    send.view()->undo();
    send.view()->undo();
    EXPECT_EQ(send.GetSendData(), ByteBuffer("old"));

    // Storing afterwards picks up the view's current state: the data restored by undo, the set's
    // marker plus this one, and the detail markers unchanged.
    send.view()->model().AddMarker(0, 1, 1, 2, "new");
    CommSet saved;
    send.storeInSet(saved);
    dump.storeInSet(saved);
    EXPECT_EQ(saved.sendData, ByteBuffer("old"));
    EXPECT_EQ(decodeMarkerArray(saved.sendMarkers).markers.size(), 2u);
    EXPECT_EQ(saved.detailMarkers, set.detailMarkers);
}

TEST(EditorWindows, MarkerCommentsShowAsTooltips)
{
    CHexEditSend send;
    send.resize(800, 300);
    send.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&send));
    HexEditView* view = send.view();
    view->SetData(ByteBuffer(32, '\0'));
    // "テスト" in Shift-JIS over bytes 4..7.
    view->model().AddMarker(4, 4, 0, 0x00CCCCFF, ByteBuffer("\x83\x65\x83\x58\x83\x67"));
    const HexLayout& l = view->model().layout();
    // Byte 5 lies inside the marker's bytes 4–7; the 2-pixel offset keeps the point inside the
    // cell.
    const QPoint at = view->cellOrigin(l.hexColumn(5), 1) + QPoint(2, 2);
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QString::fromUtf8("テスト"), 5000);
    // Byte 9 lies outside the marker, so the tooltip must be hidden.
    const QPoint outside = view->cellOrigin(l.hexColumn(9), 1) + QPoint(2, 2);
    QHelpEvent none(QEvent::ToolTip, outside, view->viewport()->mapToGlobal(outside));
    QApplication::sendEvent(view->viewport(), &none);
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 5000);
}
