/*
 * Checks that a LogStore exports to CSV and to text exactly byte for byte, Shift-JIS words
 * included. ExportFixture fills one store with seven records and sets the per-port display
 * settings that decide what is shown. Each test exports to a file in the fixture's temporary
 * folder and compares the bytes that readAll returns. Further tests cover the Port 2 banner of a
 * record with no sub id, a dump longer than the export's write piece, and an empty store, which
 * creates no file and reports EmptyLog.
 */
#include "log/logfile.h"
#include "log/logstore.h"
#include "log/statuscodes.h"
#include "logtestutil.h"
#include "settings/commset.h"
#include "support/testfiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quellmar;
using namespace quellmar::test;

namespace {

// Shift-JIS bytes of the texts the exports use.
const QByteArray kSerialStarted = hex("8356838a8341838b8f88979d8a4a8e6e"); // シリアル処理開始
const QByteArray kEscapeError = "EscapeCommFunction " + hex("83478389815b"); // ... エラー
const QByteArray kMessageWord = hex("d2afbeb0bcde");                         // ﾒｯｾｰｼﾞ
const QByteArray kSendWord = hex("9197904d");                                // 送信
const QByteArray kReceiveWord = hex("8ef3904d");                             // 受信
const QByteArray kCsvHeader =
    hex("4e6f2c8f88979d837c815b83672c83548375837c815b83672c93fa95742c8e9e8d8f2c837e838a95622c"
        "835e834383762c93e097652c93e09765322c836f8343836790942c835f83938376312831369069292c83"
        "5f8393837632284153434949292c49502c504f52542c") +
    "\r\n";

// Padding that brings a dump's hex and ASCII columns to their fixed widths in the expected bytes.
QByteArray spaces(int n)
{
    return QByteArray(n, ' ');
}

// Six records: a message, a send, a hidden send, a message with text, a long receive from a peer
// with only the ASCII digest on, an empty receive; then one record of an unknown port and kind.
struct ExportFixture : ::testing::Test
{
    QTemporaryDir dir;
    CommSet display;
    LogStore store{display};

