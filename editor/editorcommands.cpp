/*
 * Gives each command's enabled state for a window. Undo, redo, select all, copy, cut, paste and
 * save follow the EditorState flags. In the dump window's text view, marker, analysis, marker
 * info, save as and send are off. Commands not listed, including the separator, are always
 * enabled.
 */
#include "editor/editorcommands.h"

namespace quellmar {

bool commandEnabled(EditorWindow window, int command, const EditorState& s)
{
    // The detail pane's text view offers only select all, copy and the properties.
    const bool hexOnly = window == EditorWindow::Dump && !s.showingHex;
    switch (command) {
    case CmdUndo:
        return s.canUndo;
    case CmdRedo:
        return s.canRedo;
    case CmdSelectAll:
        return s.hasData;
    case CmdCopy:
    case CmdCut:
        return s.hasSelection;
    case CmdPaste:
        return s.canPaste;
    case CmdMarker:
        return !hexOnly && s.hasSelection;
    case CmdSaveFile:
        return s.hasFilePath;
    case CmdAnalysis:
    case CmdMarkerInfo:
    case CmdSaveAs:
    case CmdSendToEditor:
        return !hexOnly;
    default:
        return true;
    }
}

QString sendEditorCaption(const QString& name, const QString& filePath)
{
    // An empty path leaves just the name, with no trailing separator.
    return filePath.isEmpty() ? name : name + QStringLiteral(" - ") + filePath;
}

} // namespace quellmar
