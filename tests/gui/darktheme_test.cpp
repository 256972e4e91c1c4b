// On a dark desktop: the window's own chrome takes the desktop's palette, and whatever paints
// colours of its own sets both its text and its background, so nothing is drawn dark on dark or
// light on light. The desktop's palette is a dark Fusion palette given to the application before
// the window starts; every pane, dialog and page is opened and each widget's text and background
// pair is measured: its palette roles, the colours its items carry, the formats of its rich text.
// QUELLMAR_DARK_SHOTS=DIR keeps a picture of each for a look by eye.

#include "gui/app/aboutdialog.h"
#include "gui/app/application.h"
#include "gui/app/guideviewer.h"
#include "gui/hexedit/analysisdialog.h"
#include "gui/hexedit/comcontrolpane.h"
#include "gui/hexedit/hexeditwindows.h"
#include "gui/hexedit/markerdialogs.h"
#include "gui/hexedit/textinputdialog.h"
#include "gui/log/journaltablemodel.h"
#include "gui/log/journalwindow.h"
#include "gui/log/logtablemodel.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/script/coloreditwnd.h"
#include "gui/settings/commsettingsdialog.h"
#include "gui/settings/extensionpages.h"
#include "gui/settings/flowcontroldialog.h"
#include "gui/settings/othersettingsdialog.h"
#include "gui/settings/randomdialogs.h"
#include "gui/tools/cominfodialog.h"
#include "gui/tools/commandissuedialog.h"

#include "guifixture.h"

#include "log/logfile.h"
#include "log/logstore.h"
#include "settings/appearance.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFrame>

#include <functional>

using namespace quellmar;
using namespace quellmar::test;

namespace {

// The least contrast of text on its background: what guidelines ask of large text and of the
// parts of a control. Black on dark grey or white on light grey stays far below it.
constexpr double kLeastContrast = 3.0;

std::uint32_t refOf(const QColor& c)
{
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

double contrastOf(const QColor& a, const QColor& b)
{
    return contrastRatio(refOf(a), refOf(b));
}

// A dark desktop's palette, as a dark theme of the platform gives it.
QPalette darkDesktopPalette()
{
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x26, 0x26, 0x26), text(0xE6, 0xE6, 0xE6);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0x9A));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3C, 0x3C, 0x3C));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xFF, 0x66, 0x66));
    p.setColor(QPalette::Light, QColor(0x55, 0x55, 0x55));
    p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::Mid, QColor(0x28, 0x28, 0x28));
    p.setColor(QPalette::Dark, QColor(0x1E, 0x1E, 0x1E));
    p.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Highlight, QColor(0x3D, 0x6F, 0xB0));
    p.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Link, QColor(0x8A, 0xB4, 0xF8));
    p.setColor(QPalette::LinkVisited, QColor(0xC5, 0x8A, 0xF9));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return p;
}

// The text and background pairs of widgets, and the pairs whose contrast is too low.
class ContrastCheck
{
public:
    QStringList low;
    static constexpr int kMostLinesOfOneWidget = 4;