    ExportFixture()
    {
        // display.ports[1] is the port exported as Port.2, and its settings leave out that port's
        // send "hidden". Both exports therefore skip from No.2 to No.4, but the other records keep
        // the store's numbering.
        display.ports[1].logShow[KindSend] = 14;
        display.ports[1].logShow[KindReceive] = 1 | 8;
        store.AddLog(messageRecord(0, StatusStarted), false);
        store.AddLog(dataRecord(0, KindSend, hex("41 42 43 0D 0A")), false);
        store.AddLog(dataRecord(1, KindSend, "hidden"), false);
        LogRecord text = messageRecord(1, StatusLineCommandError, "SETRTS");
        text.subId = 2;
        store.AddLog(text, false);
        // The trailing 0x01 makes the data 17 bytes long, so the text dump needs a second line at
        // offset 00000010.
        LogRecord peer = dataRecord(1, KindReceive, "0123456789ABCDEF\x01", 3);
        // The first octet sits in the low byte, so both exports print this address as 192.168.1.4.
        peer.address = 0x0401A8C0;
        peer.remotePort = 5000;
        store.AddLog(peer, false);
        store.AddLog(dataRecord(0, KindReceive, {}), false);
        // Neither export's expected bytes contain this port 5, kind 7 record, so No.7 is absent
        // from both.
        store.AddLog(dataRecord(5, 7, "unknown"), false);
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

TEST_F(ExportFixture, CsvHasTheExactBytes)
{
    const QByteArray stamp = "2015/03/07,14:37:05,123,";
    // Every row ends with a comma before CRLF. In row 2 the hex column is padded to 40 characters,
    // and the ASCII column shows the bytes 0D 0A as dots and is padded to 16 ("ABC.." plus 11
    // spaces).
    const QByteArray expected = kCsvHeader +                                              //
                                "1,1,," + stamp + "0," + kSerialStarted + ",\r\n" +       //
                                "2,1,," + stamp + "1,Send,,5,4142 430D 0A" + spaces(28) + //
                                ",ABC.." + spaces(11) + ",\r\n" +                         //
                                "4,2,2," + stamp + "0," + kEscapeError + ",SETRTS,\r\n" + //
                                "5,2,3," + stamp +
                                "2,Recv,,0123456789ABCDEF,192.168.1.4,5000,\r\n" + "6,1,," + stamp +
                                "2,Recv,,0," + spaces(40) + "," + spaces(16) + ",\r\n";
    ASSERT_TRUE(ExportCsv(store, path("log.csv")));
    EXPECT_EQ(readAll(path("log.csv")), expected);
}

TEST_F(ExportFixture, TextHasTheExactBytes)
{
    // Port 1 records get a '#' banner without a sub id; Port 2 records get a '=' banner that names
    // the record's subId.
    const QByteArray port1 =
        "############################## Port.1 ##############################\r\n";
    const QByteArray port2 = "============================== Port.2 Sub.%1 "
                             "==============================\r\n";
    const QByteArray stamp = "2015/03/07 14:37:05.123\r\n";
    // Each record is written as its number, banner, time stamp, kind word and body, then an empty
    // line. The hex column pads to 40 characters, so the bracketed ASCII column lines up whether a
    // dump line is full or short.
    const QByteArray expected =
        "No.1\r\n" + port1 + stamp + kMessageWord + "\r\n" + kSerialStarted + "\r\n\r\n" +
        "No.2\r\n" + port1 + stamp + kSendWord + " 5 Byte\r\n" + "00000000: 4142 430D 0A" +
        spaces(28) + " [ABC.." + spaces(11) + "]\r\n\r\n" + //
        "No.4\r\n" + QByteArray(port2).replace("%1", "2") + stamp + kMessageWord + "\r\n" +
        kEscapeError + "\r\nSETRTS\r\n\r\n" + //
        "No.5\r\n" + QByteArray(port2).replace("%1", "3") + stamp + kReceiveWord +
        " 17 Byte\r\nInfo=[192.168.1.4] [5000]\r\n" +
        "00000000: 3031 3233 3435 3637 3839 4142 4344 4546  [0123456789ABCDEF]\r\n" +
        "00000010: 01" + spaces(38) + " [." + spaces(15) + "]\r\n\r\n" + //
        "No.6\r\n" + port1 + stamp + kReceiveWord + " 0 Byte\r\n\r\n";
    ASSERT_TRUE(ExportText(store, path("log.txt")));
    EXPECT_EQ(readAll(path("log.txt")), expected);
}

TEST_F(ExportFixture, ThePort2BannerOfACommunicationRecordCarriesSub0)
{
    // The subId of this record is not set here, yet the banner must still read Sub.0.
    store.ClearLog();
    store.AddLog(messageRecord(1, StatusStarted), false);
    ASSERT_TRUE(ExportText(store, path("sub0.txt")));
    EXPECT_TRUE(readAll(path("sub0.txt")).contains("== Port.2 Sub.0 =="));
}

// The dump of a record longer than the export's write piece comes out whole and in order.
TEST_F(ExportFixture, TheDumpOfALargeRecordIsWholeAcrossItsPieces)
{
    store.ClearLog();
    // 20000 letters make 1250 dump lines of 16 bytes, the last one full, and none of the bytes is
    // shown as a dot.
    QByteArray data(20000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char('A' + i % 26);
    store.AddLog(dataRecord(0, KindReceive, data), false);
    ASSERT_TRUE(ExportText(store, path("big.txt")));
    const QList<QByteArray> lines = readAll(path("big.txt")).split('\n');
    QByteArray dumped;
    int dumpLines = 0;
    for (const QByteArray& line : lines) {
        // Only dump lines have a colon right after the eight-digit offset, and that offset must
        // grow by 16 per line.
        if (line.size() < 10 || line[8] != ':') continue;
        EXPECT_EQ(line.left(8).toUInt(nullptr, 16), unsigned(dumpLines * 16)) << dumpLines;
        // The 16 characters after " [" are the ASCII column. Trimming removes only padding,
        // because every byte here is a letter.
        dumped += line.mid(line.indexOf(" [") + 2, 16).trimmed();
        ++dumpLines;
    }
    EXPECT_EQ(dumpLines, 1250);
    // The prefix comparison shows where the order breaks; the size check then catches a dump that
    // is too short.
    EXPECT_EQ(dumped, data.left(dumped.size()));
    EXPECT_EQ(dumped.size(), data.size());
}

TEST_F(ExportFixture, AnEmptyLogExportsNothing)
{
    store.ClearLog();
    // Both exports run before either result is asserted, so both paths are exercised even if one
    // of them fails.
    const auto csv = ExportCsv(store, path("empty.csv"));
    const auto text = ExportText(store, path("empty.txt"));
    ASSERT_FALSE(csv);
    ASSERT_FALSE(text);
    EXPECT_EQ(csv.error().kind, LogFileError::EmptyLog);
    EXPECT_EQ(text.error().kind, LogFileError::EmptyLog);
    EXPECT_FALSE(QFile::exists(path("empty.csv")));
    EXPECT_FALSE(QFile::exists(path("empty.txt")));
}
