// The message catalogue's one list: every status code a record can carry, every caption of the
// settings trees and every user-interface message, each declared once with its name, its number,
// its Japanese text as written (files get it in Shift-JIS) and its English text. The status
// enums (log/statuscodes.h), UiMessage (log/messages.h) and the catalogue that MessageText reads
// (log/messages.cpp) are all made from it: nothing else writes a number or a text of the
// catalogue.
//
// Log files store the numbers, so a number never changes and never passes to another text; a
// new entry takes a free number of its family. Entries are sorted by number (the catalogue
// refuses to compile otherwise). Texts that mean the same event share their Japanese text and
// then their English text too.
//
// Whoever includes the list first defines the macro of each family it wants, which is called as
// FAMILY(name, number, japanese, english); families left undefined are skipped, and the list
// undefines every family's macro at its end, so it is included once per use (no include guard).
//   QUELLMAR_SOCKET     SocketStatus: status codes of socket connections, only in stored logs
//   QUELLMAR_EXTENSION  ExtensionStatus: records an extension library causes
//   QUELLMAR_SCRIPT     ScriptStatus: records a script causes
//   QUELLMAR_UI         UiMessage: captions and user-interface messages
//   QUELLMAR_SERIAL     SerialStatus: records of the serial worker

#ifndef QUELLMAR_SOCKET
#define QUELLMAR_SOCKET(name, number, japanese, english)
#endif
#ifndef QUELLMAR_EXTENSION
#define QUELLMAR_EXTENSION(name, number, japanese, english)
#endif
#ifndef QUELLMAR_SCRIPT
#define QUELLMAR_SCRIPT(name, number, japanese, english)
#endif
#ifndef QUELLMAR_UI
#define QUELLMAR_UI(name, number, japanese, english)
#endif
#ifndef QUELLMAR_SERIAL
#define QUELLMAR_SERIAL(name, number, japanese, english)
#endif

// Status codes of socket connections, kept for the logs they stored, of the extension library
// and of the script host.
QUELLMAR_SOCKET(StatusSocketStarted, 10001, "Socket処理開始", "Socket processing started")
QUELLMAR_SOCKET(StatusSocketEnded, 10002, "Socket処理終了", "Socket processing ended")
QUELLMAR_SOCKET(StatusSocketCreateError, 10003, "Socket作成失敗", "Socket creation failed")
QUELLMAR_SOCKET(StatusSocketNonBlockingError, 10004, "非ブロッキング失敗",
                "Non-blocking mode failed")
QUELLMAR_SOCKET(StatusSocketNonBlockingConnectError, 10005, "非ブロッキングによる接続失敗",
                "Non-blocking connect failed")
QUELLMAR_SOCKET(StatusSocketConnectError, 10006, "接続失敗", "Connection failed")
QUELLMAR_SOCKET(StatusSocketEventError, 10007, "イベント作成失敗", "Event creation failed")
QUELLMAR_SOCKET(StatusSocketEventSelectError, 10008, "イベント設定失敗", "Event setup failed")
QUELLMAR_SOCKET(StatusSocketWaitError, 10009, "イベント待機失敗", "Event wait failed")
QUELLMAR_SOCKET(StatusSocketConnectTimeout, 10010, "接続タイムアウト", "Connection timed out")
QUELLMAR_SOCKET(StatusSocketStopped, 10011, "Socket処理は中断しました",
                "Socket processing was aborted")
QUELLMAR_SOCKET(StatusSocketEventQueryError, 10012, "イベント調査失敗", "Event query failed")
QUELLMAR_SOCKET(StatusSocketUnknownNetworkEvent, 10013, "Networkイベント対応なし",
                "Unhandled network event")
