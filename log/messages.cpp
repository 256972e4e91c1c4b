#include "log/messages.h"

#include "log/logrecord.h"
#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quellmar {

namespace {

struct CatalogueEntry
{
    std::uint32_t id;
    std::string_view text;
};

// Sorted by id; the texts are UTF-8 and become Shift-JIS only in files.
constexpr CatalogueEntry kCatalogue[] = {
    // Status codes of socket connections (kept for stored logs), of the extension library and of
    // the script host.
    {10001, "Socket処理開始"},
    {10002, "Socket処理終了"},
    {10003, "Socket作成失敗"},
    {10004, "非ブロッキング失敗"},
    {10005, "非ブロッキングによる接続失敗"},
    {10006, "接続失敗"},
    {10007, "イベント作成失敗"},
    {10008, "イベント設定失敗"},
    {10009, "イベント待機失敗"},
    {10010, "接続タイムアウト"},
    {10011, "Socket処理は中断しました"},
    {10012, "イベント調査失敗"},
    {10013, "Networkイベント対応なし"},
    {10014, "イベント対応なし"},
    {10015, "接続完了"},
    {10016, "バインド失敗"},
    {10017, "イベント待機失敗"},
    {10018, "受信タイムアウト"},
    {10019, "切断信号受信"},
    {10020, "通信エラーによる切断"},
    {10021, "送信エラー"},
    {10022, "受信エラー"},
    {10023, "切断信号受信(Receive Zero)"},
    {10024, "接続待機エラー"},
    {10025, "接続受け入れエラー"},
    {10026, "Accept Port OK!"},
    {10027, "Accept Port Exit"},
    {10028, "受信タイムアウト"},
    {10029, "送信データZero"},
    {10030, "DLL接続エラー"},
    {10031, "DLL内部エラー"},
    {10032, "DLL Not Version..."},
    {10033, "マルチキャストアドレスBINDエラー"},
    {10034, "ブロードキャスト宣言エラー"},
    {10035, "受信バッファサイズ設定エラー"},
    {10036, "拡張DLL 情報"},
    {10037, "拡張DLL 注意"},
    {10038, "拡張DLL 警告"},
    {10039, "ｽｸﾘﾌﾟﾄ 情報"},
    {10040, "ｽｸﾘﾌﾟﾄ 注意"},
    {10041, "ｽｸﾘﾌﾟﾄ 警告"},
    {10042, "ｽｸﾘﾌﾟﾄ ｴﾗｰ詳細"},
    // Captions of the communication-settings tree.
    {11001, "(設定不可)"},
    {11002, "情報"},
    {11003, "基本情報"},
    {11004, "接続"},
    {11005, "ポート１"},
    {11006, "ポート２"},
    {11007, "動作"},
    {11008, "ポート１"},
    {11009, "ポート２"},
    {11010, "拡張(ポート１)"},
    {11011, "拡張(ポート２)"},
    {11012, "その他"},
    {11013, "ログ"},
    // Captions of the other-settings tree.
    {12001, "ｼｽﾃﾑ設定"},
    {12002, "ﾛｸﾞ"},
    {12003, "ｴﾃﾞｨﾀ"},
    // User-interface messages: boxes, headers and labels.
    {13001, "通信ログの内部保存バッファのサイズを指定します。\r\n大きすぎるとシステムの動作が遅くな"
            "る可能性があります。"},
    {13002, "通信ログをリアルタイムにファイル保存します。\r\nファイルは時単位または正10分単位で更新"
            "します。\r\nファイル頭文字の後にYYYYMMDDHH.vklまたはYYYYMMDDHHMI.vkl\r\n("
            "日付と時間表現+拡張子)が追加されます。"},
    {13003, "保存を行うディレクトリを指定してください。"},
    {13005, "ログデータはありません。"},
    {13006, "ログファイル書き込みエラー\n書き込みできません。"},
    {13007, "ログファイル読み込みエラー"},
    {13008, "%sをログデータとして読み込みます。\nよろしいですか？"},
    {13015, "表示中のログを削除します。\nよろしいですか？"},
    {13016, "選択されたランダムデータを削除します。\nよろしいですか？"},
    {13017, "入力アドレスが誤っています。"},
    {13018, "ランダム範囲が誤っています。"},
    {13021, "ファイルの読み込みに失敗しました。"},
    {13022, "ファイルの保存に失敗しました。"},
    {13024, "選択されているDLLをクリアします。\nよろしいですか？"},
    {13025, "DLLが選択されていません"},
    {13026, "DLL検索中にエラーが発生しました。"},
    {13032, "中断"},
    {13033, "実行"},
    {13034, " 経過時間 %d.%03d sec"},
    {13035, "コマンド実行中 経過時間 %d.%03d sec"},
    {13036, "HELPコマンド終了"},
    {13037, "コマンド終了"},
    {13038, "(中断)"},
    {13039, "(異常終了)"},
    {13040, "コマンド起動に失敗しました。"},
    {13041, "COMポートのデフォルト設定を取得して表示します。"},
    {13042, "COMポート"},
    {13043, "現在のデータとUNDO履歴、ファイルの関連を削除します。\nよろしいですか？"},
    {13053, "を削除します。\r\nよろしいですか？"},
    {13063, "選択したエリアには現在マーカーが\r\n %d "
            "件設定されています。\r\n\r\n削除してよろしいですか？"},
    {13064, "No,処理ポート,サブポート,日付,時刻,ミリ秒,タイプ,内容,内容2,バイト数,ダンプ1(16進),"
            "ダンプ2(ASCII),IP,PORT,\r\n"},
    {13070, "文字列の変換に失敗しました。\r\nアドレス=[%08X]"},
    {13072, "表示可能件数を超過してﾛｸﾞを読み込もうとしています。\r\n先に読み込んだﾛｸﾞは流れてしまい"
            "ます。\r\n読み込みを継続しますか？"},
    {13080, "ｽｸﾘﾌﾟﾄﾃﾞｰﾀ無し"},
    {13081, "ｽｸﾘﾌﾟﾄﾛｰﾄﾞｴﾗｰ"},
    {13082, "ｽｸﾘﾌﾟﾄ認識ｴﾗｰ"},
    {13083, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnConnected)"},
    {13084, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnSendPush)"},
    {13085, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnTimer))"},
    {13086, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnReceive))"},
    {13087, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnDisConnected)"},
    {13088, "スクリプトを初期化します。\nよろしいですか？"},
    {13089, "データがありません"},
    {13090, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (SendData)"},
    {13100, "ﾒｯｾｰｼﾞ"},
    {13101, "送信"},
    {13102, "受信"},
    {13108, "%s\r\nをｽｸﾘﾌﾟﾄﾌｧｲﾙとして読み込みます。\r\nよろしいですか？"},
    // Status codes of serial connections.
    {20001, "シリアル処理開始"},
    {20002, "シリアル処理終了"},
    {20003, "COMポートオープンエラー"},
    {20004, "GetCommState エラー"},
    {20005, "SetCommState エラー"},
    {20006, "SetupComm エラー"},
    {20007, "CreateEvent エラー"},
    {20008, "ReadFile エラー"},
    {20009, "WriteFile エラー"},
    {20010, "WaitForMultipleObjects エラー"},
    {20011, "シリアル処理は中断しました"},
    {20012, "PurgeComm エラー"},
    {20013, "受信タイムアウト"},
    {20014, "イベント対応なし"},
    {20015, "送信データZero"},
    {20016, "EV_TXEMPTY - 送信完了"},
    {20017, "イベント待機失敗"},
    {20018, "受信サイズ Zero!"},
    {20019, "Timeout設定エラー"},
    {20020, "SetCommMask設定エラー"},
    {20021, "WaitCommEvent エラー"},
    {20022, "ClearCommError エラー"},
    {20023, "Comm Event エラー"},
    {20024, "RING 検出"},
    {20025, "EV_BREAK Changed (ON)"},
    {20026, "EV_BREAK Changed (OFF)"},
    {20027, "EV_CTS Changed (ON)"},
    {20028, "EV_CTS Changed (OFF)"},
    {20029, "EV_DSR Changed (ON)"},
    {20030, "EV_DSR Changed (OFF)"},
    {20031, "EV_RLSD Changed (ON)"},
    {20032, "EV_RLSD Changed (OFF)"},
    {20033, "EV_ERR Changed"},
    {20034, "EscapeCommFunction エラー"},
    {20035, "受信データがバッファを超過しました。"},
    {20036, "送信バッファ容量不足エラー"},
    {20040, "GetCommModemStatus エラー"},
    {20041, "応答ルールで返信"},
};

