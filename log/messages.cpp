#include "log/messages.h"

#include "log/logrecord.h"
#include "platform/codepage.h"
#include "settings/language.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstring>

namespace quellmar {

namespace {

// The translation context of the catalogue's texts.
constexpr char kMessagesContext[] = "Messages";

// The script host's word for a bad argument, followed by the argument's number in brackets.
constexpr char kParameterError[] = QT_TRANSLATE_NOOP("Messages", "ﾊﾟﾗﾒｰﾀｴﾗｰ");

struct CatalogueEntry
{
    std::uint32_t id;
    std::string_view text;
};

// Sorted by id; the texts are UTF-8 and become Shift-JIS only in files.
constexpr CatalogueEntry kCatalogue[] = {
    // Status codes of socket connections (kept for stored logs), of the extension library and of
    // the script host.
    {10001, QT_TRANSLATE_NOOP("Messages", "Socket処理開始")},
    {10002, QT_TRANSLATE_NOOP("Messages", "Socket処理終了")},
    {10003, QT_TRANSLATE_NOOP("Messages", "Socket作成失敗")},
    {10004, QT_TRANSLATE_NOOP("Messages", "非ブロッキング失敗")},
    {10005, QT_TRANSLATE_NOOP("Messages", "非ブロッキングによる接続失敗")},
    {10006, QT_TRANSLATE_NOOP("Messages", "接続失敗")},
    {10007, QT_TRANSLATE_NOOP("Messages", "イベント作成失敗")},
    {10008, QT_TRANSLATE_NOOP("Messages", "イベント設定失敗")},
    {10009, QT_TRANSLATE_NOOP("Messages", "イベント待機失敗")},
    {10010, QT_TRANSLATE_NOOP("Messages", "接続タイムアウト")},
    {10011, QT_TRANSLATE_NOOP("Messages", "Socket処理は中断しました")},
    {10012, QT_TRANSLATE_NOOP("Messages", "イベント調査失敗")},
    {10013, QT_TRANSLATE_NOOP("Messages", "Networkイベント対応なし")},
    {10014, QT_TRANSLATE_NOOP("Messages", "イベント対応なし")},
    {10015, QT_TRANSLATE_NOOP("Messages", "接続完了")},
    {10016, QT_TRANSLATE_NOOP("Messages", "バインド失敗")},
    {10017, QT_TRANSLATE_NOOP("Messages", "イベント待機失敗")},
    {10018, QT_TRANSLATE_NOOP("Messages", "受信タイムアウト")},
    {10019, QT_TRANSLATE_NOOP("Messages", "切断信号受信")},
    {10020, QT_TRANSLATE_NOOP("Messages", "通信エラーによる切断")},
    {10021, QT_TRANSLATE_NOOP("Messages", "送信エラー")},
    {10022, QT_TRANSLATE_NOOP("Messages", "受信エラー")},
    {10023, QT_TRANSLATE_NOOP("Messages", "切断信号受信(Receive Zero)")},
    {10024, QT_TRANSLATE_NOOP("Messages", "接続待機エラー")},
    {10025, QT_TRANSLATE_NOOP("Messages", "接続受け入れエラー")},
    {10026, "Accept Port OK!"},
    {10027, "Accept Port Exit"},
    {10028, QT_TRANSLATE_NOOP("Messages", "受信タイムアウト")},
    {10029, QT_TRANSLATE_NOOP("Messages", "送信データZero")},
    {10030, QT_TRANSLATE_NOOP("Messages", "DLL接続エラー")},
    {10031, QT_TRANSLATE_NOOP("Messages", "DLL内部エラー")},
    {10032, "DLL Not Version..."},
    {10033, QT_TRANSLATE_NOOP("Messages", "マルチキャストアドレスBINDエラー")},
    {10034, QT_TRANSLATE_NOOP("Messages", "ブロードキャスト宣言エラー")},
    {10035, QT_TRANSLATE_NOOP("Messages", "受信バッファサイズ設定エラー")},
    {10036, QT_TRANSLATE_NOOP("Messages", "拡張DLL 情報")},
    {10037, QT_TRANSLATE_NOOP("Messages", "拡張DLL 注意")},
    {10038, QT_TRANSLATE_NOOP("Messages", "拡張DLL 警告")},
    {10039, QT_TRANSLATE_NOOP("Messages", "ｽｸﾘﾌﾟﾄ 情報")},
    {10040, QT_TRANSLATE_NOOP("Messages", "ｽｸﾘﾌﾟﾄ 注意")},
    {10041, QT_TRANSLATE_NOOP("Messages", "ｽｸﾘﾌﾟﾄ 警告")},
    {10042, QT_TRANSLATE_NOOP("Messages", "ｽｸﾘﾌﾟﾄ ｴﾗｰ詳細")},
    // Captions of the communication-settings tree.
    {11001, QT_TRANSLATE_NOOP("Messages", "(設定不可)")},
    {11002, QT_TRANSLATE_NOOP("Messages", "情報")},
    {11003, QT_TRANSLATE_NOOP("Messages", "基本情報")},
    {11004, QT_TRANSLATE_NOOP("Messages", "接続")},
    {11005, QT_TRANSLATE_NOOP("Messages", "ポート１")},
    {11006, QT_TRANSLATE_NOOP("Messages", "ポート２")},
    {11007, QT_TRANSLATE_NOOP("Messages", "動作")},
    {11008, QT_TRANSLATE_NOOP("Messages", "ポート１")},
    {11009, QT_TRANSLATE_NOOP("Messages", "ポート２")},
    {11010, QT_TRANSLATE_NOOP("Messages", "拡張(ポート１)")},
    {11011, QT_TRANSLATE_NOOP("Messages", "拡張(ポート２)")},
    {11012, QT_TRANSLATE_NOOP("Messages", "その他")},
    {11013, QT_TRANSLATE_NOOP("Messages", "ログ")},
    // Captions of the other-settings tree.
    {12001, QT_TRANSLATE_NOOP("Messages", "ｼｽﾃﾑ設定")},
    {12002, QT_TRANSLATE_NOOP("Messages", "ﾛｸﾞ")},
    {12003, QT_TRANSLATE_NOOP("Messages", "ｴﾃﾞｨﾀ")},
    // User-interface messages: boxes, headers and labels.
    {13001,
     QT_TRANSLATE_NOOP(
         "Messages",
         "通信ログの内部保存バッファのサイズを指定します。\r\n大きすぎるとシステムの動作が遅くな"
         "る可能性があります。")},
    {13002,
     QT_TRANSLATE_NOOP(
         "Messages",
         "通信ログをリアルタイムにファイル保存します。\r\nファイルは時単位または正10分単位で更新"
         "します。\r\nファイル頭文字の後にYYYYMMDDHH.vklまたはYYYYMMDDHHMI.vkl\r\n("
         "日付と時間表現+拡張子)が追加されます。")},
    {13003, QT_TRANSLATE_NOOP("Messages", "保存を行うディレクトリを指定してください。")},
    {13005, QT_TRANSLATE_NOOP("Messages", "ログデータはありません。")},
    {13006, QT_TRANSLATE_NOOP("Messages", "ログファイル書き込みエラー\n書き込みできません。")},
    {13007, QT_TRANSLATE_NOOP("Messages", "ログファイル読み込みエラー")},
    {13008, QT_TRANSLATE_NOOP("Messages", "%sをログデータとして読み込みます。\nよろしいですか？")},
    {13015, QT_TRANSLATE_NOOP("Messages", "表示中のログを削除します。\nよろしいですか？")},
    {13016,
     QT_TRANSLATE_NOOP("Messages", "選択されたランダムデータを削除します。\nよろしいですか？")},
    {13017, QT_TRANSLATE_NOOP("Messages", "入力アドレスが誤っています。")},
    {13018, QT_TRANSLATE_NOOP("Messages", "ランダム範囲が誤っています。")},
    {13021, QT_TRANSLATE_NOOP("Messages", "ファイルの読み込みに失敗しました。")},
    {13022, QT_TRANSLATE_NOOP("Messages", "ファイルの保存に失敗しました。")},
    {13024, QT_TRANSLATE_NOOP("Messages", "選択されているDLLをクリアします。\nよろしいですか？")},
    {13025, QT_TRANSLATE_NOOP("Messages", "DLLが選択されていません")},
    {13026, QT_TRANSLATE_NOOP("Messages", "DLL検索中にエラーが発生しました。")},
    {13032, QT_TRANSLATE_NOOP("Messages", "中断")},
    {13033, QT_TRANSLATE_NOOP("Messages", "実行")},
    {13034, QT_TRANSLATE_NOOP("Messages", " 経過時間 %d.%03d sec")},
    {13035, QT_TRANSLATE_NOOP("Messages", "コマンド実行中 経過時間 %d.%03d sec")},
    {13036, QT_TRANSLATE_NOOP("Messages", "HELPコマンド終了")},
    {13037, QT_TRANSLATE_NOOP("Messages", "コマンド終了")},
    {13038, QT_TRANSLATE_NOOP("Messages", "(中断)")},
    {13039, QT_TRANSLATE_NOOP("Messages", "(異常終了)")},
    {13040, QT_TRANSLATE_NOOP("Messages", "コマンド起動に失敗しました。")},
    {13041, QT_TRANSLATE_NOOP("Messages", "COMポートのデフォルト設定を取得して表示します。")},
    {13042, QT_TRANSLATE_NOOP("Messages", "COMポート")},
    {13043,
     QT_TRANSLATE_NOOP("Messages",
                       "現在のデータとUNDO履歴、ファイルの関連を削除します。\nよろしいですか？")},
    {13053, QT_TRANSLATE_NOOP("Messages", "を削除します。\r\nよろしいですか？")},
    {13063, QT_TRANSLATE_NOOP("Messages", "選択したエリアには現在マーカーが\r\n %d "
                                          "件設定されています。\r\n\r\n削除してよろしいですか？")},
    {13064,
     QT_TRANSLATE_NOOP(
         "Messages",
         "No,処理ポート,サブポート,日付,時刻,ミリ秒,タイプ,内容,内容2,バイト数,ダンプ1(16進),"
         "ダンプ2(ASCII),IP,PORT,\r\n")},
    {13070, QT_TRANSLATE_NOOP("Messages", "文字列の変換に失敗しました。\r\nアドレス=[%08X]")},
    {13072,
     QT_TRANSLATE_NOOP(
         "Messages",
         "表示可能件数を超過してﾛｸﾞを読み込もうとしています。\r\n先に読み込んだﾛｸﾞは流れてしまい"
         "ます。\r\n読み込みを継続しますか？")},
    {13080, QT_TRANSLATE_NOOP("Messages", "ｽｸﾘﾌﾟﾄﾃﾞｰﾀ無し")},
    {13081, QT_TRANSLATE_NOOP("Messages", "ｽｸﾘﾌﾟﾄﾛｰﾄﾞｴﾗｰ")},
    {13082, QT_TRANSLATE_NOOP("Messages", "ｽｸﾘﾌﾟﾄ認識ｴﾗｰ")},
    {13083, QT_TRANSLATE_NOOP("Messages", "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnConnected)")},
    {13084, QT_TRANSLATE_NOOP("Messages", "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnSendPush)")},
    {13085, QT_TRANSLATE_NOOP("Messages", "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnTimer))")},
    {13086, QT_TRANSLATE_NOOP("Messages", "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnReceive))")},
    {13087, QT_TRANSLATE_NOOP("Messages", "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnDisConnected)")},
    {13088, QT_TRANSLATE_NOOP("Messages", "スクリプトを初期化します。\nよろしいですか？")},
    {13089, QT_TRANSLATE_NOOP("Messages", "データがありません")},
    {13090, QT_TRANSLATE_NOOP("Messages", "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (SendData)")},
    {13100, QT_TRANSLATE_NOOP("Messages", "ﾒｯｾｰｼﾞ")},
    {13101, QT_TRANSLATE_NOOP("Messages", "送信")},
    {13102, QT_TRANSLATE_NOOP("Messages", "受信")},
    {13108,
     QT_TRANSLATE_NOOP("Messages", "%s\r\nをｽｸﾘﾌﾟﾄﾌｧｲﾙとして読み込みます。\r\nよろしいですか？")},
    // Status codes of serial connections.
    {20001, QT_TRANSLATE_NOOP("Messages", "シリアル処理開始")},
    {20002, QT_TRANSLATE_NOOP("Messages", "シリアル処理終了")},
    {20003, QT_TRANSLATE_NOOP("Messages", "COMポートオープンエラー")},
    {20004, QT_TRANSLATE_NOOP("Messages", "GetCommState エラー")},
    {20005, QT_TRANSLATE_NOOP("Messages", "SetCommState エラー")},
    {20006, QT_TRANSLATE_NOOP("Messages", "SetupComm エラー")},
    {20007, QT_TRANSLATE_NOOP("Messages", "CreateEvent エラー")},
    {20008, QT_TRANSLATE_NOOP("Messages", "ReadFile エラー")},
    {20009, QT_TRANSLATE_NOOP("Messages", "WriteFile エラー")},
    {20010, QT_TRANSLATE_NOOP("Messages", "WaitForMultipleObjects エラー")},
    {20011, QT_TRANSLATE_NOOP("Messages", "シリアル処理は中断しました")},
    {20012, QT_TRANSLATE_NOOP("Messages", "PurgeComm エラー")},
    {20013, QT_TRANSLATE_NOOP("Messages", "受信タイムアウト")},
    {20014, QT_TRANSLATE_NOOP("Messages", "イベント対応なし")},
    {20015, QT_TRANSLATE_NOOP("Messages", "送信データZero")},
    {20016, QT_TRANSLATE_NOOP("Messages", "EV_TXEMPTY - 送信完了")},
    {20017, QT_TRANSLATE_NOOP("Messages", "イベント待機失敗")},
    {20018, QT_TRANSLATE_NOOP("Messages", "受信サイズ Zero!")},
    {20019, QT_TRANSLATE_NOOP("Messages", "Timeout設定エラー")},
    {20020, QT_TRANSLATE_NOOP("Messages", "SetCommMask設定エラー")},
    {20021, QT_TRANSLATE_NOOP("Messages", "WaitCommEvent エラー")},
    {20022, QT_TRANSLATE_NOOP("Messages", "ClearCommError エラー")},
    {20023, QT_TRANSLATE_NOOP("Messages", "Comm Event エラー")},
    {20024, QT_TRANSLATE_NOOP("Messages", "RING 検出")},
    {20025, "EV_BREAK Changed (ON)"},
    {20026, "EV_BREAK Changed (OFF)"},
    {20027, "EV_CTS Changed (ON)"},
    {20028, "EV_CTS Changed (OFF)"},
    {20029, "EV_DSR Changed (ON)"},
    {20030, "EV_DSR Changed (OFF)"},
    {20031, "EV_RLSD Changed (ON)"},
    {20032, "EV_RLSD Changed (OFF)"},
    {20033, "EV_ERR Changed"},
    {20034, QT_TRANSLATE_NOOP("Messages", "EscapeCommFunction エラー")},
    {20035, QT_TRANSLATE_NOOP("Messages", "受信データがバッファを超過しました。")},
    {20036, QT_TRANSLATE_NOOP("Messages", "送信バッファ容量不足エラー")},
    {20040, QT_TRANSLATE_NOOP("Messages", "GetCommModemStatus エラー")},
    {20041, QT_TRANSLATE_NOOP("Messages", "応答ルールで返信")},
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
    const std::string_view text = messageTextUtf8(id);
    if (text.empty()) return {};
    // The table's texts are literals, so the view ends at a terminating zero.
    return QCoreApplication::translate(kMessagesContext, text.data());
}

QString messageSourceText(UiMessage id)
{
    return fromUtf8(messageTextUtf8(id));
}

QString recordDataText(const QString& text)
{
    if (text.isEmpty() || currentLanguage() == Language::Japanese) return text;
    const QString parameterError = QString::fromUtf8(kParameterError);
    if (text.startsWith(parameterError + QStringLiteral(" [")) && text.endsWith(QLatin1Char(']')))
        return QCoreApplication::translate(kMessagesContext, kParameterError) +
               text.mid(parameterError.size());
    return QCoreApplication::translate(kMessagesContext, text.toUtf8().constData());
}

QString parameterErrorSourceText(int which)
{
    return QString::fromUtf8(kParameterError) + QStringLiteral(" [%1]").arg(which);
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
    if (!record.data.isEmpty())
        text += QStringLiteral("\r\n") + recordDataText(recordText(record.data));
    if (record.error == 0) return text;
    text += QStringLiteral("\r\n\r\n");
    if (record.code >= 20001) {
        text += QStringLiteral("RESULT CODE = (%1)\r\n").arg(record.error);
        text += systemErrorText(record.error);
    } else {
        // Socket errors only come from log files recorded by socket connections.
        text += WinsockErrorText(record.error, 3) + QStringLiteral(" (%1)").arg(record.error);
        text += QStringLiteral("\r\n") + WinsockErrorText(record.error, 0);
        if (currentLanguage() == Language::Japanese)
            text += QStringLiteral("\r\n") + WinsockErrorText(record.error, 1);
    }
    return text;
}

} // namespace quellmar
