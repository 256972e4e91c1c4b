#pragma once
// The two script windows of the main window (Port 1 and Port 2) and what they do for the ports:
// a start takes the text of the port's own window, applying a set fills them, saving a set
// stores them, and a script failure that names a line shows that line.

#include "gui/script/scriptwindow.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace quellmar {

class CommSet;
struct LogRecord;

class ScriptPanes : public QObject
{
    Q_OBJECT

public:
    // `libraryFunctions`: every function of every Lua function library, for the colouring.
    explicit ScriptPanes(const std::vector<std::string>& libraryFunctions,
                         QObject* parent = nullptr);
    ~ScriptPanes() override;

    // The window of port 0 or 1. It has no parent until a pane takes it; one that no pane took
    // goes with this object.
    ScriptWindow* window(int port) const { return m_windows[std::size_t(port)]; }
    // Puts the windows' scripts into `set`: before a port starts and before a set is saved.
    void storeScripts(CommSet& set) const;
    // Puts the set's scripts into the windows (an empty one gives the template).
    void loadScripts(const CommSet& set);
    // A script failure record (10042) that names a line selects the line in its port's window
    // and returns true.
    bool showFailure(const LogRecord& record);

signals:
    // A failure was shown in the window of `port`: the main window may bring its pane forward.
    void failureShown(int port);
    // The text of a window changed: typed, cleared, opened from a file or set by a set file.
    void scriptEdited();

private:
    std::shared_ptr<LuaColorizer> m_colorizer;
    std::array<QPointer<ScriptWindow>, 2> m_windows{};
};

} // namespace quellmar