QUELLMAR_SOCKET(StatusSocketUnknownEvent, 10014, "イベント対応なし", "Unhandled event")
QUELLMAR_SOCKET(StatusSocketConnected, 10015, "接続完了", "Connected")
QUELLMAR_SOCKET(StatusSocketBindError, 10016, "バインド失敗", "Bind failed")
QUELLMAR_SOCKET(StatusSocketRetryWaitError, 10017, "イベント待機失敗", "Event wait failed")
QUELLMAR_SOCKET(StatusSocketReceiveTimeout, 10018, "受信タイムアウト", "Receive timeout")
QUELLMAR_SOCKET(StatusSocketDisconnectReceived, 10019, "切断信号受信", "Disconnect received")
QUELLMAR_SOCKET(StatusSocketDisconnectedByError, 10020, "通信エラーによる切断",
                "Disconnected by a communication error")
QUELLMAR_SOCKET(StatusSocketSendError, 10021, "送信エラー", "Send error")
QUELLMAR_SOCKET(StatusSocketReceiveError, 10022, "受信エラー", "Receive error")
QUELLMAR_SOCKET(StatusSocketReceivedZero, 10023, "切断信号受信(Receive Zero)",
                "Disconnect received (Receive Zero)")
QUELLMAR_SOCKET(StatusSocketListenError, 10024, "接続待機エラー", "Listen error")
QUELLMAR_SOCKET(StatusSocketAcceptError, 10025, "接続受け入れエラー", "Accept error")
QUELLMAR_SOCKET(StatusSocketAccepted, 10026, "Accept Port OK!", "Accept Port OK!")
QUELLMAR_SOCKET(StatusSocketAcceptEnded, 10027, "Accept Port Exit", "Accept Port Exit")
QUELLMAR_SOCKET(StatusSocketAcceptedReceiveTimeout, 10028, "受信タイムアウト", "Receive timeout")
// A send item without bytes.
QUELLMAR_EXTENSION(StatusSendDataZero, 10029, "送信データZero", "Nothing to send (zero bytes)")
// Not found, not loadable, no entry point.
QUELLMAR_EXTENSION(StatusExtensionLoadError, 10030, "DLL接続エラー", "Library connection error")
// A call returned failure.
QUELLMAR_EXTENSION(StatusExtensionError, 10031, "DLL内部エラー", "Library internal error")
// Interface type not accepted.
QUELLMAR_EXTENSION(StatusExtensionVersion, 10032, "DLL Not Version...", "DLL Not Version...")
QUELLMAR_SOCKET(StatusSocketMulticastBindError, 10033, "マルチキャストアドレスBINDエラー",
                "Multicast address bind error")
QUELLMAR_SOCKET(StatusSocketBroadcastError, 10034, "ブロードキャスト宣言エラー",
                "Broadcast option error")
QUELLMAR_SOCKET(StatusSocketReceiveBufferSizeError, 10035, "受信バッファサイズ設定エラー",
                "Receive buffer size error")
QUELLMAR_EXTENSION(StatusExtensionInformation, 10036, "拡張DLL 情報", "Extension info")
QUELLMAR_EXTENSION(StatusExtensionCaution, 10037, "拡張DLL 注意", "Extension notice")
QUELLMAR_EXTENSION(StatusExtensionWarning, 10038, "拡張DLL 警告", "Extension warning")
// Logput level 1, empty script.
QUELLMAR_SCRIPT(StatusScriptInformation, 10039, "ｽｸﾘﾌﾟﾄ 情報", "Script info")
// Logput level 2.
QUELLMAR_SCRIPT(StatusScriptCaution, 10040, "ｽｸﾘﾌﾟﾄ 注意", "Script notice")
// Other levels, parameter and run errors.
QUELLMAR_SCRIPT(StatusScriptWarning, 10041, "ｽｸﾘﾌﾟﾄ 警告", "Script warning")
// Lua's message after a failure.
QUELLMAR_SCRIPT(StatusScriptErrorDetail, 10042, "ｽｸﾘﾌﾟﾄ ｴﾗｰ詳細", "Script error detail")

