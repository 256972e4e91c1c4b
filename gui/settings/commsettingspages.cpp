/*
 * Builds the basic, connection, behaviour and log display settings pages, and moves values between
 * their controls and the form each page was constructed with. LoadPage copies the form into the
 * controls while their signals are blocked, and StorePage copies the controls back. Between the
 * two, signal handlers write single fields into the form at once. This lets updateEnabling and the
 * hints use the form's own visibility and enabling queries. Connection pages rescan serial ports
 * on demand, when the scanner is replaced, or when their device notifier reports a change.
 */
#include "gui/settings/commsettingspages.h"

#include "gui/hexedit/colorbutton.h"
#include "gui/hexedit/hexeditview.h"
#include "gui/settings/flowcontroldialog.h"
#include "gui/settings/pagewidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quellmar {

namespace {

// Each helper creates the control under its parent and sets its accessible name from the given
// text. Controls that have no attached label still carry a name that can be found.
QCheckBox* checkBox(const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setAccessibleName(text);
    return box;
}

QComboBox* comboBox(const QString& name, const QStringList& entries, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->addItems(entries);
    combo->setAccessibleName(name);
    return combo;
}

QPushButton* pushButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    return button;
}

// Works for any widget type and returns the same pointer, so it can wrap a construction inside a
// member initializer list.
template <typename Edit> Edit* named(Edit* edit, const QString& name)
{
    edit->setAccessibleName(name);
    return edit;
}

} // namespace

// --- basic information ---

BasicPage::BasicPage(BasicForm& form, QWidget* parent)
    : SettingsPage(parent), m_form(form), m_name(new QLineEdit(this)),
      m_comment(new QPlainTextEdit(this)),
      m_autoStart(checkBox(tr("読み込み時に自動で処理を開始する。"), this))
{
    m_name->setMaxLength(pagelimit::kSetName);
    m_name->setAccessibleName(tr("通信セット名称"));
    m_comment->setAccessibleName(tr("説明文"));
    // The auto-start box is loaded and stored but is hidden and disabled. Its form value therefore
    // passes through unchanged.
    m_autoStart->hide();
    m_autoStart->setEnabled(false);
    auto* layout = new QFormLayout(this);
    layout->addRow(tr("通信セット名称"), m_name);
    layout->addRow(tr("説明文"), m_comment);
    layout->addRow(m_autoStart);
    connect(m_comment, &QPlainTextEdit::textChanged, this, [this] {
        // The comment holds at most its length; a longer paste is cut.
        const QString text = m_comment->toPlainText();
        // Cutting with setPlainText emits textChanged again. The second call sees a text within
        // the limit and stops, so this does not loop. A paste reaching the limit plus five
        // characters loses those five. The cursor is then moved to the end of what remains.
        if (text.size() > pagelimit::kComment) {
            m_comment->setPlainText(text.left(pagelimit::kComment));
            m_comment->moveCursor(QTextCursor::End);
        }
    });
    LoadPage();
}

void BasicPage::LoadPage()
{
    m_name->setText(m_form.setName);
    m_comment->setPlainText(m_form.comment);
    m_autoStart->setChecked(m_form.autoStart);
}

void BasicPage::StorePage()
{
    m_form.setName = m_name->text();
    m_form.comment = m_comment->toPlainText();
    m_form.autoStart = m_autoStart->isChecked();
}

// --- connection ---