    // `root` and every widget shown in it.
    void widgets(QWidget* root)
    {
        check(root);
        for (QWidget* w : root->findChildren<QWidget*>())
            if (w->isVisibleTo(root)) check(w);
    }

private:
    static QString nameOf(const QWidget* w)
    {
        QString name = QLatin1String(w->metaObject()->className());
        if (!w->objectName().isEmpty()) name += QLatin1Char(' ') + w->objectName();
        for (const QWidget* p = w->parentWidget(); p && name.size() < 160; p = p->parentWidget())
            if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
                name += QStringLiteral(" in ") + p->objectName();
                break;
            }
        return name;
    }

    void pair(const QWidget* w, const QString& what, const QColor& text, const QColor& back)
    {
        const double ratio = contrastOf(text, back);
        if (ratio >= kLeastContrast) return;
        if (++m_lowOf[w] > kMostLinesOfOneWidget) return; // the first few tell it
        const QString line = QStringLiteral("%1: %2 %3 on %4 (%5)")
                                 .arg(nameOf(w), what, text.name(), back.name())
                                 .arg(ratio, 0, 'f', 2);
        if (!low.contains(line)) low << line;
    }

    void check(QWidget* w)
    {
        if (!w->isEnabled()) return; // disabled text is dim on purpose
        const QPalette& p = w->palette();
        pair(w, QStringLiteral("own roles"), p.color(w->foregroundRole()),
             p.color(w->backgroundRole()));
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w))
            pair(w, QStringLiteral("button"), p.color(QPalette::ButtonText),
                 p.color(QPalette::Button));
        if (qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QLineEdit*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w))
            pair(w, QStringLiteral("text"), p.color(QPalette::Text), p.color(QPalette::Base));
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) items(view);
        if (auto* edit = qobject_cast<QTextEdit*>(w)) document(w, edit->document());
        if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) document(w, edit->document());
    }

    // The colours the items of a view carry, with the view's own where an item has none.
    void items(QAbstractItemView* view)
    {
        const QPalette& p = view->palette();
        pair(view, QStringLiteral("selection"), p.color(QPalette::HighlightedText),
             p.color(QPalette::Highlight));
        const QAbstractItemModel* model = view->model();
        if (!model) return;
        for (int row = 0; row < std::min(model->rowCount(), 200); ++row)
            for (int column = 0; column < std::min(model->columnCount(), 10); ++column) {
                const QModelIndex index = model->index(row, column);
                const QVariant fore = index.data(Qt::ForegroundRole);
                const QVariant back = index.data(Qt::BackgroundRole);
                if (!fore.isValid() && !back.isValid()) continue;
                const QColor text =
                    fore.isValid() ? fore.value<QBrush>().color() : p.color(QPalette::Text);
                const QColor page =
                    back.isValid() ? back.value<QBrush>().color() : p.color(QPalette::Base);
                pair(view, QStringLiteral("row %1 column %2").arg(row).arg(column), text, page);
            }
    }

    // Every piece of text of a document in its own colour on the background it stands on.
    void document(QWidget* w, const QTextDocument* doc)
    {
        const QPalette& p = w->palette();
        const QBrush rootBack = doc->rootFrame()->frameFormat().background();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment piece = it.fragment();
                if (!piece.isValid() || piece.text().trimmed().isEmpty()) continue;
                const QTextCharFormat format = piece.charFormat();
                const bool anchor = format.isAnchor();
                QColor text = p.color(anchor ? QPalette::Link : QPalette::Text);
                if (format.foreground().style() != Qt::NoBrush) text = format.foreground().color();
                QColor back = p.color(QPalette::Base);
                if (format.background().style() != Qt::NoBrush)
                    back = format.background().color();
                else if (block.blockFormat().background().style() != Qt::NoBrush)
                    back = block.blockFormat().background().color();
                else if (rootBack.style() != Qt::NoBrush)
                    back = rootBack.color();
                pair(w, QStringLiteral("text \"%1\"").arg(piece.text().left(24)), text, back);
            }
    }

    QHash<const QWidget*, int> m_lowOf;
};

class DarkDesktop : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    std::unique_ptr<QSettings> store;
    RecordedAsker answers;
    ContrastCheck check;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir::setCurrent(dir.path());
        store = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")),
                                            QSettings::IniFormat);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkDesktopPalette());
    }
    void TearDown() override
    {
        QApplication::setPalette(QPalette()); // the platform's again
        QDir::setCurrent(previous);
    }

    std::unique_ptr<Application> startApp(int uiTheme = 32827)
    {
        AppSettings settings = LoadAppSettings(*store);
        settings.uiTheme = uiTheme;
        SaveAppSettings(*store, settings);
        auto app = std::make_unique<Application>(*store);
        app->window().setAsker(answers.asker());
        app->start();
        return app;
    }

    // Checks `widget` shown, and each page that `showPage` brings up.
    void look(QWidget& widget, int pages = 1, const std::function<void(int)>& showPage = nullptr)
    {
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        for (int page = 0; page < pages; ++page) {
            if (showPage) showPage(page);
            QApplication::processEvents();
            const QString shots = qEnvironmentVariable("QUELLMAR_DARK_SHOTS");
            if (!shots.isEmpty())
                widget.grab().save(
                    QStringLiteral("%1/%2-%3.png")
                        .arg(shots, QLatin1String(widget.metaObject()->className()).mid(10))
                        .arg(page));
            check.widgets(&widget);
        }
    }

    void expectReadable()
    {
        EXPECT_TRUE(check.low.isEmpty()) << check.low.join(QLatin1Char('\n')).toStdString();
        check.low.clear();
    }
};

LogRecord recordOf(int port, int kind, const char* data)
{
    LogRecord r = LogRecord::message(port, 0);
    r.kind = kind;
    r.data = ByteBuffer(data);
    return r;
}

} // namespace

TEST_F(DarkDesktop, TheWindowTakesTheDesktopsColoursAlsoTinted)
{
    const QPalette desktop = darkDesktopPalette();
    for (const int uiTheme : {32827, 32828, 32829}) {
        auto app = startApp(uiTheme);
        MainWindow& w = app->window();
        const QPalette& p = w.palette();
        const QColor window = p.color(QPalette::Window);
        if (uiStyleOf(uiTheme) == UiStyle::FusionTinted) {
            EXPECT_NE(window, desktop.color(QPalette::Window));
            EXPECT_GT(window.blue(), window.red());
        } else {
            EXPECT_EQ(window, desktop.color(QPalette::Window)) << uiTheme;
        }
        // Still a dark window with the desktop's light text on it.
        EXPECT_LT(window.lightness(), 96) << uiTheme;
        EXPECT_EQ(p.color(QPalette::WindowText), desktop.color(QPalette::WindowText)) << uiTheme;
        EXPECT_EQ(p.color(QPalette::Base), desktop.color(QPalette::Base)) << uiTheme;
        // The classic style after the tinted one: the tint went with its style.
        w.close();
    }
}

