/*
 * Maps a Windows Sockets error number to one of its texts, for showing the socket records that
 * stored logs still hold. A constant table is checked at compile time for its row count and its
 * ascending order, and winsockErrorTextUtf8 searches it by binary search. The caller's column
 * picks the English description, the Japanese text or the symbolic name. Rows made by noEnglish
 * and nameOnly fill their missing texts with the symbolic name, so columns 0 and 1 give a
 * non-empty text for every row in the table.
 */
#include "log/messages.h"

#include <algorithm>
#include <iterator>

namespace quellmar {

namespace {

// One row of the Windows Sockets error table. Logs recorded by socket connections carry these
// numbers; a serial port never produces them.
struct WinsockError
{
    // The lookup key. Rows must stay in ascending order of it, because the lookup's binary search
    // depends on that order.
    int number;
    std::string_view english;  // column 0
    std::string_view japanese; // column 1, lines separated by "\n"
    std::string_view name;     // column 3, the symbolic name
    // Only column 2 reads this flag. Columns 0, 1 and 3 already give the name through the field
    // values that nameOnly sets.
    bool nameOnly = false;     // every column yields the name
};

// Rows without an English description show their symbolic name in column 0.
constexpr WinsockError noEnglish(int number, std::string_view japanese, std::string_view name)
{
    // The English field takes the name. Column 0 for 10101 therefore gives "WSAEDISCON", and
    // column 1 still gives the Japanese text.
    return {number, name, japanese, name};
}

// For rows with no text at all: all three string fields hold the name and the flag is set, so
// every column from 0 to 3 returns the name.
constexpr WinsockError nameOnly(int number, std::string_view name)
{
    return {number, name, name, name, true};
}

// Declared constexpr so that the static_asserts below can check it during the build. A new row
// must be placed in number order, not appended at the end.
constexpr WinsockError kWinsockErrors[] = {
    {10004, "Interrupted function call", "関数呼び出しが中断された。", "WSAEINTR"},
    {10009, "Bad file descriptor", "ファイルハンドルが不正。", "WSAEBADF"},
    {10013, "Permission denied", "アクセスが拒否された。", "WSAEACCES"},
    {10014, "Bad address", "アドレスが不正。", "WSAEFAULT"},
    {10022, "Invalid argument", "引数が不正。", "WSAEINVAL"},
    {10024, "Too many open files", "開いているソケットが多すぎる。", "WSAEMFILE"},
    {10035, "Resource temporarily unavailable",
     "リソースが一時的に利用できない。\n非ブロッキング操作をすぐには完了できない。",
     "WSAEWOULDBLOCK"},
    {10036, "Operation now in progress", "ブロッキング操作が実行中。", "WSAEINPROGRESS"},
    {10037, "Operation already in progress", "操作はすでに実行中。", "WSAEALREADY"},
    {10038, "Socket operation on nonsocket", "ソケットでないものにソケット操作を行った。",
     "WSAENOTSOCK"},
    {10039, "Destination address required", "送信先アドレスが必要。", "WSAEDESTADDRREQ"},
    {10040, "Message too long", "メッセージが長すぎる。", "WSAEMSGSIZE"},
    {10041, "Protocol wrong type for socket", "ソケットの種類に合わないプロトコル。",
     "WSAEPROTOTYPE"},
    {10042, "Bad protocol option", "プロトコルオプションが不正。", "WSAENOPROTOOPT"},
    {10043, "Protocol not supported", "プロトコルがサポートされていない。", "WSAEPROTONOSUPPORT"},
    {10044, "Socket type not supported", "ソケットの種類がサポートされていない。",
     "WSAESOCKTNOSUPPORT"},
    {10045, "Operation not supported", "操作がサポートされていない。", "WSAEOPNOTSUPP"},
    {10046, "Protocol family not supported", "プロトコルファミリがサポートされていない。",
     "WSAEPFNOSUPPORT"},
    {10047, "Address family not supported by protocol family",
     "アドレスファミリがプロトコルファミリでサポートされていない。", "WSAEAFNOSUPPORT"},
    {10048, "Address already in use", "アドレスはすでに使用中。", "WSAEADDRINUSE"},
    {10049, "Cannot assign requested address", "要求されたアドレスを割り当てられない。",
     "WSAEADDRNOTAVAIL"},
    {10050, "Network is down", "ネットワークがダウンしている。", "WSAENETDOWN"},
    {10051, "Network is unreachable", "ネットワークに到達できない。", "WSAENETUNREACH"},
    {10052, "Network dropped connection on reset", "リセットによりネットワーク接続が切断された。",
     "WSAENETRESET"},
    {10053, "Software caused connection abort", "ソフトウェアにより接続が中止された。",
     "WSAECONNABORTED"},
    {10054, "Connection reset by peer", "接続が相手側からリセットされた。", "WSAECONNRESET"},
    {10055, "No buffer space available", "バッファ領域が不足している。", "WSAENOBUFS"},
    {10056, "Socket is already connected", "ソケットはすでに接続されている。", "WSAEISCONN"},
    {10057, "Socket is not connected", "ソケットが接続されていない。", "WSAENOTCONN"},
    {10058, "Cannot send after socket shutdown", "ソケットのシャットダウン後は送受信できない。",
     "WSAESHUTDOWN"},
    {10059, "Too many references", "参照が多すぎる。", "WSAETOOMANYREFS"},
    {10060, "Connection timed out", "接続がタイムアウトした。", "WSAETIMEDOUT"},
    {10061, "Connection refused", "接続が拒否された。", "WSAECONNREFUSED"},
    {10062, "Cannot translate name", "名前を変換できない。", "WSAELOOP"},
    {10063, "Name too long", "名前が長すぎる。", "WSAENAMETOOLONG"},
    {10064, "Host is down", "ホストがダウンしている。", "WSAEHOSTDOWN"},
    {10065, "No route to host", "ホストへの経路がない。", "WSAEHOSTUNREACH"},
    {10066, "Directory not empty", "ディレクトリが空ではない。", "WSAENOTEMPTY"},
    {10067, "Too many processes", "プロセスが多すぎる。", "WSAEPROCLIM"},
    {10068, "User quota exceeded", "ユーザー数の上限を超えた。", "WSAEUSERS"},
    {10069, "Disk quota exceeded", "ディスク使用量の上限を超えた。", "WSAEDQUOT"},
    {10070, "Stale file handle reference", "ファイルハンドルの参照が無効になった。", "WSAESTALE"},
    {10071, "Item is remote", "項目がリモートにある。", "WSAEREMOTE"},
    {10091, "Network subsystem is unavailable", "ネットワークサブシステムが利用できない。",
     "WSASYSNOTREADY"},
    {10092, "Winsock.dll version out of range",
     "要求されたWinsockのバージョンはサポートされていない。", "WSAVERNOTSUPPORTED"},
    {10093, "Successful WSAStartup not yet performed", "WSAStartupが正常に実行されていない。",
     "WSANOTINITIALISED"},
    noEnglish(10101, "相手側が正常な切断を開始した。", "WSAEDISCON"),
    noEnglish(10102, "これ以上の結果はない。", "WSAENOMORE"),
    noEnglish(10103, "検索が取り消された。", "WSAECANCELLED"),
    noEnglish(10104, "プロシージャ呼び出しテーブルが不正。", "WSAEINVALIDPROCTABLE"),
    noEnglish(10105, "サービスプロバイダが不正。", "WSAEINVALIDPROVIDER"),
    noEnglish(10106, "サービスプロバイダの初期化に失敗した。", "WSAEPROVIDERFAILEDINIT"),
    noEnglish(10107, "システムコールが失敗した。", "WSASYSCALLFAILURE"),
    noEnglish(10108, "サービスが見つからない。", "WSASERVICE_NOT_FOUND"),
    noEnglish(10109, "クラスの種類が見つからない。", "WSATYPE_NOT_FOUND"),
    noEnglish(10110, "これ以上の結果はない。", "WSA_E_NO_MORE"),
    noEnglish(10111, "検索が取り消された。", "WSA_E_CANCELLED"),
    noEnglish(10112, "データベースの問い合わせが拒否された。", "WSAEREFUSED"),
    {11001, "Host not found", "ホストが見つからない。", "WSAHOST_NOT_FOUND"},
    {11002, "Nonauthoritative host not found",
     "ホストが見つからない。\nしばらくしてから再試行してください。", "WSATRY_AGAIN"},
    {11003, "This is a nonrecoverable error", "回復できないエラーが発生した。", "WSANO_RECOVERY"},
    {11004, "Valid name, no data record of requested type",
     "名前は正しいが、要求された種類のデータがない。", "WSANO_DATA"},
    nameOnly(11005, "WSA_QOS_RECEIVERS"),
    nameOnly(11006, "WSA_QOS_SENDERS"),
    nameOnly(11007, "WSA_QOS_NO_SENDERS"),
    nameOnly(11008, "WSA_QOS_NO_RECEIVERS"),
    nameOnly(11009, "WSA_QOS_REQUEST_CONFIRMED"),
    nameOnly(11010, "WSA_QOS_ADMISSION_FAILURE"),
    nameOnly(11011, "WSA_QOS_POLICY_FAILURE"),
    nameOnly(11012, "WSA_QOS_BAD_STYLE"),
    nameOnly(11013, "WSA_QOS_BAD_OBJECT"),
    nameOnly(11014, "WSA_QOS_TRAFFIC_CTRL_ERROR"),
    nameOnly(11015, "WSA_QOS_GENERIC_ERROR"),
};

// Fails the build when a row is added or dropped without this count being updated to match.
static_assert(std::size(kWinsockErrors) == 73);
// std::lower_bound in winsockErrorTextUtf8 needs ascending numbers. This check stops the build
// when a row is placed out of order.
static_assert(std::is_sorted(std::begin(kWinsockErrors), std::end(kWinsockErrors),
                             [](const WinsockError& a, const WinsockError& b) {
                                 return a.number < b.number;
                             }));

} // namespace

// Returns an empty view for an unknown number or for a column outside 0 to 3. The views point into
// the static table of string literals, so they stay valid for the whole run.
std::string_view winsockErrorTextUtf8(int errorNumber, int column)
{
    // Finds the first row whose number is not below errorNumber. For example, 10100 has no row of
    // its own and lands on the 10101 row.
    const auto it =
        std::lower_bound(std::begin(kWinsockErrors), std::end(kWinsockErrors), errorNumber,
                         [](const WinsockError& row, int key) { return row.number < key; });
    // Only an exact match counts: 10100 reached the 10101 row, fails this check and yields an
    // empty view. A number above 11015 runs past the end of the table.
    if (it == std::end(kWinsockErrors) || it->number != errorNumber) return {};
    switch (column) {
    case 0:
        // Holds the symbolic name for noEnglish and nameOnly rows, so this column is never empty
        // for a known number.
        return it->english;
    case 1:
        return it->japanese;
    case 2:
        // Gives the symbolic name only for rows made by nameOnly, such as 11005.
        return it->nameOnly ? it->name : std::string_view("AAAAA");
    case 3:
        // The symbolic name, present in every row, e.g. "WSAEWOULDBLOCK" for 10035.
        return it->name;
    default:
        return {};
    }
}

} // namespace quellmar
