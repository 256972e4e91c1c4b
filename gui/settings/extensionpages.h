#pragma once
// The extension page of a port (the chosen library, its type and comments, choose, clear and
// detail settings) and the library selection dialog it opens.

#include "gui/settings/settingsdialog.h"

#include "extension/extensionquery.h"
#include "settings/commsetpages.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace quellmar {

// The message boxes of the settings dialogs; a test may answer them instead of a user.
using SettingsAsker = std::function<QMessageBox::StandardButton(
    QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons)>;
QMessageBox::StandardButton askUser(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons);

// "DLL選択": the libraries of the search path that answer the descriptive queries.
class DllSelectDialog final : public QDialog
{
    Q_OBJECT
public:
    DllSelectDialog(std::vector<ExtensionDescription> entries, QWidget* parent = nullptr);
    // Lists the libraries of the extension search path.
    explicit DllSelectDialog(QWidget* parent = nullptr);

    QString resultName() const { return m_result; }
    QTreeWidget* list() const { return m_list; }
    QPlainTextEdit* details() const { return m_details; }
    void setAsker(SettingsAsker asker) { m_ask = std::move(asker); }
    void accept() override;

private:
    std::vector<ExtensionDescription> m_entries;
    QTreeWidget* m_list;
    QPlainTextEdit* m_details;
    QString m_result;
    SettingsAsker m_ask = askUser;
};

class ExtensionPage final : public SettingsPage
{
    Q_OBJECT
public:
    // `select` shows the selection dialog on the current name and gives the chosen name, or
    // nullopt when cancelled.
    using Selector = std::function<std::optional<QString>(const QString& current, QWidget*)>;
    ExtensionPage(int port, ExtensionForm& form, QWidget* parent = nullptr);
    void LoadPage() override;
    void StorePage() override {}

    void setSelector(Selector select) { m_select = std::move(select); }
    void setAsker(SettingsAsker asker) { m_ask = std::move(asker); }
    void chooseLibrary();
    void clearLibrary();
    void editDetails();

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* typeEdit() const { return m_type; }
    QLineEdit* commentEdit(int number) const { return number == 0 ? m_comment1 : m_comment2; }
    QPushButton* selectButton() const { return m_selectButton; }
    QPushButton* clearButton() const { return m_clearButton; }
    QPushButton* detailButton() const { return m_detailButton; }

private:
    ExtensionForm& m_form;
    Selector m_select;
    SettingsAsker m_ask = askUser;
    QLineEdit* m_name;
    QLineEdit* m_type;
    QLineEdit* m_comment1;
    QLineEdit* m_comment2;
    QPushButton* m_selectButton;
    QPushButton* m_clearButton;
    QPushButton* m_detailButton;
};

} // namespace quellmar
