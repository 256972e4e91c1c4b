// Layout that fits: every dialog and pane of the window, at the default font and at whatever
// QT_SCALE_FACTOR the test runs under (CTest runs it at 1 and 1.5, and in English at 1). A
// label, button, check box or tab whose text is wider than its widget fails, and so does a hex
// view whose header is not over its columns. The main window's first layout shows the log, the
// whole send data editor and the detail pane on 1280x800, and keeps the log at half the height
// on 800x600.

#include "gui/app/aboutdialog.h"
#include "gui/app/guideviewer.h"
#include "gui/app/translations.h"
#include "gui/hexedit/analysisdialog.h"
#include "gui/hexedit/comcontrolpane.h"
#include "gui/hexedit/hexeditview.h"
#include "gui/hexedit/hexeditwindows.h"
#include "gui/hexedit/markerdialogs.h"
#include "gui/hexedit/textinputdialog.h"
#include "gui/log/journalwindow.h"
#include "gui/log/logfindpanel.h"
#include "gui/log/logtablemodel.h"
#include "gui/log/logview.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/settings/commsettingsdialog.h"
#include "gui/settings/commsettingspages.h"
#include "gui/settings/extensionpages.h"
#include "gui/settings/flowcontroldialog.h"
#include "gui/settings/othersettingsdialog.h"
#include "gui/settings/randomdialogs.h"
#include "gui/settings/replyruledialog.h"
#include "gui/tools/cominfodialog.h"
#include "gui/tools/commandissuedialog.h"

#include "guifixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>

namespace quellmar::test {
namespace {

QString withoutMnemonic(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// What does not fit in `root`, one line each: the widget's class, name or text, and by how much.
QStringList cutTexts(QWidget* root)
{
    QStringList cut;
    const auto report = [&](QWidget* w, const QString& text, int need, int have) {
        if (need > have)
            cut << QStringLiteral("%1 \"%2\" needs %3 px, has %4 (in %5)")
                       .arg(QLatin1String(w->metaObject()->className()), text)
                       .arg(need)
                       .arg(have)
                       .arg(root->metaObject()->className());
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->width() <= 0) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull()) continue;
            report(w, label->text(), label->sizeHint().width(), label->width());
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* button = static_cast<QAbstractButton*>(w);
            report(w, button->text(), button->sizeHint().width(), button->width());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (button->text().isEmpty()) continue;
            // The text, its margins and the icon; Qt's own size hint where that is less (it
            // knows the style's exact frame).
            const int margin = 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            const int text =
                button->fontMetrics().horizontalAdvance(withoutMnemonic(button->text()));
            report(w, button->text(), std::min(button->sizeHint().width(), text + margin + icon),
                   button->width());
        } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
            if (tool->text().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly ||
                !tool->icon().isNull())
                continue;
            report(w, tool->text(),
                   tool->fontMetrics().horizontalAdvance(withoutMnemonic(tool->text())),
                   tool->width());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // A box opens showing the whole of the text it starts with.
            if (edit->text().isEmpty() || qobject_cast<QComboBox*>(edit->parentWidget())) continue;
            report(w, edit->text(), edit->fontMetrics().horizontalAdvance(edit->text()) + 8,
                   edit->width());
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                const QString text = withoutMnemonic(tabs->tabText(i));
                const int icon = tabs->tabIcon(i).isNull() ? 0 : tabs->iconSize().width() + 4;
                report(w, text, tabs->fontMetrics().horizontalAdvance(text) + icon,
                       tabs->tabRect(i).width());
            }
        }
    }
    return cut;
}

// The columns of one row band that hold ink (pixels away from the band's background, taken at
// its right edge). Positions are the view's (logical) pixels; the image may have more.
struct Band
{
    const QImage& image;
    int top;
    int height;
    qreal scale() const { return image.devicePixelRatio(); }
    bool ink(int x) const
    {
        const int y0 = int(top * scale());
        const int y1 = std::min(int((top + height) * scale()), image.height());
        const QRgb back = image.pixel(image.width() - 1, (y0 + y1) / 2);
        for (int y = y0; y < y1; ++y) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(back)) + std::abs(qGreen(p) - qGreen(back)) +
                    std::abs(qBlue(p) - qBlue(back)) >
                120)
                return true;
        }
        return false;
    }
    // The first and last ink column of the image in the view's [x0, x1), or (-1, -1).
    std::pair<int, int> extent(int x0, int x1) const
    {
        int first = -1, last = -1;
        for (int x = std::max(int(x0 * scale()), 0); x < std::min(int(x1 * scale()), image.width());
             ++x)
            if (ink(x)) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }
};