TEST_F(DarkDesktop, EveryPaneOfTheWindowIsReadable)
{
    auto app = startApp();
    MainWindow& w = app->window();
    w.resize(1280, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Rows of every kind of both ports in the log.
    for (int port = 0; port < 2; ++port)
        for (int kind = 0; kind < 3; ++kind)
            w.logStore().AddLog(recordOf(port, kind, "HELLO"), false);
    w.logModel()->flush();
    for (int p = 0; p < kPaneCount; ++p) {
        QDockWidget* dock = w.pane(PaneId(p));
        dock->show();
        dock->raise();
        QApplication::processEvents();
        check.widgets(dock);
    }
    look(w);
    expectReadable();
}

TEST_F(DarkDesktop, EveryDialogIsReadable)
{
    auto app = startApp();
    CommSet set = nullModemSet();
    {
        CommSettingsDialog comm(set, false, 0);
        look(comm, comm.pageCount(), [&](int page) { comm.showPage(page); });
        OtherSettingsDialog other(app->settings(), 0);
        look(other, other.pageCount(), [&](int page) { other.showPage(page); });
        FlowControlDialog flow(FlowValues{});
        look(flow);
        RandomInputDialog input(nullptr);
        look(input);
        RandomSettingsDialog areas(ByteBuffer{});
        look(areas);
        DllSelectDialog dll(std::vector<ExtensionDescription>{});
        look(dll);
    }
    CHexEditSend send;
    send.SetSendData(ByteBuffer("0123456789"));
    {
        MarkerSettingsDialog marker;
        look(marker);
        MarkerInfoDialog markers(send.view()->model());
        look(markers);
        look(*DataAnalysisDialog::open(send.view(), &send));
        TextInputDialog text(ByteBuffer("AB"), CharShiftJis);
        look(text);
    }
    {
        AboutDialog about(QStringLiteral("1.0"), app->libraries());
        look(about);
        ComInfoDialog info;
        look(info);
        CommandIssueDialog command(nullptr,
                                   {{QStringLiteral("true"), ToolCommand::Kind::ParameterOnly,
                                     QString(), QStringLiteral("true")}});
        look(command);
        GuideViewer guide;
        ASSERT_TRUE(guide.showGuide(Application::guidePath()));
        look(guide);
    }
    {
        CommSet display;
        LogStore saved(display);
        saved.AddLog(recordOf(0, 1, "PING"), false);
        saved.AddLog(recordOf(1, 2, "PONG"), false);
        const QString file = dir.filePath(QStringLiteral("saved.vkl"));
        ASSERT_TRUE(bool(WriteLogFile(saved, file)));
        JournalWindow journal(QStringList{file}, display);
        QSignalSpy indexed(&journal, &JournalWindow::indexFinished);
        ASSERT_TRUE(journal.start());
        ASSERT_TRUE(indexed.wait(5000));
        look(journal);
    }
    expectReadable();
}

// The COM control lamps and the script editor paint colours of their own: each lamp's text reads
// on the lamp, lit or not, and the input method's text reads on the editor's white page.
TEST_F(DarkDesktop, LampsAndTheScriptEditorPaintTheirTextToBeRead)
{
    auto app = startApp();
    MainWindow& w = app->window();
    w.pane(PaneId::ComControl1)->show();
    w.pane(PaneId::ComControl1)->raise();
    QApplication::processEvents();
    // The lamps are clear while the port is closed: the dark red of the unlit error lamps.
    check.widgets(w.comControlPane(0));
    expectReadable();

    ColorEditWnd editor;
    editor.resize(400, 200);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.setFocus();
    QInputMethodEvent compose(QStringLiteral("MMMM"), {});
    QApplication::sendEvent(&editor, &compose);
    ASSERT_EQ(editor.preeditText(), QStringLiteral("MMMM"));
    const QImage shot = editor.viewport()->grab().toImage();
    const qreal scale = shot.devicePixelRatio();
    const QRect box(editor.caretRect().topLeft(),
                    QSize(QFontMetrics(editor.font()).horizontalAdvance(QStringLiteral("MMMM")),
                          editor.cellHeight()));
    double best = 1.0;
    for (int y = int(box.top() * scale); y < int(box.bottom() * scale); ++y)
        for (int x = int(box.left() * scale); x < int(box.right() * scale); ++x)
            best = std::max(best, contrastOf(QColor(shot.pixel(x, y)), Qt::white));
    EXPECT_GE(best, 4.5) << "the composed text on the editor's page";
}
