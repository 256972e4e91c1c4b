/*
 * Builds the dialogs for a hex view's markers and runs its two marker commands. MarkerInfoDialog
 * holds its own MarkerList built from the editor's markers. MarkerTableModel reads that list
 * through a pointer to fill the table. Each side button acts on the list's selected row, then
 * resets the model and selects again, so the list's selection and the table's stay in step. The
 * list decides which buttons are enabled. Nothing reaches the editor until runMarkerInfo applies
 * the list on OK; runMarkerCommand changes the editor's markers at once and refreshes the view.
 */
#include "gui/hexedit/markerdialogs.h"

#include "gui/hexedit/hexeditview.h"
#include "log/messages.h"
#include "platform/codepage.h"
#include "platform/regularfile.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace quellmar {

namespace {

// One filter serves both the load and the save dialog; it is translated in the info dialog's
// context so the free functions share that translation.
QString markerFileFilter()
{
    return QCoreApplication::translate("quellmar::MarkerInfoDialog",
                                       "Quellmar マーカーファイル (*.mrk);;すべてのファイル (*)");
}

// Cancel is the default button, so pressing Enter or closing the box counts as a no; only OK gives
// true.
bool ask(QWidget* parent, const QString& text)
{
    return QMessageBox::question(parent, QString(), text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

} // namespace

MarkerSettingsDialog::MarkerSettingsDialog(QWidget* parent)
    : QDialog(parent), m_comment(new QLineEdit(this)),
      m_text(new ColorButton(tr("テキスト"), this)), m_back(new ColorButton(tr("背景"), this))
{
    setWindowTitle(tr("マーカー設定"));
    m_comment->setAccessibleName(tr("コメント"));
    // Wide enough for a comment of a few words, the one it opens with among them.
    m_comment->setMinimumWidth(m_comment->fontMetrics().averageCharWidth() * 36);
    auto* form = new QFormLayout;
    form->addRow(tr("コメント"), m_comment);
    auto* colours = new QHBoxLayout;
    colours->addWidget(m_text);
    colours->addWidget(m_back);
    form->addRow(colours);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("ｷｬﾝｾﾙ"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Placeholder comment and colours so a dialog shown without setValues still has content; both
    // callers in this file overwrite them.
    setValues(ByteBuffer("Please Input Comment"), 0x000000FF, 0x00CCCCFF);
}

void MarkerSettingsDialog::setValues(const ByteBuffer& comment, ColorRef textColor,
                                     ColorRef backColor)
{
    // The comment is kept as bytes in the markers and converted only for the text field; comment()
    // converts the field's text back the same way.
    m_comment->setText(sjisToQString(comment));
    m_text->setColor(textColor);
    m_back->setColor(backColor);
}

ByteBuffer MarkerSettingsDialog::comment() const
{
    return qStringToSjis(m_comment->text());
}

ColorRef MarkerSettingsDialog::textColor() const
{
    return m_text->color();
}

ColorRef MarkerSettingsDialog::backColor() const
{
    return m_back->color();
}

MarkerTableModel::MarkerTableModel(MarkerList* list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list)
{}

int MarkerTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a child index has no rows. The count follows the list live, so reload() must
    // run after the list changes size or order.
    return parent.isValid() ? 0 : m_list->rowCount();
}

int MarkerTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant MarkerTableModel::data(const QModelIndex& index, int role) const
{
    // A row past the list's end gives an empty value, so a view that asks before reload() is
    // handled. Column 0 is the start, 1 the length, and any other the comment.
    if (!index.isValid() || index.row() >= m_list->rowCount()) return {};
    const Marker& m = m_list->markers()[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0) return QString::number(m.start);
        if (index.column() == 1) return QString::number(m.length);
        return sjisToQString(m.comment);
    case Qt::ForegroundRole:
        // Each row is painted in its own marker's colours, so the table looks like the markers in
        // the editor.
        return QBrush(colorOfRef(m.textColor));
    case Qt::BackgroundRole:
        return QBrush(colorOfRef(m.backColor));
    default:
        return {};
    }
}

QVariant MarkerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal display header has text; the dialog hides the vertical header.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const names[] = {"Start", "Length", "Comment"};
    return section >= 0 && section < 3 ? QString::fromLatin1(names[section]) : QVariant();
}

void MarkerTableModel::reload()
{
    // An empty reset pair: the model keeps no copy of the rows, so a reset makes every view read
    // everything again from the list.
    beginResetModel();
    endResetModel();
}

void MarkerTableModel::rowChanged(int row)
{
    // Repaints all three columns of one row when an edit leaves the row count unchanged.
    emit dataChanged(index(row, 0), index(row, 2));
}