// Whether the header's labels stand over the cells they name: the view shows bytes 00..0F on
// its first line and "0123456789ABCDEF" on its second, which are the header's own texts.
QStringList misplacedHeader(HexEditView& view, const QString& where)
{
    QStringList wrong;
    const DisplayDesign saved = view.display();
    const ByteBuffer savedData = view.GetData();
    ByteBuffer data;
    for (int b = 0; b < 16; ++b)
        data.append(char(b));
    data.append("0123456789ABCDEF");
    view.clearFocus();
    for (int code = 0; code <= 4; ++code)
        for (int group = 0; group <= 2; ++group) {
            DisplayDesign design = saved;
            design.charCode = code;
            design.groupSize = group;
            design.showHeader = 1;
            design.showAscii = 1;
            design.showAddress = 1;
            design.backColor = 0xFFFFFF;
            design.textColor = 0x000000;
            view.ApplyDisplay(design);
            view.SetData(data);
            view.horizontalScrollBar()->setValue(0);
            const QImage shot =
                view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const HexLayout& l = view.model().layout();
            const int cw = view.cellWidth();
            const int ch = view.cellHeight();
            const Band header{shot, 0, ch};
            const auto compare = [&](const Band& row, int column, const char* what) {
                const int x = view.cellOrigin(column, 0).x();
                if (x + cw > view.viewport()->width()) return; // not in sight
                const auto h = header.extent(x, x + cw);
                const auto d = row.extent(x, x + cw);
                const int slack = int(std::ceil(header.scale()));
                if (std::abs(h.first - d.first) > slack || std::abs(h.second - d.second) > slack)
                    wrong << QStringLiteral("%1 code %2 group %3: %4 column %5 header %6..%7, "
                                            "data %8..%9")
                                 .arg(where)
                                 .arg(code)
                                 .arg(group)
                                 .arg(QLatin1String(what))
                                 .arg(column)
                                 .arg(h.first)
                                 .arg(h.second)
                                 .arg(d.first)
                                 .arg(d.second);
            };
            const Band hexRow{shot, ch, ch};
            const Band charRow{shot, 2 * ch, ch};
            for (int j = 0; j < 16; ++j) {
                compare(hexRow, l.hexColumn(j), "hex");
                compare(hexRow, l.hexColumn(j) + 1, "hex");
                compare(charRow, l.charColumn(j), "character");
            }
        }
    view.ApplyDisplay(saved);
    view.SetData(savedData);
    return wrong;
}

class Layout : public WindowFixture
{
protected:
    static void SetUpTestSuite()
    {
        static QtTranslations translations;
        // The language of the environment: CTest runs it in Japanese and in English.
        translations.setLanguage(windowLocale(programLanguage(LanguageAutomatic)));
    }

    // Shows `dialog` at the size it opens with and checks every page `showPage` brings up.
    void checkDialog(QWidget& dialog, int pages = 1,
                     const std::function<void(int)>& showPage = nullptr)
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        for (int page = 0; page < pages; ++page) {
            if (showPage) showPage(page);
            QApplication::processEvents();
            // QUELLMAR_LAYOUT_SHOTS=DIR keeps a picture of each page for a look by eye.
            const QString shots = qEnvironmentVariable("QUELLMAR_LAYOUT_SHOTS");
            if (!shots.isEmpty())
                dialog.grab().save(
                    QStringLiteral("%1/%2-%3.png")
                        .arg(shots, QLatin1String(dialog.metaObject()->className()).mid(10))
                        .arg(page));
            const QStringList cut = cutTexts(&dialog);
            EXPECT_TRUE(cut.isEmpty())
                << dialog.metaObject()->className() << " page " << page << ":\n"
                << cut.join(QLatin1Char('\n')).toStdString();
            // It opens at a size that shows its contents.
            EXPECT_GE(dialog.width(), dialog.minimumSizeHint().width())
                << dialog.metaObject()->className();
            EXPECT_GE(dialog.height(), dialog.minimumSizeHint().height())
                << dialog.metaObject()->className();
        }
        dialog.close();
    }
};

