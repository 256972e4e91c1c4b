/*
 * Reads and writes marker arrays and marker files. readMarkerFile loads a whole regular file with
 * readWholeFile, then parseMarkerFile checks the four-byte magic and passes the rest to
 * decodeMarkerArray. decodeMarkerArray walks the records by their own length fields and stops at
 * the first bad one, keeping the markers before it. Writing puts the magic in front of
 * encodeMarkerArray's bytes and gives them to replaceFileWhole, then turns a failed step into an
 * error that names the call.
 */
#include "editor/markers.h"

#include "platform/regularfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellmar {

namespace {

// The four characters of kMarkerFileMagic, without its terminating zero.
constexpr qsizetype kMagicSize = 4;
// Larger files are refused rather than read: no editor holds that many markers.
constexpr qint64 kMaxMarkerFileSize = qint64(1) << 30;

// Reads one record at `offset`; nullopt when its length field is below 21 or the record runs
// past `size`.
std::optional<Marker> readRecord(const char* base, qsizetype size, qsizetype offset,
                                 qsizetype& recordLength)
{
    // At least 21 bytes must remain before the 20-byte head and the length word are read, so no
    // read passes the buffer.
    if (size - offset < kMarkerMinRecord) return std::nullopt;
    const char* p = base + offset;
    // The field is read as signed, so a value with the top bit set is negative and fails the
    // minimum check. Widening to 64 bits keeps the comparison with size - offset exact.
    const auto length = std::int64_t(std::int32_t(readLe32(p)));
    if (length < kMarkerMinRecord || length > size - offset) return std::nullopt;
    Marker m;
    m.start = std::int32_t(readLe32(p + 4));
    m.length = std::int32_t(readLe32(p + 8));
    m.textColor = readLe32(p + 12);
    m.backColor = readLe32(p + 16);
    // The comment ends at its zero byte, or at the end of the record when a damaged record
    // has none.
    const char* text = p + kMarkerHeadSize;
    // room is at least 1 because length is at least 21. A length of 26 gives 6 bytes, which hold a
    // 5-byte comment and its zero.
    const auto room = std::size_t(length - kMarkerHeadSize);
    const void* zero = std::memchr(text, 0, room);
    m.comment = ByteBuffer(text, zero ? static_cast<const char*>(zero) - text : qsizetype(room));
    // The walk goes on by the stated length, so any bytes after the comment's zero inside the
    // record are skipped.
    recordLength = qsizetype(length);
    return m;
}

Result<ByteBuffer> readWholeFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // A FIFO or a device is refused without waiting in its open.
    auto opened = openRegularFile(path, O_RDONLY);
    if (!opened)
        return IoError{opened.error().errnoValue,
                       opened.error().step == FileFailure::NotRegular
                           ? describeFileFailure(path, opened.error()).toStdString()
                           : "open " + name.toStdString()};
    const int fd = opened->get();
    struct stat st = {};
    if (::fstat(fd, &st) != 0) return IoError{errno, "fstat " + name.toStdString()};
    // The size is checked before the buffer is allocated, so an oversized file is refused without
    // allocating it.
    if (st.st_size > kMaxMarkerFileSize) return IoError{EFBIG, "read " + name.toStdString()};
    // The buffer can start uninitialized because the loop fills every byte before it is returned,
    // and each error path drops it.
    ByteBuffer bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return IoError{errno, "read " + name.toStdString()};
        if (n == 0) // the file is shorter than its length claims
            return IoError{EIO, "read " + name.toStdString()};
        done += n;
    }
    return bytes;
}

} // namespace

MarkerArray decodeMarkerArray(const ByteBuffer& array)
{
    MarkerArray result;
    const qsizetype size = array.size();
    qsizetype offset = 0;
    // An empty array gives no markers and no damage.
    while (offset < size) {
        qsizetype recordLength = 0;
        auto marker = readRecord(array.constData(), size, offset, recordLength);
        if (!marker) {
            // damagedAt counts from the start of `array`; parseMarkerFile adds the magic's length
            // to make it a file offset.
            result.damagedAt = offset;
            break;
        }
        result.markers.push_back(std::move(*marker));
        offset += recordLength;
    }
    return result;
}

ByteBuffer encodeMarkerArray(const std::vector<Marker>& markers)
{
    ByteBuffer out;
    for (const Marker& m : markers) {
        // The length written is 21 plus the comment size, which matches what readRecord accepts. A
        // comment holding a zero byte is cut at that zero when it is read back.
        appendLe32(out, std::uint32_t(kMarkerMinRecord + m.comment.size()));
        appendLe32(out, std::uint32_t(m.start));
        appendLe32(out, std::uint32_t(m.length));
        appendLe32(out, m.textColor);
        appendLe32(out, m.backColor);
        out.append(m.comment);
        out.append('\0');
    }
    return out;
}

MarkerFileRead parseMarkerFile(const ByteBuffer& fileBytes)
{
    MarkerFileRead result;
    // A file shorter than the magic, including an empty one, is NotMarkerFile.
    if (fileBytes.size() < kMagicSize || !fileBytes.startsWith(kMarkerFileMagic)) {
        result.failure = MarkerFileFailure::NotMarkerFile;
        return result;
    }
    MarkerArray array = decodeMarkerArray(fileBytes.mid(kMagicSize));
    // The markers read before a damaged record are returned along with the failure.
    result.markers = std::move(array.markers);
    if (array.damagedAt) {
        result.failure = MarkerFileFailure::DamagedRecord;
        result.damagedOffset = kMagicSize + *array.damagedAt;
    }
    return result;
}

ByteBuffer markerFileBytes(const std::vector<Marker>& markers)
{
    return ByteBuffer(kMarkerFileMagic) + encodeMarkerArray(markers);
}

MarkerFileRead readMarkerFile(const QString& path)
{
    auto bytes = readWholeFile(path);
    if (!bytes) {
        MarkerFileRead result;
        result.failure = MarkerFileFailure::CannotRead;
        result.ioError = bytes.error();
        return result;
    }
    return parseMarkerFile(*bytes);
}

Result<void> writeMarkerFile(const QString& path, const std::vector<Marker>& markers)
{
    const auto failure = replaceFileWhole(path, markerFileBytes(markers));
    if (!failure) return Ok{};
    const std::string name = QFile::encodeName(path).toStdString();
    switch (failure->step) {
    case FileFailure::NotRegular:
        // errno is 0 because this refusal comes from the kind of file, not from a failed call, and
        // reason names that kind.
        return IoError{0, QStringLiteral("%1 is %2").arg(path, failure->reason).toStdString()};
    case FileFailure::Open:
        return IoError{failure->errnoValue, "create " + name};
    case FileFailure::Write:
        return IoError{failure->errnoValue, "write " + name};
    // Commit leaves the switch for the final return, so every path returns an error that names a
    // call.
    case FileFailure::Commit:
        break;
    }
    return IoError{failure->errnoValue, "commit " + name};
}

} // namespace quellmar
