/*
 * Translates between LineSettings and a termios block without touching a device: makeRaw prepares
 * raw bytes, applyToTermios writes frame, flow and speed, lineSettingsFromTermios reads them back
 * and frameDifference compares a wanted block with the one the driver kept. Reading back starts
 * from the settings last applied, because termios has no place for a 1.5 stop bit length or a DTR
 * handshake mode, and a block alone would lose them.
 */
#include "platform/termiossettings.h"

#include <sys/ioctl.h>

namespace quellmar {

void makeRaw(termios& settings)
{
    // Clearing INPCK and IGNPAR along with PARMRK leaves each received byte as it arrived,
    // whatever line error came with it.
    settings.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                  IUCLC | IXON | IXOFF | IXANY | IMAXBEL | INPCK | IGNPAR);
    settings.c_oflag &= ~tcflag_t(OPOST);
    settings.c_lflag &= ~tcflag_t(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    settings.c_cflag |= CREAD | CLOCAL;
    // At least one byte per read, no inter-byte timer: a non-blocking read without data fails
    // with EAGAIN, so a read of 0 bytes means the device has gone.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
}

// A linear search of the table; a rate between entries, such as 250000, finds none and gives B0,
// which applyToTermios reads as a custom rate.
speed_t standardSpeed(std::uint32_t baudRate)
{
    static constexpr struct
    {
        std::uint32_t rate;
        speed_t speed;
    } table[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& entry : table)
        if (entry.rate == baudRate) return entry.speed;
    return B0;
}

namespace {

tcflag_t sizeFlag(int dataBits)
{
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

tcflag_t parityFlags(Parity parity)
{
    switch (parity) {
    case Parity::Odd:
        return PARENB | PARODD;
    case Parity::Even:
        return PARENB;
    case Parity::Mark: // the parity bit is always 1
        return PARENB | CMSPAR | PARODD;
    case Parity::Space: // always 0
        return PARENB | CMSPAR;
    case Parity::None:
        break;
    }
    return 0;
}

bool usesHardwareFlow(const FlowSettings& flow)
{
    return flow.outxCtsFlow || flow.rtsControl == LineControl::Handshake;
}

} // namespace

bool applyToTermios(const LineSettings& line, termios& settings)
{
    // Every frame and hardware flow bit is cleared first, so nothing of the previous frame
    // survives; going from 7E1 to 8N1 leaves neither CS7 nor PARENB behind.
    settings.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    settings.c_cflag |= sizeFlag(line.dataBits) | parityFlags(line.parity);
    // With 5 data bits the second stop length is 1.5 bits on the line.
    if (line.stopBits != StopBits::One) settings.c_cflag |= CSTOPB;
    if (usesHardwareFlow(line.flow)) settings.c_cflag |= CRTSCTS;
    settings.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    if (line.flow.outX) settings.c_iflag |= IXON;
    if (line.flow.inX) settings.c_iflag |= IXOFF;
    settings.c_cc[VSTART] = cc_t(line.flow.xonChar);
    settings.c_cc[VSTOP] = cc_t(line.flow.xoffChar);
    const speed_t speed = standardSpeed(line.baudRate);
    // A custom rate leaves the block's previous speed in place for tcsetattr; the caller sets the
    // real rate afterwards.
    if (speed == B0) return false;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    return true;
}

namespace {

int dataBitsOf(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

Parity parityOf(tcflag_t cflag)
{
    if (!(cflag & PARENB)) return Parity::None;
    if (cflag & CMSPAR) return (cflag & PARODD) ? Parity::Mark : Parity::Space;
    return (cflag & PARODD) ? Parity::Odd : Parity::Even;
}

// RTS and DTR as the lines show them; the handshake modes as applied.
void readLineControls(FlowSettings& flow, bool hardwareFlow, int modemBits,
                      const FlowSettings& applied)
{
    if (hardwareFlow) {
        // When the applied settings already use hardware flow they stand as applied; otherwise
        // both directions are reported as handshake.
        if (!usesHardwareFlow(applied)) { // found so at open
            flow.outxCtsFlow = true;
            flow.rtsControl = LineControl::Handshake;
        }
    } else {
        flow.outxCtsFlow = false;
        // Without CRTSCTS the RTS line itself gives Enable or Disable; without modem lines an
        // applied handshake, which termios no longer shows, reads as Enable and any other applied
        // mode stays.
        if (modemBits >= 0)
            flow.rtsControl = (modemBits & TIOCM_RTS) ? LineControl::Enable : LineControl::Disable;
        else if (applied.rtsControl == LineControl::Handshake)
            flow.rtsControl = LineControl::Enable;
    }
    // DTR has no termios flag: off on the line reads Disable, on reads Enable unless Handshake was
    // applied, which is kept; without modem lines the applied mode stays whole.
    if (modemBits < 0) return;
    if (!(modemBits & TIOCM_DTR))
        flow.dtrControl = LineControl::Disable;
    else if (applied.dtrControl != LineControl::Handshake)
        flow.dtrControl = LineControl::Enable;
}

} // namespace

LineSettings lineSettingsFromTermios(const termios& settings, std::uint32_t baudRate, int modemBits,
                                     const LineSettings& applied)
{
    LineSettings line = applied;
    line.baudRate = baudRate;
    line.dataBits = dataBitsOf(settings.c_cflag);
    line.parity = parityOf(settings.c_cflag);
    // CSTOPB means two stop bits except with 5 data bits after 1.5 was applied: CS5 with CSTOPB
    // and applied OneAndHalf reads OneAndHalf, while CS8 with CSTOPB reads Two.
    if (!(settings.c_cflag & CSTOPB))
        line.stopBits = StopBits::One;
    else if (line.dataBits == 5 && applied.stopBits == StopBits::OneAndHalf)
        line.stopBits = StopBits::OneAndHalf;
    else
        line.stopBits = StopBits::Two;
    readLineControls(line.flow, settings.c_cflag & CRTSCTS, modemBits, applied.flow);
    line.flow.outX = settings.c_iflag & IXON;
    line.flow.inX = settings.c_iflag & IXOFF;
    line.flow.xonChar = std::uint8_t(settings.c_cc[VSTART]);
    line.flow.xoffChar = std::uint8_t(settings.c_cc[VSTOP]);
    return line;
}

const char* frameDifference(const termios& wanted, const termios& applied)
{
    static constexpr struct
    {
        tcflag_t mask;
        const char* name;
    } parts[] = {
        {CSIZE, "data bits"},
        {PARENB | PARODD | CMSPAR, "parity"},
        {CSTOPB, "stop bits"},
        {CRTSCTS, "hardware flow control"},
    };
    // Parts are checked in table order, so a driver that drops both parity and CRTSCTS is reported
    // as refusing "parity".
    for (const auto& part : parts)
        if ((wanted.c_cflag & part.mask) != (applied.c_cflag & part.mask)) return part.name;
    return nullptr;
}

} // namespace quellmar
