#pragma once
// The text input dialog: the send data as text in the editor's character code, applied back
// in a code and with a line end the user chooses.

#include "editor/textinput.h"

#include <QDialog>

#include <map>

class QAction;
class QComboBox;
class QPlainTextEdit;
class QToolBar;

namespace quellmar {

class HexEditView;

class TextInputDialog : public QDialog
{
    Q_OBJECT
public:
    // `text` is Shift-JIS with CR LF line breaks; `code` the editor's character code.
    TextInputDialog(const ByteBuffer& text, std::int32_t code, QWidget* parent = nullptr);

    QAction* action(int command) const { return m_actions.at(command); }
    QPlainTextEdit* editor() const { return m_edit; }
    QComboBox* lineEndCombo() const { return m_lineEnd; }
    QToolBar* toolBar() const { return m_toolBar; }
    // What the dialog ended with: the text (Shift-JIS, CR LF), the code, the line end.
    ByteBuffer text() const;
    std::int32_t code() const { return m_code; }
    LineEnd lineEnd() const;

protected:
    void done(int result) override;

private:
    QToolBar* m_toolBar;
    QPlainTextEdit* m_edit;
    QComboBox* m_lineEnd;
    std::map<int, QAction*> m_actions;
    std::int32_t m_code;
};

// The text input command on the view: the conversion failure message, or the dialog and on
// apply the new bytes as one undoable change.
void runTextInput(HexEditView* view, QWidget* parent);

} // namespace quellmar
