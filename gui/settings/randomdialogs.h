#pragma once
// "ランダム設定": the random areas of a port as a list with add, edit, delete, up and down;
// "ランダム入力": one random area.

#include "gui/settings/extensionpages.h"

#include "editor/randomareaedit.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace quellmar {

class RandomInputDialog final : public QDialog
{
    Q_OBJECT
public:
    // A new area when `area` is null.
    explicit RandomInputDialog(const RandomArea* area, QWidget* parent = nullptr);

    RandomArea area() const { return m_area; }
    void setAsker(SettingsAsker asker) { m_ask = std::move(asker); }
    void accept() override;

    QLineEdit* startEdit() const { return m_start; }
    QLineEdit* endEdit() const { return m_end; }
    QComboBox* typeCombo() const { return m_type; }
    QLineEdit* minEdit() const { return m_min; }
    QLineEdit* maxEdit() const { return m_max; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RandomArea m_area;
    SettingsAsker m_ask = askUser;
    QLineEdit* m_start;
    QLineEdit* m_end;
    QComboBox* m_type;
    QLineEdit* m_min;
    QLineEdit* m_max;
};

class RandomSettingsDialog final : public QDialog
{
    Q_OBJECT
public:
    // Edits one area (the input dialog by default); nullopt when cancelled.
    using AreaInput = std::function<std::optional<RandomArea>(const RandomArea*, QWidget*)>;
    explicit RandomSettingsDialog(const ByteBuffer& areas, QWidget* parent = nullptr);

    // The rows in order as 56-byte records (what OK gives).
    ByteBuffer areas() const { return m_list.store(); }
    void setAreaInput(AreaInput input) { m_input = std::move(input); }
    void setAsker(SettingsAsker asker) { m_ask = std::move(asker); }

    void addArea();
    void editArea();
    void deleteArea();
    void moveUp();
    void moveDown();

    QTreeWidget* list() const { return m_view; }
    const RandomAreaList& model() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    RandomAreaList m_list;
    AreaInput m_input;
    SettingsAsker m_ask = askUser;
    QTreeWidget* m_view;
};

} // namespace quellmar