// Captions of the communication-settings tree.
QUELLMAR_UI(CaptionNotAvailable, 11001, "(設定不可)", "(not available)")
QUELLMAR_UI(CaptionInformation, 11002, "情報", "Information")
QUELLMAR_UI(CaptionGeneral, 11003, "基本情報", "General")
QUELLMAR_UI(CaptionConnection, 11004, "接続", "Connection")
QUELLMAR_UI(CaptionConnectionPort1, 11005, "ポート１", "Port 1")
QUELLMAR_UI(CaptionConnectionPort2, 11006, "ポート２", "Port 2")
QUELLMAR_UI(CaptionBehaviour, 11007, "動作", "Behavior")
QUELLMAR_UI(CaptionBehaviourPort1, 11008, "ポート１", "Port 1")
QUELLMAR_UI(CaptionBehaviourPort2, 11009, "ポート２", "Port 2")
QUELLMAR_UI(CaptionExtensionPort1, 11010, "拡張(ポート１)", "Extension 1")
QUELLMAR_UI(CaptionExtensionPort2, 11011, "拡張(ポート２)", "Extension 2")
QUELLMAR_UI(CaptionOther, 11012, "その他", "Other")
QUELLMAR_UI(CaptionLog, 11013, "ログ", "Log")

// Captions of the other-settings tree.
QUELLMAR_UI(CaptionSystem, 12001, "ｼｽﾃﾑ設定", "System")
QUELLMAR_UI(CaptionOtherLog, 12002, "ﾛｸﾞ", "Log")
QUELLMAR_UI(CaptionEditor, 12003, "ｴﾃﾞｨﾀ", "Editor")

// User-interface messages: boxes, headers and labels.
QUELLMAR_UI(LogBufferSizeHelp, 13001,
            "通信ログの内部保存バッファのサイズを指定します。\r\n大きすぎるとシステムの動作が遅くな"
            "る可能性があります。",
            "Sets the size of the buffer that keeps the communication log.\r\nA very large size "
            "can slow the system down.")
QUELLMAR_UI(AutoSaveHelp, 13002,
            "通信ログをリアルタイムにファイル保存します。\r\nファイルは時単位または正10分単位で更新"
            "します。\r\nファイル頭文字の後にYYYYMMDDHH.vklまたはYYYYMMDDHHMI.vkl\r\n("
            "日付と時間表現+拡張子)が追加されます。",
            "Saves the communication log to files as it is recorded.\r\nA new file is started "
            "every hour or every ten minutes.\r\nThe file name is the prefix followed by "
            "YYYYMMDDHH.vkl or YYYYMMDDHHMI.vkl\r\n(the date and time, and the extension).")
QUELLMAR_UI(ChooseSaveDirectory, 13003, "保存を行うディレクトリを指定してください。",
            "Choose the directory to save into.")
QUELLMAR_UI(LogNoData, 13005, "ログデータはありません。", "There is no log data.")
QUELLMAR_UI(LogWriteError, 13006, "ログファイル書き込みエラー\n書き込みできません。",
            "Log file write error\nThe file cannot be written.")
QUELLMAR_UI(LogReadError, 13007, "ログファイル読み込みエラー", "Log file read error")
// %s: the path.
QUELLMAR_UI(AskLoadLogFile, 13008, "%sをログデータとして読み込みます。\nよろしいですか？",
            "%s will be loaded as log data.\nContinue?")
QUELLMAR_UI(AskClearLog, 13015, "表示中のログを削除します。\nよろしいですか？",
            "The log shown will be deleted.\nContinue?")
QUELLMAR_UI(AskDeleteRandomData, 13016, "選択されたランダムデータを削除します。\nよろしいですか？",
            "The selected random data will be deleted.\nContinue?")
QUELLMAR_UI(WrongAddress, 13017, "入力アドレスが誤っています。", "The address entered is wrong.")
QUELLMAR_UI(WrongRandomRange, 13018, "ランダム範囲が誤っています。", "The random range is wrong.")
QUELLMAR_UI(FileReadFailed, 13021, "ファイルの読み込みに失敗しました。",
            "The file could not be read.")
QUELLMAR_UI(FileSaveFailed, 13022, "ファイルの保存に失敗しました。", "The file could not be saved.")
QUELLMAR_UI(AskClearLibrary, 13024, "選択されているDLLをクリアします。\nよろしいですか？",
            "The selected library will be cleared.\nContinue?")
