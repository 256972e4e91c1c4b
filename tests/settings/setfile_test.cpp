/*
 * Tests the binary set file: a fixed part made of a header and per-port blocks at known offsets,
 * then length-prefixed items and two FL-net records, sealed by a length field and an XOR checksum.
 * A distinctive set is written and compared byte by byte with a layout built by hand, then read
 * back. Older versions are built by cutting the item list and resealing with withItems. Further
 * tests fix when the writer picks version 103 or 104, the order in which the reader's checks fail
 * and what each failure leaves in the set, how items are cut or padded to their kind, and what the
 * writer refuses.
 */
#include "settings/setfile.h"

#include "settings/setjson.h"
#include "support/testsets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace quellmar;
using quellmar::testing::distinctiveSet;
using quellmar::testing::kPort2Add;

namespace {

// Start offsets of the port blocks and of the display block. After the 512-byte header each area
// is 256 bytes long, and the items begin right after the display block.
constexpr int kConn1 = 512, kConn2 = 768, kBeh1 = 1024, kBeh2 = 1280, kDisplay = 1536;
constexpr int kItemsStart = 1792;

// A 4-byte little-endian word, built with the same writeLe32 the file code uses.
ByteBuffer le32(std::uint32_t v)
{
    ByteBuffer b(4, '\0');
    writeLe32(b.data(), v);
    return b;
}

// An item as the file holds it: its byte count as a little-endian word, then the bytes. item("")
// is just a zero count.
ByteBuffer item(const ByteBuffer& bytes)
{
    return le32(std::uint32_t(bytes.size())) + bytes;
}

// Reads the little-endian word at offset; the caller keeps offset + 4 within the buffer.
std::uint32_t u32At(const ByteBuffer& file, int offset)
{
    return readLe32(file.constData() + offset);
}

// Serializes through the code under test. On failure it records a test failure with the error's
// action text and returns an empty buffer, so the test goes on.
ByteBuffer serialize(const CommSet& set)
{
    const Result<ByteBuffer> bytes = serializeCommSetFile(set);
    EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : bytes.error().action);
    return bytes.ok() ? *bytes : ByteBuffer();
}

// The nineteen items of the distinctive set as the file holds them, built here by hand.
std::vector<ByteBuffer> distinctiveItems()
{
    // Each options buffer has 1024 bytes with distinct first and last bytes, so a shift or a cut
    // at either end shows.
    ByteBuffer options1(1024, '\0'), options2(1024, '\0');
    options1[0] = char(0xAB);
    options1[1023] = char(0xCD);
    options2[0] = char(0xAC);
    options2[1023] = char(0xCE);
    // An FL-net record is 80 bytes without a length prefix: a word at 0, a 16-bit value at 4, a
    // name from 6 up to 24, and six words from 24 counting 51 + i + k. The rest stays zero.
    ByteBuffer flnet1(80, '\0'), flnet2(80, '\0');
    const auto fillFlnet = [](ByteBuffer& r, std::uint32_t address, std::uint16_t node,
                              const char* name, std::int32_t k) {
        writeLe32(r.data(), address);
        writeLe16(r.data() + 4, node);
        std::memcpy(r.data() + 6, name, std::strlen(name));
        for (int i = 0; i < 6; ++i)
            writeLe32(r.data() + 24 + 4 * i, std::uint32_t(51 + i + k));
    };
    fillFlnet(flnet1, 0xC0A80001u, 0xBEEF, "node-one", 0);
    // Port 2's name is seventeen bytes, which with its zero byte fills the 18 bytes before offset
    // 24, and its six numbers are shifted by kPort2Add.
    fillFlnet(flnet2, 0xC0A80002u, 0xBEF0, "node-two-17-bytes", kPort2Add);
    // The items are listed in file order, as the later tests read them: 0 is the set name, 1 the
    // comment, 8 the send data, 9 and 10 the frame characters, 11 and 12 the markers, 13 and 14
    // the socket options, and 15 and 16 the script texts. The unprefixed FL-net records come last.
    return {
        item("\x8E\x8E\x8C\xB1\x83\x5A\x83\x62\x83\x67"),
        item("two ports"),
        item(ByteBuffer("\x01\x02", 2)),
        item("\x03"),
        item("ext1.so"),
        item("ext2.so"),
        item(ByteBuffer("\x00\xFF", 2)),
        item(""),
        item("HELLO\r\n"),
        item("\n"),
        item("\r\n"),
        item(ByteBuffer("\x10\x00", 2)),
        item("\x20"),
        item(options1),
        item(options2),
        item("print('1')"),
        item("-- \x82\x51"),
        flnet1,
        flnet2,
    };
}

