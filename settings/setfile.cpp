#include "settings/setfile.h"

#include "platform/regularfile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace quellmar {

namespace {

constexpr char kMark[4] = {'v', 'k', 'r', '\0'};
constexpr int kVersionOffset = 16;
constexpr int kAutoStartOffset = 32;
constexpr int kSocketParamsOffset = 12;
constexpr int kReplyByteOffset = 48;
constexpr int kDateFormatOffset = 32;
constexpr int kFlnetNameOffset = 6;
// A file that is not a regular file (a pipe, a device) is read up to this size; a regular file
// up to the largest length its header can state.
constexpr qint64 kMaxStreamedFileSize = 64 * 1024 * 1024;
constexpr qint64 kMaxFileSize = std::numeric_limits<std::uint32_t>::max();

constexpr int connectionBlock(int port)
{
    return kSetFileHeaderSize + port * kSetFileBlockSize;
}
constexpr int behaviourBlock(int port)
{
    return kSetFileHeaderSize + (2 + port) * kSetFileBlockSize;
}
constexpr int kDisplayBlock = kSetFileHeaderSize + 4 * kSetFileBlockSize;

constexpr int backColorOffset(int port)
{
    return kDisplayBlock + 16 * port;
}
constexpr int textColorOffset(int port, int kind)
{
    return kDisplayBlock + 16 * port + 4 + 4 * kind;
}
constexpr int logShowOffset(int port, int kind)
{
    return kDisplayBlock + 36 + 12 * port + 4 * kind;
}

struct IntField
{
    int offset;
    std::int32_t PortSettings::*member;
};

// The connection block's integers after portEnabled (0) and commType (4); socketParams fill
// 12..87 and the device path 180..255.
constexpr IntField kConnectionFields[] = {
    {8, &PortSettings::rxLimit},           {88, &PortSettings::comPort},
    {92, &PortSettings::baudRate},         {96, &PortSettings::dataBits},
    {100, &PortSettings::parity},          {104, &PortSettings::stopBits},
    {108, &PortSettings::flowMode},        {112, &PortSettings::retryPeriod},
    {116, &PortSettings::frameMode},       {120, &PortSettings::frameSize},
    {124, &PortSettings::rxQueueSize},     {128, &PortSettings::txQueueSize},
    {132, &PortSettings::fOutxCtsFlow},    {136, &PortSettings::fOutxDsrFlow},
    {140, &PortSettings::fDtrControl},     {144, &PortSettings::fRtsControl},
    {148, &PortSettings::fDsrSensitivity}, {152, &PortSettings::fInX},
    {156, &PortSettings::fOutX},           {160, &PortSettings::fTXContinueOnXoff},
    {164, &PortSettings::XonLim},          {168, &PortSettings::XoffLim},
    {172, &PortSettings::XonChar},         {176, &PortSettings::XoffChar},
};

// The behaviour block's integers; replyByte is the single byte at 48.
constexpr IntField kBehaviourFields[] = {
    {0, &PortSettings::idleDisconnect},
    {4, &PortSettings::idlePeriod},
    {8, &PortSettings::autoSend},
    {12, &PortSettings::autoSendPeriod},
    {16, &PortSettings::randomArea},
    {20, &PortSettings::randomPerSend},
    {24, &PortSettings::randomPeriod},
    {28, &PortSettings::disconnectAfterSend},
    {32, &PortSettings::disconnectAfterReceive},
    {36, &PortSettings::replyOnReceive},
    {40, &PortSettings::replyTarget},
    {44, &PortSettings::replyKind},
    {52, &PortSettings::extensionMode},
    {56, &PortSettings::scriptMode},
};

// The length-prefixed items in file order; the two FL-net records follow them.
enum class ItemKind { Text, Buffer, SocketOptions };
struct ItemInfo
{
    int version;
    ItemKind kind;
};
constexpr ItemInfo kItems[] = {
    {100, ItemKind::Text},   {100, ItemKind::Text},          {100, ItemKind::Buffer},
    {100, ItemKind::Buffer}, {100, ItemKind::Text},          {100, ItemKind::Text},
    {100, ItemKind::Buffer}, {100, ItemKind::Buffer},        {100, ItemKind::Buffer},
    {101, ItemKind::Buffer}, {101, ItemKind::Buffer},        {102, ItemKind::Buffer},
    {102, ItemKind::Buffer}, {102, ItemKind::SocketOptions}, {102, ItemKind::SocketOptions},
    {103, ItemKind::Buffer}, {103, ItemKind::Buffer},
};
constexpr int kItemCount = int(std::size(kItems));
constexpr int kFlnetVersion = 103;

// The field that item `index` of kItems holds; works for const and non-const sets.
template <typename Set> auto& itemField(Set& set, int index)
{
    switch (index) {
    case 0:
        return set.setName;
    case 1:
        return set.comment;
    case 2:
        return set.ports[0].randomAreas;
    case 3:
        return set.ports[1].randomAreas;
    case 4:
        return set.ports[0].dllName;
    case 5:
        return set.ports[1].dllName;
    case 6:
        return set.ports[0].dllSettings;
    case 7:
        return set.ports[1].dllSettings;
    case 8:
        return set.sendData;
    case 9:
        return set.ports[0].frameChars;
    case 10:
        return set.ports[1].frameChars;
    case 11:
        return set.sendMarkers;
    case 12:
        return set.detailMarkers;
    case 13:
        return set.ports[0].socketOptions;
    case 14:
        return set.ports[1].socketOptions;
    case 15:
        return set.scriptTexts[0];
    default:
        return set.scriptTexts[1];
    }
}

std::int32_t intAt(const ByteBuffer& file, int offset)
{
    return std::int32_t(readLe32(file.constData() + offset));
}

void putInt(ByteBuffer& file, int offset, std::int32_t value)
{
    writeLe32(file.data() + offset, std::uint32_t(value));
}

// The bytes before the first zero byte, at most `limit` of them.
ByteBuffer zeroTerminated(const char* data, qsizetype limit)
{
    const void* zero = std::memchr(data, 0, std::size_t(limit));
    const qsizetype length = zero ? static_cast<const char*>(zero) - data : limit;
    return ByteBuffer(data, length);
}

ByteBuffer cutAtZero(const ByteBuffer& text)
{
    const qsizetype zero = text.indexOf('\0');
    return zero < 0 ? text : text.left(zero);
}

// The connection block of one port: its line, flow and timing fields. An enabled port whose
// communication type is not the serial port (3) is refused right after those two fields (-6).
int readConnectionBlock(PortSettings& port, const ByteBuffer& file, int base)
{
    port.portEnabled = intAt(file, base);
    port.commType = intAt(file, base + 4);
    if (port.portEnabled != 0 && port.commType != 3) return SetFileBadCommType;
    for (const IntField& field : kConnectionFields)
        port.*field.member = intAt(file, base + field.offset);
    for (int slot = 0; slot < kSocketParamCount; ++slot)
        port.socketParams[std::size_t(slot)] = intAt(file, base + kSocketParamsOffset + 4 * slot);
    port.devicePath =
        zeroTerminated(file.constData() + base + kDevicePathOffset, kMaxDevicePathLength);
    return SetFileOk;
}

void readBehaviourBlock(PortSettings& port, const ByteBuffer& file, int base)
{
    for (const IntField& field : kBehaviourFields)
        port.*field.member = intAt(file, base + field.offset);
    port.replyByte = std::uint8_t(file.at(base + kReplyByteOffset));
}

void readDisplayBlock(CommSet& set, const ByteBuffer& file)
{
    for (int p = 0; p < kPortCount; ++p) {
        PortSettings& port = set.ports[std::size_t(p)];
        port.logBackColor = readLe32(file.constData() + backColorOffset(p));
        for (int kind = 0; kind < kLogKindCount; ++kind) {
            port.logTextColor[std::size_t(kind)] =
                readLe32(file.constData() + textColorOffset(p, kind));
            port.logShow[std::size_t(kind)] = intAt(file, logShowOffset(p, kind));
        }
    }
    set.dateFormat = intAt(file, kDateFormatOffset + kDisplayBlock);
}

// Walks the variable part; every read is checked against the end of the file.
class ItemCursor
{
public:
    ItemCursor(const ByteBuffer& file) : m_file(file) {}