ConnectionPage::ConnectionPage(int port, ConnectionForm& form, QWidget* parent)
    : SettingsPage(parent), m_portIndex(port), m_form(form),
      m_scan([] { return listSerialPorts(); }),
      m_enabled(checkBox(tr("このポートを使用する。"), this)),
      m_type(comboBox(tr("通信タイプ"), {QStringLiteral("COM")}, this)),
      m_rxLimit(
          named(digitEdit(pagelimit::kRxLimit, this), tr("内部プログラム受信バッファサイズ"))),
      m_comPart(new QWidget(this)), m_port(new QComboBox(m_comPart)),
      m_refresh(pushButton(tr("再検索"), m_comPart)),
      m_baudCombo(comboBox(tr("ボーレート"), {tr("選択してください")}, m_comPart)),
      m_baud(named(digitEdit(pagelimit::kBaudRate, m_comPart), tr("ボーレート値"))),
      m_dataBits(comboBox(tr("データビット"), {"8", "7", "6", "5"}, m_comPart)),
      m_parity(comboBox(tr("パリティ"), {"none", "odd", "even", "mark", "space"}, m_comPart)),
      m_stopBits(comboBox(tr("ストップビット"), {"1 Bit", "1.5 Bit", "2 Bit"}, m_comPart)),
      m_flow(comboBox(tr("フロー制御"), {"default", "custom"}, m_comPart)),
      m_flowButton(pushButton(tr("設定..."), m_comPart)),
      m_frame(comboBox(
          tr("データの区切り"),
          {tr("生データ"), tr("固定サイズ"), tr("特定Char"), tr("バイト列"), tr("無受信時間")},
          m_comPart)),
      m_frameLabel(new QLabel(m_comPart)),
      m_frameSize(named(digitEdit(pagelimit::kFrameSize, m_comPart), tr("データサイズ"))),
      m_frameChars(named(new HexEditView(nullptr, m_comPart), tr("Char指定"))),
      m_frameSequence(named(new QLineEdit(m_comPart), tr("終端バイト列"))),
      m_frameSequenceError(new QLabel(m_comPart)),
      m_frameGap(named(digitEdit(pagelimit::kFrameGap, m_comPart), tr("無受信時間 ミリ秒"))),
      m_frameGapHint(new QLabel(m_comPart)),
      m_txQueue(named(digitEdit(pagelimit::kQueueSize, m_comPart), tr("送信バッファサイズ"))),
      m_rxQueue(named(digitEdit(pagelimit::kQueueSize, m_comPart), tr("受信バッファサイズ"))),
      m_retry(checkBox(tr("リトライ周期（通信終了後、自動で処理を繰り返します。）"), m_comPart)),
      m_retryEdit(named(digitEdit(pagelimit::kRetryPeriod, m_comPart), tr("リトライ周期 ミリ秒")))
{
    // The box is editable so a path that is not in the scan can be typed. NoInsert keeps typed
    // text out of the item list, which must stay aligned by index with m_choices.
    m_port->setEditable(true);
    m_port->setInsertPolicy(QComboBox::NoInsert);
    m_port->setAccessibleName(tr("通信ポート"));
    m_refresh->setToolTip(tr("シリアルデバイスを再検索します"));
    // Index 0 of this combo is the prompt entry, so these rates start at index 1. Picking one only
    // copies its text into m_baud, which holds the value.
    for (int baud : {75, 110, 134, 150, 300, 600, 1200, 1800, 2400, 4800, 7200, 9600, 14400, 19200,
                     38400, 56000, 57600, 115200, 128000})
        m_baudCombo->addItem(QString::number(baud));
    // This is only the first buddy; updateEnabling points it at whichever frame editor is shown.
    m_frameLabel->setBuddy(m_frameSize);
    // The delimiter bytes: no character column, one byte per group, four address digits.
    DisplayDesign delimiterDesign;
    delimiterDesign.showAscii = 0;
    delimiterDesign.groupSize = 0;
    delimiterDesign.addressDigits = 0;
    delimiterDesign.showHeader = 0;
    m_frameChars->ApplyDisplay(delimiterDesign);
    m_frameChars->setMinimumHeight(60);
    // Never narrower than its address and hex columns: its width is its size hint at least.
    m_frameChars->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_frameSequence->setMaxLength(pagelimit::kFrameSequence);
    m_frameSequence->setPlaceholderText(QStringLiteral("0D 0A"));
    m_frameSequence->setToolTip(tr("受信データはこのバイト列の後で区切られます (16進数)"));
    m_frameGap->setToolTip(tr("この時間バイトを受信しなければ受信データを区切ります"));

    auto* socketOptions = pushButton(tr("ｿｹｯﾄｵﾌﾟｼｮﾝ"), this);
    socketOptions->hide();

    // The type and the receive limit sit outside m_comPart, so they stay visible when
    // updateEnabling hides the COM controls.
    auto* top = new QGridLayout;
    top->addWidget(m_enabled, 0, 0, 1, 2);
    top->addWidget(new QLabel(tr("通信タイプ"), this), 1, 0);
    top->addWidget(m_type, 1, 1);
    top->addWidget(new QLabel(tr("内部プログラム受信バッファサイズ"), this), 1, 2);
    top->addWidget(m_rxLimit, 1, 3);

    // The COM grid puts labels in columns 0 and 2 and controls in 1 and 3. Column 3 of the framing
    // row holds every framing editor, and updateEnabling shows only those the form's queries
    // allow.
    auto* com = new QGridLayout(m_comPart);
    com->setContentsMargins(0, 0, 0, 0);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(m_port, 1);
    portRow->addWidget(m_refresh);
    com->addWidget(new QLabel(tr("通信ポート"), m_comPart), 0, 0);
    com->addLayout(portRow, 0, 1, 1, 3);
    com->addWidget(new QLabel(tr("ボーレート"), m_comPart), 1, 0);
    com->addWidget(m_baudCombo, 1, 1);
    com->addWidget(m_baud, 1, 2);
    com->addWidget(new QLabel(tr("データビット"), m_comPart), 2, 0);
    com->addWidget(m_dataBits, 2, 1);
    com->addWidget(new QLabel(tr("パリティ"), m_comPart), 2, 2);
    com->addWidget(m_parity, 2, 3);
    com->addWidget(new QLabel(tr("ストップビット"), m_comPart), 3, 0);
    com->addWidget(m_stopBits, 3, 1);
    com->addWidget(new QLabel(tr("フロー制御"), m_comPart), 3, 2);
    auto* flowRow = new QHBoxLayout;
    flowRow->addWidget(m_flow, 1);
    flowRow->addWidget(m_flowButton);
    com->addLayout(flowRow, 3, 3);
    com->addWidget(new QLabel(tr("データの区切り"), m_comPart), 4, 0);
    com->addWidget(m_frame, 4, 1);
    com->addWidget(m_frameLabel, 4, 2);
    auto* frameRow = new QHBoxLayout;
    frameRow->addWidget(m_frameSize);
    frameRow->addWidget(m_frameSequence);
    frameRow->addWidget(m_frameSequenceError);
    frameRow->addWidget(m_frameGap);
    frameRow->addWidget(m_frameGapHint);
    com->addLayout(frameRow, 4, 3);
    // The delimiter bytes take a row of their own under the choice, as wide as their columns
    // need; the row is empty while another framing is chosen.
    com->addWidget(m_frameChars, 5, 1, 1, 3);
    com->addWidget(new QLabel(tr("送信バッファサイズ"), m_comPart), 6, 0);
    com->addWidget(m_txQueue, 6, 1);
    com->addWidget(new QLabel(tr("受信バッファサイズ"), m_comPart), 6, 2);
    com->addWidget(m_rxQueue, 6, 3);
    com->addWidget(m_retry, 7, 0, 1, 3);
    auto* retryRow = new QHBoxLayout;
    retryRow->addWidget(m_retryEdit);
    retryRow->addWidget(new QLabel(tr("ミリ秒"), m_comPart));
    com->addLayout(retryRow, 7, 3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_comPart);
    layout->addStretch();

    // These handlers write the changed field into the form before updating. updateEnabling and
    // updateFrameHints read the form, not the controls.
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        m_form.portEnabled = on;
        updateEnabling();
    });
    connect(m_flow, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_form.flowMode = index;
        updateEnabling();
    });
    connect(m_frame, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_form.frameMode = index;
        updateEnabling();
    });
    // textEdited fires only for user typing, so LoadPage's setText does not reach this handler.
    connect(m_frameSequence, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_form.frameSequenceText = text;
        updateFrameHints();
    });
    // This uses textChanged, so a rate picked from the combo, which calls setText, also reaches
    // the form and refreshes the hints. LoadPage blocks this signal.
    connect(m_baud, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_form.baudText = text;
        updateFrameHints();
    });
    // A change in any of the three line-format boxes re-reads all three, so one handler keeps the
    // form consistent whichever changed.
    for (QComboBox* line : {m_dataBits, m_parity, m_stopBits})
        connect(line, &QComboBox::currentIndexChanged, this, [this] {
            m_form.dataBits = m_dataBits->currentIndex();
            m_form.parity = m_parity->currentIndex();
            m_form.stopBits = m_stopBits->currentIndex();
            updateFrameHints();
        });
    connect(m_retry, &QCheckBox::toggled, this, [this](bool on) {
        m_form.retry = on;
        updateEnabling();
    });
    // The prompt at index 0 is ignored, so choosing it never clears the typed rate.
    connect(m_baudCombo, &QComboBox::activated, this, [this](int index) {
        if (index > 0) m_baud->setText(m_baudCombo->itemText(index));
    });
    connect(m_flowButton, &QPushButton::clicked, this, &ConnectionPage::editFlow);
    connect(m_refresh, &QPushButton::clicked, this, &ConnectionPage::refreshPorts);
    // Both activated handlers run in connection order: the choice is read into the form first,
    // then the text is scrolled to its start. editingFinished covers paths typed by hand.
    connect(m_port, &QComboBox::activated, this, [this] { readPortChoice(); });
    connect(m_port->lineEdit(), &QLineEdit::editingFinished, this, [this] { readPortChoice(); });
    connect(m_port, &QComboBox::activated, this, [this] { showPortChoiceStart(); });
    // Hooks the page to the shared watcher, so plugging or unplugging a device rescans the ports.
    setDeviceWatcher(sharedDeviceWatcher());
    LoadPage();
}

