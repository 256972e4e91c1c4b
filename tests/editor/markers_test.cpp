/*
 * Tests the marker file format: the magic "KRAM" followed by records, each made of a 32-bit
 * little-endian record length, start, length, text colour and background, then the comment and a
 * zero. A golden byte image checks the writer exactly. The same image, cut short or altered,
 * checks that parsing stops at the damage, reports where it was, and keeps the records read before
 * it. Round trips go through encodeMarkerArray and decodeMarkerArray for the record array,
 * markerFileBytes and parseMarkerFile for bytes, and writeMarkerFile and readMarkerFile for real
 * files.
 */
#include "editor/markers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace quellmar;

namespace {

Marker marker(std::int32_t start, std::int32_t length, ColorRef text, ColorRef back,
              const ByteBuffer& comment)
{
    return Marker{start, length, text, back, comment};
}

ByteBuffer readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty buffer, which then fails the comparison that
    // follows.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : ByteBuffer();
}

void writeFile(const QString& path, const ByteBuffer& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // An ASSERT inside a void helper returns only from the helper, so the calling test keeps
    // running after a failed write.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The second marker's colours show the byte order on disk: 0x00112233 is stored as 33 22 11 00.
const std::vector<Marker> kTwoMarkers = {
    marker(5, 3, 0x000000FF, 0x00CCCCFF, "AB"),
    // "テスト" in Shift-JIS; negative start and a large length are stored as they are.
    marker(-1, 0x10000, 0x00112233, 0x00445566, ByteBuffer("\x83\x65\x83\x58\x83\x67")),
};

// The file as it must be on disk, byte for byte.
const ByteBuffer kTwoMarkersFile = ByteBuffer::fromHex("4b52414d"     // "KRAM"
                                                       "17000000"     // 21 + 2
                                                       "05000000"     // start
                                                       "03000000"     // length
                                                       "ff000000"     // text colour
                                                       "ffcccc00"     // background
                                                       "414200"       // "AB", zero
                                                       "1b000000"     // 21 + 6
                                                       "ffffffff"     // start -1
                                                       "00000100"     // length 0x10000
                                                       "33221100"     // text colour
                                                       "66554400"     // background
                                                       "836583588367" // "テスト"
                                                       "00");

} // namespace

TEST(Markers, WrittenFileMatchesTheRecordLayoutByteForByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("golden.mrk");
    // The write must produce exactly the golden bytes, and reading them back must give equal
    // markers, so writer and reader agree on every field, including the negative start.
    ASSERT_TRUE(writeMarkerFile(path, kTwoMarkers).ok());
    EXPECT_EQ(readFile(path).toHex(), kTwoMarkersFile.toHex());

    const MarkerFileRead read = readMarkerFile(path);
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(read.markers, kTwoMarkers);
}

TEST(Markers, ArrayRoundTripsAndAnEmptyListIsJustTheMagic)
{
    const ByteBuffer array = encodeMarkerArray(kTwoMarkers);
    // mid(4) drops the magic, leaving only the records. The first record is 23 bytes: 20 for its
    // five 32-bit fields and 3 for "AB" and its zero.
    EXPECT_EQ(array, kTwoMarkersFile.mid(4));
    const MarkerArray decoded = decodeMarkerArray(array);
    EXPECT_TRUE(decoded.complete());
    EXPECT_EQ(decoded.markers, kTwoMarkers);

    // With no markers the file is just the four magic bytes, and parsing those bytes succeeds with
    // an empty list.
    EXPECT_EQ(markerFileBytes({}), ByteBuffer("KRAM"));
    const MarkerFileRead empty = parseMarkerFile(ByteBuffer("KRAM"));
    EXPECT_TRUE(empty.ok());
    EXPECT_TRUE(empty.markers.empty());
}

TEST(Markers, WritingReplacesAnExistingFileAndReportsAnUnwritablePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("m.mrk");
    writeFile(path, ByteBuffer(1000, 'x'));
    // Writing over a 1000-byte file truncates it, so afterwards the file holds only the one
    // marker's bytes.
    ASSERT_TRUE(writeMarkerFile(path, {kTwoMarkers[0]}).ok());
    EXPECT_EQ(readFile(path), markerFileBytes({kTwoMarkers[0]}));

    const auto failed = writeMarkerFile(dir.filePath("missing/m.mrk"), kTwoMarkers);
    EXPECT_FALSE(failed.ok());
    // The error's action text contains the path that failed.
    EXPECT_NE(failed.error().action.find("missing/m.mrk"), std::string::npos);
}

TEST(Markers, MissingFileCannotBeRead)
{
    QTemporaryDir dir;
    const MarkerFileRead read = readMarkerFile(dir.filePath("none.mrk"));
    ASSERT_EQ(read.failure, MarkerFileFailure::CannotRead);
    // The errno from the failed open is kept, here ENOENT because the file does not exist.
    EXPECT_EQ(read.ioError.errnoValue, ENOENT);
    EXPECT_TRUE(read.markers.empty());
}