    // The next `size` bytes, or nullopt when fewer are left.
    std::optional<ByteBuffer> take(qint64 size)
    {
        if (size > m_file.size() - m_pos) return std::nullopt;
        ByteBuffer bytes = m_file.mid(m_pos, qsizetype(size));
        m_pos += qsizetype(size);
        return bytes;
    }

    // A 4-byte length and that many bytes.
    std::optional<ByteBuffer> item()
    {
        const std::optional<ByteBuffer> length = take(4);
        if (!length) return std::nullopt;
        return take(qint64(readLe32(length->constData())));
    }

private:
    const ByteBuffer& m_file;
    qsizetype m_pos = kSetFileFixedSize;
};

void readFlnetRecord(FlnetParams& flnet, const ByteBuffer& record)
{
    const char* r = record.constData();
    flnet.address = readLe32(r);
    flnet.nodeNumber = readLe16(r + 4);
    flnet.name = zeroTerminated(r + kFlnetNameOffset, kMaxFlnetNameLength);
    flnet.area1Top = std::int32_t(readLe32(r + 24));
    flnet.area1Size = std::int32_t(readLe32(r + 28));
    flnet.area2Top = std::int32_t(readLe32(r + 32));
    flnet.area2Size = std::int32_t(readLe32(r + 36));
    flnet.tokenWatchTime = std::int32_t(readLe32(r + 40));
    flnet.minFrameInterval = std::int32_t(readLe32(r + 44));
}

// The variable-length items that the file's version has (texts, buffers, socket options), then
// from the network-parameter version on one fixed record a port; false when one runs past the
// end of the file.
bool readItems(CommSet& set, const ByteBuffer& file, int version)
{
    ItemCursor cursor(file);
    for (int i = 0; i < kItemCount && kItems[i].version <= version; ++i) {
        std::optional<ByteBuffer> bytes = cursor.item();
        if (!bytes) return false;
        switch (kItems[i].kind) {
        case ItemKind::Text:
            *bytes = cutAtZero(*bytes);
            break;
        case ItemKind::SocketOptions:
            bytes->truncate(kSocketOptionsSize);
            bytes->append(kSocketOptionsSize - bytes->size(), '\0');
            break;
        case ItemKind::Buffer:
            break;
        }
        itemField(set, i) = std::move(*bytes);
    }
    if (version < kFlnetVersion) return true;
    for (PortSettings& port : set.ports) {
        const std::optional<ByteBuffer> record = cursor.take(kFlnetRecordSize);
        if (!record) return false;
        readFlnetRecord(port.flnetParams, *record);
    }
    return true;
}

// Checks the mark, version, length and checksum, then reads the blocks and items into a set
// already reset to its defaults; the first failure's result code, SetFileOk when all is read.
int parseInto(CommSet& set, const ByteBuffer& file)
{
    if (std::memcmp(file.constData(), kMark, sizeof kMark) != 0) return SetFileBadMark;
    const std::int32_t version = intAt(file, kVersionOffset);
    if (version < kSetFileOldestVersion || version > kSetFileVersion) return SetFileBadVersion;
    if (qint64(readLe32(file.constData() + kSetFileLengthOffset)) != qint64(file.size()))
        return SetFileBadLength;
    if (readLe32(file.constData() + kSetFileChecksumOffset) != setFileChecksum(file))
        return SetFileBadChecksum;
    set.autoStart = intAt(file, kAutoStartOffset);
    for (int p = 0; p < kPortCount; ++p) {
        const int result = readConnectionBlock(set.ports[std::size_t(p)], file, connectionBlock(p));
        if (result != SetFileOk) return result;
    }
    for (int p = 0; p < kPortCount; ++p)
        readBehaviourBlock(set.ports[std::size_t(p)], file, behaviourBlock(p));
    readDisplayBlock(set, file);
    return readItems(set, file, version) ? SetFileOk : SetFileUnreadable;
}

std::optional<ByteBuffer> readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (!file.isSequential()) {
        const qint64 size = file.size();
        if (size > kMaxFileSize) return std::nullopt;
        ByteBuffer bytes = file.read(size);
        if (bytes.size() != size) return std::nullopt;
        return bytes;
    }
    ByteBuffer bytes;
    char chunk[64 * 1024];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0 || bytes.size() + n > kMaxStreamedFileSize) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(chunk, qsizetype(n));
    }
}