void ConnectionPage::setDeviceWatcher(DeviceWatcherPtr watcher)
{
    // Deleting the previous notifier also drops its connections. Replacing the watcher therefore
    // never leaves two rescans per change.
    delete m_hotPlug;
    m_hotPlug = new DeviceNotifier(std::move(watcher), this);
    connect(m_hotPlug, &DeviceNotifier::devicesChanged, this, [this] {
        // What the user typed so far stays the choice.
        readPortChoice();
        refreshPorts();
    });
}

void ConnectionPage::setPortScanner(std::function<std::vector<PortInfo>()> scan)
{
    // The new scanner is used at once, so the list matches it.
    m_scan = std::move(scan);
    refreshPorts();
}

// Rescans, rebuilds the list and reselects the port saved in the form. It runs on load, on the
// refresh button, on device changes and when the scanner is replaced.
void ConnectionPage::refreshPorts()
{
    // An empty scanner gives an empty list instead of calling an empty std::function.
    m_choices = portChoices(m_scan ? m_scan() : std::vector<PortInfo>{});
    // Blocks the box's signals so rebuilding the list emits no change signals from m_port.
    const QSignalBlocker block(m_port);
    m_port->clear();
    for (const PortChoice& choice : m_choices) {
        m_port->addItem(choice.text);
        if (!choice.toolTip.isEmpty())
            m_port->setItemData(m_port->count() - 1, choice.toolTip, Qt::ToolTipRole);
    }
    // When the saved port matches no choice, the index is -1 and the box shows no item. The saved
    // path is then put back as typed text, so an unplugged device keeps its setting.
    const int index = portChoiceIndex(m_choices, m_form.devicePath, m_form.comPort);
    m_port->setCurrentIndex(index);
    if (index < 0) m_port->setEditText(m_form.devicePath);
    showPortChoiceStart();
}