static_assert(std::is_sorted(std::begin(kCatalogue), std::end(kCatalogue),
                             [](const CatalogueEntry& a, const CatalogueEntry& b) {
                                 return a.id < b.id;
                             }));

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The text a status record carries: its bytes up to the terminating zero (or the end of the
// data when a stored record lacks it).
QString recordText(const ByteBuffer& data)
{
    const auto* begin = data.constData();
    const auto* zero = static_cast<const char*>(std::memchr(begin, '\0', std::size_t(data.size())));
    const auto length = zero ? std::size_t(zero - begin) : std::size_t(data.size());
    return sjisToQString(std::string_view(begin, length));
}

// strerror_r comes in two flavours; both overloads pick the text out of their result.
[[maybe_unused]] const char* strerrorResult(int result, const char* buffer)
{
    return result == 0 ? buffer : "";
}
[[maybe_unused]] const char* strerrorResult(const char* result, const char*)
{
    return result;
}

} // namespace

std::string_view messageTextUtf8(std::uint32_t id)
{
    const auto it = std::lower_bound(
        std::begin(kCatalogue), std::end(kCatalogue), id,
        [](const CatalogueEntry& entry, std::uint32_t key) { return entry.id < key; });
    if (it == std::end(kCatalogue) || it->id != id) return {};
    return it->text;
}

