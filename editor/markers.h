#pragma once
// Markers: coloured byte ranges of a hex editor with a comment. A list of them is stored as a
// marker array (in the communication set) and in marker files (".mrk": "KRAM" and an array).

#include "platform/types.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace quellmar {

using ColorRef = std::uint32_t; // 0x00BBGGRR

struct Marker
{
    std::int32_t start = 0;  // first byte index covered
    std::int32_t length = 0; // bytes covered: start..start+length-1
    ColorRef textColor = 0;
    ColorRef backColor = 0;
    ByteBuffer comment; // Shift-JIS, without the terminating zero

    friend bool operator==(const Marker&, const Marker&) = default;
};

// One record of a marker array: length (21 + comment bytes), start, length, text colour,
// background, comment, zero byte; little-endian.
constexpr qsizetype kMarkerHeadSize = 20;
constexpr qsizetype kMarkerMinRecord = kMarkerHeadSize + 1;

// The markers of an array, in order. A record shorter than 21 bytes or running past the end of
// the array ends the walk: the markers before it are kept and `damagedAt` says where it lies.
struct MarkerArray
{
    std::vector<Marker> markers;
    std::optional<qsizetype> damagedAt; // offset of the first damaged record

    bool complete() const { return !damagedAt; }
};

MarkerArray decodeMarkerArray(const ByteBuffer& array);
ByteBuffer encodeMarkerArray(const std::vector<Marker>& markers);

// Marker files.
constexpr char kMarkerFileMagic[] = "KRAM";

enum class MarkerFileFailure {
    CannotRead,    // the file cannot be opened or read whole
    NotMarkerFile, // it does not start with "KRAM"
    DamagedRecord, // a record's length is below 21 or runs past the end of the file
};

struct MarkerFileRead
{
    std::vector<Marker> markers; // what was read before any failure
    std::optional<MarkerFileFailure> failure;
    qsizetype damagedOffset = -1; // DamagedRecord: file offset of the record
    IoError ioError;              // CannotRead: the call that failed

    bool ok() const { return !failure; }
};

// The markers of the bytes of a marker file.
MarkerFileRead parseMarkerFile(const ByteBuffer& fileBytes);
// The bytes of a marker file holding `markers`.
ByteBuffer markerFileBytes(const std::vector<Marker>& markers);

// Reads the file whole and parses it.
MarkerFileRead readMarkerFile(const QString& path);
// Writes the file; an existing file is replaced only once the new one is complete. A path that
// names something other than a regular file (a FIFO, a device) is refused: its action says why.
Result<void> writeMarkerFile(const QString& path, const std::vector<Marker>& markers);

} // namespace quellmar