// m_list is declared before m_model, so the model gets a pointer to a list that is already built;
// edits stay in this list until runMarkerInfo applies it.
MarkerInfoDialog::MarkerInfoDialog(const CHexEdit& editor, QWidget* parent)
    : QDialog(parent), m_list(editor.markers()), m_model(new MarkerTableModel(&m_list, this)),
      m_table(new QTableView(this))
{
    setWindowTitle(tr("マーカー情報"));
    m_table->setModel(m_model);
    m_table->setAccessibleName(tr("マーカー情報"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setShowGrid(true);
    m_table->setSortingEnabled(false);
    m_table->verticalHeader()->hide();
    m_table->setColumnWidth(0, 50);
    m_table->setColumnWidth(1, 50);
    m_table->setColumnWidth(2, 280);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Clicks in the table set the list's selection; selectRow drives the other way, from code into
    // the view.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MarkerInfoDialog::selectionFromView);
    connect(m_table, &QTableView::doubleClicked, this, [this] {
        if (m_list.selected() >= 0) editRow();
    });

    // QT_TR_NOOP only marks the texts for extraction; tr() translates them when each button is
    // made.
    const std::pair<MarkerButton, const char*> buttons[] = {
        {MarkerButton::Edit, QT_TR_NOOP("編集(&E)...")},
        {MarkerButton::Delete, QT_TR_NOOP("削除(&D)...")},
        {MarkerButton::Up, QT_TR_NOOP("上へ(&U)")},
        {MarkerButton::Down, QT_TR_NOOP("下へ(&W)")},
        {MarkerButton::DeleteAll, QT_TR_NOOP("全て削除(&A)...")},
        {MarkerButton::Load, QT_TR_NOOP("読み込み(&R)...")},
        {MarkerButton::Save, QT_TR_NOOP("保存(&S)...")},
    };
    auto* side = new QVBoxLayout;
    for (const auto& [id, text] : buttons) {
        auto* b = new QPushButton(tr(text), this);
        // Keeps a focused side button from becoming the default that Enter presses.
        b->setAutoDefault(false);
        m_buttons[id] = b;
        side->addWidget(b);
    }
    side->addStretch();
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(tr("&OK"));
    box->button(QDialogButtonBox::Cancel)->setText(tr("ｷｬﾝｾﾙ"));
    side->addWidget(box);
    box->setOrientation(Qt::Vertical);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(m_buttons[MarkerButton::Edit], &QPushButton::clicked, this, &MarkerInfoDialog::editRow);
    connect(m_buttons[MarkerButton::Delete], &QPushButton::clicked, this,
            &MarkerInfoDialog::deleteRow);
    connect(m_buttons[MarkerButton::Up], &QPushButton::clicked, this, &MarkerInfoDialog::moveUp);
    connect(m_buttons[MarkerButton::Down], &QPushButton::clicked, this,
            &MarkerInfoDialog::moveDown);
    connect(m_buttons[MarkerButton::DeleteAll], &QPushButton::clicked, this,
            &MarkerInfoDialog::deleteAll);
    connect(m_buttons[MarkerButton::Load], &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, QString(), markerFilePath(), markerFileFilter());
        // An empty path means the file dialog was cancelled.
        if (!path.isEmpty()) loadFile(path);
    });
    connect(m_buttons[MarkerButton::Save], &QPushButton::clicked, this, [this] {
        QString path =
            QFileDialog::getSaveFileName(this, QString(), markerFilePath(), markerFileFilter());
        if (path.isEmpty()) return;
        // A name typed without a suffix gets one: "set1" becomes "set1.mrk", while "set1.txt"
        // stays as typed.
        if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".mrk");
        saveFile(path);
    });

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(side);
    resize(520, 300);
    // The buttons start in the state for no selected row.
    updateButtons();
}

void MarkerInfoDialog::selectRow(int row)
{
    // Any row out of range, -1 included, clears the selection in both the view and the list; the
    // list is also set directly, which keeps it right when the view's selection does not change.
    if (row < 0 || row >= m_list.rowCount()) {
        m_table->clearSelection();
        m_list.select(-1);
    } else {
        m_table->selectRow(row);
        m_list.select(row);
    }
    updateButtons();
}

void MarkerInfoDialog::selectionFromView()
{
    // Single selection mode allows at most one row; none selected maps to -1.
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    m_list.select(rows.isEmpty() ? -1 : rows.first().row());
    updateButtons();
}

void MarkerInfoDialog::updateButtons()
{
    for (const auto& [id, button] : m_buttons)
        button->setEnabled(m_list.enabled(id));
}

void MarkerInfoDialog::editRow()
{
    const int row = m_list.selected();
    if (row < 0) return;
    // The marker is read before the dialog opens; edit() then changes the list's selected row, and
    // rowChanged repaints it.
    const Marker& m = m_list.markers()[std::size_t(row)];
    MarkerSettingsDialog dialog(this);
    dialog.setValues(m.comment, m.textColor, m.backColor);
    if (dialog.exec() != QDialog::Accepted) return;
    m_list.edit(dialog.comment(), dialog.textColor(), dialog.backColor());
    m_model->rowChanged(row);
}

