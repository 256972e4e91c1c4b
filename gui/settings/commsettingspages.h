/*
 * Declares the basic, connection, behaviour and log display pages of the communication settings
 * dialog. Each page holds a reference to its form. Through the SettingsPage overrides, LoadPage
 * fills the controls from that form and StorePage writes them back, so the form must outlive its
 * page. The connection and behaviour pages also take replaceable functions, such as the port
 * scanner, the device watcher and the area editor. The public accessors return the page's own
 * controls, so code outside the page can read or drive them.
 */
#pragma once
// The pages of the communication settings dialog. Each shows one form of the dialog's state
// (settings/commsetpages.h) and hands the user's edits back to it.

#include "gui/settings/settingsdialog.h"

#include "platform/devicenotifier.h"
#include "platform/portlist.h"
#include "settings/commsetpages.h"
#include "settings/portchoices.h"

#include <array>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace quellmar {

class ColorButton;
class HexEditView;

// Edits the basic form: a one-line name, a multi-line comment and an auto-start check box.
class BasicPage final : public SettingsPage
{
    Q_OBJECT
public:
    BasicPage(BasicForm& form, QWidget* parent = nullptr);
    void LoadPage() override;
    void StorePage() override;

    QLineEdit* nameEdit() const { return m_name; }
    QPlainTextEdit* commentEdit() const { return m_comment; }

private:
    // A reference, not a copy: what StorePage writes lands in the form passed to the constructor,
    // which must live longer than the page.
    BasicForm& m_form;
    QLineEdit* m_name;
    QPlainTextEdit* m_comment;
    QCheckBox* m_autoStart;
};

// Edits one port's connection form: the enable flag, the connection type, the serial line
// settings, framing, the queue sizes and retry.
class ConnectionPage final : public SettingsPage
{
    Q_OBJECT
public:
    // `scan` finds the machine's serial devices (the port list by default).
    ConnectionPage(int port, ConnectionForm& form, QWidget* parent = nullptr);
    void LoadPage() override;
    void StorePage() override;

    // Re-scans the serial devices and refills the port combo, keeping the port's choice.
    void refreshPorts();
    void showPortChoiceStart();
    // Replaces m_scan, the function that lists the serial devices.
    void setPortScanner(std::function<std::vector<PortInfo>()> scan);
    // The combo follows the devices this watcher reports (the machine's by default).
    void setDeviceWatcher(DeviceWatcherPtr watcher);
    // Opens the flow control dialog on the page's copy; its OK replaces the copy.
    void editFlow();

    QCheckBox* enabledBox() const { return m_enabled; }
    QComboBox* typeCombo() const { return m_type; }
    QLineEdit* rxLimitEdit() const { return m_rxLimit; }
    QWidget* comPart() const { return m_comPart; }
    QComboBox* portCombo() const { return m_port; }
    QPushButton* refreshButton() const { return m_refresh; }
    QComboBox* baudCombo() const { return m_baudCombo; }
    QLineEdit* baudEdit() const { return m_baud; }
    QComboBox* dataBitsCombo() const { return m_dataBits; }
    QComboBox* parityCombo() const { return m_parity; }
    QComboBox* stopBitsCombo() const { return m_stopBits; }
    QComboBox* flowCombo() const { return m_flow; }
    QPushButton* flowButton() const { return m_flowButton; }
    QComboBox* frameCombo() const { return m_frame; }
    QLabel* frameLabel() const { return m_frameLabel; }
    QLineEdit* frameSizeEdit() const { return m_frameSize; }
    HexEditView* frameCharsEdit() const { return m_frameChars; }
    QLineEdit* frameSequenceEdit() const { return m_frameSequence; }
    QLabel* frameSequenceError() const { return m_frameSequenceError; }
    QLineEdit* frameGapEdit() const { return m_frameGap; }
    QLabel* frameGapHint() const { return m_frameGapHint; }
    QLineEdit* txQueueEdit() const { return m_txQueue; }
    QLineEdit* rxQueueEdit() const { return m_rxQueue; }
    QCheckBox* retryBox() const { return m_retry; }
    QLineEdit* retryEdit() const { return m_retryEdit; }
    // Gives read-only access to the bound form.
    const ConnectionForm& form() const { return m_form; }
    // Returns a writable reference to the form's own flow values, not a separate copy, so a write
    // through it changes the form at once, without StorePage.
    FlowValues& flowCopy() { return m_form.flow; }

private:
    void readPortChoice();
    void updateEnabling();
    // The sequence's error and the default gap follow what is typed.
    void updateFrameHints();

    int m_portIndex;
    ConnectionForm& m_form;
    // Lists the serial devices when the ports are scanned; setPortScanner replaces it.
    std::function<std::vector<PortInfo>()> m_scan;
    DeviceNotifier* m_hotPlug = nullptr;
    std::vector<PortChoice> m_choices;
    QCheckBox* m_enabled;
    QComboBox* m_type;
    QLineEdit* m_rxLimit;
    QWidget* m_comPart;
    QComboBox* m_port;
    QPushButton* m_refresh;
    QComboBox* m_baudCombo;
    QLineEdit* m_baud;
    QComboBox* m_dataBits;
    QComboBox* m_parity;
    QComboBox* m_stopBits;
    QComboBox* m_flow;
    QPushButton* m_flowButton;
    QComboBox* m_frame;
    QLabel* m_frameLabel;
    QLineEdit* m_frameSize;
    HexEditView* m_frameChars;
    QLineEdit* m_frameSequence;
    QLabel* m_frameSequenceError;
    QLineEdit* m_frameGap;
    QLabel* m_frameGapHint;
    QLineEdit* m_txQueue;
    QLineEdit* m_rxQueue;
    QCheckBox* m_retry;
    QLineEdit* m_retryEdit;
};

