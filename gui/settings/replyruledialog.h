#pragma once
// "返信ルールの編集": the dialog that edits one reply rule. A pattern that does not parse is
// shown while it is typed: a red marker under the character where parsing stopped, the text
// of what was expected there below the edit, and OK disabled until both patterns parse.

#include "settings/replyruleform.h"

#include <QDialog>
#include <QLineEdit>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace quellmar {

// A pattern's edit: marks the character at which the pattern stopped parsing.
class PatternEdit final : public QLineEdit
{
    Q_OBJECT
public:
    explicit PatternEdit(QWidget* parent = nullptr);
    // The character to mark; -1 for none.
    void setErrorIndex(int index);
    int errorIndex() const { return m_errorIndex; }
    // Where the marker is drawn in the edit, empty without one.
    QRect markerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_errorIndex = -1;
};

class ReplyRuleDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ReplyRuleDialog(const ReplyRule& rule, QWidget* parent = nullptr);

    // The rule as the dialog's controls hold it.
    ReplyRule rule() const;
    const ReplyRuleForm& form() const { return m_form; }

    QLineEdit* nameEdit() const { return m_name; }
    QCheckBox* enabledBox() const { return m_enabled; }
    PatternEdit* matchEdit() const { return m_match; }
    QLabel* matchProblemLabel() const { return m_matchProblem; }
    QComboBox* howCombo() const { return m_how; }
    PatternEdit* replyEdit() const { return m_reply; }
    QLabel* replyProblemLabel() const { return m_replyProblem; }
    QComboBox* targetCombo() const { return m_target; }
    QLineEdit* delayEdit() const { return m_delay; }
    QComboBox* triggerCombo() const { return m_trigger; }
    QLineEdit* perSecondEdit() const { return m_perSecond; }
    QPushButton* okButton() const { return m_ok; }

    // What a pattern needs where it stops, in the window's language.
    static QString needText(const PatternProblem& problem);

private:
    void readControls();
    void updateState();
    void showProblem(PatternEdit* edit, QLabel* label, const std::optional<PatternProblem>& p);

    ReplyRuleForm m_form;
    QLineEdit* m_name;
    QCheckBox* m_enabled;
    PatternEdit* m_match;
    QLabel* m_matchProblem;
    QComboBox* m_how;
    PatternEdit* m_reply;
    QLabel* m_replyProblem;
    QComboBox* m_target;
    QLineEdit* m_delay;
    QComboBox* m_trigger;
    QLineEdit* m_perSecond;
    QLabel* m_perSecondLabel;
    QPushButton* m_ok;
};

} // namespace quellmar