// The fixed part of `file` followed by `items`, with length and checksum made right.
ByteBuffer withItems(const ByteBuffer& file, const std::vector<ByteBuffer>& items,
                     int version = 103)
{
    // Keeps the fixed part, writes the version at 16 and appends the given items. sealSetFile then
    // makes the file pass the length and checksum checks, so the reader reaches the items.
    ByteBuffer out = file.left(kItemsStart);
    writeLe32(out.data() + 16, std::uint32_t(version));
    for (const ByteBuffer& bytes : items)
        out += bytes;
    sealSetFile(out);
    return out;
}

} // namespace

TEST(SetFile, WriterPutsEveryFieldAtItsOffset)
{
    const ByteBuffer file = serialize(distinctiveSet());
    ASSERT_GE(file.size(), kItemsStart);
    // The file opens with a four-byte mark whose last byte is zero.
    EXPECT_EQ(file.left(4), ByteBuffer("vkr\0", 4));
    const struct
    {
        int offset;
        std::uint32_t value;
    } header[] = {{16, 103}, {24, std::uint32_t(file.size())}, {32, 1}};
    for (const auto& h : header)
        EXPECT_EQ(u32At(file, h.offset), h.value) << "header offset " << h.offset;

    // Offsets inside a port's block; Port 2 holds the same values plus 0x10000.
    const struct
    {
        int offset;
        std::uint32_t value;
    } connection[] =
        {
            {0, 1},       {8, 4100},   {12, 0x5000}, {48, 0x5009}, {84, 0x5012}, {88, 6},
            {92, 115200}, {96, 3},     {100, 4},     {104, 2},     {108, 1},     {112, 2500},
            {116, 12},    {120, 64},   {124, 8192},  {128, 16384}, {132, 13},    {136, 14},
            {140, 15},    {144, 16},   {148, 17},    {152, 18},    {156, 19},    {160, 20},
            {164, 1000},  {168, 3000}, {172, 0x21},  {176, 0x23},
        },
      behaviour[] = {
          {0, 31},  {4, 7000}, {8, 32},  {12, 1500}, {16, 33}, {20, 34}, {24, 35},
          {28, 36}, {32, 37},  {36, 38}, {40, 39},   {44, 40}, {52, 41}, {56, 42},
      };
    for (int port = 0; port < 2; ++port) {
        const std::uint32_t add = std::uint32_t(port * kPort2Add);
        for (const auto& c : connection)
            EXPECT_EQ(u32At(file, (port ? kConn2 : kConn1) + c.offset), c.value + add)
                << "connection block of Port " << port + 1 << " offset " << c.offset;
        // The comm type at offset 4 is 3 in both blocks and does not take the Port 2 addition, so
        // it is checked apart from the table.
        EXPECT_EQ(u32At(file, (port ? kConn2 : kConn1) + 4), 3u);
        for (const auto& b : behaviour)
            EXPECT_EQ(u32At(file, (port ? kBeh2 : kBeh1) + b.offset), b.value + add)
                << "behaviour block of Port " << port + 1 << " offset " << b.offset;
    }
    // The device path takes 76 bytes from offset 180, the text followed by zeros up to the block's
    // end at 256.
    EXPECT_EQ(file.mid(kConn1 + 180, 76), ByteBuffer("/dev/ttyUSB0") + ByteBuffer(64, '\0'));
    EXPECT_EQ(file.mid(kConn2 + 180, 76), ByteBuffer("null-modem:B") + ByteBuffer(64, '\0'));
    // A single byte at offset 48, followed by three zero bytes that the reader skips.
    EXPECT_EQ(file.mid(kBeh1 + 48, 4), ByteBuffer("\xA5\0\0\0", 4));
    EXPECT_EQ(file.mid(kBeh2 + 48, 4), ByteBuffer("\x5A\0\0\0", 4));

    // Fifteen words of the display block; the unread ranges below show that nothing follows them.
    const std::uint32_t display[] = {0x112233, 0x010203, 0x040506, 0x070809, 0x445566,
                                     0x0A0B0C, 0x0D0E0F, 0x101112, 0,        3,
                                     5,        7,        9,        11,       13};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(u32At(file, kDisplay + 4 * i), display[i]) << "display offset " << 4 * i;

    // Bytes that the reader skips are zero.
    const struct
    {
        // Each range runs from `from` up to but not including `to`. In a version-103 file the word
        // at offset 60 of each behaviour block, where version 104 keeps the gap, falls in these
        // zero ranges.
        int from, to;
    } unread[] = {{4, 16},
                  {20, 24},
                  {36, 512},
                  {kBeh1 + 60, kBeh2},
                  {kBeh2 + 60, 1536},
                  {kBeh1 + 49, kBeh1 + 52},
                  {kDisplay + 60, kItemsStart}};
    for (const auto& u : unread)
        EXPECT_EQ(file.mid(u.from, u.to - u.from), ByteBuffer(u.to - u.from, '\0'))
            << "unread bytes " << u.from << ".." << u.to;

    ByteBuffer variable;
    for (const ByteBuffer& bytes : distinctiveItems())
        variable += bytes;
    // Everything from the items' start on equals the hand-built items, with no padding between or
    // after them.
    EXPECT_EQ(file.mid(kItemsStart), variable);

    // The checksum: the last, partial word is padded with zero bytes.
    ByteBuffer padded = file;
    // Pads to a multiple of four: a size of 4n + 1 gets three zero bytes, and a multiple of four
    // gets none.
    padded.append((4 - file.size() % 4) % 4, '\0');
    std::uint32_t sum = 0;
    for (int i = 0; i < padded.size(); i += 4)
        sum ^= i == 28 ? 0 : u32At(padded, i);
    EXPECT_EQ(u32At(file, 28), sum);
}

