#include "settings/setfile.h"

#include "platform/regularfile.h"
#include "settings/replyrules.h"
#include "settings/setfields.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace quellmar {

namespace {

constexpr char kMark[4] = {'v', 'k', 'r', '\0'};
constexpr int kVersionOffset = 16;
// A file that is not a regular file (a pipe, a device) is read up to this size; a regular file
// up to the largest length its header can state.
constexpr qint64 kMaxStreamedFileSize = 64 * 1024 * 1024;
constexpr qint64 kMaxFileSize = std::numeric_limits<std::uint32_t>::max();
// The fixed part's areas in the order the reader takes them.
constexpr FileArea kBlockAreas[] = {FileArea::Header, FileArea::Connection, FileArea::Behaviour,
                                    FileArea::Display};

constexpr int connectionBlock(int port)
{
    return kSetFileHeaderSize + port * kSetFileBlockSize;
}
constexpr int behaviourBlock(int port)
{
    return kSetFileHeaderSize + (2 + port) * kSetFileBlockSize;
}
constexpr int kDisplayBlock = kSetFileHeaderSize + 4 * kSetFileBlockSize;

// Where in the file a field of the fixed part lies for `port`.
int offsetIn(const FilePlace& place, int port)
{
    switch (place.area) {
    case FileArea::Connection:
        return connectionBlock(port) + place.offset;
    case FileArea::Behaviour:
        return behaviourBlock(port) + place.offset;
    case FileArea::Display:
        return kDisplayBlock + place.portStride * port + place.offset;
    default:
        return place.offset;
    }
}

// A set field is held once, a port's field for each port.
int portsOf(const SetField& field)
{
    return field.scope == FieldScope::Set ? 1 : kPortCount;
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

// Reading one field of a block or record from its first byte; a text takes the bytes before
// its terminating zero, at most size - 1 of them.
void decode(std::int32_t& value, const char* at, int)
{
    value = std::int32_t(readLe32(at));
}
void decode(std::uint32_t& value, const char* at, int)
{
    value = readLe32(at);
}
void decode(std::uint16_t& value, const char* at, int)
{
    value = readLe16(at);
}
void decode(std::uint8_t& value, const char* at, int)
{
    value = std::uint8_t(*at);
}
template <typename T> void decode(std::span<T> values, const char* at, int)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        decode(values[i], at + 4 * i, 4);
}
void decode(ByteBuffer& text, const char* at, int size)
{
    text = zeroTerminated(at, size - 1);
}

// Writing one field into its zero-filled place.
void encode(std::int32_t value, char* at, int)
{
    writeLe32(at, std::uint32_t(value));
}
void encode(std::uint32_t value, char* at, int)
{
    writeLe32(at, value);
}
void encode(std::uint16_t value, char* at, int)
{
    writeLe16(at, value);
}
void encode(std::uint8_t value, char* at, int)
{
    *at = char(value);
}
template <typename T> void encode(std::span<const T> values, char* at, int)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        encode(values[i], at + 4 * i, 4);
}
void encode(const ByteBuffer& text, char* at, int)
{
    const ByteBuffer bytes = cutAtZero(text); // a Shift-JIS text ends at its zero; a path has none
    std::memcpy(at, bytes.constData(), std::size_t(bytes.size()));
}

void readField(const SetField& field, CommSet& set, int port, const char* at)
{
    visitField(field, set, port, [&](auto&& member) { decode(member, at, field.place.size); });
}

void writeField(const SetField& field, const CommSet& set, int port, char* at)
{
    visitField(field, set, port, [&](auto&& member) { encode(member, at, field.place.size); });
}

bool refusedCommType(const PortSettings& port)
{
    return port.portEnabled != 0 && port.commType != 3;
}

// An item's bytes as the file keeps them: a text ends at its first zero byte, an item of fixed
// length is cut or padded with zero bytes to it.
ByteBuffer itemBytes(const SetField& field, ByteBuffer bytes)
{
    if (field.form == BytesForm::Text) bytes = cutAtZero(bytes);
    if (field.place.size > 0) {
        bytes.truncate(field.place.size);
        bytes.append(field.place.size - bytes.size(), '\0');
    }
    return bytes;
}

