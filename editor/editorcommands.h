#pragma once
// The commands of the editor windows (send data editor, detail log data window, the COM
// control pane's pending view): their order in toolbars and menus and when each is enabled.

#include <QString>

#include <array>
#include <span>

namespace quellmar {

enum EditorCommand : int {
    CmdSeparator = 0,
    CmdSendToEditor = 32834,
    CmdLoadFile = 32842,
    CmdAnalysis = 32845,
    CmdSaveFile = 32846,
    CmdTextInput = 32847,
    CmdUndo = 32848,
    CmdCopy = 32849,
    CmdCut = 32850,
    CmdPaste = 32851,
    CmdProperties = 32852,
    CmdSelectAll = 32853,
    CmdSaveAs = 32857,
    CmdDataClear = 32858,
    CmdRedo = 32888,
    CmdMarker = 32889,
    CmdMarkerInfo = 32890,
};

inline constexpr std::array<int, 15> kSendToolbar = {
    CmdDataClear, CmdLoadFile, CmdSaveFile,   CmdSaveAs, CmdTextInput,
    CmdAnalysis,  CmdMarker,   CmdMarkerInfo, CmdUndo,   CmdRedo,
    CmdSelectAll, CmdCopy,     CmdCut,        CmdPaste,  CmdProperties};
inline constexpr std::array<int, 19> kSendMenu = {
    CmdUndo,      CmdRedo,     CmdSeparator, CmdSelectAll,  CmdCopy,      CmdCut,       CmdPaste,
    CmdSeparator, CmdAnalysis, CmdMarker,    CmdMarkerInfo, CmdSeparator, CmdDataClear, CmdLoadFile,
    CmdSaveFile,  CmdSaveAs,   CmdTextInput, CmdSeparator,  CmdProperties};
inline constexpr std::array<int, 8> kDumpToolbar = {CmdSaveAs, CmdSendToEditor, CmdAnalysis,
                                                    CmdMarker, CmdMarkerInfo,   CmdSelectAll,
                                                    CmdCopy,   CmdProperties};
inline constexpr std::array<int, 11> kDumpMenu = {
    CmdSelectAll, CmdCopy,   CmdSeparator,    CmdAnalysis,  CmdMarker,    CmdMarkerInfo,
    CmdSeparator, CmdSaveAs, CmdSendToEditor, CmdSeparator, CmdProperties};
inline constexpr std::array<int, 6> kComMenu = {CmdSelectAll,    CmdCopy,   CmdAnalysis,
                                                CmdSendToEditor, CmdSaveAs, CmdProperties};

// What the enabled states depend on.
struct EditorState
{
    bool canUndo = false;
    bool canRedo = false;
    bool hasData = false;
    bool hasSelection = false;
    bool canPaste = false;
    bool hasFilePath = false;
    bool showingHex = true; // the detail pane shows its hex view (not the text view)
};

enum class EditorWindow { Send, Dump, Com };

bool commandEnabled(EditorWindow window, int command, const EditorState& state);

// The send data editor pane's caption: its name and the file it is tied to.
QString sendEditorCaption(const QString& name, const QString& filePath);

} // namespace quellmar