// Edits one port's behaviour form: the idle and auto-send periods, random data areas,
// disconnecting after a send or a receive, the automatic reply, and the extension and script check
// boxes.
class BehaviourPage final : public SettingsPage
{
    Q_OBJECT
public:
    // `editAreas` edits a random area list (the random settings dialog); nullopt when cancelled.
    using AreaEditor = std::function<std::optional<ByteBuffer>(const ByteBuffer&, QWidget*)>;
    BehaviourPage(int port, BehaviourForm& form, QWidget* parent = nullptr);
    void LoadPage() override;
    void StorePage() override;
    // The editor is moved in and replaces any earlier one.
    void setAreaEditor(AreaEditor editor) { m_editAreas = std::move(editor); }
    void editRandomAreas();

    QCheckBox* idleBox() const { return m_idle; }
    QLineEdit* idleEdit() const { return m_idlePeriod; }
    QCheckBox* autoSendBox() const { return m_autoSend; }
    QLineEdit* autoSendEdit() const { return m_autoSendPeriod; }
    QCheckBox* randomBox() const { return m_random; }
    QPushButton* randomButton() const { return m_randomButton; }
    QCheckBox* randomPerSendBox() const { return m_perSend; }
    QLineEdit* randomPeriodEdit() const { return m_randomPeriod; }
    QCheckBox* disconnectAfterSendBox() const { return m_afterSend; }
    QCheckBox* disconnectAfterReceiveBox() const { return m_afterReceive; }
    QCheckBox* replyBox() const { return m_reply; }
    QComboBox* replyTargetCombo() const { return m_replyTarget; }
    // kind must be 0, 1 or 2, one of the three buttons in m_kinds; the index is not checked.
    QRadioButton* replyKindButton(int kind) const { return m_kinds[std::size_t(kind)]; }
    QLineEdit* replyByteEdit() const { return m_replyByte; }
    QCheckBox* extensionBox() const { return m_extension; }
    QCheckBox* scriptBox() const { return m_script; }
    const BehaviourForm& form() const { return m_form; }

private:
    void readControls();
    void updateEnabling();

    BehaviourForm& m_form;
    AreaEditor m_editAreas;
    QCheckBox* m_idle;
    QLineEdit* m_idlePeriod;
    // The two labels of the idle period, null until they are built.
    std::array<QLabel*, 2> m_idleLabels{};
    QCheckBox* m_autoSend;
    QLineEdit* m_autoSendPeriod;
    std::array<QLabel*, 2> m_autoSendLabels{};
    QCheckBox* m_random;
    QPushButton* m_randomButton;
    QCheckBox* m_perSend;
    QLineEdit* m_randomPeriod;
    QLabel* m_randomPeriodLabel;
    QCheckBox* m_afterSend;
    QCheckBox* m_afterReceive;
    QCheckBox* m_reply;
    QLabel* m_replyTargetLabel;
    QComboBox* m_replyTarget;
    // One radio button per reply kind, indexed by the same kind that replyKindButton takes.
    std::array<QRadioButton*, 3> m_kinds{};
    QButtonGroup* m_kindGroup;
    QLineEdit* m_replyByte;
    QCheckBox* m_extension;
    QCheckBox* m_script;
};

// Edits the log display form: the date format and, for each port, which log kinds are shown, their
// three sub-options and text colours, plus one back colour per port.
class LogDisplayPage final : public SettingsPage
{
    Q_OBJECT
public:
    LogDisplayPage(LogDisplayForm& form, QWidget* parent = nullptr);
    void LoadPage() override;
    void StorePage() override;

    QComboBox* dateFormatCombo() const { return m_dateFormat; }
    // The show box of a kind (0 message, 1 send, 2 receive) and the three sub-options.
    QCheckBox* showBox(int port, int kind) const;
    QCheckBox* detailBox(int port, int kind, int bit) const;
    // port must be below kPortCount; the index is not checked.
    ColorButton* backColorButton(int port) const { return m_back[std::size_t(port)]; }
    ColorButton* textColorButton(int port, int kind) const;

private:
    void updateEnabling();

    LogDisplayForm& m_form;
    QComboBox* m_dateFormat;
    // The controls of one port, each array indexed by log kind; details holds the three sub-option
    // boxes of each kind.
    struct PortControls
    {
        std::array<QCheckBox*, kLogKindCount> show{};
        std::array<std::array<QCheckBox*, 3>, kLogKindCount> details{};
        std::array<ColorButton*, kLogKindCount> text{};
    };
    // One set of controls per port, kPortCount in all; the back colour buttons are kept apart in
    // m_back.
    std::array<PortControls, kPortCount> m_ports;
    std::array<ColorButton*, kPortCount> m_back{};
};

} // namespace quellmar
