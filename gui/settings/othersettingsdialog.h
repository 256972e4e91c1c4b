#pragma once
// "その他の設定": the application settings' system, log and editor pages. It edits copies;
// apply (and OK) stores the pages, makes them current and reports each difference.

#include "gui/settings/settingsdialog.h"

#include "settings/appsettingspages.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace quellmar {

class ColorButton;
class HexEditView;

class SystemPage final : public SettingsPage
{
    Q_OBJECT
public:
    SystemPage(SystemForm& form, QWidget* parent = nullptr);
    void LoadPage() override;
    void StorePage() override;
    QComboBox* toolbarCombo() const { return m_toolbar; }
    QComboBox* trayCombo() const { return m_tray; }
    QComboBox* menuEffectCombo() const { return m_menuEffect; }
    QComboBox* languageCombo() const { return m_language; }

private:
    SystemForm& m_form;
    QComboBox* m_toolbar;
    QComboBox* m_tray;
    QComboBox* m_menuEffect;
    QComboBox* m_language;
};

class LogPage final : public SettingsPage
{
    Q_OBJECT
public:
    // `browse` asks for a directory starting at the given one; empty when cancelled.
    using FolderBrowser = std::function<QString(const QString&, QWidget*)>;
    LogPage(LogForm& form, QWidget* parent = nullptr);
    void LoadPage() override;
    void StorePage() override;
    void setFolderBrowser(FolderBrowser browse) { m_browse = std::move(browse); }
    void browse();

    QLineEdit* countEdit() const { return m_count; }
    QComboBox* unitCombo() const { return m_unit; }
    QLineEdit* pathEdit() const { return m_path; }
    QPushButton* browseButton() const { return m_browseButton; }
    QLineEdit* prefixEdit() const { return m_prefix; }
    QComboBox* fontCombo() const { return m_font; }

private:
    void updateEnabling();
    LogForm& m_form;
    FolderBrowser m_browse;
    QLineEdit* m_count;
    QComboBox* m_unit;
    QLineEdit* m_path;
    QPushButton* m_browseButton;
    QLineEdit* m_prefix;
    QComboBox* m_font;
};

class EditorPage final : public SettingsPage
{
    Q_OBJECT
public:
    EditorPage(EditorForm& form, QWidget* parent = nullptr);
    void LoadPage() override;
    void StorePage() override {}

    QComboBox* windowCombo() const { return m_window; }
    QComboBox* fontCombo() const { return m_font; }
    QComboBox* groupCombo() const { return m_group; }
    QCheckBox* headerBox() const { return m_header; }
    QCheckBox* addressBox() const { return m_address; }
    QComboBox* digitsCombo() const { return m_digits; }
    QCheckBox* asciiBox() const { return m_ascii; }
    ColorButton* textColorButton() const { return m_text; }
    ColorButton* backColorButton() const { return m_back; }
    QComboBox* charCodeCombo() const { return m_charCode; }
    HexEditView* preview() const { return m_preview; }

private:
    void showDesign();
    // Writes one field of the selected window's copy and redraws the preview.
    void change(const std::function<void(DisplayDesign&)>& write);
    EditorForm& m_form;
    QComboBox* m_window;
    QComboBox* m_font;
    QComboBox* m_group;
    QCheckBox* m_header;
    QCheckBox* m_address;
    QComboBox* m_digits;
    QCheckBox* m_ascii;
    ColorButton* m_text;
    ColorButton* m_back;
    QComboBox* m_charCode;
    HexEditView* m_preview;
};

class OtherSettingsDialog final : public SettingsDialog
{
    Q_OBJECT
public:
    // The page shown last in this program run (0 system, 1 log, 2 editor).
    static int lastPage;

    // `firstPage` < 0 opens the page shown last.
    OtherSettingsDialog(const AppSettings& current, int firstPage, QWidget* parent = nullptr);

    void apply() override;
    const AppSettings& settings() const { return m_settings; }

    SystemPage* systemPage() const { return m_system; }
    LogPage* logPage() const { return m_log; }
    EditorPage* editorPage() const { return m_editor; }

signals:
    // After each apply: the new settings and what changed in them.
    void applied(const quellmar::AppSettings& settings,
                 const quellmar::OtherSettingsChanges& changes);

private:
    AppSettings m_settings;
    OtherSettingsForms m_forms;
    SystemPage* m_system;
    LogPage* m_log;
    EditorPage* m_editor;
};

} // namespace quellmar