// A long entry ("null-modem:A (virtual null-modem cable, ...)") shows from its start, where the
// path is, not scrolled to its end.
void ConnectionPage::showPortChoiceStart()
{
    m_port->lineEdit()->setCursorPosition(0);
}

// Writes the box's current choice, or its typed text, into the form's devicePath and comPort.
void ConnectionPage::readPortChoice()
{
    const int index = m_port->currentIndex();
    const QString text = m_port->currentText();
    // A listed choice counts only while the shown text still equals that item's text. After the
    // user types over a selected item, currentIndex can still point at it, so the text is parsed
    // instead.
    if (index >= 0 && index < int(m_choices.size()) && m_port->itemText(index) == text) {
        const PortChoice& choice = m_choices[std::size_t(index)];
        m_form.devicePath = choice.devicePath;
        // comPort is only overwritten by a choice without a device path; otherwise the form keeps
        // its earlier comPort.
        if (choice.devicePath.isEmpty()) m_form.comPort = choice.comPort;
        return;
    }
    // portFromText fills both devicePath and comPort from the typed text.
    portFromText(text, m_form.devicePath, m_form.comPort);
}

void ConnectionPage::editFlow()
{
    FlowControlDialog dialog(m_form.flow, this);
    // Only an accepted dialog writes back; cancelling keeps the old flow settings.
    if (dialog.exec() == QDialog::Accepted) m_form.flow = dialog.values();
}

void ConnectionPage::LoadPage()
{
    {
        // Blocking these signals stops the handlers from writing half-loaded values into the form
        // and from calling updateEnabling once per field. Both are done once after the block ends.
        const QSignalBlocker b1(m_enabled), b2(m_flow), b3(m_frame), b4(m_retry), b5(m_baud),
            b6(m_dataBits), b7(m_parity), b8(m_stopBits);
        m_enabled->setChecked(m_form.portEnabled);
        m_type->setCurrentIndex(0);
        m_rxLimit->setText(m_form.rxLimitText);
        // The baud combo returns to its prompt entry; the rate itself lives in m_baud.
        m_baudCombo->setCurrentIndex(0);
        m_baud->setText(m_form.baudText);
        m_dataBits->setCurrentIndex(m_form.dataBits);
        m_parity->setCurrentIndex(m_form.parity);
        m_stopBits->setCurrentIndex(m_form.stopBits);
        m_flow->setCurrentIndex(m_form.flowMode);
        m_frame->setCurrentIndex(m_form.frameMode);
        m_frameSize->setText(m_form.frameSizeText);
        m_frameChars->SetData(m_form.frameChars);
        m_frameSequence->setText(m_form.frameSequenceText);
        m_frameGap->setText(m_form.frameGapText);
        m_txQueue->setText(m_form.txQueueText);
        m_rxQueue->setText(m_form.rxQueueText);
        m_retry->setChecked(m_form.retry);
        m_retryEdit->setText(m_form.retryText);
    }
    // These run after the blockers are released. The port list reselects the loaded path, and the
    // page is laid out from the loaded form.
    refreshPorts();
    updateEnabling();
}

// Copies every control into the form. The dialog's apply calls this on each page before folding
// the forms into the set.
void ConnectionPage::StorePage()
{
    m_form.portEnabled = m_enabled->isChecked();
    m_form.rxLimitText = m_rxLimit->text();
    // readPortChoice is used rather than a field copy, because the box's text may be a listed
    // choice or a typed path.
    readPortChoice();
    m_form.baudText = m_baud->text();
    m_form.dataBits = m_dataBits->currentIndex();
    m_form.parity = m_parity->currentIndex();
    m_form.stopBits = m_stopBits->currentIndex();
    m_form.flowMode = m_flow->currentIndex();
    m_form.frameMode = m_frame->currentIndex();
    m_form.frameSizeText = m_frameSize->text();
    m_form.frameChars = m_frameChars->GetData();
    m_form.frameSequenceText = m_frameSequence->text();
    m_form.frameGapText = m_frameGap->text();
    m_form.txQueueText = m_txQueue->text();
    m_form.rxQueueText = m_rxQueue->text();
    m_form.retry = m_retry->isChecked();
    m_form.retryText = m_retryEdit->text();
}

