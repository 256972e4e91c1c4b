#pragma once
// The communication set file (".vkr"): a 512-byte header, five 256-byte blocks (connection of
// Port 1 and Port 2, behaviour of Port 1 and Port 2, display) and the variable items of its
// version (100 to 104). Integers are little-endian, texts Shift-JIS. A set is written as version
// 103 unless it uses what only 104 holds, so older files and tools keep working.

#include "platform/types.h"
#include "settings/commset.h"

#include <QString>

namespace quellmar {

// Results of ReadCommSetFile, in the order the reader checks them.
enum SetFileResult : int {
    SetFileOk = 0,
    SetFileUnreadable = -1,  // cannot be opened or fully read; also a truncated file
    SetFileBadMark = -2,     // the first four bytes are not "vkr" and a zero byte
    SetFileBadVersion = -3,  // the version is outside 100..104
    SetFileBadLength = -4,   // the length field differs from the file's length
    SetFileBadChecksum = -5, // the checksum field differs from the checksum of the bytes
    SetFileBadCommType = -6, // an enabled port has a communication type other than COM (3)
    // A reply rule is unsound (version 104): a value out of range, a pattern that does not
    // parse, or a rules section that does not add up (its count, a length, bytes left over).
    SetFileBadRule = -7,
};

constexpr int kSetFileOldestVersion = 100;
constexpr int kSetFileVersion = 104;      // the newest version, read and written
constexpr int kSetFilePlainVersion = 103; // written for a set that needs nothing newer
constexpr int kSetFileRulesVersion = 104; // reply rules and frame modes 3 and 4
constexpr int kSetFileHeaderSize = 512;
constexpr int kSetFileBlockSize = 256;
constexpr int kSetFileFixedSize = kSetFileHeaderSize + 5 * kSetFileBlockSize;
constexpr int kSetFileLengthOffset = 24;
constexpr int kSetFileChecksumOffset = 28;
// The device path lives in bytes 180..255 of a port's connection block, zero-terminated.
constexpr int kDevicePathOffset = 180;
constexpr int kMaxDevicePathLength = kSetFileBlockSize - kDevicePathOffset - 1; // 75
// From this version on an FL-net record of each port follows the items.
constexpr int kSetFileFlnetVersion = 103;
constexpr int kFlnetRecordSize = 80;
constexpr int kMaxFlnetNameLength = 17; // 18 bytes with the terminating zero

// Reads the file at `path` into `set`. -1 leaves `set` unchanged (the file cannot be opened or
// read, is shorter than the fixed part, or an item runs past its end). Otherwise `set` is first
// reset to its defaults keeping its four paths; -2..-5 then leave it at that, -6 leaves
// the fields taken before the check (the header and the connection fields read so far), and -7
// leaves what was read without any reply rule.
int ReadCommSetFile(CommSet& set, const QString& path);

// The same from the bytes of a whole file.
int parseCommSetFile(CommSet& set, const ByteBuffer& file);

// Why reading `path` gave `result`, for a message naming the file: what is not a regular file,
// the system's word when it cannot be opened, or setFileResultText.
QString setFileFailureReason(const QString& path, int result);
// A short English description of a reader result: "checksum mismatch", ... For SetFileBadRule
// setFileFailureReason adds the rule, the field and what is wrong with it.
QString setFileResultText(int result);

// The version the writer gives `set`: 104 when a port has reply rules, frame mode 3 or 4, or a
// field of version 104 off its default; 103 otherwise.
int setFileVersionFor(const CommSet& set);

// The bytes of the file holding `set`, at setFileVersionFor(set). Fails for a set the file cannot
// hold: a device path longer than 75 bytes or with a zero byte, an FL-net name longer than 17
// bytes, an enabled port with a communication type other than 3 (the reader would refuse the file).
Result<ByteBuffer> serializeCommSetFile(const CommSet& set);

// Writes the file of `set` to `path`, replacing the file whole. A path that names something other
// than a regular file (a FIFO, a device) is refused and left as it is; the error's action says why.
Result<void> writeCommSetFile(const CommSet& set, const QString& path);

// The checksum of a file's bytes: the exclusive-or of its little-endian 32-bit words with the
// checksum field taken as zero; a final incomplete word is padded with zero bytes.
std::uint32_t setFileChecksum(const ByteBuffer& file);

// Stores the file's own length and checksum in its header (a no-op below 32 bytes).
void sealSetFile(ByteBuffer& file);

} // namespace quellmar
