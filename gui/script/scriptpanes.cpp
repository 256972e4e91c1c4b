/*
 * Creates the two script windows around one shared Lua colouriser and turns each editor's
 * textChanged into scriptEdited. It copies scripts between the windows and a CommSet by port
 * index, and sends a script failure record to the window of its port.
 */
#include "gui/script/scriptpanes.h"

#include "gui/script/coloreditwnd.h"

#include "log/logrecord.h"
#include "log/statuscodes.h"
#include "script/scripterror.h"
#include "settings/commset.h"

namespace quellmar {

ScriptPanes::ScriptPanes(const std::vector<std::string>& libraryFunctions, QObject* parent)
    : QObject(parent), m_colorizer(std::make_shared<LuaColorizer>())
{
    for (auto& window : m_windows) {
        window = new ScriptWindow(m_colorizer, libraryFunctions);
        connect(window->editor(), &ColorEditWnd::textChanged, this, &ScriptPanes::scriptEdited);
    }
}

ScriptPanes::~ScriptPanes()
{
    // A QPointer reads null once its window is destroyed, and a window a pane has taken is left to
    // that pane.
    for (auto& window : m_windows)
        if (window && !window->parent()) delete window;
}

void ScriptPanes::storeScripts(CommSet& set) const
{
    for (std::size_t port = 0; port < m_windows.size(); ++port)
        set.scriptTexts[port] = m_windows[port]->getScript();
}

void ScriptPanes::loadScripts(const CommSet& set)
{
    for (std::size_t port = 0; port < m_windows.size(); ++port)
        m_windows[port]->setScript(set.scriptTexts[port]);
}

bool ScriptPanes::showFailure(const LogRecord& record)
{
    // Only a kind-0 error-detail record whose port indexes one of the windows qualifies.
    if (record.kind != 0 || record.code != StatusScriptErrorDetail || record.port < 0 ||
        record.port >= int(m_windows.size()))
        return false;
    const std::string_view text(record.data.constData(), std::size_t(record.data.size()));
    // The record's bytes are cut at the first zero byte before the line is parsed, and no line
    // means false.
    const auto line = scriptErrorLine(text.substr(0, text.find('\0')));
    if (!line) return false;
    m_windows[std::size_t(record.port)]->showLine(*line);
    emit failureShown(record.port);
    return true;
}

} // namespace quellmar