IoError unstorable(const QString& what)
{
    return IoError{0, what.toStdString()};
}

// A set the file cannot hold, or one the reader would refuse, is not written.
Result<void> checkStorable(const CommSet& set)
{
    for (int p = 0; p < kPortCount; ++p) {
        const PortSettings& port = set.ports[std::size_t(p)];
        const QString name = QStringLiteral("Port %1").arg(p + 1);
        if (port.devicePath.size() > kMaxDevicePathLength || port.devicePath.contains('\0'))
            return unstorable(QStringLiteral("the device path of %1 has %2 bytes or a zero byte; "
                                             "a set file holds at most %3 bytes")
                                  .arg(name)
                                  .arg(port.devicePath.size())
                                  .arg(kMaxDevicePathLength));
        if (cutAtZero(port.flnetParams.name).size() > kMaxFlnetNameLength)
            return unstorable(QStringLiteral("the FL-net name of %1 is longer than %2 bytes")
                                  .arg(name)
                                  .arg(kMaxFlnetNameLength));
        if (port.portEnabled != 0 && port.commType != 3)
            return unstorable(
                QStringLiteral("%1 is enabled (portEnabled 1%3) with communication "
                               "type %2; only 3 (COM) can be used, or portEnabled 0")
                    .arg(name)
                    .arg(port.commType)
                    .arg(p == 0 ? QStringLiteral(", the default of Port 1") : QString()));
    }
    return Ok{};
}