void ConnectionPage::updateEnabling()
{
    // Every visibility and enabled state below is asked of the form; this method only applies the
    // answers.
    m_type->setEnabled(m_form.typeEnabled());
    m_rxLimit->setEnabled(m_form.typeEnabled());
    m_comPart->setVisible(m_form.comPartVisible());
    m_flowButton->setEnabled(m_form.flowButtonEnabled());
    switch (m_form.frameLabel()) {
    case FrameLabel::Hidden:
        m_frameLabel->hide();
        break;
    case FrameLabel::DataSize:
        m_frameLabel->setText(tr("データサイズ"));
        m_frameLabel->show();
        break;
    case FrameLabel::DelimiterChars:
        m_frameLabel->setText(tr("Char指定"));
        m_frameLabel->show();
        break;
    case FrameLabel::EndSequence:
        m_frameLabel->setText(tr("終端バイト列"));
        m_frameLabel->show();
        break;
    case FrameLabel::IdleGap:
        m_frameLabel->setText(tr("無受信時間"));
        m_frameLabel->show();
        break;
    }
    // The buddy follows the visible editor, checked in the order sequence, then gap, then size.
    // The delimiter-byte view is never the buddy, so in that mode it falls back to m_frameSize.
    m_frameLabel->setBuddy(m_form.frameSequenceVisible() ? m_frameSequence
                           : m_form.frameGapVisible()    ? m_frameGap
                                                         : m_frameSize);
    m_frameSize->setVisible(m_form.frameSizeVisible());
    m_frameChars->setVisible(m_form.frameCharsVisible());
    m_frameSequence->setVisible(m_form.frameSequenceVisible());
    m_frameGap->setVisible(m_form.frameGapVisible());
    // The gap hint shares the gap editor's visibility.
    m_frameGapHint->setVisible(m_form.frameGapVisible());
    m_retryEdit->setEnabled(m_form.retryEditEnabled());
    updateFrameHints();
}

void ConnectionPage::updateFrameHints()
{
    // A negative position means no error is shown. Otherwise the zero-based position is shown
    // one-based, e.g. 2 is shown as 3文字目.
    const int errorAt = m_form.frameSequenceErrorAt();
    m_frameSequenceError->setVisible(m_form.frameSequenceVisible() && errorAt >= 0);
    // The text is replaced only on an error, so a hidden label keeps its last message.
    if (errorAt >= 0)
        m_frameSequenceError->setText(
            tr("%1文字目: 16進数のバイトを入力してください (例: 0D 0A)").arg(errorAt + 1));
    // The hint is rebuilt on every call, so it follows changes to the baud rate and the line
    // format.
    m_frameGapHint->setText(
        tr("ミリ秒 (0 = 3.5文字の時間: %1ミリ秒)").arg(m_form.defaultFrameGapMs()));
}

// --- behaviour ---

