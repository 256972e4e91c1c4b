/*
 * Provides the dialog that edits one reply rule, and PatternEdit, the line edit it uses for the
 * receive and reply patterns. The dialog loads a ReplyRuleForm from the rule and shows it in its
 * controls. On every edit it copies all the controls back into the form and asks the form for a
 * problem in either pattern. A problem is marked under its character inside the pattern edit,
 * spelled out in a red label below, and keeps OK disabled. rule() converts the current form with
 * store.
 */
#include "gui/settings/replyruledialog.h"

#include "gui/settings/pagewidgets.h"
#include "settings/replyruletable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quellmar {

// --- the pattern edit ---

PatternEdit::PatternEdit(QWidget* parent) : QLineEdit(parent)
{
    // The pattern length is capped at pagelimit::kRulePattern characters.
    setMaxLength(pagelimit::kRulePattern);
}

void PatternEdit::setErrorIndex(int index)
{
    // Repaints only when the index changes; -1 removes the marker.
    if (index == m_errorIndex) return;
    m_errorIndex = index;
    update();
}

QRect PatternEdit::markerRect() const
{
    // An empty rect means there is no error, and paintEvent then draws nothing.
    if (m_errorIndex < 0) return {};
    const QString shown = text();
    // An index past the text is clamped to its end; for the text "01 0" with index 4, the marker
    // sits just after the last character and is as wide as an underscore.
    const int index = std::min(m_errorIndex, int(shown.size()));
    const QFontMetrics metrics = fontMetrics();
    // The text's origin as drawn (scrolled), from the caret the edit places itself.
    const int origin =
        cursorRect().center().x() - metrics.horizontalAdvance(shown.left(cursorPosition()));
    // For example, with the text "01 0G" and index 4, left is the origin plus the width of "01 0",
    // and the width is that of "G".
    const int left = origin + metrics.horizontalAdvance(shown.left(index));
    const int width = index < shown.size() ? metrics.horizontalAdvance(shown.mid(index, 1))
                                           : metrics.horizontalAdvance(QLatin1Char('_'));
    const int bottom = contentsRect().bottom() - 1;
    // The marker is at least 4 pixels wide and 5 tall, and ends one pixel above the bottom of the
    // contents.
    return QRect(left, bottom - 4, std::max(width, 4), 5);
}

void PatternEdit::paintEvent(QPaintEvent* event)
{
    // The edit draws itself first and the marker goes on top of it.
    QLineEdit::paintEvent(event);
    const QRect marker = markerRect();
    if (marker.isEmpty()) return;
    QPainter painter(this);
    // The clip keeps a marker for a character scrolled out of view from drawing over the frame.
    painter.setClipRect(contentsRect());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red(200, 0, 0);
    // A line under the character and a caret pointing up at its middle.
    painter.fillRect(QRect(marker.left(), marker.bottom() - 1, marker.width(), 2), red);
    const int middle = marker.center().x();
    // A triangle 7 pixels wide, centred on the character, from the marker's top to just below its
    // bottom.
    const QPointF caret[] = {QPointF(middle, marker.top()),
                             QPointF(middle - 3.5, marker.bottom() + 0.5),
                             QPointF(middle + 3.5, marker.bottom() + 0.5)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawPolygon(caret, 3);
}

// --- the dialog ---

namespace {

// Items come from text(0) to text(count - 1), so an item's index is the value that was passed to
// text.
QComboBox* choiceCombo(const QString& name, int count, QString (*text)(int), QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    for (int i = 0; i < count; ++i)
        combo->addItem(text(i));
    combo->setAccessibleName(name);
    return combo;
}

// The label is red and hidden until showProblem gives it a message.
QLabel* problemLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAccessibleName(name);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(200, 0, 0));
    label->setPalette(palette);
    label->hide();
    return label;
}

} // namespace

