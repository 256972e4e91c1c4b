#include "gui/hexedit/analysisdialog.h"
#include "gui/hexedit/editordialogs.h"
#include "gui/hexedit/hexeditwindows.h"
#include "gui/hexedit/markerdialogs.h"
#include "gui/hexedit/textinputdialog.h"
#include "platform/codepage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace quellmar;

namespace {

constexpr ColorRef kBlue = 0x00FF0000;
constexpr ColorRef kYellow = 0x0000FFFF;

// Runs `act` on the next modal widget of type T once it shows (the test fails when none does).
template <typename T> void onNextModal(std::function<void(T*)> act)
{
    QTimer::singleShot(0, [act] {
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        ASSERT_NE(widget, nullptr);
        act(widget);
    });
}

// Answers the next message box with `button` and keeps its text.
void answerNextMessageBox(QMessageBox::StandardButton button, QString* text = nullptr)
{
    onNextModal<QMessageBox>([button, text](QMessageBox* box) {
        if (text) *text = box->text();
        box->button(button)->click();
    });
}

// Selects from..to in an editable model.
void selectBytes(CHexEdit& model, qsizetype from, qsizetype to)
{
    model.pressKey(HexKey::Insert, false, false); // ends the selection (twice: same mode)
    model.pressKey(HexKey::Insert, false, false);
    model.move(from - model.Caret(), 0);
    for (qsizetype i = from; i <= to; ++i)
        model.pressKey(HexKey::Right, true, false);
    ASSERT_EQ(model.selection(), (Selection{from, to}));
}

void writeFile(const QString& path, const ByteBuffer& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

ByteBuffer readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : ByteBuffer();
}

} // namespace

TEST(MarkerDialogs, TheMarkerCommandTogglesAndOffersTheLastColours)
{
    CHexEditSend send;
    send.show();
    CHexEdit& model = send.view()->model();
    send.SetSendData(ByteBuffer(16, 'x'));

    // No marker under the selection: the settings dialog adds one with the chosen colours.
    selectBytes(model, 2, 5);
    onNextModal<MarkerSettingsDialog>([](MarkerSettingsDialog* d) {
        EXPECT_EQ(d->commentEdit()->text(), QStringLiteral("Please Input Comment"));
        d->commentEdit()->setText(QStringLiteral("AB"));
        d->textButton()->setColor(kBlue);
        d->backButton()->setColor(kYellow);
        d->accept();
    });
    EXPECT_TRUE(runEditorDialog(CmdMarker, send.view(), &send));
    ASSERT_EQ(model.markers().size(), 1u);
    EXPECT_EQ(model.markers()[0], (Marker{2, 4, kBlue, kYellow, ByteBuffer("AB")}));

    // The next marker command offers blue on yellow; cancelling adds nothing.
    selectBytes(model, 10, 11);
    onNextModal<MarkerSettingsDialog>([](MarkerSettingsDialog* d) {
        EXPECT_EQ(d->textColor(), kBlue);
        EXPECT_EQ(d->backColor(), kYellow);
        d->reject();
    });
    runEditorDialog(CmdMarker, send.view(), &send);
    EXPECT_EQ(model.markers().size(), 1u);

    // A selection touching the marker's last byte asks about 1 marker; Cancel keeps it, OK
    // removes it entirely.
    selectBytes(model, 5, 8);
    QString question;
    answerNextMessageBox(QMessageBox::Cancel, &question);
    runEditorDialog(CmdMarker, send.view(), &send);
    EXPECT_TRUE(question.contains(QStringLiteral(" 1 ")));
    EXPECT_EQ(model.markers().size(), 1u);
    answerNextMessageBox(QMessageBox::Ok);
    runEditorDialog(CmdMarker, send.view(), &send);
    EXPECT_TRUE(model.markers().empty());
}

