#include "settings/commset.h"

#include <QDir>

namespace quellmar {

namespace {
constexpr std::uint32_t kLoopback = 16777343; // 127.0.0.1, first octet in the low byte
}

PortSettings defaultPortSettings(int port)
{
    PortSettings p;
    p.portEnabled = port == 0 ? 1 : 0;
    p.logBackColor = port == 0 ? rgb(255, 255, 221) : rgb(221, 255, 221);
    p.socketParams = {std::int32_t(kLoopback), 0, 1024, 0, 0, 2000, 1000, 1024, 5, 0,
                      std::int32_t(kLoopback), 1024, 0, std::int32_t(kLoopback), 1024, 1, 0,
                      3000, 0};
    p.socketOptions = ByteBuffer(kSocketOptionsSize, '\0');
    p.flnetParams.address = kLoopback;
    p.flnetParams.nodeNumber = std::uint16_t(port + 1);
    p.flnetParams.area1Top = port * 8;
    p.flnetParams.area2Top = port * 128;
    return p;
}

void PortSettings::setDllName(const ByteBuffer& name)
{
    if (name != dllName)
        dllSettings.clear();
    dllName = name;
}

CommSet::CommSet()
{
    ResetToDefaults(true);
}

void CommSet::resetPaths()
{
    QString dir = QDir::currentPath();
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    const QByteArray base = QFile::encodeName(dir) + "/default";
    setFilePath = base + ".vkr";
    logFilePath = base + ".vkl";
    csvFilePath = base + ".csv";
    textFilePath = base + ".txt";
}

void CommSet::ResetToDefaults(bool withPaths)
{
    if (withPaths)
        resetPaths();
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

bool CommSet::DisplayDiffers(const CommSet& a, const CommSet& b)
{
    if (a.dateFormat != b.dateFormat)
        return true;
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
    if (!p.devicePath.isEmpty())
        return p.devicePath;
    return "/dev/ttyS" + QByteArray::number(p.comPort);
}

} // namespace quellmar
