#include "settings/setranges.h"

#include <limits>

namespace quellmar {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
const char* const kFlag = "0 = off, 1 = on";
const char* const kMilliseconds = "milliseconds";
const char* const kBytes = "bytes";

constexpr PortFieldRange kRanges[] = {
    {"portEnabled", &PortSettings::portEnabled, 0, 1, kFlag},
    {"rxLimit", &PortSettings::rxLimit, 1, kMax, kBytes},
    {"comPort", &PortSettings::comPort, 0, 255, "0 = COM1 (/dev/ttyS0), 1 = COM2, ..."},
    {"baudRate", &PortSettings::baudRate, 1, kMax, "bits per second"},
    {"dataBits", &PortSettings::dataBits, 0, 4, "0 = 8 bits, 1 = 7, 2 = 6, 3 = 5, 4 = 4"},
    {"parity", &PortSettings::parity, 0, 4, "0 = none, 1 = odd, 2 = even, 3 = mark, 4 = space"},
    {"stopBits", &PortSettings::stopBits, 0, 2, "0 = 1, 1 = 1.5, 2 = 2"},
    {"flowMode", &PortSettings::flowMode, 0, 1,
     "0 = the driver's own flow control, 1 = the fields fOutxCtsFlow to XoffChar"},
    {"fOutxCtsFlow", &PortSettings::fOutxCtsFlow, 0, 1, kFlag},
    {"fOutxDsrFlow", &PortSettings::fOutxDsrFlow, 0, 1, kFlag},
    {"fDtrControl", &PortSettings::fDtrControl, 0, 2, "0 = off, 1 = on, 2 = handshake"},
    {"fRtsControl", &PortSettings::fRtsControl, 0, 2, "0 = off, 1 = on, 2 = handshake"},
    {"fDsrSensitivity", &PortSettings::fDsrSensitivity, 0, 1, kFlag},
    {"fInX", &PortSettings::fInX, 0, 1, kFlag},
    {"fOutX", &PortSettings::fOutX, 0, 1, kFlag},
    {"fTXContinueOnXoff", &PortSettings::fTXContinueOnXoff, 0, 1, kFlag},
    {"XonLim", &PortSettings::XonLim, 0, 65535, kBytes},
    {"XoffLim", &PortSettings::XoffLim, 0, 65535, kBytes},
    {"XonChar", &PortSettings::XonChar, 0, 255, "a byte value"},
    {"XoffChar", &PortSettings::XoffChar, 0, 255, "a byte value"},
    {"retryPeriod", &PortSettings::retryPeriod, 0, kMax, "milliseconds, 0 = no retry"},
    {"frameMode", &PortSettings::frameMode, 0, 2,
     "0 = raw, 1 = fixed size, 2 = delimiter characters"},
    {"frameSize", &PortSettings::frameSize, 1, kMax, kBytes},
    {"rxQueueSize", &PortSettings::rxQueueSize, 0, kMax, kBytes},
    {"txQueueSize", &PortSettings::txQueueSize, 0, kMax, kBytes},
    {"idleDisconnect", &PortSettings::idleDisconnect, 0, 1, kFlag},
    {"idlePeriod", &PortSettings::idlePeriod, 1, kMax, kMilliseconds},
    {"autoSend", &PortSettings::autoSend, 0, 1, kFlag},
    {"autoSendPeriod", &PortSettings::autoSendPeriod, 1, kMax, kMilliseconds},
    {"randomArea", &PortSettings::randomArea, 0, 1, kFlag},
    {"randomPerSend", &PortSettings::randomPerSend, 0, 1, kFlag},
    {"randomPeriod", &PortSettings::randomPeriod, 0, kMax, "seconds"},
    {"disconnectAfterSend", &PortSettings::disconnectAfterSend, 0, 1, kFlag},
    {"disconnectAfterReceive", &PortSettings::disconnectAfterReceive, 0, 1, kFlag},
    {"replyOnReceive", &PortSettings::replyOnReceive, 0, 1, kFlag},
    {"replyTarget", &PortSettings::replyTarget, 0, 2,
     "0 = the receiving port, 1 = Port 1, 2 = Port 2"},
    {"replyKind", &PortSettings::replyKind, 0, 2,
     "0 = the send data, 1 = echo, 2 = replyByte repeated"},
    {"extensionMode", &PortSettings::extensionMode, 0, 1, kFlag},
    {"scriptMode", &PortSettings::scriptMode, 0, 1, kFlag},
};

} // namespace

std::span<const PortFieldRange> portFieldRanges()
{
    return kRanges;
}

std::optional<QString> firstValueOutOfRange(const CommSet& set)
{
    const auto outside = [](const QString& key, std::int64_t value, std::int64_t min,
                            std::int64_t max, const char* allowed) {
        return QStringLiteral("%1: %2 is outside %3..%4 (%5)")
            .arg(key)
            .arg(value)
            .arg(min)
            .arg(max)
            .arg(QLatin1String(allowed));
    };
    if (set.autoStart < 0 || set.autoStart > 1)
        return outside(QStringLiteral("autoStart"), set.autoStart, 0, 1, kFlag);
    if (set.dateFormat < 0 || set.dateFormat > 1)
        return outside(QStringLiteral("dateFormat"), set.dateFormat, 0, 1,
                       "0 = date and time, 1 = time only");
    for (int port = 0; port < kPortCount; ++port) {
        const PortSettings& settings = set.ports[std::size_t(port)];
        for (const PortFieldRange& range : kRanges) {
            const std::int64_t value = settings.*range.member;
            if (value < range.min || value > range.max)
                return outside(
                    QStringLiteral("ports[%1].%2").arg(port).arg(QLatin1String(range.key)), value,
                    range.min, range.max, range.allowed);
        }
    }
    return std::nullopt;
}

} // namespace quellmar
