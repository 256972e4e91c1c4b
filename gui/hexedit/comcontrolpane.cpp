/*
 * Builds one port's control pane: a command toolbar from kComToolbar, a row of lamp labels from
 * kLamps, and the pending-bytes view below them. ComControl holds the port's state. Toolbar clicks
 * and line reports go to it, and showState then copies the lamp colours, the enabled commands and
 * the switch states back to the widgets. Commands the pane does not carry out itself leave through
 * commandRequested, as do the view's own requests.
 */
#include "gui/hexedit/comcontrolpane.h"

#include "settings/appearance.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace quellmar {

namespace {

// Links a command number to its button label and tool tip. The marked strings are translated in
// the pane's context when the button is made.
struct ComCommandText
{
    int command;
    const char* text;
    const char* tip;
};

// Looked up by command number for each toolbar entry; a toolbar command missing here gets no
// button.
const ComCommandText kComTexts[] = {
    {ComRts, "RTS", QT_TRANSLATE_NOOP("quellmar::ComControlPane", "RTS ON/OFF")},
    {ComDtr, "DTR", QT_TRANSLATE_NOOP("quellmar::ComControlPane", "DTR ON/OFF")},
    {ComBreak, "BRK", QT_TRANSLATE_NOOP("quellmar::ComControlPane", "BREAK ON/OFF")},
    {ComDataClear, QT_TRANSLATE_NOOP("quellmar::ComControlPane", "ﾃﾞｰﾀｸﾘｱ"),
     QT_TRANSLATE_NOOP("quellmar::ComControlPane", "ﾃﾞｰﾀｸﾘｱ")},
    {ComDataFlush, QT_TRANSLATE_NOOP("quellmar::ComControlPane", "ﾃﾞｰﾀ吐出"),
     QT_TRANSLATE_NOOP("quellmar::ComControlPane", "ﾃﾞｰﾀ吐出")},
    {ComSaveAs, QT_TRANSLATE_NOOP("quellmar::ComControlPane", "名前を付けて保存"),
     QT_TRANSLATE_NOOP("quellmar::ComControlPane", "名前を付けて保存")},
    {ComAnalysis, QT_TRANSLATE_NOOP("quellmar::ComControlPane", "ﾃﾞｰﾀ解析"),
     QT_TRANSLATE_NOOP("quellmar::ComControlPane", "ﾃﾞｰﾀ解析")},
    {ComSelectAll, QT_TRANSLATE_NOOP("quellmar::ComControlPane", "全て選択"),
     QT_TRANSLATE_NOOP("quellmar::ComControlPane", "全て選択")},
    {ComCopy, QT_TRANSLATE_NOOP("quellmar::ComControlPane", "ｺﾋﾟｰ"),
     QT_TRANSLATE_NOOP("quellmar::ComControlPane", "ｺﾋﾟｰ")},
    {ComProperties, QT_TRANSLATE_NOOP("quellmar::ComControlPane", "ﾌﾟﾛﾊﾟﾃｨ"),
     QT_TRANSLATE_NOOP("quellmar::ComControlPane", "ﾌﾟﾛﾊﾟﾃｨ")},
};

// The lamp's colour with the text that reads on it (white on the dark unlit error lamps).
QString styleOf(ColorRef c)
{
    // Red is the low byte, then green, then blue; for example, 0x0000FF00 gives rgb(0,255,0).
    const auto rgb = [](ColorRef color) {
        return QStringLiteral("rgb(%1,%2,%3)")
            .arg(color & 0xFF)
            .arg((color >> 8) & 0xFF)
            .arg((color >> 16) & 0xFF);
    };
    return QStringLiteral("background-color: %1; color: %2;").arg(rgb(c), rgb(textColorOn(c)));
}

} // namespace