TEST(SetFile, ChecksumPadsTheLastWordAndSkipsItsOwnField)
{
    const struct
    {
        ByteBuffer bytes;
        std::uint32_t sum;
    } cases[] = {
        {ByteBuffer(), 0},
        {ByteBuffer("\x01\x02\x03", 3), 0x030201},
        {ByteBuffer("\x01\0\0\0\x10\0\0\0", 8), 0x11},
        {ByteBuffer(28, '\0') + ByteBuffer("\xFF\xFF\xFF\xFF\x01", 5), 0x01},
        {ByteBuffer(28, '\0') + ByteBuffer("\xFF\xFF", 2), 0},
    };
    // The bytes 01 02 03 read as the padded word 0x00030201, and the words 1 and 0x10 XOR to 0x11.
    // After 28 zero bytes the word at 28 is skipped, whether whole or partial, so only the padded
    // 0x01 after it counts, or nothing.
    for (const auto& c : cases)
        EXPECT_EQ(setFileChecksum(c.bytes), c.sum) << c.bytes.toHex().constData();
}

TEST(SetFile, WriteThenReadGivesTheSameSet)
{
    const CommSet original = distinctiveSet();
    CommSet read;
    // Round trip of the distinctive set and of the default set. Reusing read shows that a parse
    // replaces what the set held before.
    ASSERT_EQ(parseCommSetFile(read, serialize(original)), SetFileOk);
    EXPECT_EQ(read, original);

    const CommSet defaults;
    ASSERT_EQ(parseCommSetFile(read, serialize(defaults)), SetFileOk);
    EXPECT_EQ(read, defaults);
}

TEST(SetFile, ReadsAndWritesFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.vkr"));
    const CommSet original = distinctiveSet();
    ASSERT_TRUE(writeCommSetFile(original, path).ok());
    CommSet read;
    EXPECT_EQ(ReadCommSetFile(read, path), SetFileOk);
    EXPECT_EQ(read, original);

    CommSet untouched = distinctiveSet();
    // A missing file, a directory and an endless device all give SetFileUnreadable and leave the
    // set as it was.
    EXPECT_EQ(ReadCommSetFile(untouched, dir.filePath(QStringLiteral("missing.vkr"))),
              SetFileUnreadable);
    EXPECT_EQ(untouched, original);
    EXPECT_EQ(ReadCommSetFile(untouched, dir.path()), SetFileUnreadable) << "a directory";
    EXPECT_EQ(ReadCommSetFile(untouched, QStringLiteral("/dev/zero")), SetFileUnreadable)
        << "a file without an end is read up to a bound";
    // Writing into a directory that does not exist reports failure.
    EXPECT_FALSE(writeCommSetFile(original, dir.filePath(QStringLiteral("no/such/dir.vkr"))).ok());
}

