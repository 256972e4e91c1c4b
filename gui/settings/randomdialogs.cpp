/*
 * Provides the random-area list dialog and the one-area input dialog it opens. RandomInputDialog
 * fills its fields from a RandomAreaForm, checks them through store when OK is pressed, and closes
 * only when they pass, leaving the result in area(). RandomSettingsDialog keeps the areas in a
 * RandomAreaList, rebuilds its tree view from that list with fill after each change, and maps the
 * view's selection back into the list. Adding and editing go through the replaceable m_input
 * callback, and questions and warnings go through the replaceable asker.
 */
#include "gui/settings/randomdialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quellmar {

RandomInputDialog::RandomInputDialog(const RandomArea* area, QWidget* parent)
    : QDialog(parent), m_start(new QLineEdit(this)), m_end(new QLineEdit(this)),
      m_type(new QComboBox(this)), m_min(new QLineEdit(this)), m_max(new QLineEdit(this))
{
    setWindowTitle(tr("ランダム入力"));
    // Rows follow the type numbers 0 to kRandomTypeCount - 1, so the combo index is the type
    // number the form uses.
    for (int type = 0; type < kRandomTypeCount; ++type)
        m_type->addItem(QString::fromLatin1(randomTypeInfo(type)->name));
    // Addresses accept hexadecimal digits only, in either case, up to randomlimit::kAddress
    // characters.
    for (QLineEdit* address : {m_start, m_end}) {
        address->setMaxLength(randomlimit::kAddress);
        address->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), address));
    }
    // The bounds take at most 16 typed characters; the full ranges of the types are longer
    // and are shown whole.
    for (QLineEdit* bound : {m_min, m_max})
        bound->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral(".{0,16}|[-+]?[0-9.]+")), bound));
    // A null area gets the defaults of forNew.
    const RandomAreaForm form = area ? RandomAreaForm::load(*area) : RandomAreaForm::forNew();
    m_start->setText(form.startText);
    m_end->setText(form.endText);
    // setCurrentIndex does not emit activated, so the loaded bounds survive here; only a type the
    // user picks resets them.
    m_type->setCurrentIndex(form.type);
    m_min->setText(form.minText);
    m_max->setText(form.maxText);
    // Picking a type replaces min and max with that type's full range, taken from a fresh form's
    // chooseType. Bounds the user typed before are discarded.
    connect(m_type, &QComboBox::activated, this, [this](int type) {
        RandomAreaForm f;
        f.chooseType(type);
        m_min->setText(f.minText);
        m_max->setText(f.maxText);
    });

    auto* layout = new QFormLayout(this);
    const struct
    {
        QWidget* widget;
        QString label;
    } rows[] = {{m_start, tr("開始アドレス(16進)")},
                {m_end, tr("終了アドレス(16進)")},
                {m_type, tr("タイプ")},
                {m_min, tr("最小値(10進)")},
                {m_max, tr("最大値(10進)")}};
    for (const auto& row : rows) {
        row.widget->setAccessibleName(row.label);
        // The filter is installed on all five widgets, including the type combo, but eventFilter
        // acts only on the line edits.
        row.widget->installEventFilter(this);
        layout->addRow(row.label, row.widget);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("ｷｬﾝｾﾙ"));
    // OK goes to the overridden accept, which checks the fields; Cancel closes at once.
    connect(buttons, &QDialogButtonBox::accepted, this, &RandomInputDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

// selectAll is deferred by a zero timer so it runs after the focus change has been handled,
// including a mouse press that would otherwise place the caret and clear the selection.
bool RandomInputDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Every box selects its whole text when it gets the focus.
    if (event->type() == QEvent::FocusIn)
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    return QDialog::eventFilter(watched, event);
}

void RandomInputDialog::accept()
{
    // The form is built straight from the five controls; store converts and checks it and fills
    // area, which is kept only when store reports None.
    const RandomAreaForm form{m_start->text(), m_end->text(), m_type->currentIndex(), m_min->text(),
                              m_max->text()};
    RandomArea area;
    // Both error cases return with the dialog still open and the focus on the field to correct;
    // only None records the area and closes the dialog.
    switch (form.store(area)) {
    // With start 1000 and end 0FFF, the message shows [0FFF] before [1000] and offers 1000 to
    // FFFFFFFF as the range.
    case RandomAreaForm::Error::Address:
        // The message names the field and what it may hold; the field gets the focus.
        m_ask(this, QMessageBox::Warning,
              tr("入力アドレスが誤っています。\n終了アドレス(16進) [%1] が開始アドレス(16進) "
                 "[%2] より前です。終了アドレスには開始アドレス以上の値 (%2 ～ FFFFFFFF) "
                 "を入れてください。")
                  .arg(m_end->text(), m_start->text()),
              QMessageBox::Ok);
        m_end->setFocus(Qt::OtherFocusReason);
        m_end->selectAll();
        return;
    case RandomAreaForm::Error::Range: {
        // A fresh form set to the chosen type supplies that type's whole range for the message.
        RandomAreaForm full;
        full.chooseType(form.type);
        m_ask(this, QMessageBox::Warning,
              tr("ランダム範囲が誤っています。\n最小値(10進) [%1] は最大値(10進) [%2] より"
                 "小さくしてください。%3 で使える範囲は %4 ～ %5 です。")
                  .arg(m_min->text(), m_max->text(), m_type->currentText(), full.minText,
                       full.maxText),
              QMessageBox::Ok);
        m_min->setFocus(Qt::OtherFocusReason);
        m_min->selectAll();
        return;
    }
    case RandomAreaForm::Error::None:
        break;
    }
    m_area = area;
    QDialog::accept();
}

