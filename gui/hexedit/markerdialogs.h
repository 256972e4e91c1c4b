#pragma once
// The marker dialogs: the settings of one marker (comment and colours) and the information
// dialog that lists, edits, reorders, loads and saves all markers of one editor. The marker
// command toggles markers over the selection.

#include "editor/markerlist.h"
#include "gui/hexedit/colorbutton.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPushButton>

#include <map>

class QLineEdit;
class QTableView;

namespace quellmar {

class HexEditView;

class MarkerSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MarkerSettingsDialog(QWidget* parent = nullptr);
    void setValues(const ByteBuffer& comment, ColorRef textColor, ColorRef backColor);
    ByteBuffer comment() const;
    ColorRef textColor() const;
    ColorRef backColor() const;
    QLineEdit* commentEdit() const { return m_comment; }
    ColorButton* textButton() const { return m_text; }
    ColorButton* backButton() const { return m_back; }

private:
    QLineEdit* m_comment;
    ColorButton* m_text;
    ColorButton* m_back;
};

// The rows of a MarkerList, each drawn in its marker's colours.
class MarkerTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit MarkerTableModel(MarkerList* list, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reload();
    void rowChanged(int row);

private:
    MarkerList* m_list;
};

class MarkerInfoDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MarkerInfoDialog(const CHexEdit& editor, QWidget* parent = nullptr);

    const MarkerList& list() const { return m_list; }
    QTableView* table() const { return m_table; }
    QPushButton* button(MarkerButton button) const { return m_buttons.at(button); }
    void selectRow(int row);
    // The commands; the file ones after their file dialog.
    void editRow();
    void deleteRow();
    void moveUp();
    void moveDown();
    void deleteAll();
    bool loadFile(const QString& path);
    bool saveFile(const QString& path);

private:
    void updateButtons();
    void selectionFromView();

    MarkerList m_list;
    MarkerTableModel* m_model;
    QTableView* m_table;
    std::map<MarkerButton, QPushButton*> m_buttons;
};

// The marker command over the view's selection: a selection without markers gets one (its
// settings asked first), a selection touching markers loses them (after a question).
void runMarkerCommand(HexEditView* view, QWidget* parent);
// The marker information dialog; on OK the view's markers become its list when it changed.
void runMarkerInfo(HexEditView* view, QWidget* parent);

} // namespace quellmar
