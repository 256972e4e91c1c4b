/*
 * Builds one port's custom flow control dialog from FlowForm::load(values): eight combo boxes for
 * the switch and signal line fields, and four line edits for the two limits and the XON and XOFF
 * characters. values() reads the same controls back into a fresh FlowForm and lets store() turn it
 * into FlowValues. The index of each combo must therefore match its place in FlowForm::choices in
 * both directions. The tooltips say how each field acts on Linux. OK and Cancel only close the
 * dialog, and the caller reads values() afterwards.
 */
#include "gui/settings/flowcontroldialog.h"

#include "gui/settings/pagewidgets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quellmar {

FlowControlDialog::FlowControlDialog(const FlowValues& values, QWidget* parent)
    : QDialog(parent), m_xonLim(new QLineEdit(this)),
      m_xoffLim(digitEdit(pagelimit::kFlowLimit, this)),
      m_xonChar(hexEdit(pagelimit::kHexByte, this)), m_xoffChar(hexEdit(pagelimit::kHexByte, this))
{
    setWindowTitle(tr("フロー制御設定"));
    // Index 0 is FALSE and 1 is TRUE, so a boolean field's choice is its combo index.
    const QStringList boolean{QStringLiteral("FALSE"), QStringLiteral("TRUE")};
    // The fields keep their names; each tooltip says what the field does on this system.
    const struct
    {
        const char* name;
        QStringList entries;
        QString tip;
        QStringList entryTips;
    } combos[] = {
        {"fOutxCtsFlow",
         boolean,
         tr("TRUE: CTS がオフの間、送信を止めます (カーネルのハードウェアフロー制御 CRTSCTS)。"
            "\nCRTSCTS は RTS も受信バッファに合わせて動かします (fRtsControl の "
            "HANDSHAKE と同じ設定です)。"),
         {}},
        {"fOutxDsrFlow",
         boolean,
         tr("通信設定ファイルに保存されますが、Linux には DSR による送信制御がないため、"
            "回線には影響しません。"),
         {}},
        {"fDtrControl",
         {QStringLiteral("DTR_CONTROL_DISABLE"), QStringLiteral("DTR_CONTROL_ENABLE"),
          QStringLiteral("DTR_CONTROL_HANDSHAKE")},
         tr("ポートを開いている間の DTR 信号線です。"),
         {tr("DTR をオフにします。"), tr("DTR をオンにします。"),
          tr("Linux には DTR ハンドシェイクがないため、ENABLE と同じく DTR をオンにします。")}},
        {"fRtsControl",
         {QStringLiteral("RTS_CONTROL_DISABLE"), QStringLiteral("RTS_CONTROL_ENABLE"),
          QStringLiteral("RTS_CONTROL_HANDSHAKE")},
         tr("ポートを開いている間の RTS 信号線です。"),
         {tr("RTS をオフにします。"), tr("RTS をオンにします。"),
          tr("ハードウェアフロー制御 (CRTSCTS): 受信バッファが一杯に近づくと RTS "
             "をオフにし、CTS がオフの間は送信も止めます。")}},
        {"fDsrSensitivity",
         boolean,
         tr("通信設定ファイルに保存されますが、Linux では DSR がオフでも受信データは"
            "捨てられません。"),
         {}},
        {"fInX",
         boolean,
         tr("TRUE: 受信バッファが一杯に近づくとカーネルが XoffChar を送り、空くと "
            "XonChar を送ります (IXOFF)。"),
         {}},
        {"fOutX",
         boolean,
         tr("TRUE: XoffChar を受信すると送信を止め、XonChar で再開します (IXON)。"
            "\nこの 2 文字は受信データに残りません。"),
         {}},
        {"fTXContinueOnXoff",
         boolean,
         tr("通信設定ファイルに保存されますが、Linux には対応する設定がないため、"
            "回線には影響しません。"),
         {}},
    };
    auto* form = new QFormLayout(this);
    const FlowForm loaded = FlowForm::load(values);
    // The combos table has exactly eight rows, one for each slot of m_combos. Row i fills
    // m_combos[i] from loaded.choices[i], so a reordered or added row must match FlowForm.
    for (std::size_t i = 0; i < m_combos.size(); ++i) {
        auto* combo = new QComboBox(this);
        combo->addItems(combos[i].entries);
        combo->setCurrentIndex(loaded.choices[i]);
        // The object name and the accessible name are both the field name, so the combo can be
        // found by it.
        combo->setObjectName(QLatin1String(combos[i].name));
        combo->setAccessibleName(QLatin1String(combos[i].name));
        combo->setToolTip(combos[i].tip);
        // Only the DTR and RTS rows have entry tips; the boolean rows have none, so this loop does
        // nothing for them.
        for (int entry = 0; entry < combos[i].entryTips.size(); ++entry)
            combo->setItemData(entry, combos[i].entryTips[entry], Qt::ToolTipRole);
        auto* label = new QLabel(QLatin1String(combos[i].name), this);
        label->setToolTip(combos[i].tip);
        // The buddy makes activating the label move focus to the combo.
        label->setBuddy(combo);
        form->addRow(label, combo);
        m_combos[i] = combo;
    }
    // Caps XonLim's text at kFlowLimit characters.
    m_xonLim->setMaxLength(pagelimit::kFlowLimit);
    // One tip shared by both limits.
    const QString keptOnly = tr("通信設定ファイルに保存されますが、Linux ではカーネルが"
                                "自分のしきい値を使うため、回線には影響しません。");
    const struct
    {
        QLineEdit* edit;
        QString label;
        QString text;
        QString tip;
    } edits[] = {
        {m_xonLim, QStringLiteral("XonLim"), loaded.xonLimText, keptOnly},
        {m_xoffLim, QStringLiteral("XoffLim"), loaded.xoffLimText, keptOnly},
        {m_xonChar, tr("XonChar(16進)"), loaded.xonCharText,
         tr("XON として送受信する文字です (16 進、VSTART)。")},
        {m_xoffChar, tr("XoffChar(16進)"), loaded.xoffCharText,
         tr("XOFF として送受信する文字です (16 進、VSTOP)。")},
    };
    for (const auto& e : edits) {
        e.edit->setText(e.text);
        e.edit->setAccessibleName(e.label);
        e.edit->setToolTip(e.tip);
        auto* label = new QLabel(e.label, this);
        label->setToolTip(e.tip);
        label->setBuddy(e.edit);
        form->addRow(label, e.edit);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("ｷｬﾝｾﾙ"));
    // OK accepts without checking the fields; values() reads them afterwards.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// Reads the controls as they stand, so a call before OK gives the unfinished edits; store() does
// the conversion from texts and indexes.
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
