#include "gui/settings/flowcontroldialog.h"

#include "gui/settings/pagewidgets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace quellmar {

FlowControlDialog::FlowControlDialog(const FlowValues& values, QWidget* parent)
    : QDialog(parent), m_xonLim(new QLineEdit(this)),
      m_xoffLim(digitEdit(pagelimit::kFlowLimit, this)),
      m_xonChar(hexEdit(pagelimit::kHexByte, this)), m_xoffChar(hexEdit(pagelimit::kHexByte, this))
{
    setWindowTitle(tr("フロー制御設定"));
    const QStringList boolean{QStringLiteral("FALSE"), QStringLiteral("TRUE")};
    const struct
    {
        const char* name;
        QStringList entries;
    } combos[] = {
        {"fOutxCtsFlow", boolean},
        {"fOutxDsrFlow", boolean},
        {"fDtrControl",
         {QStringLiteral("DTR_CONTROL_DISABLE"), QStringLiteral("DTR_CONTROL_ENABLE"),
          QStringLiteral("DTR_CONTROL_HANDSHAKE")}},
        {"fRtsControl",
         {QStringLiteral("RTS_CONTROL_DISABLE"), QStringLiteral("RTS_CONTROL_ENABLE"),
          QStringLiteral("RTS_CONTROL_HANDSHAKE")}},
        {"fDsrSensitivity", boolean},
        {"fInX", boolean},
        {"fOutX", boolean},
        {"fTXContinueOnXoff", boolean},
    };
    auto* form = new QFormLayout(this);
    const FlowForm loaded = FlowForm::load(values);
    for (std::size_t i = 0; i < m_combos.size(); ++i) {
        auto* combo = new QComboBox(this);
        combo->addItems(combos[i].entries);
        combo->setCurrentIndex(loaded.choices[i]);
        combo->setObjectName(QLatin1String(combos[i].name));
        combo->setAccessibleName(QLatin1String(combos[i].name));
        form->addRow(QLatin1String(combos[i].name), combo);
        m_combos[i] = combo;
    }
    m_xonLim->setMaxLength(pagelimit::kFlowLimit);
    const struct
    {
        QLineEdit* edit;
        QString label;
        QString text;
    } edits[] = {{m_xonLim, QStringLiteral("XonLim"), loaded.xonLimText},
                 {m_xoffLim, QStringLiteral("XoffLim"), loaded.xoffLimText},
                 {m_xonChar, tr("XonChar(16進)"), loaded.xonCharText},
                 {m_xoffChar, tr("XoffChar(16進)"), loaded.xoffCharText}};
    for (const auto& e : edits) {
        e.edit->setText(e.text);
        e.edit->setAccessibleName(e.label);
        form->addRow(e.label, e.edit);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("ｷｬﾝｾﾙ"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

FlowValues FlowControlDialog::values() const
{
    FlowForm form;
    for (std::size_t i = 0; i < m_combos.size(); ++i)
        form.choices[i] = m_combos[i]->currentIndex();
    form.xonLimText = m_xonLim->text();
    form.xoffLimText = m_xoffLim->text();
    form.xonCharText = m_xonChar->text();
    form.xoffCharText = m_xoffChar->text();
    return form.store();
}

} // namespace quellmar