TEST(MarkerDialogs, TheInformationDialogListsInColoursAndSavesAndLoadsMarkerFiles)
{
    QTemporaryDir dir;
    CHexEditDump dump;
    CHexEdit& model = dump.view()->model();
    model.SetData(ByteBuffer(16, 'x'));
    model.AddMarker(1, 2, kBlue, kYellow, ByteBuffer("AB"));

    MarkerInfoDialog dialog(model);
    auto* table = dialog.table();
    ASSERT_EQ(table->model()->rowCount(), 1);
    const QModelIndex first = table->model()->index(0, 2);
    EXPECT_EQ(first.data().toString(), QStringLiteral("AB"));
    EXPECT_EQ(first.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    EXPECT_EQ(first.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 0));
    EXPECT_FALSE(dialog.button(MarkerButton::Edit)->isEnabled());
    dialog.selectRow(0);
    EXPECT_TRUE(dialog.button(MarkerButton::Edit)->isEnabled());
    EXPECT_FALSE(dialog.button(MarkerButton::Up)->isEnabled());

    // "AB" is a record of 23 bytes after "KRAM"; the path becomes the dialogs' next name.
    const QString saved = dir.filePath(QStringLiteral("saved.mrk"));
    ASSERT_TRUE(dialog.saveFile(saved));
    EXPECT_EQ(markerFilePath(), saved);
    EXPECT_EQ(readFile(saved), ByteBuffer::fromHex("4B52414D"
                                                   "17000000"
                                                   "01000000"
                                                   "02000000"
                                                   "0000FF00"
                                                   "FFFF0000"
                                                   "414200"));
    EXPECT_FALSE(dialog.list().modified());

    // "KRAM" alone is an empty list; a file that is not a marker file fails, and OK then
    // leaves the editor without markers.
    const QString empty = dir.filePath(QStringLiteral("empty.mrk"));
    writeFile(empty, ByteBuffer("KRAM"));
    EXPECT_TRUE(dialog.loadFile(empty));
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_FALSE(dialog.button(MarkerButton::DeleteAll)->isEnabled());
    EXPECT_TRUE(dialog.loadFile(saved));
    EXPECT_EQ(table->model()->rowCount(), 1);

    const QString other = dir.filePath(QStringLiteral("other.bin"));
    writeFile(other, ByteBuffer("not a marker file"));
    QString failure;
    answerNextMessageBox(QMessageBox::Ok, &failure);
    EXPECT_FALSE(dialog.loadFile(other));
    EXPECT_EQ(failure, QString::fromUtf8("ファイルの読み込みに失敗しました。\n\n") + other +
                           QStringLiteral("\nnot a marker file (it does not start with KRAM)"));
    // A FIFO would block the window in its open: refused before it, with the reason.
    const QString fifo = dir.filePath(QStringLiteral("fifo.mrk"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    answerNextMessageBox(QMessageBox::Ok, &failure);
    EXPECT_FALSE(dialog.loadFile(fifo));
    EXPECT_EQ(failure, QString::fromUtf8("ファイルの読み込みに失敗しました。\n\n") + fifo +
                           QStringLiteral("\na FIFO, not a regular file"));
    // Saving there would put a regular file in the FIFO's place: refused, with the reason.
    answerNextMessageBox(QMessageBox::Ok, &failure);
    EXPECT_FALSE(dialog.saveFile(fifo));
    EXPECT_EQ(failure, QString::fromUtf8("ファイルの保存に失敗しました。\n\n") + fifo +
                           QStringLiteral("\na FIFO, not a regular file"));
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "replaced by a regular file";
    writeFile(other, ByteBuffer("not a marker file"));
    answerNextMessageBox(QMessageBox::Ok, &failure);
    EXPECT_FALSE(dialog.loadFile(other));
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_EQ(markerFilePath(), other);
    dialog.accept();
    EXPECT_TRUE(dialog.list().applyTo(model));
    EXPECT_TRUE(model.markers().empty());
    markerFilePath() = QStringLiteral("default.mrk");
}

TEST(MarkerDialogs, OkReplacesTheMarkersOnlyWhenTheListChanged)
{
    CHexEditSend send;
    send.show();
    CHexEdit& model = send.view()->model();
    send.SetSendData(ByteBuffer(16, 'x'));
    model.AddMarker(0, 4, 1, 2, ByteBuffer("first"));
    model.AddMarker(2, 4, 3, 4, ByteBuffer("second"));

    // Moving the first row down and pressing OK: the second marker now wins where they meet.
    onNextModal<MarkerInfoDialog>([](MarkerInfoDialog* d) {
        d->selectRow(0);
        d->button(MarkerButton::Down)->click();
        EXPECT_EQ(d->list().selected(), 1);
        EXPECT_FALSE(d->button(MarkerButton::Down)->isEnabled());
        d->accept();
    });
    runEditorDialog(CmdMarkerInfo, send.view(), &send);
    ASSERT_EQ(model.markers().size(), 2u);
    EXPECT_EQ(model.markerAt(3)->comment, ByteBuffer("second"));
    EXPECT_EQ(model.lastMarkerText(), 1u);

    // Deleting every row and cancelling leaves the editor alone; deleting a row and OK applies.
    onNextModal<MarkerInfoDialog>([](MarkerInfoDialog* d) {
        answerNextMessageBox(QMessageBox::Ok);
        d->deleteAll();
        EXPECT_EQ(d->list().rowCount(), 0);
        d->reject();
    });
    runEditorDialog(CmdMarkerInfo, send.view(), &send);
    EXPECT_EQ(model.markers().size(), 2u);

    onNextModal<MarkerInfoDialog>([](MarkerInfoDialog* d) {
        d->selectRow(1);
        QString question;
        answerNextMessageBox(QMessageBox::Ok, &question);
        d->deleteRow();
        EXPECT_TRUE(question.startsWith(QStringLiteral("first\r\n\r\n")));
        EXPECT_EQ(d->list().selected(), 0); // the removed row was the last
        d->accept();
    });
    runEditorDialog(CmdMarkerInfo, send.view(), &send);
    ASSERT_EQ(model.markers().size(), 1u);
    EXPECT_EQ(model.markers()[0].comment, ByteBuffer("second"));
}

TEST(AnalysisDialog, TheReportFollowsTheCaretAndTheHighlightEndsOnClose)
{
    CHexEditSend send;
    send.show();
    HexEditView* view = send.view();
    CHexEdit& model = view->model();
    send.SetSendData(ByteBuffer::fromHex("0102030405060708"));

    EXPECT_TRUE(runEditorDialog(CmdAnalysis, view, &send));
    auto* dialog = send.findChild<DataAnalysisDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    for (const char* line :
         {"L:short             :513\r\n", "B:short             :258\r\n",
          "L:long              :67305985\r\n", "B:long              :16909060\r\n", "8Byte [0x"})
        EXPECT_TRUE(dialog->reportText().contains(QLatin1String(line))) << line;
    EXPECT_TRUE(model.isHighlighted(0));
    EXPECT_TRUE(model.isHighlighted(7));

    // Near the end fewer bytes are highlighted; at the end only the position lines are left.
    model.move(5, 0);
    view->refresh();
    EXPECT_TRUE(dialog->reportText().startsWith(QStringLiteral("Cursor Position(Dec):5\r\n")));
    EXPECT_FALSE(dialog->reportText().contains(QStringLiteral("4Byte")));
    EXPECT_FALSE(model.isHighlighted(4));
    EXPECT_TRUE(model.isHighlighted(7));
    EXPECT_FALSE(model.isHighlighted(8));

    model.move(3, 0);
    view->refresh();
    EXPECT_EQ(dialog->reportText(),
              QStringLiteral("Cursor Position(Dec):8\r\nCursor Position(Hex):00000008\r\n\r\n"));

    // Opening it again raises the same dialog; closing it removes the highlight.
    runEditorDialog(CmdAnalysis, view, &send);
    EXPECT_EQ(send.findChildren<DataAnalysisDialog*>().size(), 1);
    model.move(-8, 0);
    view->refresh();
    EXPECT_TRUE(model.isHighlighted(0));
    dialog->reject();
    for (qsizetype i = 0; i < 8; ++i)
        EXPECT_FALSE(model.isHighlighted(i)) << i;
}

namespace {

ByteBuffer sjis(const char* utf8)
{
    return qStringToSjis(QString::fromUtf8(utf8));
}

// Runs the text input command on `send`, changing nothing in the dialog but the line end and
// then triggering `command`; returns the text the dialog showed.
QString applyText(CHexEditSend& send, int command, LineEnd lineEnd, QString* title = nullptr)
{
    QString shown;
    onNextModal<TextInputDialog>([&shown, title, command, lineEnd](TextInputDialog* d) {
        shown = d->editor()->toPlainText();
        if (title) *title = d->windowTitle();
        d->lineEndCombo()->setCurrentIndex(lineEnd == LineEnd::Lf ? 1 : 0);
        d->action(command)->trigger();
    });
    runEditorDialog(CmdTextInput, send.view(), &send);
    return shown;
}

} // namespace

TEST(TextInputDialog, TextRoundTripsInEveryCodeWithBothLineEnds)
{
    CHexEditSend send;
    send.show();
    CHexEdit& model = send.view()->model();
    for (std::int32_t code = CharAscii; code <= CharUtf8; ++code) {
        const ByteBuffer text = code == CharAscii ? ByteBuffer("AB\r\nC") : sjis("AB\r\nあC");
        for (LineEnd lineEnd : {LineEnd::CrLf, LineEnd::Lf}) {
            model.setCharCode(code);
            send.SetSendData(DataFromText(text, code, LineEnd::CrLf));
            rememberedLineEnd() = LineEnd::CrLf; // the data's line end is the text's line break
            QString title;
            const QString shown = applyText(send, TextApply, lineEnd, &title);
            EXPECT_EQ(shown,
                      sjisToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
                << code;
            EXPECT_TRUE(title.endsWith(QStringLiteral(" - ") + charCodeName(code))) << code;
            EXPECT_EQ(send.GetSendData(), DataFromText(text, code, lineEnd))
                << "code " << code << " lf " << (lineEnd == LineEnd::Lf);
            EXPECT_EQ(rememberedLineEnd(), lineEnd);
            EXPECT_EQ(model.charCode(), code); // applying does not change the editor's code
        }
    }
    rememberedLineEnd() = LineEnd::CrLf;
}

// An AT command ends in a lone CR; device data holds control bytes and lone line ends. The
// dialog shows them and applies them back unchanged, in every code and line end.
TEST(TextInputDialog, LoneLineEndsAndControlBytesComeBackUnchanged)
{
    CHexEditSend send;
    send.show();
    CHexEdit& model = send.view()->model();
    const ByteBuffer controls = ByteBuffer("\0\x01\x7F\x1F", 4);
    const struct
    {
        std::int32_t code;
        ByteBuffer data;
    } cases[] = {
        {CharAscii, ByteBuffer("AT\r")},
        {CharAscii, ByteBuffer("OK\n\rX\r\n") + controls},
        {CharShiftJis, sjis("応答") + "\r\n\n\r" + controls},
        {CharJis, ByteBuffer::fromHex("1b244224221b28420d") + controls + "\n"},
        {CharEuc, ByteBuffer::fromHex("a4a28eb10d") + controls + "\r\n\n"},
        {CharUtf8, ByteBuffer("\xE3\x81\x82\r") + controls + "\n"},
    };
    for (const auto& c : cases) {
        for (LineEnd lineEnd : {LineEnd::CrLf, LineEnd::Lf}) {
            model.setCharCode(c.code);
            send.SetSendData(c.data);
            rememberedLineEnd() = lineEnd;
            const QString shown = applyText(send, TextApply, lineEnd);
            EXPECT_EQ(send.GetSendData().toHex(), c.data.toHex())
                << "code " << c.code << " lf " << (lineEnd == LineEnd::Lf);
            EXPECT_EQ(shown.contains(QChar(0x2400)), c.data.contains('\0')) << shown.toStdString();
        }
    }
    model.setCharCode(CharAscii);
    send.SetSendData(ByteBuffer("AT\r"));
    rememberedLineEnd() = LineEnd::CrLf;
    EXPECT_EQ(applyText(send, TextApply, LineEnd::CrLf), QString::fromUtf8("AT\u240D"));
    EXPECT_EQ(send.GetSendData(), ByteBuffer("AT\r"));
}

TEST(TextInputDialog, ApplyCommandsChooseTheCodeAndApplyIsUndoable)
{
    CHexEditSend send;
    send.show();
    CHexEdit& model = send.view()->model();
    model.setCharCode(CharShiftJis);
    const ByteBuffer before = sjis("あa");
    send.SetSendData(before);

    const struct
    {
        int command;
        const char* hex;
    } cases[] = {
        {TextApplyJis, "1B244224221B284261"},
        {TextApplyEuc, "A4A261"},
        {TextApplyUtf8, "E3818261"},
        {TextApplyShiftJis, "82A061"},
    };
    for (const auto& c : cases) {
        send.SetSendData(before);
        applyText(send, c.command, LineEnd::CrLf);
        EXPECT_EQ(send.GetSendData().toHex().toUpper(), QByteArray(c.hex)) << c.command;
    }

    // Closing applies nothing; after an apply, Undo steps back to the previous data.
    send.SetSendData(ByteBuffer("AB\r\nC"));
    model.setCharCode(CharAscii);
    applyText(send, TextClose, LineEnd::Lf);
    EXPECT_EQ(send.GetSendData(), ByteBuffer("AB\r\nC"));
    EXPECT_EQ(rememberedLineEnd(), LineEnd::Lf); // remembered even when closing
    // Read with CR LF as the line end, the two lines are written with LF.
    rememberedLineEnd() = LineEnd::CrLf;
    applyText(send, TextApply, LineEnd::Lf);
    EXPECT_EQ(send.GetSendData(), ByteBuffer("AB\nC"));
    send.view()->undo();
    EXPECT_TRUE(send.GetSendData().isEmpty());
    send.view()->undo();
    EXPECT_EQ(send.GetSendData(), ByteBuffer("AB\r\nC"));
    rememberedLineEnd() = LineEnd::CrLf;
}

TEST(TextInputDialog, BytesThatAreNoTextNameTheirAddress)
{
    CHexEditSend send;
    send.show();
    CHexEdit& model = send.view()->model();
    const struct
    {
        std::int32_t code;
        const char* hex;
        const char* address;
    } cases[] = {
        {CharAscii, "414243444580", "[00000005]"},
        {CharShiftJis, "4141820A", "[00000002]"},
        {CharJis, "1B284241", "[00000000]"},
        {CharUtf8, "E381", "[00000000]"},
    };
    for (const auto& c : cases) {
        model.setCharCode(c.code);
        send.SetSendData(ByteBuffer::fromHex(c.hex));
        QString message;
        answerNextMessageBox(QMessageBox::Ok, &message);
        runEditorDialog(CmdTextInput, send.view(), &send);
        EXPECT_TRUE(message.startsWith(QString::fromUtf8("文字列の変換に失敗しました。")));
        EXPECT_TRUE(message.endsWith(QString::fromUtf8("アドレス=") + QLatin1String(c.address)))
            << message.toStdString();
        EXPECT_EQ(send.GetSendData(), ByteBuffer::fromHex(c.hex));
    }
}

TEST(TextInputDialog, OpensWithEveryCommandAndTheLineEndChoiceInSight)
{
    for (std::int32_t code = CharAscii; code <= CharUtf8; ++code) {
        TextInputDialog dialog(ByteBuffer("AB"), code);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QComboBox* lineEnd = dialog.lineEndCombo();
        EXPECT_TRUE(lineEnd->isVisible());
        EXPECT_TRUE(lineEnd->isEnabled());
        EXPECT_TRUE(
            dialog.rect().contains(QRect(lineEnd->mapTo(&dialog, QPoint(0, 0)), lineEnd->size())));
        // Nothing of the toolbar went into its overflow menu.
        for (QAction* action : dialog.toolBar()->actions()) {
            if (action->isSeparator()) continue;
            QWidget* button = dialog.toolBar()->widgetForAction(action);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible()) << action->text().toStdString();
        }
    }
}

// A dialog whose view goes away (its pane closed) closes as well and touches the view no more.
TEST(AnalysisDialog, ClosesWhenItsViewGoesAway)
{
    QWidget owner;
    auto* view = new HexEditView(nullptr, &owner);
    view->SetData(ByteBuffer::fromHex("01020304"));
    QPointer<DataAnalysisDialog> dialog = DataAnalysisDialog::open(view, &owner);
    ASSERT_TRUE(dialog);
    QSignalSpy rejected(dialog.data(), &QDialog::rejected);
    delete view;
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(dialog->view(), nullptr);
    EXPECT_FALSE(dialog->isVisible());
}