ByteBuffer& bytesOf(const SetField& field, CommSet& set, int port)
{
    return std::get<FieldAccess<ByteBuffer>>(field.member)(set, port);
}
const ByteBuffer& bytesOf(const SetField& field, const CommSet& set, int port)
{
    return bytesOf(field, const_cast<CommSet&>(set), port); // only read
}

// One item of the sequence after the blocks: a set field, or a port field of one port.
struct ItemSlot
{
    const SetField* field;
    int port;
};

// The items in file order.
const std::vector<ItemSlot>& itemSlots()
{
    static const std::vector<ItemSlot> sequence = [] {
        std::vector<ItemSlot> list;
        for (const SetField& field : setFields()) {
            if (field.place.area != FileArea::Item) continue;
            for (int port = 0; port < portsOf(field); ++port)
                list.push_back({&field, port});
        }
        std::sort(list.begin(), list.end(), [](const ItemSlot& a, const ItemSlot& b) {
            return a.field->place.offset + a.port < b.field->place.offset + b.port;
        });
        return list;
    }();
    return sequence;
}

// The fields of the header and the four blocks that the file's version has. A port's
// connection block is read in table order, and an enabled port whose communication type is
// not the serial port (3) is refused right after that field (-6).
int readBlocks(CommSet& set, const ByteBuffer& file, int version)
{
    for (const FileArea area : kBlockAreas) {
        for (int port = 0; port < kPortCount; ++port) {
            for (const SetField& field : setFields()) {
                if (field.place.area != area || field.place.since > version ||
                    port >= portsOf(field))
                    continue;
                readField(field, set, port, file.constData() + offsetIn(field.place, port));
                if (area == FileArea::Connection && refusedCommType(set.ports[std::size_t(port)]))
                    return SetFileBadCommType;
            }
        }
    }
    return SetFileOk;
}

void writeBlocks(ByteBuffer& file, const CommSet& set, int version)
{
    for (const SetField& field : setFields()) {
        if (field.place.area == FileArea::Item || field.place.area == FileArea::Flnet ||
            field.place.since > version)
            continue;
        for (int port = 0; port < portsOf(field); ++port)
            writeField(field, set, port, file.data() + offsetIn(field.place, port));
    }
}

// Walks the variable part; every read is checked against the end of the file.
class ItemCursor
{
public:
    ItemCursor(const ByteBuffer& file) : m_file(file) {}

