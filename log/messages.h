#pragma once
// The message catalogue: status codes of the ports, settings-tree captions and user-interface
// texts, one table from a number to its text. The texts are UTF-8 here; files get them as
// Shift-JIS through qStringToSjis.

#include <QString>

#include <cstdint>
#include <string_view>

namespace quellmar {

struct LogRecord;

// The catalogue text for `id` in UTF-8 as written (Japanese), or "" when the number has no
// entry. Thread-safe.
std::string_view messageTextUtf8(std::uint32_t id);
// The catalogue text for `id` in the program's language (currentLanguage()). Thread-safe.
QString MessageText(std::uint32_t id);

// The catalogue's user-interface messages the program shows or writes, by what they say.
enum class UiMessage : std::uint32_t {
    LogNoData = 13005,     // "ログデータはありません。"
    LogWriteError = 13006, // "ログファイル書き込みエラー\n書き込みできません。"
    LogReadError = 13007,   // "ログファイル読み込みエラー"
    AskLoadLogFile = 13008, // "%sをログデータとして読み込みます。…" (%s: the path)
    AskClearLog = 13015,    // "表示中のログを削除します。…"
    AskLoadBeyondCapacity = 13072, // "表示可能件数を超過してﾛｸﾞを読み込もうとしています。…"

    FileReadFailed = 13021, // "ファイルの読み込みに失敗しました。"
    FileSaveFailed = 13022, // "ファイルの保存に失敗しました。"

    ComPort = 13042, // "COMポート"

    CsvHeader = 13064, // the header line of a log exported as CSV

    ScriptNoData = 13080,              // "ｽｸﾘﾌﾟﾄﾃﾞｰﾀ無し"
    ScriptLoadError = 13081,           // "ｽｸﾘﾌﾟﾄﾛｰﾄﾞｴﾗｰ"
    ScriptParseError = 13082,          // "ｽｸﾘﾌﾟﾄ認識ｴﾗｰ"
    ScriptOnConnectedError = 13083,    // "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnConnected)"
    ScriptOnSendPushError = 13084,     // "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnSendPush)"
    ScriptOnTimerError = 13085,        // "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnTimer))"
    ScriptOnReceiveError = 13086,      // "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnReceive))"
    ScriptOnDisConnectedError = 13087, // "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnDisConnected)"

    AskInitialiseScript = 13088, // "スクリプトを初期化します。…"
    NoData = 13089,              // "データがありません"
    ScriptSendDataError = 13090, // "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (SendData)"
    AskLoadDroppedScript = 13108, // "%s\r\nをｽｸﾘﾌﾟﾄﾌｧｲﾙとして読み込みます。…" (%s: the path)

    MessageWord = 13100, // "ﾒｯｾｰｼﾞ"
    SendWord = 13101,    // "送信"
    ReceiveWord = 13102, // "受信"
};

std::string_view messageTextUtf8(UiMessage id);
QString MessageText(UiMessage id);
// The catalogue text as written, whatever the program's language: what a record stores as its
// own text, so a log file is the same in every language.
QString messageSourceText(UiMessage id);

// What a script record says about a bad argument of a host function: "ﾊﾟﾗﾒｰﾀｴﾗｰ [2]" for the
// second, as written, whatever the program's language.
QString parameterErrorSourceText(int which);

// A record's own text as shown and exported: a text the program itself wrote into the record
// (a catalogue text or a parameter error) in the program's language, any other text as it is.
QString recordDataText(const QString& text);

// One cell of the Winsock error table (columns 0-3), or "". Column 0 is a short English
// description, 1 a Japanese one, 2 the constant "AAAAA", 3 the symbolic name ("WSAECONNREFUSED").
std::string_view winsockErrorTextUtf8(int errorNumber, int column);
QString WinsockErrorText(int errorNumber, int column);

// The C library's description of an errno value in the current locale. Thread-safe.
QString systemErrorText(int errorNumber);

// A message about a file that names the file and the reason: the message, an empty line, the
// path, then the reason ("ファイルの読み込みに失敗しました。\n\n/tmp/a.vkr\nchecksum mismatch").
QString fileMessageText(const QString& message, const QString& path, const QString& reason);

// The detail text of a message record as the detail window shows it: the status text, the
// record's own text, "RESULT CODE = (%d)\r\n" and the system's description of its errno.
QString messageDetailText(const LogRecord& record);

} // namespace quellmar
