// One language per window: Qt's own texts (standard buttons, file dialogs, context menus) in
// Japanese, one spelling of the standard buttons, the program's own names in file filters, and
// a language that can be changed again. The program's texts load in Japanese and in English,
// and the English window shows no Japanese text.

#include "gui/app/aboutdialog.h"
#include "gui/app/guideviewer.h"
#include "gui/app/translations.h"
#include "gui/hexedit/hexeditwindows.h"
#include "gui/hexedit/markerdialogs.h"
#include "gui/hexedit/textinputdialog.h"
#include "gui/log/journalwindow.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/script/coloreditwnd.h"
#include "gui/settings/commsettingsdialog.h"
#include "gui/settings/extensionpages.h"
#include "gui/settings/flowcontroldialog.h"
#include "gui/settings/othersettingsdialog.h"
#include "gui/settings/randomdialogs.h"
#include "gui/settings/replyruledialog.h"
#include "gui/tools/cominfodialog.h"
#include "gui/tools/commandissuedialog.h"

#include "log/logrows.h"
#include "log/messages.h"
#include "log/statuscodes.h"
#include "platform/codepage.h"
#include "settings/language.h"

#include "guifixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace quellmar::test {
namespace {

// Buttons with empty text are skipped, so icon-only buttons do not add empty strings.
QStringList buttonTexts(QWidget& widget)
{
    QStringList texts;
    for (QAbstractButton* button : widget.findChildren<QAbstractButton*>())
        if (!button->text().isEmpty()) texts << button->text();
    return texts;
}

TEST(WindowLanguage, QtsOwnTextsFollowTheWindowsLanguage)
{
    // Fails early, listing the search paths, when Qt's Japanese catalogue cannot be found. Every
    // check below depends on that catalogue.
    QtTranslations translations;
    ASSERT_TRUE(translations.setLanguage(windowLocale(Language::Japanese)))
        << "qtbase_ja.qm not found in " << QtTranslations::searchPaths().join(' ').toStdString();

    // One spelling of OK and Cancel in button boxes and message boxes alike.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // OK keeps its Latin spelling in Japanese, while Cancel takes the half-width form. The same
    // Cancel text is expected from the message box below.
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("ｷｬﾝｾﾙ"));
    // Three standard buttons: Cancel is compared exactly, and Yes and No need only to lack the
    // English words.
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("ｷｬﾝｾﾙ"));
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No}) {
        const QString text = box.button(b)->text();
        EXPECT_FALSE(text.contains(QStringLiteral("Yes")) || text.contains(QStringLiteral("No")))
            << text.toStdString();
    }

    // The file dialog: no English label or button, and the program's own file type.
    QFileDialog files(nullptr, QString(), QString(), dataFileFilter());
    // Qt's own dialog is requested instead of the platform dialog, so that its labels and buttons
    // exist as child widgets to inspect.
    files.setOption(QFileDialog::DontUseNativeDialog);
    QStringList english;
    for (QLabel* label : files.findChildren<QLabel*>())
        for (const char* word : {"Look in", "File name", "Files of type"})
            if (label->text().contains(QLatin1String(word))) english << label->text();
    for (const QString& text : buttonTexts(files))
        for (const char* word : {"Open", "Cancel", "Save"})
            if (text.contains(QLatin1String(word))) english << text;
    EXPECT_TRUE(english.isEmpty()) << english.join(QStringLiteral(", ")).toStdString();
    // The first filter carries the program's own name and its file pattern.
    EXPECT_TRUE(files.nameFilters().front().startsWith(QStringLiteral("Quellmar ")));
    EXPECT_TRUE(files.nameFilters().front().endsWith(QStringLiteral("(*.bin)")));

    // A text box's context menu.
    QLineEdit edit;
    // createStandardContextMenu returns a menu the caller owns, so unique_ptr deletes it at the
    // end of the scope.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    // '&' is removed first, so a mnemonic such as "&Copy" cannot hide the English word.
    for (QAction* action : menu->actions())
        for (const char* word : {"Copy", "Paste", "Undo", "Select All"})
            EXPECT_FALSE(action->text().remove(QLatin1Char('&')).contains(QLatin1String(word)))
                << action->text().toStdString();

    // The script editor's own context menu is in the window's language too.
    ColorEditWnd script;
    for (QAction* action : {script.undoAction(), script.redoAction(), script.cutAction(),
                            script.copyAction(), script.pasteAction(), script.selectAllAction()}) {
        // Keeps the text before the tab, dropping any shortcut, and removes a trailing "(&X)"
        // mnemonic. Any Latin letter still left then means the text was not translated.
        const QString text = action->text()
                                 .section(QLatin1Char('\t'), 0, 0)
                                 .remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            << action->text().toStdString();
    }

    // The language can follow a later choice: Qt's English texts come back.
    translations.setLanguage(QLocale(QLocale::English));
    // The box is built after the switch and so takes the English text. The test's local name
    // differs from `english` above only to avoid a clash.
    QDialogButtonBox english2(QDialogButtonBox::Cancel);
    EXPECT_EQ(english2.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}

