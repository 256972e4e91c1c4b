/*
 * Builds the system, log and editor pages of the other-settings dialog, and the dialog that hosts
 * them. Each page holds a reference to one part of the OtherSettingsForms the dialog loads from a
 * copy of the current settings. The system and log pages copy their widgets into that form only
 * when StorePage runs. The editor page writes every change straight into the selected window's
 * design and redraws its preview, so its StorePage has nothing left to do. The dialog's apply
 * stores every page, passes the forms to applyOtherSettings and emits the result, while the static
 * lastPage carries the open page from one dialog to the next within a run.
 */
#include "gui/settings/othersettingsdialog.h"

#include "gui/hexedit/colorbutton.h"
#include "gui/hexedit/hexeditview.h"
#include "gui/settings/pagewidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quellmar {

namespace {

// The combo gets an accessible name because the row label beside it is a separate QLabel that the
// combo itself does not carry.
QComboBox* comboBox(const QString& name, const QStringList& entries, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->addItems(entries);
    combo->setAccessibleName(name);
    return combo;
}

// The box's own text doubles as its accessible name, so both say the same thing.
QCheckBox* checkBox(const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setAccessibleName(text);
    return box;
}

// Shared by the log and editor font combos. Both store the row index (0 to 3), not the size, and
// showDesign clamps a design's fontSize to that same range.
const QStringList kFontSizes{QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"),
                             QStringLiteral("18")};

} // namespace

// Starts at the system page. The dialog constructor and its tree's currentItemChanged handler keep
// it current, so a later dialog opened with a negative firstPage returns to the page last shown.
int OtherSettingsDialog::lastPage = PageSystem;

// --- system ---

SystemPage::SystemPage(SystemForm& form, QWidget* parent)
    : SettingsPage(parent), m_form(form),
      m_toolbar(comboBox(tr("ﾂｰﾙﾊﾞｰのｻｲｽﾞ"), {tr("大きいサイズ"), tr("小さいサイズ")}, this)),
      m_tray(comboBox(
          tr("ﾀｽｸﾄﾚｲ"),
          {tr("表示しない"), tr("表示する(ﾀｽｸﾊﾞｰ表示)"), tr("表示する(ｱｲｺﾝ時ﾀｽｸﾊﾞｰ非表示)")},
          this)),
      m_menuEffect(comboBox(tr("ﾒﾆｭｰ効果"), {}, this)),
      // Each language is named in its own words.
      m_language(comboBox(
          tr("言語"), {tr("自動"), QString::fromUtf8("日本語"), QStringLiteral("English")}, this))
{
    // Each effect's value travels along as item data, but the form stores only the row index, so
    // the order of kMenuEffects decides what a stored index means.
    for (const MenuEffectEntry& entry : kMenuEffects)
        m_menuEffect->addItem(QString::fromLatin1(entry.name), entry.value);
    auto* layout = new QFormLayout(this);
    auto* toolbarRow = new QHBoxLayout;
    toolbarRow->addWidget(m_toolbar);
    toolbarRow->addWidget(new QLabel(tr("※次回起動時から有効"), this));
    layout->addRow(tr("ﾂｰﾙﾊﾞｰのｻｲｽﾞ"), toolbarRow);
    layout->addRow(tr("ﾀｽｸﾄﾚｲ"), m_tray);
    layout->addRow(tr("ﾒﾆｭｰ効果"), m_menuEffect);
    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(m_language);
    languageRow->addWidget(new QLabel(tr("※次回起動時から有効"), this));
    layout->addRow(tr("言語"), languageRow);
    // Loading here makes the combos show the form's values as soon as the page exists.
    LoadPage();
}

// Copies the form's indices into the combos. The combos have no signal connections, so nothing
// goes back into the form until StorePage.
void SystemPage::LoadPage()
{
    m_toolbar->setCurrentIndex(m_form.toolbarSize);
    m_tray->setCurrentIndex(m_form.trayMode);
    m_menuEffect->setCurrentIndex(m_form.menuEffectIndex);
    m_language->setCurrentIndex(m_form.language);
}

// Reads the four current indices back; until this runs, the form keeps its loaded values however
// the combos are changed.
void SystemPage::StorePage()
{
    m_form.toolbarSize = m_toolbar->currentIndex();
    m_form.trayMode = m_tray->currentIndex();
    m_form.menuEffectIndex = m_menuEffect->currentIndex();
    m_form.language = m_language->currentIndex();
}

// --- log ---

