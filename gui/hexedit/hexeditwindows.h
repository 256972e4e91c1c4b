#pragma once
// The windows built on the hex view: the send data editor (CHexEditSend) with its toolbar,
// menu and data file; the detail log data window (CHexEditDump) with its text view for status
// records; the COM control pane's pending view (CHexEditCom).

#include "editor/editorcommands.h"
#include "gui/hexedit/hexeditview.h"
#include "log/logrecord.h"
#include "settings/commset.h"

#include <QWidget>

#include <map>
#include <optional>

class QAction;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QToolBar;

namespace quellmar {

// Writes the bytes to `path`, replacing the file whole once they are written; nullopt when
// done, else why not (the caller shows the message). A path that names a FIFO or a device is
// refused and left as it is.
std::optional<QString> writeDataFile(const QString& path, const ByteBuffer& bytes);
// The file dialogs' filter of data files.
QString dataFileFilter();

// The commands of one editor window as actions: a toolbar and a context menu share them.
class EditorActions : public QObject
{
    Q_OBJECT
public:
    EditorActions(EditorWindow window, QWidget* parent);
    QAction* action(int command) const;
    void fillToolBar(QToolBar* bar, std::span<const int> commands) const;
    QMenu* makeMenu(std::span<const int> commands, QWidget* parent) const;
    void update(const EditorState& state);

signals:
    void triggered(int command);

private:
    EditorWindow m_window;
    std::map<int, QAction*> m_actions;
};

class CHexEditSend : public QWidget
{
    Q_OBJECT
public:
    // `buffer` is what the ports send (PortRouter::sharedSendData); a new one when null.
    explicit CHexEditSend(std::shared_ptr<SharedBytes> buffer = nullptr, QWidget* parent = nullptr);

    HexEditView* view() const { return m_view; }
    EditorActions* actions() const { return m_actions; }
    // Any thread: a copy of the bytes, and an undoable replacement.
    ByteBuffer GetSendData() const { return m_view->model().buffer()->data(); }
    void SetSendData(const ByteBuffer& bytes);
    void ApplyDisplay(const DisplayDesign& design) { m_view->ApplyDisplay(design); }

    const QString& filePath() const { return m_filePath; }
    QString caption() const;
    // The load command's work once a file was chosen (also for a dropped file).
    bool loadFile(const QString& path);
    bool saveFile();
    bool saveFileAs(const QString& path);
    // Asks first; true when the data was cleared.
    bool dataClear();
    // A set applied: its send data (an undoable change) and its markers.
    void applySet(const CommSet& set);
    // "Save set": the editor's current bytes and markers go into the set.
    void storeInSet(CommSet& set) const;

signals:
    void captionChanged(const QString& caption);
    // Commands whose dialogs the main window opens: data analysis, markers, marker information,
    // text input, properties.
    void commandRequested(int command);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void run(int command);
    void updateActions();
    void setFilePath(const QString& path);

    HexEditView* m_view;
    EditorActions* m_actions;
    QToolBar* m_toolBar;
    QString m_filePath;
};

class CHexEditDump : public QWidget
{
    Q_OBJECT
public:
    explicit CHexEditDump(QWidget* parent = nullptr);

    HexEditView* view() const { return m_view; }
    QPlainTextEdit* textView() const { return m_text; }
    EditorActions* actions() const { return m_actions; }
    bool showingHex() const { return m_showingHex; }
    void ApplyDisplay(const DisplayDesign& design);
    // A sent or received record shows its bytes, a status record its detail text.
    void showRecord(const LogRecord& record);
    void clearRecord();
    bool saveFileAs(const QString& path);
    void applySet(const CommSet& set); // the set's markers of the detail window
    void storeInSet(CommSet& set) const;

signals:
    void sendToEditor(const ByteBuffer& bytes);
    void commandRequested(int command);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void run(int command);
    void updateActions();
    void showHex(bool hex);

    HexEditView* m_view;
    QPlainTextEdit* m_text;
    QStackedWidget* m_stack;
    EditorActions* m_actions;
    bool m_showingHex = false;
    QString m_filePath;
};

class CHexEditCom : public HexEditView
{
    Q_OBJECT
public:
    explicit CHexEditCom(int port, QWidget* parent = nullptr);
    int port() const { return m_port; }
    EditorActions* actions() const { return m_actions; }
    bool saveFileAs(const QString& path);

signals:
    void sendToEditor(const ByteBuffer& bytes);
    void commandRequested(int command);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void run(int command);
    void updateActions();

    int m_port;
    EditorActions* m_actions;
    QString m_filePath;
};

} // namespace quellmar