BehaviourPage::BehaviourPage(int, BehaviourForm& form, QWidget* parent)
    : SettingsPage(parent), m_form(form), m_idle(checkBox(tr("次の周期受信が無ければ切断"), this)),
      m_idlePeriod(named(digitEdit(pagelimit::kPeriod, this), tr("切断周期"))),
      m_autoSend(checkBox(tr("送信データエディタから自動送信"), this)),
      m_autoSendPeriod(named(digitEdit(pagelimit::kPeriod, this), tr("自動送信周期"))),
      m_random(checkBox(tr("送信データエディタにランダム領域を作成"), this)),
      m_randomButton(pushButton(tr("ランダム設定..."), this)),
      m_perSend(checkBox(tr("送信１回毎に作成"), this)),
      m_randomPeriod(named(digitEdit(pagelimit::kPeriod, this), tr("秒毎に更新"))),
      m_randomPeriodLabel(new QLabel(tr("秒毎に更新"), this)),
      m_afterSend(checkBox(tr("送信したら切断する"), this)),
      m_afterReceive(checkBox(tr("受信したら切断する"), this)),
      m_reply(checkBox(tr("受信時動作"), this)),
      m_replyTargetLabel(new QLabel(tr("対応するポート"), this)),
      m_replyTarget(comboBox(
          tr("対応するポート"),
          {tr("受信したポート"), tr("ポート１の全接続ポート"), tr("ポート２の全接続ポート")},
          this)),
      m_kindGroup(new QButtonGroup(this)),
      m_replyByte(named(hexEdit(pagelimit::kHexByte, this), tr("返信バイト(16進)"))),
      m_extension(checkBox(tr("拡張動作を行う"), this)),
      m_script(checkBox(tr("ｽｸﾘﾌﾟﾄ制御を行う"), this))
{
    // The button ids 0 to 2 equal the reply kind stored in the form, so checkedId maps straight
    // back in StorePage.
    const QString kinds[] = {tr("送信データエディタの内容を返信"), tr("受信したデータを返信"),
                             tr("受信したバイト数分の単一データを返信(16進)")};
    for (int i = 0; i < 3; ++i) {
        m_kinds[std::size_t(i)] = new QRadioButton(kinds[i], this);
        m_kinds[std::size_t(i)]->setAccessibleName(kinds[i]);
        m_kindGroup->addButton(m_kinds[std::size_t(i)], i);
    }
    m_idleLabels = {new QLabel(tr("周期"), this), new QLabel(tr("ミリ秒"), this)};
    m_autoSendLabels = {new QLabel(tr("周期"), this), new QLabel(tr("ミリ秒"), this)};

    auto* grid = new QGridLayout(this);
    int row = 0;
    // Puts a check box, the period label, the edit and the milliseconds label in columns 0 to 4.
    // It then advances the row counter, which it captures by reference.
    auto periodRow = [&](QCheckBox* box, std::array<QLabel*, 2>& labels, QLineEdit* edit) {
        grid->addWidget(box, row, 0, 1, 2);
        grid->addWidget(labels[0], row, 2);
        grid->addWidget(edit, row, 3);
        grid->addWidget(labels[1], row, 4);
        ++row;
    };
    periodRow(m_idle, m_idleLabels, m_idlePeriod);
    periodRow(m_autoSend, m_autoSendLabels, m_autoSendPeriod);
    grid->addWidget(m_random, row, 0, 1, 2);
    grid->addWidget(m_randomButton, row, 2, 1, 2);
    ++row;
    grid->addWidget(m_perSend, row, 0, 1, 2);
    grid->addWidget(m_randomPeriod, row, 3);
    grid->addWidget(m_randomPeriodLabel, row, 4);
    ++row;
    grid->addWidget(m_afterSend, row, 0, 1, 2);
    grid->addWidget(m_afterReceive, row, 2, 1, 3);
    ++row;
    grid->addWidget(m_reply, row, 0);
    grid->addWidget(m_replyTargetLabel, row, 1);
    grid->addWidget(m_replyTarget, row, 2, 1, 3);
    ++row;
    // Each kind takes its own row. The hex byte edit goes on the row of the last kind, row - 1,
    // beside the single-data reply.
    for (int i = 0; i < 3; ++i)
        grid->addWidget(m_kinds[std::size_t(i)], row++, 1, 1, 3);
    grid->addWidget(m_replyByte, row - 1, 4);
    grid->addWidget(m_extension, row, 0, 1, 2);
    grid->addWidget(m_script, row, 2, 1, 3);
    // The stretch on the row after the last widgets pushes the controls to the top.
    grid->setRowStretch(row + 1, 1);

    // Toggling a box writes the check boxes into the form before updateEnabling, since the
    // enabling rules are computed from the form.
    for (QCheckBox* box : {m_idle, m_autoSend, m_random, m_perSend, m_reply, m_extension, m_script})
        connect(box, &QCheckBox::toggled, this, [this] {
            readControls();
            updateEnabling();
        });
    connect(m_randomButton, &QPushButton::clicked, this, &BehaviourPage::editRandomAreas);
    LoadPage();
}

void BehaviourPage::editRandomAreas()
{
    // Without an area editor the button does nothing. A nullopt result keeps the current areas.
    if (!m_editAreas) return;
    if (std::optional<ByteBuffer> areas = m_editAreas(m_form.randomAreas, this))
        m_form.randomAreas = *areas;
}

void BehaviourPage::LoadPage()
{
    // The blockers last to the end of the method, so updateEnabling also runs with these boxes'
    // signals blocked.
    const QSignalBlocker b1(m_idle), b2(m_autoSend), b3(m_random), b4(m_perSend), b5(m_reply),
        b6(m_extension), b7(m_script);
    m_idle->setChecked(m_form.idleDisconnect);
    m_idlePeriod->setText(m_form.idlePeriodText);
    m_autoSend->setChecked(m_form.autoSend);
    m_autoSendPeriod->setText(m_form.autoSendPeriodText);
    m_random->setChecked(m_form.randomArea);
    m_perSend->setChecked(m_form.randomPerSend);
    m_randomPeriod->setText(m_form.randomPeriodText);
    m_afterSend->setChecked(m_form.disconnectAfterSend);
    m_afterReceive->setChecked(m_form.disconnectAfterReceive);
    m_reply->setChecked(m_form.replyOnReceive);
    m_replyTarget->setCurrentIndex(m_form.replyTarget);
    // replyKind indexes m_kinds directly, so the form must hold 0, 1 or 2.
    m_kinds[std::size_t(m_form.replyKind)]->setChecked(true);
    m_replyByte->setText(m_form.replyByteText);
    m_extension->setChecked(m_form.extensionMode);
    m_script->setChecked(m_form.scriptMode);
    updateEnabling();
}

