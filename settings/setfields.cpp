/*
 * Builds the one table of every communication-set field and the two lookups over it. Each row's
 * member is reached through a function pointer made from a chain of member pointers (setMember,
 * portMember, flnetMember, portArray). The ref overloads wrap that pointer in the FieldRef
 * variant. The place helpers fill a FilePlace with the area, offset, size, Display stride and
 * first version. Readers, writers and checks take the rows through setFields() in table order (set
 * fields, then port fields, then FL-net fields) and call fieldPath() to name one in a message.
 */
#include "settings/setfields.h"

#include "settings/setfile.h"

namespace quellmar {

namespace {

// The member reached through a chain of member pointers, from the set, a port or its FL-net
// parameters.
template <auto... Path> auto& setMember(CommSet& set, int)
{
    // A left fold over `.*`: each member pointer is applied to the result of the previous one, so
    // Path = &P::flow, &F::fOutxCtsFlow would reach ….flow.fOutxCtsFlow. The unnamed int keeps the
    // FieldAccess signature, so set fields share the pointer type of port fields.
    return (set.*....*Path);
}
template <auto... Path> auto& portMember(CommSet& set, int port)
{
    // `port` must be a valid index into set.ports; it is not checked here.
    return (set.ports[std::size_t(port)].*....*Path);
}
template <auto... Path> auto& flnetMember(CommSet& set, int port)
{
    return (set.ports[std::size_t(port)].flnetParams.*....*Path);
}
template <auto... Path> auto portArray(CommSet& set, int port)
{
    // The array member is returned as a span over its own storage, so writes through the span
    // change the set. Its element type is taken from the member type's value_type.
    auto& array = portMember<Path...>(set, port);
    return std::span<typename std::remove_reference_t<decltype(array)>::value_type>(array);
}

template <typename T> FieldRef ref(T& (*access)(CommSet&, int))
{
    return FieldRef(access);
}
template <typename T> FieldRef ref(std::span<T> (*access)(CommSet&, int))
{
    return FieldRef(access);
}
template <auto... Path> FieldRef inSet()
{
    // Taking the address of the instantiated template yields a plain function pointer, which is
    // what FieldRef holds.
    return ref(&setMember<Path...>);
}
template <auto... Path> FieldRef inPort()
{
    return ref(&portMember<Path...>);
}
template <auto... Path> FieldRef inFlnet()
{
    return ref(&flnetMember<Path...>);
}
template <auto... Path> FieldRef arrayInPort()
{
    return ref(&portArray<Path...>);
}
ByteBuffer& scriptText(CommSet& set, int port)
{
    return set.scriptTexts[std::size_t(port)];
}

// Fields placed with kOldest are held by every version the reader accepts, so no older file leaves
// them at their defaults.
constexpr int kOldest = kSetFileOldestVersion;
constexpr FilePlace header(int offset)
{
    // Every header field takes 4 bytes and is held once, so it has no stride.
    return {FileArea::Header, offset, 4, 0, kOldest};
}
constexpr FilePlace connection(int offset, int size = 4)
{
    return {FileArea::Connection, offset, size, 0, kOldest};
}
constexpr FilePlace behaviour(int offset, int size = 4, int since = kOldest)
{
    // `since` lets a block field be added after the oldest version: a file older than `since`
    // skips it, and the member keeps its default.
    return {FileArea::Behaviour, offset, size, 0, since};
}
constexpr FilePlace display(int offset, int size = 4, int portStride = 0)
{
    // Port 2's value lies at kDisplayBlock + portStride + offset. For example, logBackColor
    // (offset 0, stride 16) puts Port 2 at byte 16 of the display block.
    return {FileArea::Display, offset, size, portStride, kOldest};
}
// Item `place` of the sequence, first in file version `since`.
constexpr FilePlace item(int place, int since, int size = 0)
{
    // `place` is the index in the item sequence, and a port field takes `place` and `place + 1`.
    // For example, randomAreas at 2 uses 2 and 3, so the next field, dllName, starts at 4. A size
    // of 0 allows any length.
    return {FileArea::Item, place, size, 0, since};
}
constexpr FilePlace flnetRecord(int offset, int size = 4)
{
    // FL-net fields appear only from kSetFileFlnetVersion, since the record itself starts there.
    return {FileArea::Flnet, offset, size, 0, kSetFileFlnetVersion};
}

// The range bounds are int64, so an int32 maximum and the unchecked full-type default can be told
// apart.
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
// Default-constructed, both bounds sit at the int64 limits, so checked() returns false and no
// range check runs.
constexpr FieldRange kAnyValue{}; // texts, buffers and fields without a check
// Both bounds are inclusive: values(0, 2) allows 0, 1 and 2.
constexpr FieldRange values(std::int64_t min, std::int64_t max)
{
    return {min, max};
}
constexpr FieldRange kFlag = values(0, 1);
const char* const kFlagMeaning = "0 = off, 1 = on";
const char* const kMilliseconds = "milliseconds";
const char* const kBytes = "bytes";
const char* const kLineMeaning = "0 = off, 1 = on, 2 = handshake";

using enum FieldScope;
using enum BytesForm;
using P = PortSettings;
using F = FlowValues;

// A row: JSON key, scope, member, place in the file (an item's place in the item sequence and
// the file version that added it), the values the program runs with and what they mean, and
// for byte fields how JSON shows them.
const SetField kFields[] = {
    // the set
    {"setName", Set, inSet<&CommSet::setName>(), item(0, 100), kAnyValue, "", Text},
    {"comment", Set, inSet<&CommSet::comment>(), item(1, 100), kAnyValue, "", Text},
    {"autoStart", Set, inSet<&CommSet::autoStart>(), header(32), kFlag, kFlagMeaning},
    {"dateFormat", Set, inSet<&CommSet::dateFormat>(), display(32), kFlag,
     "0 = date and time, 1 = time only"},
    {"sendData", Set, inSet<&CommSet::sendData>(), item(8, 100)},
    {"sendMarkers", Set, inSet<&CommSet::sendMarkers>(), item(11, 102)},
    {"detailMarkers", Set, inSet<&CommSet::detailMarkers>(), item(12, 102)},

    // a port: connection and line
    {"portEnabled", Port, inPort<&P::portEnabled>(), connection(0), kFlag, kFlagMeaning},
    // An enabled port must be 3 (serial); the reader and writer check that, not the range.
    {"commType", Port, inPort<&P::commType>(), connection(4)},
    {"devicePath", Port, inPort<&P::devicePath>(),
     connection(kDevicePathOffset, kMaxDevicePathLength + 1), kAnyValue, "", Path},
    {"comPort", Port, inPort<&P::comPort>(), connection(88), values(0, 255),
     "0 = COM1 (/dev/ttyS0), 1 = COM2, ..."},
    {"baudRate", Port, inPort<&P::baudRate>(), connection(92), values(1, kMax), "bits per second"},
    {"dataBits", Port, inPort<&P::dataBits>(), connection(96), values(0, 4),
     "0 = 8 bits, 1 = 7, 2 = 6, 3 = 5, 4 = 4"},
    {"parity", Port, inPort<&P::parity>(), connection(100), values(0, 4),
     "0 = none, 1 = odd, 2 = even, 3 = mark, 4 = space"},
    {"stopBits", Port, inPort<&P::stopBits>(), connection(104), values(0, 2),
     "0 = 1, 1 = 1.5, 2 = 2"},
    {"flowMode", Port, inPort<&P::flowMode>(), connection(108), values(0, 1),
     "0 = the driver's own flow control, 1 = the fields fOutxCtsFlow to XoffChar"},
    {"fOutxCtsFlow", Port, inPort<&P::flow, &F::fOutxCtsFlow>(), connection(132), kFlag,
     kFlagMeaning},
    {"fOutxDsrFlow", Port, inPort<&P::flow, &F::fOutxDsrFlow>(), connection(136), kFlag,
     kFlagMeaning},
    {"fDtrControl", Port, inPort<&P::flow, &F::fDtrControl>(), connection(140), values(0, 2),
     kLineMeaning},
    {"fRtsControl", Port, inPort<&P::flow, &F::fRtsControl>(), connection(144), values(0, 2),
     kLineMeaning},
    {"fDsrSensitivity", Port, inPort<&P::flow, &F::fDsrSensitivity>(), connection(148), kFlag,
     kFlagMeaning},
    {"fInX", Port, inPort<&P::flow, &F::fInX>(), connection(152), kFlag, kFlagMeaning},
    {"fOutX", Port, inPort<&P::flow, &F::fOutX>(), connection(156), kFlag, kFlagMeaning},
    {"fTXContinueOnXoff", Port, inPort<&P::flow, &F::fTXContinueOnXoff>(), connection(160), kFlag,
     kFlagMeaning},
    {"XonLim", Port, inPort<&P::flow, &F::XonLim>(), connection(164), values(0, 65535), kBytes},
    {"XoffLim", Port, inPort<&P::flow, &F::XoffLim>(), connection(168), values(0, 65535), kBytes},
    {"XonChar", Port, inPort<&P::flow, &F::XonChar>(), connection(172), values(0, 255),
     "a byte value"},
    {"XoffChar", Port, inPort<&P::flow, &F::XoffChar>(), connection(176), values(0, 255),
     "a byte value"},
    {"rxQueueSize", Port, inPort<&P::rxQueueSize>(), connection(124), values(0, kMax), kBytes},
    {"txQueueSize", Port, inPort<&P::txQueueSize>(), connection(128), values(0, kMax), kBytes},
    {"rxLimit", Port, inPort<&P::rxLimit>(), connection(8), values(1, kMax), kBytes},
    {"retryPeriod", Port, inPort<&P::retryPeriod>(), connection(112), values(0, kMax),
     "milliseconds, 0 = no retry"},

    // a port: receive framing
    {"frameMode", Port, inPort<&P::frameMode>(), connection(116), values(0, 4),
     "0 = raw, 1 = fixed size, 2 = delimiter characters, 3 = a byte sequence, 4 = an idle gap"},
    {"frameSize", Port, inPort<&P::frameSize>(), connection(120), values(1, kMax), kBytes},
    {"frameChars", Port, inPort<&P::frameChars>(), item(9, 101)},
    {"frameSequence", Port, inPort<&P::frameSequence>(), item(17, 104)},
    // The connection block is full; the gap lies in the behaviour block.
    {"frameGap", Port, inPort<&P::frameGap>(), behaviour(60, 4, 104), values(0, kMaxFrameGap),
     "milliseconds, 0 = 3.5 character times at the line settings"},

    // a port: behaviour
    {"idleDisconnect", Port, inPort<&P::idleDisconnect>(), behaviour(0), kFlag, kFlagMeaning},
    {"idlePeriod", Port, inPort<&P::idlePeriod>(), behaviour(4), values(1, kMax), kMilliseconds},
    {"autoSend", Port, inPort<&P::autoSend>(), behaviour(8), kFlag, kFlagMeaning},
    {"autoSendPeriod", Port, inPort<&P::autoSendPeriod>(), behaviour(12), values(1, kMax),
     kMilliseconds},
    {"randomArea", Port, inPort<&P::randomArea>(), behaviour(16), kFlag, kFlagMeaning},
    {"randomPerSend", Port, inPort<&P::randomPerSend>(), behaviour(20), kFlag, kFlagMeaning},
    {"randomPeriod", Port, inPort<&P::randomPeriod>(), behaviour(24), values(0, kMax), "seconds"},
    {"randomAreas", Port, inPort<&P::randomAreas>(), item(2, 100)},
    {"disconnectAfterSend", Port, inPort<&P::disconnectAfterSend>(), behaviour(28), kFlag,
     kFlagMeaning},
    {"disconnectAfterReceive", Port, inPort<&P::disconnectAfterReceive>(), behaviour(32), kFlag,
     kFlagMeaning},
    {"replyOnReceive", Port, inPort<&P::replyOnReceive>(), behaviour(36), kFlag, kFlagMeaning},
    {"replyTarget", Port, inPort<&P::replyTarget>(), behaviour(40), values(0, 2),
     "0 = the receiving port, 1 = Port 1, 2 = Port 2"},
    {"replyKind", Port, inPort<&P::replyKind>(), behaviour(44), values(0, 2),
     "0 = the send data, 1 = echo, 2 = replyByte repeated"},
    {"replyByte", Port, inPort<&P::replyByte>(), behaviour(48, 1)},
    {"scriptMode", Port, inPort<&P::scriptMode>(), behaviour(56), kFlag, kFlagMeaning},
    {"scriptText", Port, ref(&scriptText), item(15, 103), kAnyValue, "", Text},
    {"extensionMode", Port, inPort<&P::extensionMode>(), behaviour(52), kFlag, kFlagMeaning},
    {"dllName", Port, inPort<&P::dllName>(), item(4, 100), kAnyValue, "", Text},
    {"dllSettings", Port, inPort<&P::dllSettings>(), item(6, 100)},

    // a port: log display
    {"logBackColor", Port, inPort<&P::logBackColor>(), display(0, 4, 16)},
    {"logTextColor", Port, arrayInPort<&P::logTextColor>(), display(4, 12, 16)},
    {"logShow", Port, arrayInPort<&P::logShow>(), display(36, 12, 12)},

    // a port: reserved for other communication types, kept as they are
    {"socketParams", Port, arrayInPort<&P::socketParams>(), connection(12, 4 * kSocketParamCount)},
    {"socketOptions", Port, inPort<&P::socketOptions>(), item(13, 102, kSocketOptionsSize)},

    // a port's FL-net parameters
    {"address", Flnet, inFlnet<&FlnetParams::address>(), flnetRecord(0)},
    {"nodeNumber", Flnet, inFlnet<&FlnetParams::nodeNumber>(), flnetRecord(4, 2)},
    {"name", Flnet, inFlnet<&FlnetParams::name>(), flnetRecord(6, kMaxFlnetNameLength + 1),
     kAnyValue, "", Text},
    {"area1Top", Flnet, inFlnet<&FlnetParams::area1Top>(), flnetRecord(24)},
    {"area1Size", Flnet, inFlnet<&FlnetParams::area1Size>(), flnetRecord(28)},
    {"area2Top", Flnet, inFlnet<&FlnetParams::area2Top>(), flnetRecord(32)},
    {"area2Size", Flnet, inFlnet<&FlnetParams::area2Size>(), flnetRecord(36)},
    {"tokenWatchTime", Flnet, inFlnet<&FlnetParams::tokenWatchTime>(), flnetRecord(40)},
    {"minFrameInterval", Flnet, inFlnet<&FlnetParams::minFrameInterval>(), flnetRecord(44)},
};

} // namespace

std::span<const SetField> setFields()
{
    // The span covers the whole static array, and its length is deduced from the array.
    return kFields;
}

QString fieldPath(const SetField& field, int port)
{
    // Keys are plain ASCII literals, so a Latin-1 conversion keeps them unchanged.
    const QString key = QString::fromLatin1(field.key);
    switch (field.scope) {
    // A set field has no port, and `port` is ignored.
    case FieldScope::Set:
        return key;
    case FieldScope::Port:
        // The chained arg() calls fill %1 with the port and then %2 with the key. Port 1 with
        // baudRate gives "ports[1].baudRate".
        return QStringLiteral("ports[%1].%2").arg(port).arg(key);
    case FieldScope::Flnet:
        return QStringLiteral("ports[%1].flnetParams.%2").arg(port).arg(key);
    }
    // A scope value outside the three named cases falls back to the bare key.
    return key;
}

} // namespace quellmar