TEST_F(Layout, EveryPaneOfTheWindowShowsItsTexts)
{
    MainWindow& w = openWindow();
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Each pane in front once, in its default place.
    for (int p = 0; p < kPaneCount; ++p) {
        QDockWidget* dock = w.pane(PaneId(p));
        dock->raise();
        QApplication::processEvents();
        const QStringList cut = cutTexts(dock);
        EXPECT_TRUE(cut.isEmpty()) << dock->objectName().toStdString() << ":\n"
                                   << cut.join(QLatin1Char('\n')).toStdString();
    }
    // The log's find bar, open.
    auto* find = w.findChild<LogFindPanel*>();
    ASSERT_NE(find, nullptr);
    find->findAction()->trigger();
    QApplication::processEvents();
    const QStringList cut = cutTexts(&w);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Layout, EveryHexViewHasItsHeaderOverItsColumnsInEveryCode)
{
    MainWindow& w = openWindow();
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const struct
    {
        PaneId pane;
        HexEditView* view;
    } views[] = {
        {PaneId::SendDataEditor, w.sendEditor()->view()},
        {PaneId::DetailLogData, w.detailWindow()->view()},
        {PaneId::ComControl1, w.comControlPane(0)->pendingView()},
        {PaneId::ComControl2, w.comControlPane(1)->pendingView()},
    };
    for (const auto& v : views) {
        w.pane(v.pane)->raise();
        if (v.pane == PaneId::DetailLogData) {
            LogRecord record;
            record.kind = 1;
            record.data = ByteBuffer("x");
            w.detailWindow()->showRecord(record);
        }
        QApplication::processEvents();
        const QStringList wrong = misplacedHeader(*v.view, w.pane(v.pane)->objectName());
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
    }
    // The preview of the other settings' editor page.
    OtherSettingsDialog other(settings, 2);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    const QStringList wrong = misplacedHeader(*other.editorPage()->preview(), "preview");
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Layout, EveryDialogShowsItsTextsAtTheSizeItOpensWith)
{
    CommSet set = nullModemSet();
    {
        CommSettingsDialog comm(set, false, 0);
        checkDialog(comm, comm.pageCount(), [&](int page) { comm.showPage(page); });
    }
    {
        OtherSettingsDialog other(settings, 0);
        checkDialog(other, other.pageCount(), [&](int page) { other.showPage(page); });
    }
    {
        FlowControlDialog flow(FlowValues{});
        checkDialog(flow);
    }
    {
        ReplyRule rule;
        rule.name = "rule";
        rule.trigger = RuleRateLimited;
        ReplyRuleDialog ruleDialog(rule);
        checkDialog(ruleDialog);
    }
    {
        RandomInputDialog input(nullptr);
        checkDialog(input);
        RandomSettingsDialog areas(ByteBuffer{});
        checkDialog(areas);
        DllSelectDialog dll(std::vector<ExtensionDescription>{});
        checkDialog(dll);
    }
    CHexEditSend send;
    send.SetSendData(ByteBuffer("0123456789"));
    {
        MarkerSettingsDialog marker;
        checkDialog(marker);
        MarkerInfoDialog markers(send.view()->model());
        checkDialog(markers);
        // The analysis dialog deletes itself when closed.
        checkDialog(*DataAnalysisDialog::open(send.view(), &send));
        TextInputDialog text(ByteBuffer("AB"), CharShiftJis);
        checkDialog(text);
    }
    {
        AboutDialog about(QStringLiteral("1.0"), libraries);
        checkDialog(about);
        ComInfoDialog info;
        checkDialog(info);
        CommandIssueDialog command(nullptr,
                                   {{QStringLiteral("true"), ToolCommand::Kind::ParameterOnly,
                                     QString(), QStringLiteral("true")}});
        checkDialog(command);
        GuideViewer guide;
        checkDialog(guide);
        JournalWindow journal(QStringList{}, set);
        journal.findAction()->trigger();
        checkDialog(journal);
    }
}

