#pragma once
// The COM control pane of one port without its window: the seven lamps of the line-status word,
// the RTS, DTR and break switches, data clear and data flush, the pending bytes, and which
// command is enabled. Commands reach the port's worker through the table of port commands.

#include "editor/markers.h"
#include "engine/portcommands.h"
#include "engine/porthost.h"
#include "platform/types.h"

#include <array>
#include <cstdint>

namespace quellmar {

class PortRouter;

struct LampRow
{
    int id;
    const char* text;
    std::uint32_t bit;
    ColorRef on;  // colour while the bit is set
    ColorRef off; // colour while it is clear
};

inline constexpr ColorRef kModemLampOn = 0x00CCFFFF;  // RGB(255,255,204)
inline constexpr ColorRef kModemLampOff = 0x0000BBBB; // RGB(187,187,0)
inline constexpr ColorRef kErrorLampOn = 0x004444FF;  // RGB(255,68,68)
inline constexpr ColorRef kErrorLampOff = 0x00000099; // RGB(153,0,0)

inline constexpr std::array<LampRow, 7> kLamps = {{
    {32862, "CTS", kLineCts, kModemLampOn, kModemLampOff},
    {32863, "DSR", kLineDsr, kModemLampOn, kModemLampOff},
    {32864, "RLSD", kLineRlsd, kModemLampOn, kModemLampOff},
    {32866, "FRM", kLineFrame, kErrorLampOn, kErrorLampOff},
    {32867, "OVR", kLineOverrun, kErrorLampOn, kErrorLampOff},
    {32868, "PRT", kLineParity, kErrorLampOn, kErrorLampOff},
    {32869, "BRK", kLineBreak, kErrorLampOn, kErrorLampOff},
}};

enum ComCommand : int {
    ComRts = 32870,
    ComDtr = 32871,
    ComBreak = 32872,
    ComDataClear = 32858,
    ComDataFlush = 32873,
    ComSaveAs = 32857,
    ComAnalysis = 32845,
    ComSelectAll = 32853,
    ComCopy = 32849,
    ComProperties = 32852,
};
// The command toolbar, 0 for a separator.
inline constexpr std::array<int, 12> kComToolbar = {
    ComRts,    ComDtr,      ComBreak,     0,       ComDataClear, ComDataFlush, 0,
    ComSaveAs, ComAnalysis, ComSelectAll, ComCopy, ComProperties};

class ComControl
{
public:
    ComControl(PortRouter* router, int port) : m_router(router), m_port(port) {}

    int port() const { return m_port; }
    // A request of the port's worker (on the thread that owns the pane).
    void portLine(int request, std::uint32_t word, const ByteBuffer* pending);

    bool closed() const { return m_closed; }
    bool rtsOn() const { return m_rts; }
    bool dtrOn() const { return m_dtr; }
    bool breakOn() const { return m_break; }
    std::uint32_t lineWord() const { return m_word; }
    const ByteBuffer& pending() const { return m_pending; }
    bool lampLit(std::size_t lamp) const { return (m_word & kLamps[lamp].bit) != 0; }
    ColorRef lampColor(std::size_t lamp) const
    {
        return lampLit(lamp) ? kLamps[lamp].on : kLamps[lamp].off;
    }

    // The switches and the pending-byte commands; false while closed.
    bool toggleRts();
    bool toggleDtr();
    bool toggleBreak();
    bool dataClear();
    bool dataFlush();

    bool commandEnabled(int command, bool hasSelection) const;

private:
    void clear();
    // The port command through the one table of port commands; false when refused.
    bool run(PortCommandKind kind, bool on = false);

    PortRouter* m_router;
    int m_port;
    bool m_closed = true;
    bool m_rts = false;
    bool m_dtr = false;
    bool m_break = false;
    std::uint32_t m_word = 0;
    ByteBuffer m_pending;
};

} // namespace quellmar