RandomSettingsDialog::RandomSettingsDialog(const ByteBuffer& areas, QWidget* parent)
    : QDialog(parent), m_list(RandomAreaList::load(areas)), m_view(new QTreeWidget(this))
{
    setWindowTitle(tr("ランダム設定"));
    // The default input reads m_ask when it runs, not when it is created, so a setAsker call made
    // after construction still reaches every input dialog. A cancelled dialog gives nullopt.
    m_input = [this](const RandomArea* area, QWidget* parent) -> std::optional<RandomArea> {
        RandomInputDialog dialog(area, parent);
        dialog.setAsker(m_ask);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.area();
    };
    m_view->setRootIsDecorated(false);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Sorting is off and the headers can't be clicked, so the view's row order always equals the
    // list's order; the selection handler relies on this when it uses the view row as the list
    // index.
    m_view->setSortingEnabled(false);
    m_view->setHeaderLabels({QStringLiteral("No."), QStringLiteral("Start Addr."),
                             QStringLiteral("End Addr."), QStringLiteral("TYPE"),
                             QStringLiteral("min"), QStringLiteral("max")});
    m_view->header()->setSectionsClickable(false);
    const int widths[] = {34, 70, 70, 90, 90, 90};
    for (int c = 0; c < 6; ++c)
        m_view->setColumnWidth(c, widths[c]);
    m_view->setAccessibleName(tr("ランダム領域"));
    // Return and Enter in the list are caught by eventFilter to open the editor.
    m_view->installEventFilter(this);

    auto* side = new QVBoxLayout;
    const struct
    {
        QString text;
        void (RandomSettingsDialog::*slot)();
    } commands[] = {{tr("追加..."), &RandomSettingsDialog::addArea},
                    {tr("編集..."), &RandomSettingsDialog::editArea},
                    {tr("削除..."), &RandomSettingsDialog::deleteArea},
                    {tr("上へ"), &RandomSettingsDialog::moveUp},
                    {tr("下へ"), &RandomSettingsDialog::moveDown}};
    for (const auto& c : commands) {
        auto* button = new QPushButton(c.text, this);
        button->setAccessibleName(c.text);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, c.slot);
        side->addWidget(button);
    }
    side->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    for (QPushButton* b : {ok, cancel}) {
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
        side->addWidget(b);
    }
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(side);

    connect(m_view, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> items = m_view->selectedItems();
        // No selection maps to -1, which editArea and deleteArea treat as nothing to act on.
        m_list.select(items.isEmpty() ? -1 : m_view->indexOfTopLevelItem(items.first()));
    });
    connect(m_view, &QTreeWidget::itemDoubleClicked, this, [this] { editArea(); });
    fill();
    resize(560, 300);
}

bool RandomSettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            editArea();
            // The key is consumed once it has opened the editor; other keys and other watched
            // objects take the normal path.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void RandomSettingsDialog::fill()
{
    // Signals are blocked so that clearing the view does not report an empty selection and reset
    // the list's selected row to -1 before it can be restored below.
    const QSignalBlocker block(m_view);
    m_view->clear();
    const auto& areas = m_list.areas();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        // rowTexts receives the row's index along with the area, so the view's first column
        // follows the list position after every move.
        const auto texts = RandomAreaList::rowTexts(int(i), areas[i]);
        new QTreeWidgetItem(m_view, QStringList(texts.begin(), texts.end()));
    }
    // The model's selected row is reselected in the rebuilt view, so the selection survives add,
    // edit, delete and moves as the list reports it.
    if (m_list.selected() >= 0) {
        QTreeWidgetItem* item = m_view->topLevelItem(m_list.selected());
        m_view->setCurrentItem(item);
        item->setSelected(true);
    }
}

void RandomSettingsDialog::addArea()
{
    // A null area asks the input for a new area; a cancelled input changes nothing.
    if (const std::optional<RandomArea> area = m_input(nullptr, this)) {
        m_list.add(*area);
        fill();
    }
}

void RandomSettingsDialog::editArea()
{
    const int row = m_list.selected();
    if (row < 0) return;
    // The selected area is passed to the input as its starting values, and only an accepted result
    // replaces it.
    if (const std::optional<RandomArea> area = m_input(&m_list.areas()[std::size_t(row)], this)) {
        m_list.replaceSelected(*area);
        fill();
    }
}

void RandomSettingsDialog::deleteArea()
{
    if (m_list.selected() < 0) return;
    // Any answer other than OK, including closing the box, leaves the list untouched.
    if (m_ask(this, QMessageBox::Question,
              tr("選択されたランダムデータを削除します。\nよろしいですか？"),
              QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    m_list.removeSelected();
    fill();
}

void RandomSettingsDialog::moveUp()
{
    // The view is rebuilt only when the list reports that something moved.
    if (m_list.moveSelectedUp()) fill();
}

void RandomSettingsDialog::moveDown()
{
    if (m_list.moveSelectedDown()) fill();
}

} // namespace quellmar