ComControlPane::ComControlPane(PortRouter* router, int port, QWidget* parent)
    : QWidget(parent), m_control(router, port), m_view(new CHexEditCom(port, this))
{
    // Names count ports from 1 while `port` counts from 0, so port 0 becomes comControl1.
    setObjectName(QStringLiteral("comControl%1").arg(port + 1));
    setAccessibleName(tr("COM制御%1").arg(port + 1));
    auto* commands = new QToolBar(this);
    commands->setAccessibleName(tr("COM制御"));
    commands->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const int command : kComToolbar) {
        // A zero in the toolbar list stands for a separator.
        if (command == 0) {
            commands->addSeparator();
            continue;
        }
        for (const auto& t : kComTexts) {
            if (t.command != command) continue;
            auto* action = new QAction(tr(t.text), this);
            action->setToolTip(tr(t.tip));
            action->setObjectName(QStringLiteral("command%1").arg(command));
            // The click toggles the check, but run then calls showState, which sets the check from
            // the control's actual state.
            action->setCheckable(command == ComRts || command == ComDtr || command == ComBreak);
            connect(action, &QAction::triggered, this, [this, command] { run(command); });
            commands->addAction(action);
            // showState dereferences the RTS, DTR and break entries, so the toolbar list must
            // contain all three.
            m_actions[command] = action;
        }
    }
    auto* lamps = new QToolBar(this);
    lamps->setAccessibleName(tr("ﾗｲﾝ状態"));
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(12);
    for (std::size_t i = 0; i < kLamps.size(); ++i) {
        // A separator goes before the lamp of the frame bit, splitting the row into two groups.
        if (kLamps[i].bit == kLineFrame) lamps->addSeparator();
        auto* lamp = new QLabel(QString::fromLatin1(kLamps[i].text), lamps);
        lamp->setObjectName(QStringLiteral("lamp%1").arg(kLamps[i].id));
        lamp->setFixedSize(34, 16);
        lamp->setAlignment(Qt::AlignCenter);
        lamp->setFont(font);
        lamp->setAccessibleName(QString::fromLatin1(kLamps[i].text));
        lamps->addWidget(lamp);
        m_lamps[i] = lamp;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(commands);
    layout->addWidget(lamps);
    layout->addWidget(m_view, 1);
    connect(m_view, &HexEditView::edited, this, &ComControlPane::showState);
    connect(m_view, &CHexEditCom::sendToEditor, this, &ComControlPane::sendToEditor);
    connect(m_view, &CHexEditCom::commandRequested, this, &ComControlPane::commandRequested);
    showState();
}

QAction* ComControlPane::action(int command) const
{
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

void ComControlPane::portLine(int request, quint32 word, const QByteArray& pending)
{
    // The copy taken before the call tells whether the pending bytes changed.
    const ByteBuffer before = m_control.pending();
    m_control.portLine(request, word, &pending);
    // A port reports its line state with every read: only a change reaches the widgets.
    if (request == LineOpened || request == LineClosed ||
        (request == LinePending && m_control.pending() != before))
        m_view->SetData(m_control.pending());
    // Runs on every report; showState itself skips lamps whose colour stays the same.
    showState();
}

void ComControlPane::run(int command)
{
    switch (command) {
    case ComRts:
        m_control.toggleRts();
        break;
    case ComDtr:
        m_control.toggleDtr();
        break;
    case ComBreak:
        m_control.toggleBreak();
        break;
    case ComDataClear:
    case ComDataFlush:
        // The view is emptied only when the control reports that the clear or flush succeeded.
        if (command == ComDataClear ? m_control.dataClear() : m_control.dataFlush())
            m_view->SetData({});
        break;
    case ComSaveAs:
        // Goes through the view's own Save As action, so the pane uses the same dialog and file
        // handling as the view.
        m_view->actions()->action(CmdSaveAs)->trigger();
        break;
    case ComSelectAll:
        m_view->selectAll();
        break;
    case ComCopy:
        m_view->copy();
        break;
    default:
        // Analysis, properties and any other command go to the owner.
        emit commandRequested(command);
        break;
    }
    // Runs after every command, so the switches and lamps show the control's state straight away.
    showState();
}

void ComControlPane::showState()
{
    for (std::size_t i = 0; i < kLamps.size(); ++i) {
        const ColorRef color = m_control.lampColor(i);
        // m_lampShown starts empty, so the first pass styles every lamp; later passes do not
        // reapply an unchanged style sheet on each read.
        if (m_lampShown[i] == color) continue;
        m_lampShown[i] = color;
        m_lamps[i]->setStyleSheet(styleOf(color));
        m_lamps[i]->setAccessibleDescription(m_control.lampLit(i) ? tr("ON") : tr("OFF"));
    }
    const bool selection = m_view->model().HasSelection();
    for (const auto& [command, action] : m_actions)
        action->setEnabled(m_control.commandEnabled(command, selection));
    m_actions[ComRts]->setChecked(m_control.rtsOn());
    m_actions[ComDtr]->setChecked(m_control.dtrOn());
    m_actions[ComBreak]->setChecked(m_control.breakOn());
}

} // namespace quellmar
