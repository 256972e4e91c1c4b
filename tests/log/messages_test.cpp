#include "log/logrecord.h"
#include "log/messages.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quellmar;

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

LogRecord statusRecord(int code, int error, ByteBuffer data = {})
{
    LogRecord record;
    record.code = code;
    record.error = error;
    record.data = std::move(data);
    return record;
}

std::vector<std::uint32_t> idRange(std::uint32_t first, std::uint32_t last)
{
    std::vector<std::uint32_t> ids;
    for (auto id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

} // namespace

TEST(MessageCatalogue, EveryStatusCodeAndCaptionHasItsText)
{
    std::vector<std::uint32_t> ids = idRange(10001, 10042);
    for (const auto& range : {idRange(20001, 20036), idRange(11001, 11013), idRange(12001, 12003)})
        ids.insert(ids.end(), range.begin(), range.end());
    ids.push_back(20040);
    ids.push_back(20041);
    // The user-interface messages that other parts of the program use by number.
    for (std::uint32_t id :
         {13001, 13002, 13003, 13005, 13006, 13007, 13008, 13015, 13016, 13017, 13018, 13021,
          13022, 13024, 13025, 13026, 13032, 13033, 13034, 13035, 13036, 13037, 13038, 13039,
          13040, 13041, 13042, 13043, 13053, 13063, 13064, 13070, 13072, 13080, 13081, 13082,
          13083, 13084, 13085, 13086, 13087, 13088, 13089, 13090, 13100, 13101, 13102, 13108})
        ids.push_back(id);
    for (auto id : ids) {
        EXPECT_FALSE(messageTextUtf8(id).empty()) << id;
        EXPECT_FALSE(MessageText(id).isEmpty()) << id;
    }
}

TEST(MessageCatalogue, NumbersWithoutEntryGiveTheEmptyText)
{
    for (std::uint32_t id : {0u, 1u, 10000u, 10043u, 11000u, 11014u, 12000u, 12004u, 13000u, 13004u,
                             13056u, 13109u, 20000u, 20037u, 20038u, 20039u, 20042u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(messageTextUtf8(id).empty()) << id;
        EXPECT_TRUE(MessageText(id).isEmpty()) << id;
    }
}

TEST(MessageCatalogue, CodesOfTheSameEventShareTheirText)
{
    const std::vector<std::vector<std::uint32_t>> groups = {
        {10009, 10017, 20017}, {10018, 10028, 20013}, {10014, 20014},
        {10029, 20015},        {11005, 11008},        {11006, 11009},
    };
    for (const auto& group : groups)
        for (auto id : group)
            EXPECT_EQ(messageTextUtf8(id), messageTextUtf8(group.front())) << id;
}

TEST(MessageCatalogue, TextsAreExactIncludingLineBreaksAndHalfWidthKana)
{
    const struct
    {
        std::uint32_t id;
        const char* text;
    } cases[] = {
        {20001, "シリアル処理開始"},
        {20003, "COMポートオープンエラー"},
        {20016, "EV_TXEMPTY - 送信完了"},
        {20040, "GetCommModemStatus エラー"},
        {10042, "ｽｸﾘﾌﾟﾄ ｴﾗｰ詳細"},
        {11005, "ポート１"},
        {13006, "ログファイル書き込みエラー\n書き込みできません。"},
        {13034, " 経過時間 %d.%03d sec"},
        {13063,
         "選択したエリアには現在マーカーが\r\n %d 件設定されています。\r\n\r\n削除してよろしいです"
         "か？"},
        {13064,
         "No,処理ポート,サブポート,日付,時刻,ミリ秒,タイプ,内容,内容2,バイト数,ダンプ1(16進),"
         "ダンプ2(ASCII),IP,PORT,\r\n"},
        {13085, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnTimer))"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageTextUtf8(c.id), std::string_view(c.text)) << c.id;
}

TEST(MessageCatalogue, EveryTextSurvivesTheShiftJisOfFiles)
{
    int entries = 0;
    for (std::uint32_t id = 10000; id <= 20100; ++id) {
        const QString text = MessageText(id);
        if (text.isEmpty()) continue;
        ++entries;
        EXPECT_EQ(sjisToQString(qStringToSjis(text)), text) << id;
    }
    EXPECT_EQ(entries, 144);
}

TEST(WinsockErrorTable, HasSeventyThreeRowsWithTheirSymbolicNames)
{
    std::vector<int> numbers;
    for (int n = 10000; n <= 11100; ++n)
        if (!winsockErrorTextUtf8(n, 3).empty()) numbers.push_back(n);
    ASSERT_EQ(numbers.size(), 73u);
    EXPECT_EQ(winsockErrorTextUtf8(numbers.front(), 3), "WSAEINTR");
    EXPECT_EQ(winsockErrorTextUtf8(numbers.back(), 3), "WSA_QOS_GENERIC_ERROR");
    for (int n : numbers) {
        EXPECT_FALSE(winsockErrorTextUtf8(n, 0).empty()) << n;
        EXPECT_FALSE(winsockErrorTextUtf8(n, 1).empty()) << n;
        EXPECT_TRUE(winsockErrorTextUtf8(n, 3).starts_with("WSA")) << n;
        const QString japanese = WinsockErrorText(n, 1);
        EXPECT_EQ(sjisToQString(qStringToSjis(japanese)), japanese) << n;
    }
}

TEST(WinsockErrorTable, CellsFollowTheRowKind)
{
    const struct
    {
        int number;
        int column;
        const char* text;
    } cases[] = {
        {10061, 0, "Connection refused"},
        {10061, 1, "接続が拒否された。"},
        {10061, 2, "AAAAA"},
        {10061, 3, "WSAECONNREFUSED"},
        {10004, 2, "AAAAA"},
        {10035, 3, "WSAEWOULDBLOCK"},
        {10093, 3, "WSANOTINITIALISED"},
        // No English description: column 0 is the name, the Japanese stays.
        {10101, 0, "WSAEDISCON"},
        {10101, 2, "AAAAA"},
        {10112, 0, "WSAEREFUSED"},
        {10112, 3, "WSAEREFUSED"},
        // Name-only rows give their name in every column.
        {11005, 0, "WSA_QOS_RECEIVERS"},
        {11005, 1, "WSA_QOS_RECEIVERS"},
        {11005, 2, "WSA_QOS_RECEIVERS"},
        {11015, 1, "WSA_QOS_GENERIC_ERROR"},
        {11004, 3, "WSANO_DATA"},
        // Outside the table.
        {10061, 4, ""},
        {10061, -1, ""},
        {10005, 0, ""},
        {10072, 3, ""},
        {11016, 3, ""},
        {0, 2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(winsockErrorTextUtf8(c.number, c.column), std::string_view(c.text))
            << c.number << " column " << c.column;
    EXPECT_NE(winsockErrorTextUtf8(10101, 1), "WSAEDISCON");
    EXPECT_EQ(WinsockErrorText(10061, 1), u8("接続が拒否された。"));
}

TEST(MessageDetail, BuildsTheTextTheDetailWindowShows)
{
    const QString enoent = systemErrorText(2);
    ASSERT_FALSE(enoent.isEmpty());
    const struct
    {
        LogRecord record;
        QString text;
    } cases[] = {
        {statusRecord(20001, 0), u8("シリアル処理開始")},
        {statusRecord(20003, 2),
         u8("COMポートオープンエラー\r\n\r\nRESULT CODE = (2)\r\n") + enoent},
        {statusRecord(20034, 0, ByteBuffer("SETRTS\0", 7)),
         u8("EscapeCommFunction エラー\r\nSETRTS")},
        {statusRecord(10006, 10061),
         u8("接続失敗\r\n\r\nWSAECONNREFUSED (10061)\r\nConnection refused\r\n接続が拒否された。")},
        // The record's text and the error together; the text ends at its zero byte.
        {statusRecord(20035, 75, ByteBuffer("abc\0junk", 8)),
         u8("受信データがバッファを超過しました。\r\nabc\r\n\r\nRESULT CODE = (75)\r\n") +
             systemErrorText(75)},
        // A stored record whose text lacks its zero byte still shows the whole text.
        {statusRecord(10042, 0, ByteBuffer("x.lua:3: oops")),
         u8("ｽｸﾘﾌﾟﾄ ｴﾗｰ詳細\r\nx.lua:3: oops")},
        // Shift-JIS bytes in a script's error message are shown as Japanese.
        {statusRecord(10041, 0, ByteBuffer("\x83\x56\x83\x8A\0", 5)), u8("ｽｸﾘﾌﾟﾄ 警告\r\nシリ")},
        // An unknown code shows only what the record carries.
        {statusRecord(20037, 0, ByteBuffer("x\0", 2)), u8("\r\nx")},
        {statusRecord(10006, 12345), u8("接続失敗\r\n\r\n (12345)\r\n\r\n")},
        {statusRecord(-5, 0), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageDetailText(c.record), c.text) << c.record.code << " " << c.record.error;
}

TEST(MessageDetail, SystemErrorTextIsTheCLibrarysText)
{
    char buffer[256] = {};
    for (int error : {1, 2, 5, 13, 110, 99999}) {
        // The GNU strerror_r returns the text; the result is the same as strerror's.
        const std::string expected = strerror_r(error, buffer, sizeof buffer);
        EXPECT_EQ(systemErrorText(error).toStdString(), expected) << error;
    }
}