QUELLMAR_UI(NoLibrarySelected, 13025, "DLLが選択されていません", "No library is selected")
QUELLMAR_UI(LibrarySearchError, 13026, "DLL検索中にエラーが発生しました。",
            "An error occurred while searching for libraries.")
QUELLMAR_UI(StopWord, 13032, "中断", "Stop")
QUELLMAR_UI(RunWord, 13033, "実行", "Run")
QUELLMAR_UI(ElapsedTime, 13034, " 経過時間 %d.%03d sec", " Elapsed %d.%03d sec")
QUELLMAR_UI(CommandRunningElapsed, 13035, "コマンド実行中 経過時間 %d.%03d sec",
            "Command running, elapsed %d.%03d sec")
QUELLMAR_UI(HelpCommandFinished, 13036, "HELPコマンド終了", "HELP command finished")
QUELLMAR_UI(CommandFinished, 13037, "コマンド終了", "Command finished")
QUELLMAR_UI(CommandStoppedSuffix, 13038, "(中断)", " (stopped)")
QUELLMAR_UI(CommandFailedSuffix, 13039, "(異常終了)", " (failed)")
QUELLMAR_UI(CommandStartFailed, 13040, "コマンド起動に失敗しました。",
            "The command could not be started.")
QUELLMAR_UI(ComDefaultsHelp, 13041, "COMポートのデフォルト設定を取得して表示します。",
            "Reads and shows the default settings of the COM port.")
QUELLMAR_UI(ComPort, 13042, "COMポート", "COM port")
QUELLMAR_UI(
    AskClearEditorData, 13043,
    "現在のデータとUNDO履歴、ファイルの関連を削除します。\nよろしいですか？",
    "The current data, its undo history and its file association will be cleared.\nContinue?")
// Follows what is deleted.
QUELLMAR_UI(AskDeleteSuffix, 13053, "を削除します。\r\nよろしいですか？",
            " will be deleted.\r\nContinue?")
// %d: the number of markers.
QUELLMAR_UI(
    AskDeleteMarkers, 13063,
    "選択したエリアには現在マーカーが\r\n %d 件設定されています。\r\n\r\n削除してよろしいですか？",
    "The selected area holds\r\n %d marker(s).\r\n\r\nDelete them?")
// The header line of a log exported as CSV.
QUELLMAR_UI(CsvHeader, 13064,
            "No,処理ポート,サブポート,日付,時刻,ミリ秒,タイプ,内容,内容2,バイト数,ダンプ1(16進),"
            "ダンプ2(ASCII),IP,PORT,\r\n",
            "No,Port,Sub port,Date,Time,Milliseconds,Type,Contents,Contents 2,Bytes,Dump 1 "
            "(hex),Dump 2 (ASCII),IP,PORT,\r\n")
// %08X: the address.
QUELLMAR_UI(TextConversionFailed, 13070, "文字列の変換に失敗しました。\r\nアドレス=[%08X]",
            "The text could not be converted.\r\nAddress=[%08X]")
QUELLMAR_UI(AskLoadBeyondCapacity, 13072,
            "表示可能件数を超過してﾛｸﾞを読み込もうとしています。\r\n先に読み込んだﾛｸﾞは流れてしまい"
            "ます。\r\n読み込みを継続しますか？",
            "The log being loaded holds more records than the view can show.\r\nThe records loaded "
            "first will be dropped.\r\nContinue loading?")
QUELLMAR_UI(ScriptNoData, 13080, "ｽｸﾘﾌﾟﾄﾃﾞｰﾀ無し", "No script data")
QUELLMAR_UI(ScriptLoadError, 13081, "ｽｸﾘﾌﾟﾄﾛｰﾄﾞｴﾗｰ", "Script load error")
QUELLMAR_UI(ScriptParseError, 13082, "ｽｸﾘﾌﾟﾄ認識ｴﾗｰ", "Script parse error")
QUELLMAR_UI(ScriptOnConnectedError, 13083, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnConnected)",
            "Script run error (OnConnected)")
QUELLMAR_UI(ScriptOnSendPushError, 13084, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnSendPush)",
            "Script run error (OnSendPush)")