// Damaged and foreign files: every walk ends, never reads past the end, and keeps the markers
// before the damage.
TEST(Markers, TruncatedOrGarbageFilesFailWithoutLosingTheGoodRecords)
{
    // 4 + 23 keeps the magic and the whole first record, which ends at offset 27, where the second
    // record starts.
    const ByteBuffer good = kTwoMarkersFile.left(4 + 23); // "KRAM" and the "AB" marker
    struct Case
    {
        const char* name;
        ByteBuffer file;
        std::optional<MarkerFileFailure> failure;
        std::size_t markers;
        qsizetype damagedOffset;
    };
    // damagedOffset is -1 when the magic is wrong, and otherwise the offset of the record that
    // failed: 4 for the first record, 27 for the second. Lengths of 0 and 20 both fail. feffffff
    // read as a signed 32-bit value is -2.
    const Case cases[] = {
        {"empty file", ByteBuffer(), MarkerFileFailure::NotMarkerFile, 0, -1},
        {"short magic", ByteBuffer("KRA"), MarkerFileFailure::NotMarkerFile, 0, -1},
        {"other magic", ByteBuffer("MARK") + good.mid(4), MarkerFileFailure::NotMarkerFile, 0, -1},
        {"garbage", ByteBuffer::fromHex("00ff00ff00ff00ff00ff"), MarkerFileFailure::NotMarkerFile,
         0, -1},
        {"head cut short", good.left(4 + 20), MarkerFileFailure::DamagedRecord, 0, 4},
        {"comment cut short", good.left(good.size() - 1), MarkerFileFailure::DamagedRecord, 0, 4},
        {"second record cut", kTwoMarkersFile.left(kTwoMarkersFile.size() - 3),
         MarkerFileFailure::DamagedRecord, 1, 27},
        {"length 0 (would not advance)", ByteBuffer("KRAM") + ByteBuffer(21, '\0'),
         MarkerFileFailure::DamagedRecord, 0, 4},
        {"length 20", ByteBuffer::fromHex("4b52414d14000000") + ByteBuffer(20, '\0'),
         MarkerFileFailure::DamagedRecord, 0, 4},
        {"length past the end", ByteBuffer::fromHex("4b52414dffffff7f") + ByteBuffer(30, '\0'),
         MarkerFileFailure::DamagedRecord, 0, 4},
        {"negative length", ByteBuffer::fromHex("4b52414dfeffffff") + ByteBuffer(30, '\0'),
         MarkerFileFailure::DamagedRecord, 0, 4},
        {"good then trailing bytes", good + ByteBuffer("xyz"), MarkerFileFailure::DamagedRecord, 1,
         27},
        {"good then zero length", good + ByteBuffer(24, '\0'), MarkerFileFailure::DamagedRecord, 1,
         27},
    };
    for (const Case& c : cases) {
        const MarkerFileRead read = parseMarkerFile(c.file);
        EXPECT_EQ(read.failure, c.failure) << c.name;
        EXPECT_EQ(read.markers.size(), c.markers) << c.name;
        EXPECT_EQ(read.damagedOffset, c.damagedOffset) << c.name;
        // When records survive, the first must equal the good marker, so damage further on leaves
        // earlier records intact.
        if (c.markers > 0) {
            EXPECT_EQ(read.markers[0], kTwoMarkers[0]) << c.name;
        }
    }
}

TEST(Markers, TheCommentEndsAtItsZeroOrAtTheEndOfItsRecord)
{
    // Record of 25 bytes whose comment "A" is followed by a zero and padding, then a record
    // of 24 bytes whose comment has no zero at all.
    ByteBuffer array = ByteBuffer::fromHex("19000000"
                                           "01000000"
                                           "02000000"
                                           "03000000"
                                           "04000000"
                                           "4100424344"
                                           "18000000"
                                           "05000000"
                                           "06000000"
                                           "07000000"
                                           "08000000"
                                           "58595a5b");
    const MarkerArray decoded = decodeMarkerArray(array);
    // A comment without a zero is not damage: the record length alone bounds the comment, so the
    // array still counts as complete.
    EXPECT_TRUE(decoded.complete());
    ASSERT_EQ(decoded.markers.size(), 2u);
    // A length of 0x19 = 25 leaves 5 comment bytes; the comment stops at the zero and the three
    // bytes after it are skipped.
    EXPECT_EQ(decoded.markers[0], marker(1, 2, 3, 4, "A"));
    EXPECT_EQ(decoded.markers[1], marker(5, 6, 7, 8, "XYZ["));
}

TEST(Markers, ReadingThroughAFileKeepsTheMarkersBeforeTheDamage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.mrk");
    // Dropping the last 3 bytes cuts the second record, as in the parse case at offset 27; reading
    // from disk reports the same failure and keeps the first marker.
    writeFile(path, kTwoMarkersFile.left(kTwoMarkersFile.size() - 3));
    const MarkerFileRead read = readMarkerFile(path);
    EXPECT_EQ(read.failure, MarkerFileFailure::DamagedRecord);
    EXPECT_EQ(read.markers, std::vector<Marker>{kTwoMarkers[0]});
}
