// One language per window: Qt's own texts (standard buttons, file dialogs, context menus) in
// Japanese, one spelling of the standard buttons, the program's own names in file filters, and
// a language that can be changed again.

#include "gui/app/translations.h"
#include "gui/hexedit/hexeditwindows.h"
#include "gui/script/coloreditwnd.h"
#include "gui/settings/flowcontroldialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace quellmar::test {
namespace {

QStringList buttonTexts(QWidget& widget)
{
    QStringList texts;
    for (QAbstractButton* button : widget.findChildren<QAbstractButton*>())
        if (!button->text().isEmpty()) texts << button->text();
    return texts;
}

TEST(WindowLanguage, QtsOwnTextsFollowTheWindowsLanguage)
{
    QtTranslations translations;
    ASSERT_TRUE(translations.setLanguage(windowLanguage()))
        << "qtbase_ja.qm not found in " << QtTranslations::searchPaths().join(' ').toStdString();

    // One spelling of OK and Cancel in button boxes and message boxes alike.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("ｷｬﾝｾﾙ"));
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
    files.setOption(QFileDialog::DontUseNativeDialog);
    QStringList english;
    for (QLabel* label : files.findChildren<QLabel*>())
        for (const char* word : {"Look in", "File name", "Files of type"})
            if (label->text().contains(QLatin1String(word))) english << label->text();
    for (const QString& text : buttonTexts(files))
        for (const char* word : {"Open", "Cancel", "Save"})
            if (text.contains(QLatin1String(word))) english << text;
    EXPECT_TRUE(english.isEmpty()) << english.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(files.nameFilters().front().startsWith(QStringLiteral("Quellmar ")));
    EXPECT_TRUE(files.nameFilters().front().endsWith(QStringLiteral("(*.bin)")));

    // A text box's context menu.
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    for (QAction* action : menu->actions())
        for (const char* word : {"Copy", "Paste", "Undo", "Select All"})
            EXPECT_FALSE(action->text().remove(QLatin1Char('&')).contains(QLatin1String(word)))
                << action->text().toStdString();

    // The script editor's own context menu is in the window's language too.
    ColorEditWnd script;
    for (QAction* action : {script.undoAction(), script.redoAction(), script.cutAction(),
                            script.copyAction(), script.pasteAction(), script.selectAllAction()}) {
        const QString text = action->text()
                                 .section(QLatin1Char('\t'), 0, 0)
                                 .remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            << action->text().toStdString();
    }

    // The language can follow a later choice: Qt's English texts come back.
    translations.setLanguage(QLocale(QLocale::English));
    QDialogButtonBox english2(QDialogButtonBox::Cancel);
    EXPECT_EQ(english2.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}

TEST(WindowLanguage, FlowControlFieldsKeepTheirNamesAndSayWhatTheyDo)
{
    FlowControlDialog dialog(FlowValues{});
    auto* form = dialog.findChild<QFormLayout*>();
    ASSERT_NE(form, nullptr);
    QStringList names;
    for (int row = 0; row < form->rowCount(); ++row) {
        auto* label =
            qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)
                                      ? form->itemAt(row, QFormLayout::LabelRole)->widget()
                                      : nullptr);
        if (!label) continue;
        names << label->text();
        QWidget* field = form->itemAt(row, QFormLayout::FieldRole)->widget();
        EXPECT_FALSE(label->toolTip().isEmpty()) << label->text().toStdString();
        EXPECT_EQ(field->toolTip(), label->toolTip()) << label->text().toStdString();
    }
    EXPECT_EQ(names.mid(0, 8),
              QStringList({"fOutxCtsFlow", "fOutxDsrFlow", "fDtrControl", "fRtsControl",
                           "fDsrSensitivity", "fInX", "fOutX", "fTXContinueOnXoff"}));
    auto* rts = dialog.findChild<QComboBox*>(QStringLiteral("fRtsControl"));
    ASSERT_NE(rts, nullptr);
    EXPECT_EQ(rts->itemText(2), QStringLiteral("RTS_CONTROL_HANDSHAKE"));
    EXPECT_TRUE(rts->itemData(2, Qt::ToolTipRole).toString().contains(QStringLiteral("CRTSCTS")));
}

} // namespace
} // namespace quellmar::test
