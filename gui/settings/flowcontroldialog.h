#pragma once
// "フロー制御設定": the twelve custom flow control values of one port.

#include "settings/commsetpages.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLineEdit;

namespace quellmar {

class FlowControlDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit FlowControlDialog(const FlowValues& values, QWidget* parent = nullptr);

    // The values the controls hold (what OK gives).
    FlowValues values() const;

    QComboBox* combo(int index) const { return m_combos[std::size_t(index)]; }
    QLineEdit* xonLimEdit() const { return m_xonLim; }
    QLineEdit* xoffLimEdit() const { return m_xoffLim; }
    QLineEdit* xonCharEdit() const { return m_xonChar; }
    QLineEdit* xoffCharEdit() const { return m_xoffChar; }

private:
    std::array<QComboBox*, 8> m_combos{};
    QLineEdit* m_xonLim;
    QLineEdit* m_xoffLim;
    QLineEdit* m_xonChar;
    QLineEdit* m_xoffChar;
};

} // namespace quellmar