// The connection page in each way of framing received data: its edits and hints fit, and the
// delimiter bytes' view shows its address and hex columns whole.
TEST_F(Layout, TheConnectionPageFitsInEveryFrameMode)
{
    for (int mode = 1; mode <= 4; ++mode) {
        CommSet set = nullModemSet();
        set.ports[0].frameMode = mode;
        set.ports[0].frameChars = ByteBuffer("\r\n");
        set.ports[0].frameSequence = ByteBuffer("\r\n");
        set.ports[0].frameSize = 16;
        set.ports[0].frameGap = 20;
        CommSettingsDialog comm(set, false, 0);
        comm.showPage(PageConnection1);
        comm.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&comm));
        QApplication::processEvents();
        const QString shots = qEnvironmentVariable("QUELLMAR_LAYOUT_SHOTS");
        if (!shots.isEmpty())
            comm.grab().save(QStringLiteral("%1/FrameMode-%2.png").arg(shots).arg(mode));
        const QStringList cut = cutTexts(&comm);
        EXPECT_TRUE(cut.isEmpty()) << "frame mode " << mode << ":\n"
                                   << cut.join(QLatin1Char('\n')).toStdString();
        HexEditView* delimiter = comm.connectionPage(0)->frameCharsEdit();
        EXPECT_EQ(delimiter->isVisible(), mode == 2) << mode;
        if (delimiter->isVisible()) {
            const HexLayout& l = delimiter->model().layout();
            const int right =
                delimiter->cellOrigin(l.hexColumn(15) + 1, 0).x() + delimiter->cellWidth();
            EXPECT_LE(right, delimiter->viewport()->width())
                << "the last byte of a line is cut: needs " << right << " px, has "
                << delimiter->viewport()->width();
            EXPECT_EQ(delimiter->horizontalScrollBar()->value(), 0);
            EXPECT_EQ(delimiter->horizontalScrollBar()->maximum(), 0)
                << "the delimiter bytes' columns are wider than their view";
        }
        comm.close();
    }
}

TEST_F(Layout, TheFirstLayoutShowsTheLogTheWholeEditorAndTheDetailPane)
{
    const struct
    {
        int width;
        int height;
    } screens[] = {{1280, 800}, {800, 600}};
    for (const auto& screen : screens) {
        closeWindow();
        store->clear(); // a first start: no saved layout
        MainWindow& w = openWindow();
        w.resize(screen.width, screen.height);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QApplication::processEvents();
        const QString size = QStringLiteral("%1x%2").arg(screen.width).arg(screen.height);
        LogView* log = w.logView();
        EXPECT_TRUE(log->isVisible());
        EXPECT_GE(log->height() * 2, w.height()) << size.toStdString();
        EXPECT_GE(log->width() * 2, w.width()) << size.toStdString();
        // Its contents column shows a record's text, not a letter or two of it: at least the
        // width of "Send:0007:4845 4C4C" where the log opens.
        const int contents = log->horizontalHeader()->sectionSize(LogTableModel::ColumnContents);
        const int visible =
            std::min(contents, log->viewport()->width() -
                                   log->columnViewportPosition(LogTableModel::ColumnContents));
        EXPECT_GE(visible,
                  log->fontMetrics().horizontalAdvance(QStringLiteral("Send:0007:4845 4C4C")))
            << size.toStdString();
        for (PaneId id : {PaneId::SendDataEditor, PaneId::DetailLogData}) {
            EXPECT_TRUE(w.pane(id)->isVisible()) << size.toStdString();
            EXPECT_FALSE(w.pane(id)->visibleRegion().isEmpty()) << size.toStdString();
        }
        if (screen.width >= 1280) {
            // Address, hex and character columns whole.
            HexEditView* editor = w.sendEditor()->view();
            EXPECT_GE(editor->width(), editor->sizeHint().width())
                << size.toStdString() << " window " << w.width();
            EXPECT_EQ(editor->horizontalScrollBar()->maximum(), 0) << size.toStdString();
        }
    }
}

} // namespace
} // namespace quellmar::test
