/*
 * Sends an editor command to its dialog on one hex view and then gives the focus back to the view.
 * The exception is analysis, which returns as soon as its non-blocking dialog is open. Commands
 * without a dialog here return false and leave the focus alone.
 */
#include "gui/hexedit/editordialogs.h"

#include "editor/editorcommands.h"
#include "gui/hexedit/analysisdialog.h"
#include "gui/hexedit/hexeditview.h"
#include "gui/hexedit/markerdialogs.h"
#include "gui/hexedit/textinputdialog.h"

namespace quellmar {

bool runEditorDialog(int command, HexEditView* view, QWidget* parent)
{
    if (!view) return false;
    switch (command) {
    case CmdAnalysis:
        DataAnalysisDialog::open(view, parent ? parent : view->window());
        return true;
    case CmdMarker:
        runMarkerCommand(view, parent);
        break;
    case CmdTextInput:
        runTextInput(view, parent);
        break;
    case CmdMarkerInfo:
        runMarkerInfo(view, parent);
        break;
    default:
        return false;
    }
    view->setFocus();
    return true;
}

} // namespace quellmar
