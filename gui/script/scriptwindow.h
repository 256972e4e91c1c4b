#pragma once
// The script window of a port: a toolbar (clear, open, save, save as) over the syntax-colouring
// editor. The port takes its text when a script-driven connection starts; applying a set puts
// the set's script into it.

#include "platform/types.h"
#include "script/colorizer.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QToolBar;

namespace quellmar {

class ColorEditWnd;

class ScriptWindow : public QWidget
{
    Q_OBJECT

public:
    // `colorizer` is shared by both windows; the window adds the Lua words, the host functions
    // and `libraryFunctions` (every function of every Lua function library) to it.
    ScriptWindow(std::shared_ptr<LuaColorizer> colorizer,
                 const std::vector<std::string>& libraryFunctions, QWidget* parent = nullptr);

    // The editor's text: lines joined by CR LF when there is more than one.
    ByteBuffer getScript() const;
    // Empty gives the template; otherwise the bytes up to the first zero byte. Empties the
    // history and the file path.
    void setScript(const ByteBuffer& script);
    // `pane` (a dock widget) shows the title as its window title.
    void setPane(const QString& baseTitle, QWidget* pane);

    QString title() const;
    QString filePath() const { return m_filePath; }
    ColorEditWnd* editor() const { return m_editor; }
    QAction* clearAction() const { return m_clear; }
    QAction* openAction() const { return m_open; }
    QAction* saveAction() const { return m_save; }
    QAction* saveAsAction() const { return m_saveAs; }

    // Makes `path` the window's file and loads it; false (after a message) when it cannot be
    // read, the path is kept all the same.
    bool openFile(const QString& path);
    // Selects a line (1-based, as Lua counts them) of the script, e.g. where a script failed.
    void showLine(int lineNumber);

public slots:
    void initialise();
    void open();
    void save();
    void saveAs();

signals:
    void titleChanged(const QString& title);

protected:
    // The dialogs, replaceable by tests: a chosen path or "", and OK or Cancel.
    virtual QString askOpenFileName();
    virtual QString askSaveFileName();
    virtual bool confirm(const QString& text);
    virtual void showError(const QString& text);

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setFilePath(const QString& path);
    bool load();
    void loadTemplate();

    ColorEditWnd* m_editor = nullptr;
    QToolBar* m_toolBar = nullptr;
    QAction* m_clear = nullptr;
    QAction* m_open = nullptr;
    QAction* m_save = nullptr;
    QAction* m_saveAs = nullptr;
    QString m_baseTitle;
    QPointer<QWidget> m_pane;
    QString m_filePath;
};

} // namespace quellmar