void writeConnectionBlock(ByteBuffer& file, const PortSettings& port, int base)
{
    putInt(file, base, port.portEnabled);
    putInt(file, base + 4, port.commType);
    for (const IntField& field : kConnectionFields)
        putInt(file, base + field.offset, port.*field.member);
    for (int slot = 0; slot < kSocketParamCount; ++slot)
        putInt(file, base + kSocketParamsOffset + 4 * slot, port.socketParams[std::size_t(slot)]);
    std::memcpy(file.data() + base + kDevicePathOffset, port.devicePath.constData(),
                std::size_t(port.devicePath.size()));
}

void writeBehaviourBlock(ByteBuffer& file, const PortSettings& port, int base)
{
    for (const IntField& field : kBehaviourFields)
        putInt(file, base + field.offset, port.*field.member);
    file[base + kReplyByteOffset] = char(port.replyByte);
}

void writeDisplayBlock(ByteBuffer& file, const CommSet& set)
{
    for (int p = 0; p < kPortCount; ++p) {
        const PortSettings& port = set.ports[std::size_t(p)];
        writeLe32(file.data() + backColorOffset(p), port.logBackColor);
        for (int kind = 0; kind < kLogKindCount; ++kind) {
            writeLe32(file.data() + textColorOffset(p, kind), port.logTextColor[std::size_t(kind)]);
            putInt(file, logShowOffset(p, kind), port.logShow[std::size_t(kind)]);
        }
    }
    putInt(file, kDisplayBlock + kDateFormatOffset, set.dateFormat);
}

void appendFlnetRecord(ByteBuffer& file, const FlnetParams& flnet)
{
    ByteBuffer record(kFlnetRecordSize, '\0');
    char* r = record.data();
    writeLe32(r, flnet.address);
    writeLe16(r + 4, flnet.nodeNumber);
    const ByteBuffer name = cutAtZero(flnet.name);
    std::memcpy(r + kFlnetNameOffset, name.constData(), std::size_t(name.size()));
    writeLe32(r + 24, std::uint32_t(flnet.area1Top));
    writeLe32(r + 28, std::uint32_t(flnet.area1Size));
    writeLe32(r + 32, std::uint32_t(flnet.area2Top));
    writeLe32(r + 36, std::uint32_t(flnet.area2Size));
    writeLe32(r + 40, std::uint32_t(flnet.tokenWatchTime));
    writeLe32(r + 44, std::uint32_t(flnet.minFrameInterval));
    file.append(record);
}

void appendItems(ByteBuffer& file, const CommSet& set)
{
    for (int i = 0; i < kItemCount; ++i) {
        ByteBuffer bytes = itemField(set, i);
        if (kItems[i].kind == ItemKind::Text) bytes = cutAtZero(bytes);
        if (kItems[i].kind == ItemKind::SocketOptions) {
            bytes.truncate(kSocketOptionsSize);
            bytes.append(kSocketOptionsSize - bytes.size(), '\0');
        }
        appendLe32(file, std::uint32_t(bytes.size()));
        file.append(bytes);
    }
    for (const PortSettings& port : set.ports)
        appendFlnetRecord(file, port.flnetParams);
}

} // namespace

