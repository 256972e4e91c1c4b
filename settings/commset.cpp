/*
 * Builds and maintains the communication set: per-port defaults, a fresh set whose file paths come
 * from the current directory, and the timing of the idle gap that ends a frame. characterGapMs
 * turns line settings into 3.5 character times, and idleGapMs prefers an explicit frameGap over
 * it. replaceWith copies a whole set in but leaves equal ports unwritten, while DisplayDiffers and
 * devicePathOf only read a set.
 */
#include "settings/commset.h"

#include <QDir>

#include <algorithm>

namespace quellmar {

// Port 0 starts enabled with a light yellow log background, port 1 disabled with light green. The
// FL-net node number is port+1, and the area tops step by the default area sizes, so port 1's
// areas begin at 8 and 128, right after port 0's.
PortSettings defaultPortSettings(int port)
{
    PortSettings p;
    p.portEnabled = port == 0 ? 1 : 0;
    p.logBackColor = port == 0 ? rgb(255, 255, 221) : rgb(221, 255, 221);
    p.flnetParams.nodeNumber = std::uint16_t(port + 1);
    p.flnetParams.area1Top = port * 8;
    p.flnetParams.area2Top = port * 128;
    return p;
}

std::int32_t characterGapMs(std::int32_t baudRate, std::int32_t dataBits, std::int32_t parity,
                            std::int32_t stopBits)
{
    // Bits a character takes, counted in halves so that 1.5 stop bits stay exact.
    static constexpr std::int64_t kDataHalves[] = {16, 14, 12, 10, 8};
    static constexpr std::int64_t kStopHalves[] = {2, 3, 4};
    // An index outside either table falls back to index 0, that is 8 data bits or 1 stop bit.
    const std::int64_t data = kDataHalves[dataBits >= 0 && dataBits < 5 ? dataBits : 0];
    const std::int64_t stop = kStopHalves[stopBits >= 0 && stopBits < 3 ? stopBits : 0];
    const std::int64_t halves = 2 + data + (parity > 0 ? 2 : 0) + stop;
    const std::int64_t baud = baudRate > 0 ? baudRate : 9600;
    // 3.5 characters of `halves / 2` bits in milliseconds: 3.5 * halves / 2 * 1000 / baud.
    const std::int64_t numerator = 1750 * halves;
    // Adding baud - 1 rounds up. At 9600 baud with 8N1, halves = 2 + 16 + 0 + 2 = 20 and the
    // numerator is 35000, giving 4 ms rather than 3.65. The max keeps very fast lines from
    // yielding 0.
    return std::int32_t(std::max<std::int64_t>((numerator + baud - 1) / baud, 1));
}

std::int32_t idleGapMs(const PortSettings& port)
{
    if (port.frameGap > 0) return port.frameGap;
    return characterGapMs(port.baudRate, port.dataBits, port.parity, port.stopBits);
}

void PortSettings::setDllName(const ByteBuffer& name)
{
    // The comparison uses the old dllName, so it must run before the assignment below.
    if (name != dllName || name.isEmpty()) dllSettings.clear();
    dllName = name;
}

CommSet::CommSet()
{
    ResetToDefaults(true);
}

void CommSet::resetPaths()
{
    QString dir = QDir::currentPath();
    while (dir.endsWith(QLatin1Char('/')))
        dir.chop(1); // the root directory gives "/default.vkr", not "//default.vkr"
    // QFile::encodeName gives the directory in the local 8-bit file name encoding, and all four
    // paths share the stem "default" in that directory.
    const QByteArray base = QFile::encodeName(dir) + "/default";
    setFilePath = base + ".vkr";
    logFilePath = base + ".vkl";
    csvFilePath = base + ".csv";
    textFilePath = base + ".txt";
}

void CommSet::ResetToDefaults(bool withPaths)
{
    // Without withPaths the four file paths survive while everything else returns to its default.
    if (withPaths) resetPaths();
    sendData.clear();
    sendMarkers.clear();
    detailMarkers.clear();
    for (auto& text : scriptTexts)
        text.clear();
    setName = "Default";
    comment = "Please Config Comment...";
    autoStart = 0;
    dateFormat = 1;
    for (int i = 0; i < kPortCount; ++i)
        ports[std::size_t(i)] = defaultPortSettings(i);
}

void CommSet::replaceWith(const CommSet& other)
{
    setFilePath = other.setFilePath;
    logFilePath = other.logFilePath;
    csvFilePath = other.csvFilePath;
    textFilePath = other.textFilePath;
    sendData = other.sendData;
    sendMarkers = other.sendMarkers;
    detailMarkers = other.detailMarkers;
    scriptTexts = other.scriptTexts;
    setName = other.setName;
    comment = other.comment;
    autoStart = other.autoStart;
    dateFormat = other.dateFormat;
    for (std::size_t i = 0; i < kPortCount; ++i) {
        // Only ports are compared; every other field is assigned unconditionally.
        if (ports[i] != other.ports[i]) ports[i] = other.ports[i];
    }
}

bool CommSet::DisplayDiffers(const CommSet& a, const CommSet& b)
{
    if (a.dateFormat != b.dateFormat) return true;
    for (std::size_t i = 0; i < kPortCount; ++i) {
        const PortSettings& pa = a.ports[i];
        const PortSettings& pb = b.ports[i];
        if (pa.logBackColor != pb.logBackColor || pa.logTextColor != pb.logTextColor ||
            pa.logShow != pb.logShow)
            return true;
    }
    return false;
}

QByteArray CommSet::devicePathOf(int port) const
{
    const PortSettings& p = ports[std::size_t(port)];
    if (!p.devicePath.isEmpty()) return p.devicePath;
    // Example: comPort 0 with no devicePath gives "/dev/ttyS0".
    return "/dev/ttyS" + QByteArray::number(p.comPort);
}

} // namespace quellmar
