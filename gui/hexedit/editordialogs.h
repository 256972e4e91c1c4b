#pragma once
// The dialogs that the editor windows' commands open (markers, marker information, data
// analysis, text input), run on one hex view.

class QWidget;

namespace quellmar {

class HexEditView;

// Runs the dialog of `command` on `view`; false when the command has no dialog here.
bool runEditorDialog(int command, HexEditView* view, QWidget* parent);

} // namespace quellmar
