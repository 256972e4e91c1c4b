#pragma once
// The COM control pane of one port: the lamps of the line-status word, the RTS, DTR and break
// switches, data clear and data flush, and the pending view of the bytes that no frame took yet.
// The owner hands it the worker's line requests on the pane's thread (portLine).

#include "engine/comcontrol.h"
#include "gui/hexedit/hexeditwindows.h"

#include <QWidget>

#include <array>
#include <map>
#include <optional>

class QAction;
class QLabel;

namespace quellmar {

class ComControlPane : public QWidget
{
    Q_OBJECT
public:
    ComControlPane(PortRouter* router, int port, QWidget* parent = nullptr);

    const ComControl& control() const { return m_control; }
    CHexEditCom* pendingView() const { return m_view; }
    QAction* action(int command) const;
    QLabel* lamp(std::size_t index) const { return m_lamps[index]; }
    void ApplyDisplay(const DisplayDesign& design) { m_view->ApplyDisplay(design); }

public slots:
    void portLine(int request, quint32 word, const QByteArray& pending);

signals:
    void commandRequested(int command); // analysis, properties
    void sendToEditor(const ByteBuffer& bytes);

private:
    void run(int command);
    void showState();

    ComControl m_control;
    CHexEditCom* m_view;
    std::array<QLabel*, kLamps.size()> m_lamps{};
    // The colour each lamp shows; no colour at first, so the first showState sets them all.
    std::array<std::optional<ColorRef>, kLamps.size()> m_lampShown{};
    std::map<int, QAction*> m_actions;
};

} // namespace quellmar