QString MessageText(std::uint32_t id)
{
    return fromUtf8(messageTextUtf8(id));
}

std::string_view messageTextUtf8(UiMessage id)
{
    return messageTextUtf8(std::uint32_t(id));
}

QString MessageText(UiMessage id)
{
    return MessageText(std::uint32_t(id));
}

QString WinsockErrorText(int errorNumber, int column)
{
    return fromUtf8(winsockErrorTextUtf8(errorNumber, column));
}

QString systemErrorText(int errorNumber)
{
    char buffer[256] = {};
    const char* text = strerrorResult(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
    return QString::fromLocal8Bit(text);
}

QString fileMessageText(const QString& message, const QString& path, const QString& reason)
{
    QString text = message + QStringLiteral("\n\n") + path;
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    return text;
}

QString messageDetailText(const LogRecord& record)
{
    QString text = MessageText(std::uint32_t(record.code));
    if (!record.data.isEmpty()) text += QStringLiteral("\r\n") + recordText(record.data);
    if (record.error == 0) return text;
    text += QStringLiteral("\r\n\r\n");
    if (record.code >= 20001) {
        text += QStringLiteral("RESULT CODE = (%1)\r\n").arg(record.error);
        text += systemErrorText(record.error);
    } else {
        // Socket errors only come from log files recorded by socket connections.
        text += WinsockErrorText(record.error, 3) + QStringLiteral(" (%1)").arg(record.error);
        text += QStringLiteral("\r\n") + WinsockErrorText(record.error, 0);
        text += QStringLiteral("\r\n") + WinsockErrorText(record.error, 1);
    }
    return text;
}

} // namespace quellmar