    // The next `size` bytes, or nullopt when fewer are left.
    qint64 left() const { return m_file.size() - m_pos; }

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

// The reply rules item of each port, from the rules version on. The file's length and checksum
// are right when it is read, so a section that does not add up was written so, not cut off:
// SetFileBadRule, with `fault` naming the port's rules and what does not add up.
int readRuleItems(CommSet& set, ItemCursor& cursor, QString* fault)
{
    for (int port = 0; port < kPortCount; ++port) {
        const QString path = QStringLiteral("ports[%1].").arg(port);
        const std::optional<ByteBuffer> length = cursor.take(4);
        if (!length) {
            if (fault) *fault = path + QStringLiteral("replyRules: the file ends before it");
            return SetFileBadRule;
        }
        const std::uint32_t size = readLe32(length->constData());
        const std::optional<ByteBuffer> item = cursor.take(qint64(size));
        if (!item) {
            if (fault)
                *fault = path + QStringLiteral("replyRules: a section of %1 bytes runs past the "
                                               "file's end (%2 bytes left)")
                                    .arg(size)
                                    .arg(cursor.left());
            return SetFileBadRule;
        }
        auto rules = decodeReplyRules(*item);
        if (!rules) {
            if (fault) *fault = path + rules.error();
            return SetFileBadRule;
        }
        set.ports[std::size_t(port)].replyRules = std::move(*rules);
    }
    return SetFileOk;
}

// The variable-length items that the file's version has (texts, buffers, socket options), then
// from the FL-net version on one fixed record a port, and from the rules version on one item of
// reply rules a port. SetFileUnreadable when one runs past the end of the file, SetFileBadRule
// when a rules item does not hold rules.
int readItems(CommSet& set, const ByteBuffer& file, int version, QString* fault)
{
    ItemCursor cursor(file);
    for (const ItemSlot& slot : itemSlots()) {
        if (slot.field->place.since > version) continue;
        const std::optional<ByteBuffer> bytes = cursor.item();
        if (!bytes) return SetFileUnreadable;
        bytesOf(*slot.field, set, slot.port) = itemBytes(*slot.field, *bytes);
    }
    if (version < kSetFileFlnetVersion) return SetFileOk;
    for (int port = 0; port < kPortCount; ++port) {
        const std::optional<ByteBuffer> record = cursor.take(kFlnetRecordSize);
        if (!record) return SetFileUnreadable;
        for (const SetField& field : setFields()) {
            if (field.place.area == FileArea::Flnet && field.place.since <= version)
                readField(field, set, port, record->constData() + field.place.offset);
        }
    }
    if (version < kSetFileRulesVersion) return SetFileOk;
    return readRuleItems(set, cursor, fault);
}

void appendItems(ByteBuffer& file, const CommSet& set, int version)
{
    for (const ItemSlot& slot : itemSlots()) {
        if (slot.field->place.since > version) continue;
        const ByteBuffer bytes = itemBytes(*slot.field, bytesOf(*slot.field, set, slot.port));
        appendLe32(file, std::uint32_t(bytes.size()));
        file.append(bytes);
    }
    for (int port = 0; port < kPortCount; ++port) {
        ByteBuffer record(kFlnetRecordSize, '\0');
        for (const SetField& field : setFields()) {
            if (field.place.area == FileArea::Flnet && field.place.since <= version)
                writeField(field, set, port, record.data() + field.place.offset);
        }
        file.append(record);
    }
    if (version < kSetFileRulesVersion) return;
    for (int port = 0; port < kPortCount; ++port) {
        const ByteBuffer rules = encodeReplyRules(set.ports[std::size_t(port)].replyRules);
        appendLe32(file, std::uint32_t(rules.size()));
        file.append(rules);
    }
}

// Checks the mark, version, length and checksum, then reads the blocks and items into a set
// already reset to its defaults, and refuses rules that firstReplyRuleFault finds unsound (as
// `set make` does); the first failure's result code, SetFileOk when all is read. For
// SetFileBadRule `fault` says which rule and field, and why.
int parseInto(CommSet& set, const ByteBuffer& file, QString* fault = nullptr)
{
    if (std::memcmp(file.constData(), kMark, sizeof kMark) != 0) return SetFileBadMark;
    const std::int32_t version = intAt(file, kVersionOffset);
    if (version < kSetFileOldestVersion || version > kSetFileVersion) return SetFileBadVersion;
    if (qint64(readLe32(file.constData() + kSetFileLengthOffset)) != qint64(file.size()))
        return SetFileBadLength;
    if (readLe32(file.constData() + kSetFileChecksumOffset) != setFileChecksum(file))
        return SetFileBadChecksum;
    if (const int result = readBlocks(set, file, version); result != SetFileOk) return result;
    if (const int result = readItems(set, file, version, fault); result != SetFileOk) return result;
    if (const auto unsound = firstReplyRuleFault(set)) {
        if (fault) *fault = *unsound;
        return SetFileBadRule;
    }
    return SetFileOk;
}

// A regular file, or a pipe with a writer; nothing that could wait for ever (openInputFile).
std::optional<ByteBuffer> readWholeFile(const QString& path)
{
    const auto opened = openInputFile(path);
    if (!opened) return std::nullopt;
    QFile& file = **opened;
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
    for (const SetField& field : setFields()) {
        const bool textInBlock = std::holds_alternative<FieldAccess<ByteBuffer>>(field.member) &&
                                 field.place.area != FileArea::Item;
        for (int port = 0; textInBlock && port < portsOf(field); ++port) {
            const ByteBuffer& text = bytesOf(field, set, port);
            const int most = field.place.size - 1; // the rest is the terminating zero
            if (field.form == BytesForm::Path && (text.size() > most || text.contains('\0')))
                return unstorable(QStringLiteral("%1 has %2 bytes or a zero byte; a set file "
                                                 "holds at most %3 bytes")
                                      .arg(fieldPath(field, port))
                                      .arg(text.size())
                                      .arg(most));
            if (cutAtZero(text).size() > most)
                return unstorable(QStringLiteral("%1 is longer than %2 bytes")
                                      .arg(fieldPath(field, port))
                                      .arg(most));
        }
    }
    for (int p = 0; p < kPortCount; ++p) {
        const PortSettings& port = set.ports[std::size_t(p)];
        if (refusedCommType(port))
            return unstorable(
                QStringLiteral("Port %1 is enabled (portEnabled 1%3) with communication "
                               "type %2; only 3 (COM) can be used, or portEnabled 0")
                    .arg(p + 1)
                    .arg(port.commType)
                    .arg(p == 0 ? QStringLiteral(", the default of Port 1") : QString()));
    }
    if (const auto fault = firstReplyRuleFault(set)) return unstorable(*fault);
    return Ok{};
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
    // No unsound rule is kept: a refused file leaves the ports without rules.
    if (result == SetFileBadRule)
        for (PortSettings& port : read.ports)
            port.replyRules.clear();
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
    if (result == SetFileUnreadable) {
        // What the path names, looked at as the reader does: a device is not opened, a FIFO
        // without a writer is named as one.
        const auto opened = openInputFile(path);
        if (!opened) return opened.error().reason;
        if (!(*opened)->isSequential() && (*opened)->size() > kMaxFileSize)
            return QStringLiteral("larger than %1 bytes").arg(kMaxFileSize);
    }
    if (result == SetFileBadRule) {
        // Read again, to name the rule.
        CommSet read;
        QString fault;
        const std::optional<ByteBuffer> bytes = readWholeFile(path);
        if (bytes && bytes->size() >= kSetFileFixedSize &&
            parseInto(read, *bytes, &fault) == SetFileBadRule)
            return setFileResultText(result) + QStringLiteral(": ") + fault;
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
        return QStringLiteral("version outside %1..%2")
            .arg(kSetFileOldestVersion)
            .arg(kSetFileVersion);
    case SetFileBadLength:
        return QStringLiteral("length field differs from the file's length");
    case SetFileBadChecksum:
        return QStringLiteral("checksum mismatch");
    case SetFileBadCommType:
        return QStringLiteral("an enabled port has a communication type other than COM (3)");
    case SetFileBadRule:
        return QStringLiteral("a reply rule is unsound");
    default:
        return QStringLiteral("unknown result");
    }
}

int setFileVersionFor(const CommSet& set)
{
    for (int p = 0; p < kPortCount; ++p) {
        const PortSettings& port = set.ports[std::size_t(p)];
        if (!port.replyRules.empty() || port.frameMode == 3 || port.frameMode == 4)
            return kSetFileRulesVersion;
    }
    const CommSet defaults;
    for (const SetField& field : setFields()) {
        if (field.place.since <= kSetFilePlainVersion) continue;
        for (int port = 0; port < portsOf(field); ++port) {
            bool differs = false;
            visitField(field, set, port, [&](const auto& value) {
                visitField(field, defaults, port, [&](const auto& fallback) {
                    if constexpr (std::is_same_v<decltype(value), decltype(fallback)>) {
                        if constexpr (requires {
                                          value.size();
                                          value.begin();
                                      } &&
                                      !std::is_same_v<std::remove_cvref_t<decltype(value)>,
                                                      ByteBuffer>)
                            differs = !std::equal(value.begin(), value.end(), fallback.begin(),
                                                  fallback.end());
                        else
                            differs = value != fallback;
                    }
                });
            });
            if (differs) return kSetFileVersion;
        }
    }
    return kSetFilePlainVersion;
}

Result<ByteBuffer> serializeCommSetFile(const CommSet& set)
{
    if (const Result<void> storable = checkStorable(set); !storable) return storable.error();
    ByteBuffer file(kSetFileFixedSize, '\0');
    std::memcpy(file.data(), kMark, sizeof kMark);
    const int version = setFileVersionFor(set);
    putInt(file, kVersionOffset, version);
    writeBlocks(file, set, version);
    appendItems(file, set, version);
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
    const auto failure = replaceFileWhole(path, *bytes);
    if (!failure) return Ok{};
    const QString text = failure->step == FileFailure::NotRegular
                             ? QStringLiteral("%1 is %2").arg(path, failure->reason)
                             : QStringLiteral("write %1: %2").arg(path, failure->reason);
    return IoError{0, text.toStdString()};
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