// Copies only the check boxes the toggle handler watches. Period texts and the reply settings wait
// for StorePage.
void BehaviourPage::readControls()
{
    m_form.idleDisconnect = m_idle->isChecked();
    m_form.autoSend = m_autoSend->isChecked();
    m_form.randomArea = m_random->isChecked();
    m_form.randomPerSend = m_perSend->isChecked();
    m_form.replyOnReceive = m_reply->isChecked();
    m_form.extensionMode = m_extension->isChecked();
    m_form.scriptMode = m_script->isChecked();
}

void BehaviourPage::StorePage()
{
    readControls();
    m_form.idlePeriodText = m_idlePeriod->text();
    m_form.autoSendPeriodText = m_autoSendPeriod->text();
    m_form.randomPeriodText = m_randomPeriod->text();
    m_form.disconnectAfterSend = m_afterSend->isChecked();
    m_form.disconnectAfterReceive = m_afterReceive->isChecked();
    m_form.replyTarget = m_replyTarget->currentIndex();
    // checkedId is -1 when no kind is checked. max clamps that to 0, so the form never holds an
    // index that LoadPage cannot use.
    m_form.replyKind = std::max(0, m_kindGroup->checkedId());
    m_form.replyByteText = m_replyByte->text();
}

void BehaviourPage::updateEnabling()
{
    // One enabling struct is computed from the form and applied field by field; the labels follow
    // their edits.
    const BehaviourEnabling e = m_form.enabling();
    m_script->setEnabled(e.scriptMode);
    m_extension->setEnabled(e.extensionMode);
    m_idle->setEnabled(e.idleDisconnect);
    m_idlePeriod->setEnabled(e.idlePeriod);
    for (QLabel* label : m_idleLabels)
        label->setEnabled(e.idlePeriod);
    m_autoSend->setEnabled(e.autoSend);
    m_autoSendPeriod->setEnabled(e.autoSendPeriod);
    for (QLabel* label : m_autoSendLabels)
        label->setEnabled(e.autoSendPeriod);
    m_random->setEnabled(e.randomArea);
    m_randomButton->setEnabled(e.randomButton);
    m_perSend->setEnabled(e.randomPerSend);
    m_randomPeriod->setEnabled(e.randomPeriod);
    m_randomPeriodLabel->setEnabled(e.randomPeriod);
    m_afterSend->setEnabled(e.disconnectAfterSend);
    m_afterReceive->setEnabled(e.disconnectAfterReceive);
    m_reply->setEnabled(e.replyOnReceive);
    m_replyTargetLabel->setEnabled(e.replyControls);
    m_replyTarget->setEnabled(e.replyControls);
    for (QRadioButton* kind : m_kinds)
        kind->setEnabled(e.replyControls);
    m_replyByte->setEnabled(e.replyControls);
}

// --- log display ---

LogDisplayPage::LogDisplayPage(LogDisplayForm& form, QWidget* parent)
    : SettingsPage(parent), m_form(form),
      m_dateFormat(comboBox(
          tr("日付フォーマット"),
          {QStringLiteral("YYYY/MM/DD HH:MI:SS.SSS"), QStringLiteral("HH:MI:SS.SSS")}, this))
{
    auto* layout = new QVBoxLayout(this);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(tr("日付フォーマット"), this));
    dateRow->addWidget(m_dateFormat, 1);
    layout->addLayout(dateRow);
    auto* groups = new QHBoxLayout;
    const QString shows[] = {tr("メッセージの表示"), tr("送信ログの表示"), tr("受信ログの表示")};
    const QString details[] = {tr("バイト数"), tr("バイナリダイジェスト"),
                               tr("アスキーダイジェスト")};
    const QString colors[] = {tr("メッセージ文字色"), tr("送信ログ文字色"), tr("受信ログ文字色")};
    for (int p = 0; p < kPortCount; ++p) {
        auto* group = new QGroupBox(p == 0 ? tr("ポート１") : tr("ポート２"), this);
        auto* grid = new QGridLayout(group);
        PortControls& controls = m_ports[std::size_t(p)];
        // Two columns: a kind's details under its check box, two to a row, and the colour
        // buttons two to a row, so both ports fit side by side.
        int row = 0;
        // Each kind gets a show box across two columns. For kinds other than KindMessage, three
        // detail boxes follow on two rows: bits 0 and 1 side by side, and bit 2 at row + 1, column
        // 0.
        for (int kind = 0; kind < kLogKindCount; ++kind) {
            QCheckBox* show = checkBox(shows[kind], group);
            show->setAccessibleName(shows[kind] + QString::number(p + 1));
            controls.show[std::size_t(kind)] = show;
            grid->addWidget(show, row++, 0, 1, 2);
            // A show box only changes which detail boxes are enabled; the form is written in
            // StorePage.
            connect(show, &QCheckBox::toggled, this, [this] { updateEnabling(); });
            if (kind == KindMessage) continue;
            for (int bit = 0; bit < 3; ++bit) {
                QCheckBox* detail = checkBox(details[bit], group);
                detail->setAccessibleName(shows[kind] + details[bit] + QString::number(p + 1));
                controls.details[std::size_t(kind)][std::size_t(bit)] = detail;
                grid->addWidget(detail, row + bit / 2, bit % 2);
            }
            row += 2;
        }
        // The background button takes column 0, and the text colour buttons continue from column
        // 1. Kinds 0, 1 and 2 land at (row, 1), (row + 1, 0) and (row + 1, 1).
        auto* back = new ColorButton(tr("背景色"), group);
        back->setAccessibleName(tr("背景色") + QString::number(p + 1));
        m_back[std::size_t(p)] = back;
        grid->addWidget(back, row, 0);
        for (int kind = 0; kind < kLogKindCount; ++kind) {
            auto* text = new ColorButton(colors[kind], group);
            text->setAccessibleName(colors[kind] + QString::number(p + 1));
            controls.text[std::size_t(kind)] = text;
            grid->addWidget(text, row + (kind + 1) / 2, (kind + 1) % 2);
        }
        // Column 2 takes the extra width, so the two control columns stay compact.
        grid->setColumnStretch(2, 1);
        groups->addWidget(group);
    }
    layout->addLayout(groups);
    layout->addStretch();
    LoadPage();
}