TEST(WindowLanguage, FlowControlFieldsKeepTheirNamesAndSayWhatTheyDo)
{
    // FlowValues{} gives default values; only labels and tips are checked here.
    FlowControlDialog dialog(FlowValues{});
    auto* form = dialog.findChild<QFormLayout*>();
    ASSERT_NE(form, nullptr);
    QStringList names;
    for (int row = 0; row < form->rowCount(); ++row) {
        // Rows without a label item, such as spanning rows, give a null pointer. The loop then
        // skips them.
        auto* label =
            qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)
                                      ? form->itemAt(row, QFormLayout::LabelRole)->widget()
                                      : nullptr);
        if (!label) continue;
        names << label->text();
        QWidget* field = form->itemAt(row, QFormLayout::FieldRole)->widget();
        EXPECT_FALSE(label->toolTip().isEmpty()) << label->text().toStdString();
        // The field repeats its label's tip, so hovering either one explains the setting.
        EXPECT_EQ(field->toolTip(), label->toolTip()) << label->text().toStdString();
    }
    // Only the first eight labels are compared. Any rows after them are free to have other names.
    EXPECT_EQ(names.mid(0, 8),
              QStringList({"fOutxCtsFlow", "fOutxDsrFlow", "fDtrControl", "fRtsControl",
                           "fDsrSensitivity", "fInX", "fOutX", "fTXContinueOnXoff"}));
    // The combo is found by its object name, which is the field's own name.
    auto* rts = dialog.findChild<QComboBox*>(QStringLiteral("fRtsControl"));
    ASSERT_NE(rts, nullptr);
    EXPECT_EQ(rts->itemText(2), QStringLiteral("RTS_CONTROL_HANDSHAKE"));
    // The tip for the handshake item mentions CRTSCTS.
    EXPECT_TRUE(rts->itemData(2, Qt::ToolTipRole).toString().contains(QStringLiteral("CRTSCTS")));
}

// Kana, kanji, full-width and half-width forms: what an English window must not show.
bool isJapanese(const QString& text)
{
    // Covers CJK punctuation, hiragana and katakana from U+3000 to U+30FF, the CJK unified
    // ideographs, and the full-width and half-width forms from U+FF01 to U+FF9F. A half-width
    // katakana label therefore counts as Japanese.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Full-width Latin letters and digits also fall in U+FF01..U+FF9F, so they are reported
        // too.
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) ||
            (u >= 0xFF01 && u <= 0xFF9F))
            return true;
    }
    return false;
}

// Every text a user reads in `root` and below: titles, labels, buttons, items, tips, the names
// read out to a screen reader, and the texts of the actions and menus. Each as "object: text".
QStringList japaneseTexts(QWidget& root)
{
    // Each finding names the owner's class and object name so that a failure shows where the text
    // sits.
    QStringList found;
    const auto check = [&](const QObject* owner, const QString& text) {
        if (isJapanese(text))
            found << QStringLiteral("%1 %2: %3")
                         .arg(QLatin1String(owner->metaObject()->className()), owner->objectName(),
                              text);
    };
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    // findChildren leaves out the root itself, so its title and tips would go unchecked without
    // this line.
    widgets.prepend(&root);
    for (QWidget* w : widgets) {
        check(w, w->windowTitle());
        check(w, w->toolTip());
        check(w, w->statusTip());
        check(w, w->accessibleName());
        if (auto* label = qobject_cast<QLabel*>(w)) check(w, label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) check(w, button->text());
        if (auto* group = qobject_cast<QGroupBox*>(w)) check(w, group->title());
        if (auto* edit = qobject_cast<QLineEdit*>(w)) check(w, edit->placeholderText());
        if (auto* menu = qobject_cast<QMenu*>(w)) check(w, menu->title());
        // Every item of every combo is checked, not just the current one, because the hidden items
        // still appear when the list opens.
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                // The language choice names each language in its own words.
                if (combo->itemText(i) != QString::fromUtf8("日本語")) check(w, combo->itemText(i));
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                check(w, tabs->tabText(i));
        if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                for (int column = 0; column < tree->columnCount(); ++column)
                    check(w, (*it)->text(column));
            if (QTreeWidgetItem* header = tree->headerItem())
                for (int column = 0; column < tree->columnCount(); ++column)
                    check(w, header->text(column));
        }
    }
    // Actions added to a widget but owned elsewhere are not its children. Each widget's actions()
    // is therefore added as well.
    QList<QAction*> actions = root.findChildren<QAction*>();
    for (QWidget* w : widgets)
        actions += w->actions();
    for (QAction* action : actions) {
        check(action, action->text());
        check(action, action->toolTip());
        check(action, action->statusTip());
        check(action, action->iconText());
    }
    // The same action can come from both sources above; removing duplicates keeps each finding
    // once.
    found.removeDuplicates();
    return found;
}