QUELLMAR_UI(ScriptOnTimerError, 13085, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnTimer))", "Script run error (OnTimer)")
QUELLMAR_UI(ScriptOnReceiveError, 13086, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnReceive))",
            "Script run error (OnReceive)")
QUELLMAR_UI(ScriptOnDisConnectedError, 13087, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (OnDisConnected)",
            "Script run error (OnDisConnected)")
QUELLMAR_UI(AskInitialiseScript, 13088, "スクリプトを初期化します。\nよろしいですか？",
            "The script will be reset.\nContinue?")
QUELLMAR_UI(NoData, 13089, "データがありません", "There is no data")
QUELLMAR_UI(ScriptSendDataError, 13090, "ｽｸﾘﾌﾟﾄ実行ｴﾗｰ (SendData)", "Script run error (SendData)")
QUELLMAR_UI(MessageWord, 13100, "ﾒｯｾｰｼﾞ", "Message")
QUELLMAR_UI(SendWord, 13101, "送信", "Send")
QUELLMAR_UI(ReceiveWord, 13102, "受信", "Receive")
// %s: the path.
QUELLMAR_UI(AskLoadDroppedScript, 13108,
            "%s\r\nをｽｸﾘﾌﾟﾄﾌｧｲﾙとして読み込みます。\r\nよろしいですか？",
            "%s\r\nwill be loaded as the script file.\r\nContinue?")
// Follows a status row whose record holds the system's error number; %d: the number.
QUELLMAR_UI(ErrnoSuffix, 13110, " (エラー番号 %d)", " (errno %d)")
// Once a run, when the user's settings store cannot keep what the window saves.
QUELLMAR_UI(SettingsNotSaved, 13111, "設定を保存できません。この実行の間に変えた設定は失われます。",
            "The settings cannot be saved: what is changed in them during this run is lost.")

// Status codes of serial connections.

// After the retry wait, before the device is opened.
QUELLMAR_SERIAL(StatusStarted, 20001, "シリアル処理開始", "Serial processing started")
// Last record of a connection that was not stopped.
QUELLMAR_SERIAL(StatusEnded, 20002, "シリアル処理終了", "Serial processing ended")
// The device could not be opened.
QUELLMAR_SERIAL(StatusOpenError, 20003, "COMポートオープンエラー", "COM port open error")
// Its line settings could not be read.
QUELLMAR_SERIAL(StatusGetStateError, 20004, "GetCommState エラー", "GetCommState error")
// The line settings were refused.
QUELLMAR_SERIAL(StatusSetStateError, 20005, "SetCommState エラー", "SetCommState error")
// The driver queue sizes were refused.
QUELLMAR_SERIAL(StatusQueueSizeError, 20006, "SetupComm エラー", "SetupComm error")
// An event or timer thread could not be made.
QUELLMAR_SERIAL(StatusEventError, 20007, "CreateEvent エラー", "CreateEvent error")
QUELLMAR_SERIAL(StatusReadError, 20008, "ReadFile エラー", "ReadFile error")
QUELLMAR_SERIAL(StatusWriteError, 20009, "WriteFile エラー", "WriteFile error")
QUELLMAR_SERIAL(StatusWaitError, 20010, "WaitForMultipleObjects エラー",
                "WaitForMultipleObjects error")