// These accessors do no bounds checks; callers must pass a valid port, kind and bit.
QCheckBox* LogDisplayPage::showBox(int port, int kind) const
{
    return m_ports[std::size_t(port)].show[std::size_t(kind)];
}

QCheckBox* LogDisplayPage::detailBox(int port, int kind, int bit) const
{
    return m_ports[std::size_t(port)].details[std::size_t(kind)][std::size_t(bit)];
}

ColorButton* LogDisplayPage::textColorButton(int port, int kind) const
{
    return m_ports[std::size_t(port)].text[std::size_t(kind)];
}

void LogDisplayPage::LoadPage()
{
    m_dateFormat->setCurrentIndex(m_form.dateFormat);
    for (int p = 0; p < kPortCount; ++p) {
        const LogDisplayForm::Port& port = m_form.ports[std::size_t(p)];
        PortControls& controls = m_ports[std::size_t(p)];
        for (int kind = 0; kind < kLogKindCount; ++kind) {
            // The show value packs flags: bit 0 shows the kind, and bits 1 to 3 are the three
            // details. For example, 11 (binary 1011) shows the kind with details 0 and 2.
            const std::int32_t show = port.show[std::size_t(kind)];
            // Only the show box is blocked. updateEnabling runs once at the end instead of once
            // per toggle.
            const QSignalBlocker block(controls.show[std::size_t(kind)]);
            controls.show[std::size_t(kind)]->setChecked(show & 1);
            if (kind != KindMessage)
                for (int bit = 0; bit < 3; ++bit)
                    controls.details[std::size_t(kind)][std::size_t(bit)]->setChecked(
                        show >> (bit + 1) & 1);
            controls.text[std::size_t(kind)]->setColor(port.textColor[std::size_t(kind)]);
        }
        m_back[std::size_t(p)]->setColor(port.backColor);
    }
    updateEnabling();
}

void LogDisplayPage::StorePage()
{
    m_form.dateFormat = m_dateFormat->currentIndex();
    for (int p = 0; p < kPortCount; ++p) {
        LogDisplayForm::Port& port = m_form.ports[std::size_t(p)];
        const PortControls& controls = m_ports[std::size_t(p)];
        for (int kind = 0; kind < kLogKindCount; ++kind) {
            // Bits the page does not show are kept as they are.
            std::int32_t show =
                port.show[std::size_t(kind)] & ~std::int32_t(kind == KindMessage ? 1 : 15);
            if (controls.show[std::size_t(kind)]->isChecked()) show |= 1;
            if (kind != KindMessage)
                for (int bit = 0; bit < 3; ++bit)
                    if (controls.details[std::size_t(kind)][std::size_t(bit)]->isChecked())
                        show |= 1 << (bit + 1);
            port.show[std::size_t(kind)] = show;
            port.textColor[std::size_t(kind)] = controls.text[std::size_t(kind)]->color();
        }
        port.backColor = m_back[std::size_t(p)]->color();
    }
}

void LogDisplayPage::updateEnabling()
{
    // Details are enabled only while their kind is shown. The loop covers the kinds from KindSend
    // up, which are the ones that own detail boxes.
    for (int p = 0; p < kPortCount; ++p)
        for (int kind = KindSend; kind < kLogKindCount; ++kind)
            for (int bit = 0; bit < 3; ++bit)
                detailBox(p, kind, bit)->setEnabled(showBox(p, kind)->isChecked());
}

} // namespace quellmar