// Tests that switch language through m_translations. The window fixture comes from WindowFixture.
class BothLanguages : public WindowFixture
{
protected:
    void TearDown() override
    {
        // Restores Japanese before the base teardown, so a test that ends in English does not
        // change the language later tests start with.
        m_translations.setLanguage(windowLocale(Language::Japanese));
        WindowFixture::TearDown();
    }
    QtTranslations m_translations;
};

// A window title, a menu, a dialog and a record text of the log in each language.
TEST_F(BothLanguages, EachLanguageLoadsTheWindowsDialogsAndRecordTexts)
{
    const struct
    {
        Language language;
        const char* fileMenu;
        const char* dialogTitle;
        const char* languageLabel;
        const char* record;
        const char* scriptRecord;
        const char* parameterRecord;
    } cases[] = {
        {Language::English, "&File", "Communication Settings", "Language",
         "Serial processing started", "Script warning (Script load error)",
         "Script warning (Parameter error [2])"},
        {Language::Japanese, "ﾌｧｲﾙ(&F)", "通信設定", "言語", "シリアル処理開始",
         "ｽｸﾘﾌﾟﾄ 警告 (ｽｸﾘﾌﾟﾄﾛｰﾄﾞｴﾗｰ)", "ｽｸﾘﾌﾟﾄ 警告 (ﾊﾟﾗﾒｰﾀｴﾗｰ [2])"},
    };
    // The window is opened after each language switch and closed at the end of the case. Every
    // case therefore builds its widgets fresh under that case's language.
    for (const auto& c : cases) {
        const std::string language = languageCode(c.language).toStdString();
        m_translations.setLanguage(windowLocale(c.language));
        EXPECT_EQ(currentLanguage(), c.language);

        // The title is the same in both languages.
        MainWindow& w = openWindow();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Default - Quellmar")) << language;
        const QList<QAction*> menus = w.menuBar()->actions();
        ASSERT_FALSE(menus.isEmpty());
        EXPECT_EQ(menus.front()->text(), QString::fromUtf8(c.fileMenu)) << language;

        CommSettingsDialog comm(nullModemSet(), PortLocks{}, 0);
        EXPECT_EQ(comm.windowTitle(), QString::fromUtf8(c.dialogTitle)) << language;
        OtherSettingsDialog other(settings, PageSystem);
        const QComboBox* choice = other.systemPage()->languageCombo();
        EXPECT_EQ(choice->accessibleName(), QString::fromUtf8(c.languageLabel)) << language;
        // Item 2 reads "English" in both windows, because each language is named in its own words.
        EXPECT_EQ(choice->itemText(2), QStringLiteral("English"));

        LogRecord serial;
        serial.kind = KindMessage;
        serial.code = StatusStarted;
        EXPECT_EQ(logRowContentsText(serial, nullModemSet()), QString::fromUtf8(c.record))
            << language;
        // A record the script host wrote keeps its Japanese text, and shows it translated.
        LogRecord script;
        script.kind = KindMessage;
        script.code = StatusScriptWarning;
        // The script host stores its Japanese source text as Shift JIS ending in a NUL. The row
        // looks that text up and shows the translation in the window's language.
        script.data = qStringToSjis(messageSourceText(UiMessage::ScriptLoadError)) + '\0';
        EXPECT_EQ(logRowContentsText(script, nullModemSet()), QString::fromUtf8(c.scriptRecord))
            << language;
        // The parameter error carries the number 2, and it must survive into the translated text.
        script.data = qStringToSjis(parameterErrorSourceText(2)) + '\0';
        EXPECT_EQ(logRowContentsText(script, nullModemSet()), QString::fromUtf8(c.parameterRecord))
            << language;
        // A script's own text stays as it is, also when part of it is a catalogue text.
        script.data = qStringToSjis(QString::fromUtf8("受信 [x]")) + '\0';
        // An uncatalogued text is kept as it is inside the parentheses. In English, for example,
        // the row reads "Script warning " followed by "(受信 [x])".
        EXPECT_EQ(logRowContentsText(script, nullModemSet()),
                  QString::fromUtf8(c.scriptRecord).section(QLatin1Char('('), 0, 0) +
                      QString::fromUtf8("(受信 [x])"))
            << language;
        // The window closes before the next case switches language, so its texts are never reused.
        closeWindow();
    }
}

