// The editor windows in the main window's panes: the send command sends what the editor holds,
// a set fills the editor, a selected log record shows in the detail window, and the COM control
// panes follow their ports on the null-modem cable.

#include "guifixture.h"

#include "gui/hexedit/analysisdialog.h"
#include "gui/hexedit/markerdialogs.h"
#include "gui/log/logview.h"
#include "settings/setfile.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace quellmar::test {
namespace {

using C = WindowCommand;

const LogRecord* lastReceived(MainWindow& w, int port)
{
    for (int i = w.logStore().RecordCount() - 1; i >= 0; --i) {
        const LogRecord& r = w.logStore().RecordAt(i);
        if (r.port == port && r.kind == KindReceive) return &r;
    }
    return nullptr;
}

TEST_F(WindowFixture, EditorPanesCarryTheSendDataRecordsAndLineState)
{
    MainWindow& w = openWindow();
    ASSERT_NE(w.sendEditor(), nullptr);
    EXPECT_EQ(w.pane(PaneId::SendDataEditor)->widget(), w.sendEditor());
    EXPECT_EQ(w.pane(PaneId::DetailLogData)->widget(), w.detailWindow());
    EXPECT_EQ(w.pane(PaneId::ComControl2)->widget(), w.comControlPane(1));

    // A set applied puts its send data into the editor.
    CommSet set = nullModemSet();
    set.ports[1].frameMode = 0;
    ASSERT_TRUE(w.ApplyCommunicationSet(writeSet(set), false));
    EXPECT_EQ(w.sendEditor()->GetSendData(), set.sendData);

    w.action(C::StartPort1)->trigger();
    w.action(C::StartPort2)->trigger();
    ASSERT_TRUE(waitForPort(0, true, true));
    ASSERT_TRUE(waitForPort(1, true, true));
    QTRY_VERIFY_WITH_TIMEOUT(!w.comControlPane(0)->control().closed(), 5000);

    // The send command sends the editor's bytes as typed.
    w.sendEditor()->view()->SetData(ByteBuffer("typed"));
    w.action(C::SendPort1)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(lastReceived(w, 1) != nullptr, 5000);
    EXPECT_EQ(lastReceived(w, 1)->data, ByteBuffer("typed"));

    // The selected record shows in the detail window; send-to-editor hands it back.
    emit w.logView()->showRecord(*lastReceived(w, 1));
    EXPECT_TRUE(w.detailWindow()->showingHex());
    EXPECT_EQ(w.detailWindow()->view()->GetData(), ByteBuffer("typed"));

    // Port 2's RTS switch lights Port 1's CTS lamp.
    w.comControlPane(1)->action(ComRts)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w.comControlPane(0)->control().lampLit(0), 5000);

    // A saved set holds the editor's bytes and markers.
    w.sendEditor()->view()->model().AddMarker(0, 2, 1, 2, "m");
    ASSERT_TRUE(w.saveCommSet(path(QStringLiteral("saved.vkr"))));
    CommSet back;
    ASSERT_EQ(ReadCommSetFile(back, path(QStringLiteral("saved.vkr"))), SetFileOk);
    EXPECT_EQ(back.sendData, ByteBuffer("typed"));
    EXPECT_EQ(decodeMarkerArray(back.sendMarkers).markers.size(), 1u);

    // The other settings applied: every hex window takes its display settings.
    w.appSettings().editorDesign.fontSize = 3;
    w.appSettings().detailDesign.charCode = CharUtf8;
    w.appSettings().comDesign[1].fontSize = 2;
    w.frameRefresh(MainWindow::FrameRefresh::Displays);
    EXPECT_EQ(w.sendEditor()->view()->fontHeight(), 18);
    EXPECT_EQ(w.detailWindow()->view()->model().charCode(), CharUtf8);
    EXPECT_EQ(w.comControlPane(1)->pendingView()->fontHeight(), 16);
    EXPECT_EQ(w.comControlPane(0)->pendingView()->fontHeight(), 14);

    w.action(C::StopPort1)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w.comControlPane(0)->control().closed(), 5000);
    w.action(C::StopPort2)->trigger();
    ASSERT_TRUE(waitForPort(1, false, false));
}

TEST_F(WindowFixture, EditorCommandsOpenTheirDialogsOnTheirOwnViews)
{
    MainWindow& w = openWindow();
    w.sendEditor()->view()->SetData(ByteBuffer::fromHex("0102"));

    // The COM control pane's analysis works on its pending view; the send editor's on its own.
    emit w.comControlPane(1)->commandRequested(ComAnalysis); // its button needs an open port
    auto dialogs = w.findChildren<DataAnalysisDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0]->view(), w.comControlPane(1)->pendingView());
    w.sendEditor()->actions()->action(CmdAnalysis)->trigger();
    dialogs = w.findChildren<DataAnalysisDialog*>();
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_TRUE(w.sendEditor()->view()->model().isHighlighted(1));
    for (DataAnalysisDialog* d : dialogs)
        d->reject();
    EXPECT_FALSE(w.sendEditor()->view()->model().isHighlighted(1));

    // The marker information command opens its dialog on the send editor's markers.
    w.sendEditor()->view()->model().AddMarker(0, 1, 0, 0xFFFFFF, ByteBuffer("m"));
    bool opened = false;
    QTimer::singleShot(0, [&opened] {
        auto* d = qobject_cast<MarkerInfoDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        opened = d->list().rowCount() == 1;
        d->reject();
    });
    w.sendEditor()->actions()->action(CmdMarkerInfo)->trigger();
    EXPECT_TRUE(opened);

    // The detail window's marker information shows its own markers, not the send editor's.
    w.detailWindow()->view()->model().AddMarker(0, 1, 0, 0xFFFFFF, ByteBuffer("d1"));
    w.detailWindow()->view()->model().AddMarker(1, 1, 0, 0xFFFFFF, ByteBuffer("d2"));
    int rows = -1;
    QTimer::singleShot(0, [&rows] {
        auto* d = qobject_cast<MarkerInfoDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        rows = d->list().rowCount();
        d->reject();
    });
    emit w.detailWindow()->commandRequested(CmdMarkerInfo);
    EXPECT_EQ(rows, 2);

    // The send data explorer is a pane whose files go to the send editor.
    ASSERT_NE(w.explorer(), nullptr);
    EXPECT_EQ(w.pane(PaneId::SendDataExplorer)->widget(), w.explorer());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("e.bin"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("explored");
    out.close();
    w.explorer()->setReadWait(10000); // a busy machine's read is still read at once
    w.explorer()->refresh();
    ASSERT_TRUE(w.explorer()->selectPath(file));
    EXPECT_TRUE(w.pane(PaneId::SendDataExplorer)->windowTitle().endsWith(file));
    w.explorer()->action(SendDataExplorer::SendToEditor)->trigger();
    EXPECT_EQ(w.sendEditor()->GetSendData(), ByteBuffer("explored"));
    // The panes' titles show the paths; the view menu keeps its own captions.
    EXPECT_TRUE(w.pane(PaneId::SendDataEditor)->windowTitle().endsWith(file));
    EXPECT_EQ(w.paneAction(PaneId::SendDataEditor)->text(), QString::fromUtf8("送信ﾃﾞｰﾀｴﾃﾞｨﾀ"));
    EXPECT_EQ(w.paneAction(PaneId::SendDataExplorer)->text(),
              QString::fromUtf8("送信ﾃﾞｰﾀｴｸｽﾌﾟﾛｰﾗ"));
}

} // namespace
} // namespace quellmar::test