// The stop request was seen.
QUELLMAR_SERIAL(StatusStopped, 20011, "シリアル処理は中断しました", "Serial processing was aborted")
QUELLMAR_SERIAL(StatusPurgeError, 20012, "PurgeComm エラー", "PurgeComm error")
QUELLMAR_SERIAL(StatusReceiveTimeout, 20013, "受信タイムアウト", "Receive timeout")
QUELLMAR_SERIAL(StatusUnknownEvent, 20014, "イベント対応なし", "Unhandled event")
QUELLMAR_SERIAL(StatusEmptySendItem, 20015, "送信データZero", "Nothing to send (zero bytes)")
QUELLMAR_SERIAL(StatusSendCompleted, 20016, "EV_TXEMPTY - 送信完了", "EV_TXEMPTY - send complete")
QUELLMAR_SERIAL(StatusRetryWaitError, 20017, "イベント待機失敗", "Event wait failed")
QUELLMAR_SERIAL(StatusReceivedNothing, 20018, "受信サイズ Zero!", "Receive size zero!")
QUELLMAR_SERIAL(StatusTimeoutsError, 20019, "Timeout設定エラー", "Timeout setting error")
QUELLMAR_SERIAL(StatusEventMaskError, 20020, "SetCommMask設定エラー", "SetCommMask setting error")
QUELLMAR_SERIAL(StatusCommEventError, 20021, "WaitCommEvent エラー", "WaitCommEvent error")
QUELLMAR_SERIAL(StatusErrorFlagsError, 20022, "ClearCommError エラー", "ClearCommError error")
// Nothing reports it any more; stored logs may hold it.
QUELLMAR_SERIAL(StatusCommEventFault, 20023, "Comm Event エラー", "Comm Event error")
QUELLMAR_SERIAL(StatusRing, 20024, "RING 検出", "RING detected")
QUELLMAR_SERIAL(StatusBreakOn, 20025, "EV_BREAK Changed (ON)", "EV_BREAK Changed (ON)")
QUELLMAR_SERIAL(StatusBreakOff, 20026, "EV_BREAK Changed (OFF)", "EV_BREAK Changed (OFF)")
QUELLMAR_SERIAL(StatusCtsOn, 20027, "EV_CTS Changed (ON)", "EV_CTS Changed (ON)")
QUELLMAR_SERIAL(StatusCtsOff, 20028, "EV_CTS Changed (OFF)", "EV_CTS Changed (OFF)")
QUELLMAR_SERIAL(StatusDsrOn, 20029, "EV_DSR Changed (ON)", "EV_DSR Changed (ON)")
QUELLMAR_SERIAL(StatusDsrOff, 20030, "EV_DSR Changed (OFF)", "EV_DSR Changed (OFF)")
QUELLMAR_SERIAL(StatusRlsdOn, 20031, "EV_RLSD Changed (ON)", "EV_RLSD Changed (ON)")
QUELLMAR_SERIAL(StatusRlsdOff, 20032, "EV_RLSD Changed (OFF)", "EV_RLSD Changed (OFF)")
// Data: "CE_FRAME=%s, CE_OVERRUN=%s, CE_RXPARITY=%s".
QUELLMAR_SERIAL(StatusLineError, 20033, "EV_ERR Changed", "EV_ERR Changed")
// Data: the command's name.
QUELLMAR_SERIAL(StatusLineCommandError, 20034, "EscapeCommFunction エラー",
                "EscapeCommFunction error")
// More bytes waiting than the read buffer holds.
QUELLMAR_SERIAL(StatusReceiveOverflow, 20035, "受信データがバッファを超過しました。",
                "The received data overran the buffer.")
// A send item longer than the output queue.
QUELLMAR_SERIAL(StatusSendTooLong, 20036, "送信バッファ容量不足エラー", "Send buffer full error")
QUELLMAR_SERIAL(StatusModemStatusError, 20040, "GetCommModemStatus エラー",
                "GetCommModemStatus error")
// A reply rule answers; data: the rule's name.
QUELLMAR_SERIAL(StatusRuleReply, 20041, "応答ルールで返信", "Replied by a reply rule")
// Marks a record of received data (in its code): bytes that ended no frame within the most a
// frame holds, cut off so that what waits for its frame stays bounded.
QUELLMAR_SERIAL(StatusOverlongFrame, 20042, "フレーム長超過(区切りなし)",
                "Overlong frame (no frame end)")
// A delayed reply of a reply rule found the queue of waiting replies full and was not sent;
// data: the rule's name and how many the connection dropped so far.
QUELLMAR_SERIAL(StatusRuleReplyDropped, 20043, "応答ルールの遅延返信を破棄(待ち行列が満杯)",
                "Delayed rule reply dropped (queue full)")

#undef QUELLMAR_SOCKET
#undef QUELLMAR_EXTENSION
#undef QUELLMAR_SCRIPT
#undef QUELLMAR_UI
#undef QUELLMAR_SERIAL