TEST(SetFile, OlderVersionsLeaveLaterFieldsAtTheirDefaults)
{
    const ByteBuffer file = serialize(distinctiveSet());
    const std::vector<ByteBuffer> items = distinctiveItems();
    const struct
    {
        int version;
        std::size_t itemCount;
    } versions[] = {{100, 9}, {101, 11}, {102, 15}};
    for (const auto& v : versions) {
        const std::vector<ByteBuffer> present(items.begin(), items.begin() + long(v.itemCount));
        // Each version's file keeps the distinctive fixed part but only its first items, resealed.
        CommSet read;
        ASSERT_EQ(parseCommSetFile(read, withItems(file, present, v.version)), SetFileOk)
            << v.version;

        CommSet expected = distinctiveSet();
        const CommSet defaults;
        // Script texts and FL-net records come with version 103, so every version tested here
        // leaves them at their defaults.
        expected.scriptTexts = defaults.scriptTexts;
        for (int p = 0; p < 2; ++p) {
            PortSettings& port = expected.ports[std::size_t(p)];
            port.flnetParams = defaults.ports[std::size_t(p)].flnetParams;
            // Socket options and markers come with 102, frame characters with 101.
            if (v.version < 102) port.socketOptions = defaults.ports[std::size_t(p)].socketOptions;
            if (v.version < 101) port.frameChars.clear();
        }
        if (v.version < 102) {
            expected.sendMarkers.clear();
            expected.detailMarkers.clear();
        }
        EXPECT_EQ(read, expected) << v.version;
    }
}

// A set that uses the byte-sequence or idle-gap frame mode, or holds a sequence or a gap, is a
// version-104 file: the gap in the behaviour block, the sequences as items after the older
// ones. It reads back whole, and so does its JSON form.
TEST(SetFile, NewFrameModesAreWrittenAsVersion104AndReadBack)
{
    const struct
    {
        const char* what;
        std::function<void(PortSettings&)> edit;
    } cases[] = {
        {"byte sequence",
         [](PortSettings& p) {
             // Frame modes 3 and 4 are the sequence and gap modes; mode 4 without a gap already
             // makes a version-104 file.
             p.frameMode = 3;
             p.frameSequence = "\r\n";
         }},
        {"idle gap of 3.5 characters", [](PortSettings& p) { p.frameMode = 4; }},
        {"idle gap of 12 ms",
         [](PortSettings& p) {
             p.frameMode = 4;
             p.frameGap = 12;
         }},
        {"a sequence kept under another mode",
         [](PortSettings& p) { p.frameSequence = ByteBuffer("\0\x03", 2); }},
        {"a gap kept under another mode", [](PortSettings& p) { p.frameGap = 65535; }},
    };
    const std::vector<ByteBuffer> items = distinctiveItems();
    // Joins items [from, to) of the version-103 list.
    const auto older = [&](std::size_t from, std::size_t to) {
        ByteBuffer bytes;
        for (std::size_t i = from; i < to; ++i)
            bytes += items[i];
        return bytes;
    };
    // Each change is tried on each port in turn, while the other port keeps the distinctive set's
    // framing.
    for (int port = 0; port < 2; ++port) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on Port " + std::to_string(port + 1));
            CommSet set = distinctiveSet();
            c.edit(set.ports[std::size_t(port)]);
            // setFileVersionFor decides the version, and the written header agrees with it.
            EXPECT_EQ(setFileVersionFor(set), 104);
            const ByteBuffer file = serialize(set);
            EXPECT_EQ(u32At(file, 16), 104u);
            // The gap word at offset 60 is written for both ports, the unchanged port's with its
            // own value.
            for (int p = 0; p < 2; ++p)
                EXPECT_EQ(u32At(file, (p ? kBeh2 : kBeh1) + 60),
                          std::uint32_t(set.ports[std::size_t(p)].frameGap));
            // What else version 104 holds comes after these.
            const ByteBuffer items104 = older(0, 17) + item(set.ports[0].frameSequence) +
                                        item(set.ports[1].frameSequence) + older(17, 19);
            EXPECT_EQ(file.mid(kItemsStart, items104.size()), items104);
            CommSet read;
            ASSERT_EQ(parseCommSetFile(read, file), SetFileOk);
            EXPECT_EQ(read, set);
            // The JSON text form also holds the new fields, so converting there and back gives the
            // same set.
            const Result<CommSet, QString> json = commSetFromJsonText(commSetToJsonText(set));
            ASSERT_TRUE(json.ok()) << json.error().toStdString();
            EXPECT_EQ(*json, set);
        }
    }
}