LogPage::LogPage(LogForm& form, QWidget* parent)
    : SettingsPage(parent), m_form(form), m_count(digitEdit(pagelimit::kMaxLog, this)),
      m_unit(
          comboBox(tr("通信ログの自動保存"), {tr("しない"), tr("時単位"), tr("10分単位")}, this)),
      m_path(new QLineEdit(this)), m_browseButton(new QPushButton(QStringLiteral("..."), this)),
      m_prefix(new QLineEdit(this)), m_font(comboBox(tr("フォントサイズ"), kFontSizes, this))
{
    // The default folder browser, which setFolderBrowser can replace. browse relies only on an
    // empty string meaning the choice was cancelled.
    m_browse = [](const QString& start, QWidget* parent) {
        return QFileDialog::getExistingDirectory(parent,
                                                 tr("保存を行うディレクトリを指定してください。"),
                                                 start, QFileDialog::ShowDirsOnly);
    };
    m_count->setAccessibleName(tr("保存するログの件数"));
    m_path->setAccessibleName(tr("ディレクトリ"));
    m_browseButton->setAccessibleName(tr("ディレクトリを選択"));
    m_prefix->setAccessibleName(tr("ファイル頭文字"));
    // The prefix length is capped here, while the count edit's length limit and digits-only rule
    // come from digitEdit.
    m_prefix->setMaxLength(pagelimit::kAutoSavePrefix);

    auto* countGroup = new QGroupBox(tr("保存するログの件数"), this);
    auto* countLayout = new QHBoxLayout(countGroup);
    countLayout->addWidget(m_count);
    auto* countHelp = new QLabel(tr("通信ログの内部保存バッファのサイズを指定します。\r\n"
                                    "大きすぎるとシステムの動作が遅くなる可能性があります。"),
                                 countGroup);
    countHelp->setWordWrap(true);
    countLayout->addWidget(countHelp, 1);

    auto* saveGroup = new QGroupBox(tr("通信ログの自動保存"), this);
    auto* saveLayout = new QGridLayout(saveGroup);
    saveLayout->addWidget(m_unit, 0, 0, 1, 3);
    saveLayout->addWidget(new QLabel(tr("ディレクトリ"), saveGroup), 1, 0);
    saveLayout->addWidget(m_path, 1, 1);
    saveLayout->addWidget(m_browseButton, 1, 2);
    saveLayout->addWidget(new QLabel(tr("ファイル頭文字"), saveGroup), 2, 0);
    saveLayout->addWidget(m_prefix, 2, 1, 1, 2);
    auto* saveHelp = new QLabel(tr("通信ログをリアルタイムにファイル保存します。\r\n"
                                   "ファイルは時単位または正10分単位で更新します。\r\n"
                                   "ファイル頭文字の後にYYYYMMDDHH.vklまたはYYYYMMDDHHMI.vkl\r\n"
                                   "(日付と時間表現+拡張子)が追加されます。"),
                                saveGroup);
    saveHelp->setWordWrap(true);
    saveLayout->addWidget(saveHelp, 3, 0, 1, 3);

    auto* designGroup = new QGroupBox(tr("デザイン"), this);
    auto* designLayout = new QHBoxLayout(designGroup);
    designLayout->addWidget(new QLabel(tr("フォントサイズ"), designGroup));
    designLayout->addWidget(m_font);
    auto* save = checkBox(tr("保存を行う"), designGroup);
    save->hide();
    save->setEnabled(false);
    designLayout->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(countGroup);
    layout->addWidget(saveGroup);
    layout->addWidget(designGroup);
    layout->addStretch();

    // The unit goes into the form at once rather than waiting for StorePage, because
    // updateEnabling reads m_form.autoSaveControlsEnabled() and not the combo.
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this](int unit) {
        m_form.autoSaveUnit = unit;
        updateEnabling();
    });
    connect(m_browseButton, &QPushButton::clicked, this, &LogPage::browse);
    LoadPage();
}

void LogPage::browse()
{
    // Without a browser, nothing happens. A cancelled choice (an empty string) leaves the path as
    // it was; a chosen directory is shown with the platform's separators, so on Windows C:/logs
    // becomes C:\logs.
    if (!m_browse) return;
    const QString chosen = m_browse(m_path->text(), this);
    if (!chosen.isEmpty()) m_path->setText(QDir::toNativeSeparators(chosen));
}

void LogPage::LoadPage()
{
    m_count->setText(m_form.maxLogText);
    {
        // Blocked because the value already comes from the form. The handler would only write it
        // back and call updateEnabling, which the end of LoadPage does once.
        const QSignalBlocker block(m_unit);
        m_unit->setCurrentIndex(m_form.autoSaveUnit);
    }
    m_path->setText(m_form.autoSavePath);
    m_prefix->setText(m_form.autoSavePrefix);
    m_font->setCurrentIndex(m_form.logFont);
    updateEnabling();
}