// The English window, its panes, its menus and every dialog show English only (a text missing
// from the translation, or read under another context than the one it was marked in, stays
// Japanese).
// What a reply pattern needs where it stops: in the English window the words of the command
// line's messages, in the Japanese window Japanese words.
TEST_F(BothLanguages, APatternsNeedIsToldInTheWindowsLanguage)
{
    // This range leaves out U+3000..U+303F and the full-width forms that isJapanese counts. A
    // Japanese text here must contain kana or kanji.
    const QRegularExpression japanese(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"));
    // Covers every need from 0 up to ChecksumName, so each value added inside that range is
    // checked.
    for (int n = 0; n <= int(PatternNeed::ChecksumName); ++n) {
        const PatternProblem problem{0, PatternNeed(n), 7};
        // In English the dialog's text must equal the command line's message for the same need and
        // position 7.
        m_translations.setLanguage(windowLocale(Language::English));
        EXPECT_EQ(ReplyRuleDialog::needText(problem), patternNeedText(PatternNeed(n), 7)) << n;
        m_translations.setLanguage(windowLocale(Language::Japanese));
        const QString text = ReplyRuleDialog::needText(problem);
        // A closing brace is shown as the brace alone in Japanese, so it has no kana or kanji to
        // find.
        if (problem.need == PatternNeed::ClosingBrace)
            EXPECT_EQ(text, QStringLiteral("}"));
        else
            EXPECT_TRUE(text.contains(japanese)) << n << " " << text.toStdString();
    }
    // The position given in the problem appears in the text, here as 7.
    EXPECT_TRUE(ReplyRuleDialog::needText({0, PatternNeed::CaptureRange, 7}).contains(u'7'));
}

TEST_F(BothLanguages, TheEnglishWindowAndItsDialogsShowNoJapanese)
{
    // English is set before any window is built, so each widget takes English texts when it is
    // created.
    m_translations.setLanguage(windowLocale(Language::English));
    MainWindow& w = openWindow();
    w.show();
    QStringList found = japaneseTexts(w);

    CommSet set = nullModemSet();
    CommSettingsDialog comm(set, PortLocks{}, 0);
    // Each page of the dialog is shown once before the dialog is scanned.
    for (int page = 0; page < comm.pageCount(); ++page)
        comm.showPage(page);
    found += japaneseTexts(comm);
    OtherSettingsDialog other(settings, 0);
    for (int page = 0; page < other.pageCount(); ++page)
        other.showPage(page);
    found += japaneseTexts(other);
    FlowControlDialog flow(FlowValues{});
    found += japaneseTexts(flow);
    RandomInputDialog input(nullptr);
    found += japaneseTexts(input);
    RandomSettingsDialog areas(ByteBuffer{});
    found += japaneseTexts(areas);
    DllSelectDialog dll(std::vector<ExtensionDescription>{});
    found += japaneseTexts(dll);
    // The send editor is given ten bytes, and the marker list below reads the model of that same
    // view.
    CHexEditSend send;
    send.SetSendData(ByteBuffer("0123456789"));
    found += japaneseTexts(send);
    MarkerSettingsDialog marker;
    found += japaneseTexts(marker);
    MarkerInfoDialog markers(send.view()->model());
    found += japaneseTexts(markers);
    TextInputDialog text(ByteBuffer("AB"), CharShiftJis);
    found += japaneseTexts(text);
    AboutDialog about(QStringLiteral("1.0"), libraries);
    found += japaneseTexts(about);
    ComInfoDialog info;
    found += japaneseTexts(info);
    CommandIssueDialog command(nullptr, {{QStringLiteral("true"), ToolCommand::Kind::ParameterOnly,
                                          QString(), QStringLiteral("true")}});
    found += japaneseTexts(command);
    GuideViewer guide;
    found += japaneseTexts(guide);
    // The journal window is built with no folders and never started, so only its fixed texts are
    // scanned.
    JournalWindow journal({}, set);
    found += japaneseTexts(journal);
    // All findings across the window and the dialogs are printed together, one per line.
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
    closeWindow();
}

} // namespace
} // namespace quellmar::test