int parseCommSetFile(CommSet& set, const ByteBuffer& file)
{
    // The format mark is checked first, also in a file too short to be a set: such a file is
    // not a set at all rather than a truncated one.
    const auto markBytes = std::min<std::size_t>(sizeof kMark, std::size_t(file.size()));
    const bool markMatches = std::memcmp(file.constData(), kMark, markBytes) == 0;
    if (file.size() < kSetFileFixedSize && markMatches) return SetFileUnreadable;
    // The set changes only when the whole file could be read: a truncated file is a read
    // failure, and a read failure leaves the set as it was.
    CommSet read = set;
    read.ResetToDefaults(false);
    const int result = markMatches ? parseInto(read, file) : SetFileBadMark;
    if (result != SetFileUnreadable) set = std::move(read);
    return result;
}

int ReadCommSetFile(CommSet& set, const QString& path)
{
    const std::optional<ByteBuffer> file = readWholeFile(path);
    if (!file) return SetFileUnreadable;
    return parseCommSetFile(set, *file);
}

QString setFileFailureReason(const QString& path, int result)
{
    if (const auto refused = notRegularReason(path)) return *refused;
    if (result == SetFileUnreadable) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return file.errorString();
        if (file.size() > kMaxFileSize)
            return QStringLiteral("larger than %1 bytes").arg(kMaxFileSize);
    }
    return setFileResultText(result);
}

QString setFileResultText(int result)
{
    switch (result) {
    case SetFileOk:
        return QStringLiteral("read");
    case SetFileUnreadable:
        return QStringLiteral("cannot be opened, read in full, or is truncated");
    case SetFileBadMark:
        return QStringLiteral("not a set file: wrong format mark");
    case SetFileBadVersion:
        return QStringLiteral("version outside 100..103");
    case SetFileBadLength:
        return QStringLiteral("length field differs from the file's length");
    case SetFileBadChecksum:
        return QStringLiteral("checksum mismatch");
    case SetFileBadCommType:
        return QStringLiteral("an enabled port has a communication type other than COM (3)");
    default:
        return QStringLiteral("unknown result");
    }
}

Result<ByteBuffer> serializeCommSetFile(const CommSet& set)
{
    if (const Result<void> storable = checkStorable(set); !storable) return storable.error();
    ByteBuffer file(kSetFileFixedSize, '\0');
    std::memcpy(file.data(), kMark, sizeof kMark);
    putInt(file, kVersionOffset, kSetFileVersion);
    putInt(file, kAutoStartOffset, set.autoStart);
    for (int p = 0; p < kPortCount; ++p) {
        writeConnectionBlock(file, set.ports[std::size_t(p)], connectionBlock(p));
        writeBehaviourBlock(file, set.ports[std::size_t(p)], behaviourBlock(p));
    }
    writeDisplayBlock(file, set);
    appendItems(file, set);
    if (file.size() > kMaxFileSize)
        return unstorable(QStringLiteral("the set needs %1 bytes; a set file holds at most %2")
                              .arg(file.size())
                              .arg(kMaxFileSize));
    sealSetFile(file);
    return file;
}

Result<void> writeCommSetFile(const CommSet& set, const QString& path)
{
    const Result<ByteBuffer> bytes = serializeCommSetFile(set);
    if (!bytes) return bytes.error();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        return IoError{0,
                       QStringLiteral("write %1: %2").arg(path, file.errorString()).toStdString()};
    return Ok{};
}

std::uint32_t setFileChecksum(const ByteBuffer& file)
{
    std::uint32_t sum = 0;
    const qsizetype whole = file.size() / 4 * 4;
    for (qsizetype i = 0; i < whole; i += 4) {
        if (i != kSetFileChecksumOffset) sum ^= readLe32(file.constData() + i);
    }
    if (whole < file.size() && whole != kSetFileChecksumOffset) {
        char last[4] = {0, 0, 0, 0};
        std::memcpy(last, file.constData() + whole, std::size_t(file.size() - whole));
        sum ^= readLe32(last);
    }
    return sum;
}

void sealSetFile(ByteBuffer& file)
{
    if (file.size() < kSetFileChecksumOffset + 4) return;
    writeLe32(file.data() + kSetFileLengthOffset, std::uint32_t(file.size()));
    writeLe32(file.data() + kSetFileChecksumOffset, setFileChecksum(file));
}

} // namespace quellmar