// Copies all five controls, including the unit that the combo handler has already written.
void LogPage::StorePage()
{
    m_form.maxLogText = m_count->text();
    m_form.autoSaveUnit = m_unit->currentIndex();
    m_form.autoSavePath = m_path->text();
    m_form.autoSavePrefix = m_prefix->text();
    m_form.logFont = m_font->currentIndex();
}

// The path, browse button and prefix are enabled or disabled together, following the form's rule
// on its stored autosave unit.
void LogPage::updateEnabling()
{
    const bool on = m_form.autoSaveControlsEnabled();
    m_path->setEnabled(on);
    m_browseButton->setEnabled(on);
    m_prefix->setEnabled(on);
}

// --- editor ---

EditorPage::EditorPage(EditorForm& form, QWidget* parent)
    : SettingsPage(parent), m_form(form),
      m_window(comboBox(tr("ウィンドウ"),
                        {tr("送信ﾃﾞｰﾀｴﾃﾞｨﾀ"), tr("詳細ﾛｸﾞﾃﾞｰﾀ"), tr("COM制御1"), tr("COM制御2")},
                        this)),
      m_font(comboBox(tr("フォントサイズ"), kFontSizes, this)),
      m_group(comboBox(
          tr("バイナリ表示"),
          {QStringLiteral("1 Byte"), QStringLiteral("2 Byte"), QStringLiteral("4 Byte")}, this)),
      m_header(checkBox(tr("ヘッダ表示"), this)), m_address(checkBox(tr("アドレス表示"), this)),
      m_digits(comboBox(tr("アドレス部桁数"), {tr("4桁"), tr("8桁")}, this)),
      m_ascii(checkBox(tr("ASCIIコード表示"), this)), m_text(new ColorButton(tr("文字色"), this)),
      m_back(new ColorButton(tr("背景色"), this)),
      m_charCode(comboBox(tr("文字コード"),
                          {QStringLiteral("ASCII"), QStringLiteral("SHIFTJIS"),
                           QStringLiteral("JIS"), QStringLiteral("EUC"), QStringLiteral("UTF8")},
                          this)),
      m_preview(new HexEditView(nullptr, this))
{
    // The preview holds the 128 bytes 0x00 to 0x7F, once each, so every setting, including the
    // character column and character code, has both control and printable ASCII bytes to show.
    QByteArray bytes(128, '\0');
    for (int i = 0; i < 128; ++i)
        bytes[i] = char(i);
    m_preview->SetData(bytes);
    m_preview->SetEditable(false);
    m_preview->setAccessibleName(tr("プレビュー"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_window, 0, 0, 1, 4);
    grid->addWidget(new QLabel(tr("フォントサイズ"), this), 1, 0);
    grid->addWidget(m_font, 1, 1);
    grid->addWidget(new QLabel(tr("バイナリ表示"), this), 1, 2);
    grid->addWidget(m_group, 1, 3);
    grid->addWidget(m_header, 2, 0);
    grid->addWidget(m_address, 2, 1);
    grid->addWidget(new QLabel(tr("アドレス部桁数"), this), 2, 2);
    grid->addWidget(m_digits, 2, 3);
    grid->addWidget(m_ascii, 3, 0);
    grid->addWidget(m_text, 3, 1);
    grid->addWidget(m_back, 3, 2);
    grid->addWidget(m_charCode, 3, 3);
    grid->addWidget(m_preview, 4, 0, 1, 4);
    grid->setRowStretch(4, 1);

    // Switching windows changes which design m_form.selected() returns, so the controls are
    // reloaded from that design instead of anything being written.
    connect(m_window, &QComboBox::currentIndexChanged, this, [this](int window) {
        m_form.window = window;
        showDesign();
    });
    // Each design control writes its one field through change. Combo indices are stored as they
    // are, so choosing the third font entry stores fontSize 2, which kFontSizes shows as 16.
    connect(m_font, &QComboBox::currentIndexChanged, this,
            [this](int v) { change([v](DisplayDesign& d) { d.fontSize = v; }); });
    connect(m_group, &QComboBox::currentIndexChanged, this,
            [this](int v) { change([v](DisplayDesign& d) { d.groupSize = v; }); });
    connect(m_header, &QCheckBox::toggled, this,
            [this](bool v) { change([v](DisplayDesign& d) { d.showHeader = v; }); });
    connect(m_address, &QCheckBox::toggled, this,
            [this](bool v) { change([v](DisplayDesign& d) { d.showAddress = v; }); });
    connect(m_digits, &QComboBox::currentIndexChanged, this,
            [this](int v) { change([v](DisplayDesign& d) { d.addressDigits = v; }); });
    connect(m_ascii, &QCheckBox::toggled, this,
            [this](bool v) { change([v](DisplayDesign& d) { d.showAscii = v; }); });
    // Colours arrive from ColorButton as 32-bit values and are stored unchanged.
    connect(m_text, &ColorButton::colorChanged, this,
            [this](std::uint32_t v) { change([v](DisplayDesign& d) { d.textColor = v; }); });
    connect(m_back, &ColorButton::colorChanged, this,
            [this](std::uint32_t v) { change([v](DisplayDesign& d) { d.backColor = v; }); });
    connect(m_charCode, &QComboBox::currentIndexChanged, this,
            [this](int v) { change([v](DisplayDesign& d) { d.charCode = v; }); });
    LoadPage();
}

void EditorPage::LoadPage()
{
    {
        // Blocked so the window handler does not run showDesign a second time; showDesign itself
        // follows right after.
        const QSignalBlocker block(m_window);
        m_window->setCurrentIndex(m_form.window);
    }
    showDesign();
}

void EditorPage::showDesign()
{
    // Works on a copy, so the clamping below only affects what the controls show. The form keeps
    // its stored numbers until the user changes a control.
    const DisplayDesign design = m_form.selected();
    // With all nine controls blocked, their setters never reach change, so loading never writes
    // into the form. Without the blockers, each setter would write its clamped value back; for
    // example, a stored fontSize of 7 would become 3.
    const QSignalBlocker b1(m_font), b2(m_group), b3(m_header), b4(m_address), b5(m_digits),
        b6(m_ascii), b7(m_text), b8(m_back), b9(m_charCode);
    m_font->setCurrentIndex(std::clamp(design.fontSize, 0, 3));
    m_group->setCurrentIndex(std::clamp(design.groupSize, 0, 2));
    m_header->setChecked(design.showHeader);
    m_address->setChecked(design.showAddress);
    // Any nonzero addressDigits selects the second entry, so 1 and 5 both show as 8 digits and
    // only 0 shows as 4.
    m_digits->setCurrentIndex(design.addressDigits == 0 ? 0 : 1);
    m_ascii->setChecked(design.showAscii);
    m_text->setColor(design.textColor);
    m_back->setColor(design.backColor);
    m_charCode->setCurrentIndex(std::clamp(design.charCode, 0, 4));
    // The preview gets the design as stored, not the clamped values shown in the controls.
    m_preview->ApplyDisplay(design);
}

void EditorPage::change(const std::function<void(DisplayDesign&)>& write)
{
    // write edits the design in place through the reference that selected() returns, and the
    // preview is redrawn from that same design, so the form and the preview agree after every
    // change.
    write(m_form.selected());
    m_preview->ApplyDisplay(m_form.selected());
}

// --- the dialog ---

OtherSettingsDialog::OtherSettingsDialog(const AppSettings& current, int firstPage, QWidget* parent)
    : SettingsDialog(tr("その他の設定"), parent), m_settings(current),
      m_forms(OtherSettingsForms::load(current))
{
    // The pages hold references into m_forms, which lives as long as the dialog does.
    m_system = new SystemPage(m_forms.system, this);
    m_log = new LogPage(m_forms.log, this);
    m_editor = new EditorPage(m_forms.editor, this);
    QTreeWidgetItem* system = addPage(nullptr, tr("ｼｽﾃﾑ設定"), m_system);
    setTreeImage(system, ImageGroup);
    addPage(system, tr("ﾛｸﾞ"), m_log);
    addPage(system, tr("ｴﾃﾞｨﾀ"), m_editor);
    system->setExpanded(true);
    // A negative firstPage falls back to lastPage, and a page number below 0 or at least
    // kOtherSettingsPageCount opens page 0. For example, firstPage -1 with lastPage 2 opens the
    // editor page.
    const int page = firstPage < 0 ? lastPage : firstPage;
    showPage(page >= 0 && page < kOtherSettingsPageCount ? page : 0);
    // Connected only after showPage, so the first page is recorded by the explicit assignment on
    // the next line rather than by this handler.
    connect(tree(), &QTreeWidget::currentItemChanged, this, [this] { lastPage = currentPage(); });
    lastPage = currentPage();
    resize(760, 460);
}

void OtherSettingsDialog::apply()
{
    // Every page stores its widgets into m_forms first, so applyOtherSettings sees what is on
    // screen; the editor page's changes are already there.
    for (int i = 0; i < pageCount(); ++i)
        page(i)->StorePage();
    // applyOtherSettings receives m_settings together with the forms, and that same m_settings is
    // emitted with the changes it reports. Each apply starts from the forms as they currently
    // stand.
    const OtherSettingsChanges changes = applyOtherSettings(m_settings, m_forms);
    emit applied(m_settings, changes);
}

} // namespace quellmar