// Without them the writer gives the version-103 file it always gave, byte for byte, and a
// version-103 file leaves the sequence and the gap at their defaults whatever its behaviour
// block holds where the gap lies.
TEST(SetFile, SetsWithoutTheNewFramingStayVersion103)
{
    // Both the default and the distinctive set lack the new framing, so both are written as
    // version 103.
    for (const CommSet& set : {CommSet(), distinctiveSet()}) {
        EXPECT_EQ(setFileVersionFor(set), 103);
        EXPECT_EQ(u32At(serialize(set), 16), 103u);
    }
    // Every example file in the source tree must read, carry the version setFileVersionFor picks
    // for its content, and serialize back to the same bytes.
    const QDir examples(QStringLiteral(QUELLMAR_SOURCE_DIR "/examples"));
    const QStringList files = examples.entryList({QStringLiteral("*.vkr")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(examples.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const ByteBuffer bytes = file.readAll();
        CommSet read;
        ASSERT_EQ(parseCommSetFile(read, bytes), SetFileOk);
        EXPECT_EQ(int(u32At(bytes, 16)), setFileVersionFor(read));
        EXPECT_EQ(serialize(read), bytes) << "written again unchanged";
    }

    // Written as version 104, the gap of 9 lands at kBeh2 + 60. withItems then marks the file as
    // 103 and puts back the version-103 item list without the sequence items, yet the gap word
    // stays.
    CommSet set = distinctiveSet();
    set.ports[0].frameSequence = "\r\n";
    set.ports[1].frameGap = 9;
    const ByteBuffer as103 = withItems(serialize(set), distinctiveItems(), 103);
    ASSERT_EQ(u32At(as103, kBeh2 + 60), 9u);
    CommSet read;
    ASSERT_EQ(parseCommSetFile(read, as103), SetFileOk);
    // Under 103 the reader ignores the gap word and expects no sequence items, giving back the
    // distinctive set unchanged.
    EXPECT_EQ(read, distinctiveSet());
}

TEST(SetFile, ChecksFailInTheirOrder)
{
    const ByteBuffer valid = serialize(distinctiveSet());
    using Corrupt = std::function<void(ByteBuffer&)>;
    // put writes a word at an offset, sealed reseals after a change so that the checksum passes
    // and a later check is reached, and both applies two changes in order.
    const auto put = [](int offset, std::uint32_t v) {
        return [=](ByteBuffer& f) { writeLe32(f.data() + offset, v); };
    };
    const auto sealed = [](Corrupt corrupt) {
        return [=](ByteBuffer& f) {
            corrupt(f);
            sealSetFile(f);
        };
    };
    const auto both = [](Corrupt a, Corrupt b) {
        return [=](ByteBuffer& f) {
            a(f);
            b(f);
        };
    };
    const Corrupt badMark = [](ByteBuffer& f) { f[2] = 'x'; };
    // The version at 16, the length at 24, a byte inside the first item and Port 2's comm type are
    // the fields the cases spoil, alone or together.
    const Corrupt badVersion = put(16, 105);
    const Corrupt badLength = put(24, 5000);
    const Corrupt byteFlip = [](ByteBuffer& f) {
        f[kItemsStart + 10] = char(f[kItemsStart + 10] ^ 1);
    };
    const Corrupt port2Type0 = put(kConn2 + 4, 0);
    const struct
    {
        const char* what;
        Corrupt corrupt;
        int result;
    } cases[] = {
        {"shorter than the fixed part", [](ByteBuffer& f) { f.truncate(kItemsStart - 1); }, -1},
        {"empty file", [](ByteBuffer& f) { f.clear(); }, -1},
        {"short file with a bad mark", both([](ByteBuffer& f) { f.truncate(100); }, badMark), -2},
        {"three bytes of text", [](ByteBuffer& f) { f = "abc"; }, -2},
        {"the mark alone", [](ByteBuffer& f) { f.truncate(4); }, -1},
        {"format mark", badMark, -2},
        {"mark without its zero byte", [](ByteBuffer& f) { f[3] = 's'; }, -2},
        {"mark and version", both(badMark, badVersion), -2},
        {"version 104", sealed(badVersion), -3},
        {"version 99", sealed(put(16, 99)), -3},
        {"version and length", both(badVersion, badLength), -3},
        {"length field", badLength, -4},
        {"length field and a byte", both(badLength, byteFlip), -4},
        {"file one byte longer", [](ByteBuffer& f) { f.append('\0'); }, -4},
        {"a byte of an item", byteFlip, -5},
        {"a byte of an unread area", [](ByteBuffer& f) { f[100] = 1; }, -5},
        {"the checksum field", put(28, 0), -5},
        {"comm type and checksum", both(port2Type0, byteFlip), -5},
        {"enabled Port 1 with comm type 4", sealed(put(kConn1 + 4, 4)), -6},
        {"enabled Port 2 with comm type 0", sealed(port2Type0), -6},
        {"item past the end",
         sealed([](ByteBuffer& f) { writeLe32(f.data() + kItemsStart, 9999); }), -1},
        {"item length 0xFFFFFFFF",
         sealed([](ByteBuffer& f) { writeLe32(f.data() + kItemsStart, 0xFFFFFFFFu); }), -1},
        {"FL-net record cut short", sealed([](ByteBuffer& f) { f.chop(1); }), -1},
        {"item length cut short", sealed([](ByteBuffer& f) { f.truncate(kItemsStart + 2); }), -1},
        {"sealed after a byte flip", sealed(byteFlip), 0},
    };
    // Where two faults meet, the earlier check decides. A bad mark gives -2 even in a 100-byte or
    // 3-byte file, a bad version gives -3 over a bad length, a bad length gives -4 over a flipped
    // byte, and a flipped byte gives -5 over a bad comm type. A correct mark in a file too short
    // gives -1, and item bounds also give -1, so those cases are sealed first. A resealed flip
    // reads as 0.
    for (const auto& c : cases) {
        ByteBuffer file = valid;
        c.corrupt(file);
        CommSet set = distinctiveSet();
        set.setFilePath = "auto.vkr";
        const CommSet before = set;
        EXPECT_EQ(parseCommSetFile(set, file), c.result) << c.what;
        // A SetFileUnreadable result leaves the set untouched, while results -2 to -5 reset it to
        // the defaults except setFilePath; the state after -6 is checked in the next test.
        if (c.result == SetFileUnreadable) {
            EXPECT_EQ(set, before) << c.what << ": a read failure changes nothing";
        } else if (c.result < -1 && c.result > -6) {
            CommSet defaults;
            defaults.setFilePath = "auto.vkr";
            EXPECT_EQ(set, defaults) << c.what << ": reset, keeping the paths";
        }
    }
}

TEST(SetFile, CommTypeOfADisabledPortIsFreeAndTheCheckStopsRightAfterIt)
{
    CommSet source = distinctiveSet();
    // A disabled port may hold comm type 0, which an enabled port may not.
    source.ports[1].portEnabled = 0;
    source.ports[1].commType = 0;
    CommSet read;
    ASSERT_EQ(parseCommSetFile(read, serialize(source)), SetFileOk);
    EXPECT_EQ(read, source);

    ByteBuffer enabled = serialize(source);
    // Setting Port 2's enabled word and resealing makes the checksum pass, so the comm-type check
    // is the one that fails.
    writeLe32(enabled.data() + kConn2, 1);
    sealSetFile(enabled);
    ASSERT_EQ(parseCommSetFile(read, enabled), SetFileBadCommType);
    // Header and Port 1's connection block are taken, then Port 2's two checked fields.
    const CommSet defaults;
    // The header and Port 1's connection block were read, and Port 2 holds its two checked fields.
    // The baud rate after them, the behaviour and display values and the items are at the values
    // the assertions name.
    EXPECT_EQ(read.autoStart, 1);
    EXPECT_EQ(read.ports[0].baudRate, 115200);
    EXPECT_EQ(read.ports[0].devicePath, ByteBuffer("/dev/ttyUSB0"));
    EXPECT_EQ(read.ports[1].portEnabled, 1);
    EXPECT_EQ(read.ports[1].commType, 0);
    EXPECT_EQ(read.ports[1].baudRate, 9600);
    EXPECT_EQ(read.ports[0].idlePeriod, 5000) << "behaviour blocks are not reached";
    EXPECT_EQ(read.dateFormat, 1);
    EXPECT_EQ(read.setName, defaults.setName);
}

TEST(SetFile, ItemsAreTakenAsTheirKindWants)
{
    const ByteBuffer file = serialize(CommSet());
    std::vector<ByteBuffer> items = distinctiveItems();
    items[0] = item("");                        // setName of length 0
    items[1] = item(ByteBuffer("ab\0cd", 5));   // comment: a zero byte ends the text
    items[8] = item(ByteBuffer("\0\x01\0", 3)); // sendData keeps every byte
    ByteBuffer longOptions(2000, '\x07');
    longOptions[1023] = '\x08';
    // Socket options are held at 1024 bytes: 2000 bytes are cut after byte 1023, and Port 2's ten
    // bytes are padded with 1014 zeros.
    items[13] = item(longOptions);
    items[14] = item("0123456789");
    items[17].replace(6, 18, ByteBuffer(18, 'n')); // an FL-net name without its zero byte
    CommSet read;
    ASSERT_EQ(parseCommSetFile(read, withItems(file, items)), SetFileOk);
    EXPECT_EQ(read.setName, ByteBuffer());
    EXPECT_EQ(read.comment, ByteBuffer("ab"));
    EXPECT_EQ(read.sendData, ByteBuffer("\0\x01\0", 3));
    EXPECT_EQ(read.ports[0].socketOptions, ByteBuffer(1023, '\x07') + ByteBuffer("\x08"));
    EXPECT_EQ(read.ports[1].socketOptions, ByteBuffer("0123456789") + ByteBuffer(1014, '\0'));
    // The 18-byte name without a zero is taken up to 17 bytes, and the record's numbers after it
    // are still read, 51 for the first with k = 0.
    EXPECT_EQ(read.ports[0].flnetParams.name, ByteBuffer(17, 'n'));
    EXPECT_EQ(read.ports[0].flnetParams.area1Top, 51);
}

TEST(SetFile, DevicePathLivesInTheConnectionBlock)
{
    CommSet set;
    // 75 bytes is the longest path the 76-byte field holds with its zero; Port 2's path is a long
    // by-id name.
    set.ports[0].devicePath = ByteBuffer(75, 'p');
    set.ports[1].devicePath = "/dev/serial/by-id/usb-0403_6001-if00-port0";
    ByteBuffer file = serialize(set);
    CommSet read;
    ASSERT_EQ(parseCommSetFile(read, file), SetFileOk);
    EXPECT_EQ(read.ports[0].devicePath, set.ports[0].devicePath);
    EXPECT_EQ(read.ports[1].devicePath, set.ports[1].devicePath);
    // devicePathOf counts ports from 0, so 1 gives Port 2's path.
    EXPECT_EQ(read.devicePathOf(1), set.ports[1].devicePath);

    // A field without its terminating zero gives the 75 bytes a path may have.
    file[kConn1 + 255] = 'q';
    sealSetFile(file);
    ASSERT_EQ(parseCommSetFile(read, file), SetFileOk);
    EXPECT_EQ(read.ports[0].devicePath, ByteBuffer(75, 'p'));
}

TEST(SetFile, WriterRefusesWhatTheFileCannotHold)
{
    using Change = std::function<void(CommSet&)>;
    const struct
    {
        const char* what;
        Change change;
    } cases[] = {
        {"device path of 76 bytes",
         [](CommSet& s) { s.ports[0].devicePath = ByteBuffer(76, 'd'); }},
        {"device path with a zero byte",
         [](CommSet& s) { s.ports[1].devicePath = ByteBuffer("/dev/\0x", 7); }},
        {"FL-net name of 18 bytes",
         [](CommSet& s) { s.ports[1].flnetParams.name = ByteBuffer(18, 'n'); }},
        {"enabled port with comm type 0", [](CommSet& s) { s.ports[0].commType = 0; }},
    };
    // Each case starts from the default set and makes one change the format cannot carry: a path
    // or FL-net name too long for its field, a zero byte inside a path, or an enabled port with
    // comm type 0. The writer then fails with an action text.
    for (const auto& c : cases) {
        CommSet set;
        c.change(set);
        const Result<ByteBuffer> bytes = serializeCommSetFile(set);
        EXPECT_FALSE(bytes.ok()) << c.what;
        if (!bytes.ok()) {
            EXPECT_FALSE(bytes.error().action.empty()) << c.what;
        }
    }
}