void MarkerInfoDialog::deleteRow()
{
    const int row = m_list.selected();
    if (row < 0) return;
    const QString comment = sjisToQString(m_list.markers()[std::size_t(row)].comment);
    // The question quotes the marker's comment above the confirmation text.
    if (!ask(this, comment + QStringLiteral("\r\n\r\n") + tr("を削除します。\r\nよろしいですか？")))
        return;
    m_list.remove();
    // The row the list chose after the removal is read first, then restored into both the view and
    // the list once the model is reset.
    const int next = m_list.selected();
    m_model->reload();
    selectRow(next);
}

void MarkerInfoDialog::moveUp()
{
    // The list moves its selected marker; the row it then reports is selected again in the view
    // after the reset.
    m_list.moveUp();
    m_model->reload();
    selectRow(m_list.selected());
}

void MarkerInfoDialog::moveDown()
{
    m_list.moveDown();
    m_model->reload();
    selectRow(m_list.selected());
}

void MarkerInfoDialog::deleteAll()
{
    if (!ask(this, tr("登録されているデータを削除します。\r\nよろしいですか？"))) return;
    m_list.clear();
    m_model->reload();
    selectRow(-1);
}

bool MarkerInfoDialog::loadFile(const QString& path)
{
    // The path is stored first, so the next file dialog opens there even when the load fails.
    markerFilePath() = path;
    // A FIFO or a device would block the window in its open.
    const auto refused = notRegularReason(path);
    // A refused path is recorded as CannotRead so it takes the same clearing path as a failed
    // read, while its own reason is what the message shows.
    MarkerFileRead read;
    if (refused)
        read.failure = MarkerFileFailure::CannotRead;
    else
        read = readMarkerFile(path);
    // A damaged record keeps the markers before it; a file that is not a marker file, or
    // cannot be read, leaves the list empty.
    if (!read.ok() && read.failure != MarkerFileFailure::DamagedRecord) read.markers.clear();
    // The list is replaced even on failure: by the markers before a damaged record, or by nothing.
    m_list.loaded(std::move(read.markers));
    m_model->reload();
    selectRow(-1);
    if (!read.ok()) {
        // The refusal's reason comes first, then the kind of failure, and the system's text for
        // the errno last.
        const QString reason =
            refused ? *refused
            : read.failure == MarkerFileFailure::NotMarkerFile
                ? QStringLiteral("not a marker file (it does not start with KRAM)")
            : read.failure == MarkerFileFailure::DamagedRecord
                ? QStringLiteral("a damaged record; the markers before it were kept")
                : systemErrorText(read.ioError.errnoValue);
        QMessageBox::critical(
            this, QString(),
            fileMessageText(tr("ファイルの読み込みに失敗しました。"), path, reason));
    }
    // A damaged record gives false even though markers were kept.
    return read.ok();
}

bool MarkerInfoDialog::saveFile(const QString& path)
{
    // As in loadFile, the path is stored whether or not the save succeeds.
    markerFilePath() = path;
    const Result<void> written = writeMarkerFile(path, m_list.markers());
    if (!written) {
        const IoError& error = written.error();
        // An errno gives the system's text; without one, the not-a-regular-file reason if the path
        // has one, else the action the error names.
        const QString reason =
            error.errnoValue != 0
                ? systemErrorText(error.errnoValue)
                : notRegularReason(path).value_or(QString::fromStdString(error.action));
        QMessageBox::critical(this, QString(),
                              fileMessageText(tr("ファイルの保存に失敗しました。"), path, reason));
    }
    return written.ok();
}

void runMarkerCommand(HexEditView* view, QWidget* parent)
{
    CHexEdit& model = view->model();
    // Without a selection the command does nothing.
    if (!model.HasSelection()) return;
    const Selection s = model.selection();
    const auto start = std::int32_t(s.start);
    // The selection's end is inclusive: start 10 and end 13 give a length of 4.
    const auto length = std::int32_t(s.end - s.start + 1);
    const int count = model.CountMarkersInRange(start, length);
    if (count == 0) {
        MarkerSettingsDialog dialog(parent);
        // A new marker's dialog starts with the colours the model reports as the last ones used.
        dialog.setValues(ByteBuffer("Please Input Comment"), model.lastMarkerText(),
                         model.lastMarkerBack());
        if (dialog.exec() != QDialog::Accepted) return;
        model.AddMarker(start, length, dialog.textColor(), dialog.backColor(), dialog.comment());
    } else {
        const QString question =
            QCoreApplication::translate("quellmar::MarkerInfoDialog",
                                        "選択したエリアには現在マーカーが\r\n %1 "
                                        "件設定されています。\r\n\r\n削除してよろしいですか？")
                .arg(count);
        if (!ask(parent, question)) return;
        // Any count above zero removes every marker in the range after one question.
        model.DeleteMarkersInRange(start, length);
    }
    // Both branches that changed markers reach this; a cancelled dialog or question returns first,
    // so nothing is redrawn.
    view->refresh();
}

void runMarkerInfo(HexEditView* view, QWidget* parent)
{
    MarkerInfoDialog dialog(view->model(), parent);
    if (dialog.exec() != QDialog::Accepted) return;
    // The view is redrawn only when applyTo reports that the editor's markers changed.
    if (dialog.list().applyTo(view->model())) view->refresh();
}

} // namespace quellmar