ReplyRuleDialog::ReplyRuleDialog(const ReplyRule& rule, QWidget* parent)
    : QDialog(parent), m_form(ReplyRuleForm::load(rule)), m_name(new QLineEdit(this)),
      m_enabled(new QCheckBox(tr("このルールを使用する"), this)), m_match(new PatternEdit(this)),
      m_matchProblem(problemLabel(tr("受信パターンの誤り"), this)),
      m_how(choiceCombo(tr("判定"), 4, &ReplyRuleTable::howText, this)),
      m_reply(new PatternEdit(this)), m_replyProblem(problemLabel(tr("返信の誤り"), this)),
      m_target(choiceCombo(tr("返信先"), 3, &ReplyRuleTable::targetText, this)),
      m_delay(digitEdit(pagelimit::kRuleDelay, this)),
      m_trigger(choiceCombo(tr("条件"), 3, &ReplyRuleTable::triggerText, this)),
      m_perSecond(digitEdit(pagelimit::kRulePerSecond, this)),
      m_perSecondLabel(new QLabel(tr("回/秒まで"), this)), m_ok(nullptr)
{
    setWindowTitle(tr("返信ルールの編集"));
    m_name->setMaxLength(pagelimit::kRuleName);
    m_name->setAccessibleName(tr("名称"));
    m_enabled->setAccessibleName(tr("このルールを使用する"));
    m_match->setAccessibleName(tr("受信パターン"));
    m_match->setToolTip(tr("例: 01 03 ?? ?? 00 02 *  \"AT\\r\"  4F/F0"));
    m_reply->setAccessibleName(tr("返信"));
    m_reply->setToolTip(tr("例: 01 03 04 $1 {crc16-modbus}  \"OK\\r\\n\""));
    m_delay->setAccessibleName(tr("遅延 ミリ秒"));
    m_perSecond->setAccessibleName(tr("1秒あたりの回数"));
    // The number edits as wide as their digits.
    const int digitWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000000000"));
    m_delay->setMaximumWidth(digitWidth);
    m_perSecond->setMaximumWidth(digitWidth);

    auto* buttons = new QDialogButtonBox(this);
    // m_ok must exist before updateState first runs, since updateState enables and disables it.
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton* cancel = buttons->addButton(tr("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setAccessibleName(QStringLiteral("OK"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAccessibleName(tr("ｷｬﾝｾﾙ"));
    // OK accepts directly without its own check, because updateState keeps it disabled while
    // either pattern has a problem.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(tr("名称"), m_name);
    form->addRow(QString(), m_enabled);
    auto* matchColumn = new QVBoxLayout;
    matchColumn->addWidget(m_match);
    matchColumn->addWidget(m_matchProblem);
    form->addRow(tr("受信パターン"), matchColumn);
    form->addRow(tr("判定"), m_how);
    auto* replyColumn = new QVBoxLayout;
    replyColumn->addWidget(m_reply);
    replyColumn->addWidget(m_replyProblem);
    form->addRow(tr("返信"), replyColumn);
    form->addRow(tr("返信先"), m_target);
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(m_delay);
    delayRow->addWidget(new QLabel(tr("ミリ秒 (0 = すぐに返信)"), this), 1);
    form->addRow(tr("遅延"), delayRow);
    auto* triggerRow = new QHBoxLayout;
    triggerRow->addWidget(m_trigger);
    triggerRow->addWidget(m_perSecond);
    triggerRow->addWidget(m_perSecondLabel, 1);
    form->addRow(tr("条件"), triggerRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(buttons);

    // The controls are filled before any signal is connected. readControls copies every control
    // into m_form, so a connected setter would overwrite the form's later fields with controls
    // that are still empty.
    m_name->setText(m_form.name);
    m_enabled->setChecked(m_form.enabled);
    m_match->setText(m_form.match);
    m_how->setCurrentIndex(m_form.how);
    m_reply->setText(m_form.reply);
    m_target->setCurrentIndex(m_form.target);
    m_delay->setText(m_form.delayText);
    m_trigger->setCurrentIndex(m_form.trigger);
    m_perSecond->setText(m_form.perSecondText);

    for (QLineEdit* edit : {m_name, static_cast<QLineEdit*>(m_match),
                            static_cast<QLineEdit*>(m_reply), m_delay, m_perSecond})
        connect(edit, &QLineEdit::textChanged, this, &ReplyRuleDialog::updateState);
    for (QComboBox* combo : {m_how, m_target, m_trigger})
        connect(combo, &QComboBox::currentIndexChanged, this, &ReplyRuleDialog::updateState);
    connect(m_enabled, &QCheckBox::toggled, this, &ReplyRuleDialog::updateState);
    // The first run sets OK, the problem markers and the per-second controls from the loaded rule.
    updateState();
    resize(560, sizeHint().height());
}

// updateState keeps m_form in step with the controls, so store reflects what is on screen.
ReplyRule ReplyRuleDialog::rule() const
{
    return m_form.store();
}

void ReplyRuleDialog::readControls()
{
    m_form.name = m_name->text();
    m_form.enabled = m_enabled->isChecked();
    m_form.match = m_match->text();
    m_form.how = m_how->currentIndex();
    m_form.reply = m_reply->text();
    m_form.target = m_target->currentIndex();
    m_form.delayText = m_delay->text();
    m_form.trigger = m_trigger->currentIndex();
    m_form.perSecondText = m_perSecond->text();
}

void ReplyRuleDialog::updateState()
{
    // The whole form is refreshed from the controls each time, not just the field that changed.
    readControls();
    const std::optional<PatternProblem> match = m_form.matchProblem();
    const std::optional<PatternProblem> reply = m_form.replyProblem();
    showProblem(m_match, m_matchProblem, match);
    showProblem(m_reply, m_replyProblem, reply);
    // OK is enabled only when neither pattern has a problem.
    m_ok->setEnabled(!match && !reply);
    // The per-second edit and its label follow the form's perSecondEnabled.
    m_perSecond->setEnabled(m_form.perSecondEnabled());
    m_perSecondLabel->setEnabled(m_form.perSecondEnabled());
    // A message that wraps needs more height than the layout's minimum says (a window does not
    // take its wrapped labels' height into its minimum): the dialog grows to show it whole.
    if (QLayout* box = layout(); box && isVisible()) {
        // The layout is activated first so that its height for the current width includes a label
        // that has just been shown.
        box->activate();
        const int needed = box->totalHeightForWidth(width());
        // The dialog only grows here; it does not shrink back when a message is hidden again.
        if (needed > height()) resize(width(), needed);
    }
}

QString ReplyRuleDialog::needText(const PatternProblem& problem)
{
    // Maps each kind of need to its message; the return after the switch covers any value the
    // switch does not list.
    switch (problem.need) {
    case PatternNeed::MatchItem:
        return tr("16進数のバイト、引用符で囲んだテキスト、??、* または {チェックサム}");
    case PatternNeed::ReplyItem:
        return tr("16進数のバイト、引用符で囲んだテキスト、$n または {チェックサム}");
    case PatternNeed::SecondQuestionMark:
        return tr("2つ目の ?（?? は任意の1バイト）");
    case PatternNeed::NoMask:
        return tr("空白か次の項目（マスクは受信パターンだけのもの）");
    case PatternNeed::HexDigit:
        return tr("16進数字");
    case PatternNeed::SecondHexDigit:
        return tr("2桁目の16進数字");
    case PatternNeed::ClosingQuote:
        return tr("閉じる引用符");
    case PatternNeed::Escape:
        return tr("エスケープ（\\r \\n \\t \\a \\b \\f \\v \\e \\\\ \\\" \\' \\xHH または8進数 "
                  "\\ooo）");
    case PatternNeed::HexDigitAfterX:
        return tr("\\x の後に16進数字");
    case PatternNeed::OctalRange:
        return tr("\\0 から \\377 までの8進エスケープ");
    case PatternNeed::CaptureNumber:
        return tr("$ の後に取り込み番号");
    case PatternNeed::CaptureZero:
        return tr("$0（受信パターンに ?? も * もありません）");
    case PatternNeed::CaptureRange:
        // problem.highest is filled in, so a highest of 2 gives the range 0 to 2.
        return tr("0 から %1 までの取り込み番号").arg(problem.highest);
    case PatternNeed::ClosingBrace:
        return tr("}");
    case PatternNeed::ChecksumName:
        return tr("crc16-modbus、crc16-ccitt、crc32、sum8、xor8 または lrc");
    }
    return problem.expected();
}

void ReplyRuleDialog::showProblem(PatternEdit* edit, QLabel* label,
                                  const std::optional<PatternProblem>& problem)
{
    edit->setErrorIndex(problem ? problem->index : -1);
    if (!problem) {
        label->hide();
        label->clear();
        edit->setAccessibleDescription(QString());
        return;
    }
    // The index is 0-based and is shown 1-based, so index 4 is reported as the 5th character.
    const QString text =
        tr("%1文字目: %2 が必要です").arg(problem->index + 1).arg(needText(*problem));
    label->setText(text);
    label->show();
    // The same text becomes the edit's accessible description, so it is read out with the edit
    // itself.
    edit->setAccessibleDescription(text);
}

} // namespace quellmar
