<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>ComReport</name>
    <message>
        <source>UARTタイプ</source>
        <translation>UART type</translation>
    </message>
    <message>
        <source>ポート番号</source>
        <translation>Port number</translation>
    </message>
    <message>
        <source>I/Oポートアドレス</source>
        <translation>I/O port address</translation>
    </message>
    <message>
        <source>割り込み番号</source>
        <translation>IRQ number</translation>
    </message>
    <message>
        <source>フラグ</source>
        <translation>Flags</translation>
    </message>
    <message>
        <source>送信FIFOサイズ</source>
        <translation>Transmit FIFO size</translation>
    </message>
    <message>
        <source>基準ボーレート</source>
        <translation>Base baud rate</translation>
    </message>
    <message>
        <source>カスタム分周値</source>
        <translation>Custom divisor</translation>
    </message>
    <message>
        <source>クローズ遅延(1/100秒)</source>
        <translation>Close delay (1/100 s)</translation>
    </message>
    <message>
        <source>クローズ送信待ち(1/100秒)</source>
        <translation>Closing wait (1/100 s)</translation>
    </message>
    <message>
        <source>I/Oアクセス方式</source>
        <translation>I/O access type</translation>
    </message>
    <message>
        <source>入力モード</source>
        <translation>Input modes</translation>
    </message>
    <message>
        <source>出力モード</source>
        <translation>Output modes</translation>
    </message>
    <message>
        <source>制御モード</source>
        <translation>Control modes</translation>
    </message>
    <message>
        <source>ローカルモード</source>
        <translation>Local modes</translation>
    </message>
    <message>
        <source>回線規約</source>
        <translation>Line discipline</translation>
    </message>
    <message>
        <source>入力ボーレート</source>
        <translation>Input baud rate</translation>
    </message>
    <message>
        <source>出力ボーレート</source>
        <translation>Output baud rate</translation>
    </message>
    <message>
        <source>制御文字</source>
        <translation>Control character</translation>
    </message>
    <message>
        <source>現在のボーレート</source>
        <translation>Current baud rate</translation>
    </message>
    <message>
        <source>CTSアウトプットフロー制御</source>
        <translation>CTS output flow control</translation>
    </message>
    <message>
        <source>XON/XOFF外部フロー制御</source>
        <translation>XON/XOFF output flow control</translation>
    </message>
    <message>
        <source>XON/XOFF内部フロー制御</source>
        <translation>XON/XOFF input flow control</translation>
    </message>
    <message>
        <source>RTSフロー制御</source>
        <translation>RTS flow control</translation>
    </message>
    <message>
        <source>１ByteのBit数,4-8</source>
        <translation>Bits per byte, 4-8</translation>
    </message>
    <message>
        <source>モデム信号</source>
        <translation>Modem lines</translation>
    </message>
    <message>
        <source>CTS変化回数</source>
        <translation>CTS changes</translation>
    </message>
    <message>
        <source>DSR変化回数</source>
        <translation>DSR changes</translation>
    </message>
    <message>
        <source>RI変化回数</source>
        <translation>RI changes</translation>
    </message>
    <message>
        <source>DCD変化回数</source>
        <translation>DCD changes</translation>
    </message>
    <message>
        <source>受信バイト数</source>
        <translation>Bytes received</translation>
    </message>
    <message>
        <source>送信バイト数</source>
        <translation>Bytes sent</translation>
    </message>
    <message>
        <source>フレーミングエラー数</source>
        <translation>Framing errors</translation>
    </message>
    <message>
        <source>オーバーランエラー数</source>
        <translation>Overrun errors</translation>
    </message>
    <message>
        <source>パリティエラー数</source>
        <translation>Parity errors</translation>
    </message>
    <message>
        <source>ブレーク受信数</source>
        <translation>Breaks received</translation>
    </message>
    <message>
        <source>受信バッファオーバーラン数</source>
        <translation>Receive buffer overruns</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>ジャーナル(&amp;J)...</source>
        <translation>&amp;Journal...</translation>
    </message>
    <message>
        <source>自動保存フォルダやログファイルを一つの履歴として開きます</source>
        <translation>Opens the auto-save folder or log files as one history</translation>
    </message>
    <message>
        <source>ジャーナルを開く (キャンセルでフォルダを選択)</source>
        <translation>Open Journal (Cancel to choose a folder)</translation>
    </message>
    <message>
        <source>Velkaro Log file(*.vkl);;All Files(*)</source>
        <translation>Log files (*.vkl);;All files (*)</translation>
    </message>
    <message>
        <source>ジャーナルのフォルダ</source>
        <translation>Journal Folder</translation>
    </message>
    <message>
        <source>ジャーナル</source>
        <translation>Journal</translation>
    </message>
</context>
<context>
    <name>ReplyRuleTable</name>
    <message>
        <source>一致</source>
        <translation>Equals</translation>
    </message>
    <message>
        <source>前方一致</source>
        <translation>Starts with</translation>
    </message>
    <message>
        <source>部分一致</source>
        <translation>Contains</translation>
    </message>
    <message>
        <source>後方一致</source>
        <translation>Ends with</translation>
    </message>
    <message>
        <source>受信したポート</source>
        <translation>The receiving port</translation>
    </message>
    <message>
        <source>ポート１の全接続ポート</source>
        <translation>All connections of Port 1</translation>
    </message>
    <message>
        <source>ポート２の全接続ポート</source>
        <translation>All connections of Port 2</translation>
    </message>
    <message>
        <source>毎回</source>
        <translation>Every time</translation>
    </message>
    <message>
        <source>接続毎に１回</source>
        <translation>Once per connection</translation>
    </message>
    <message>
        <source>1秒あたりの回数を制限</source>
        <translation>At most N per second</translation>
    </message>
    <message>
        <source>有効</source>
        <translation>On</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>受信パターン</source>
        <translation>Match</translation>
    </message>
    <message>
        <source>判定</source>
        <translation>How</translation>
    </message>
    <message>
        <source>返信</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>返信先</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>遅延(ms)</source>
        <translation>Delay (ms)</translation>
    </message>
    <message>
        <source>条件</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>ヒット数</source>
        <translation>Hits</translation>
    </message>
    <message>
        <source>ルール%1</source>
        <translation>Rule %1</translation>
    </message>
    <message>
        <source>毎秒%1回まで</source>
        <translation>At most %1 per second</translation>
    </message>
</context>
<context>
    <name>quellmar::AboutDialog</name>
    <message>
        <source>読み込んだDLL</source>
        <translation>Loaded libraries</translation>
    </message>
    <message>
        <source>ユーザーガイド</source>
        <translation>User guide</translation>
    </message>
    <message>
        <source>ヘルプ...</source>
        <translation>Help...</translation>
    </message>
</context>
<context>
    <name>quellmar::BasicPage</name>
    <message>
        <source>読み込み時に自動で処理を開始する。</source>
        <translation>Start processing automatically when loaded</translation>
    </message>
    <message>
        <source>通信セット名称</source>
        <translation>Communication set name</translation>
    </message>
    <message>
        <source>説明文</source>
        <translation>Description</translation>
    </message>
</context>
<context>
    <name>quellmar::BehaviourPage</name>
    <message>
        <source>次の周期受信が無ければ切断</source>
        <translation>Disconnect when nothing is received within the period</translation>
    </message>
    <message>
        <source>切断周期</source>
        <translation>Disconnect period</translation>
    </message>
    <message>
        <source>送信データエディタから自動送信</source>
        <translation>Send automatically from the send data editor</translation>
    </message>
    <message>
        <source>自動送信周期</source>
        <translation>Auto send period</translation>
    </message>
    <message>
        <source>送信データエディタにランダム領域を作成</source>
        <translation>Create random areas in the send data editor</translation>
    </message>
    <message>
        <source>ランダム設定...</source>
        <translation>Random Settings...</translation>
    </message>
    <message>
        <source>送信１回毎に作成</source>
        <translation>Regenerate on every send</translation>
    </message>
    <message>
        <source>秒毎に更新</source>
        <translation>seconds between renewals</translation>
    </message>
    <message>
        <source>送信したら切断する</source>
        <translation>Disconnect after sending</translation>
    </message>
    <message>
        <source>受信したら切断する</source>
        <translation>Disconnect after receiving</translation>
    </message>
    <message>
        <source>受信時動作</source>
        <translation>Reply on receive</translation>
    </message>
    <message>
        <source>対応するポート</source>
        <translation>Reply to</translation>
    </message>
    <message>
        <source>受信したポート</source>
        <translation>The receiving port</translation>
    </message>
    <message>
        <source>ポート１の全接続ポート</source>
        <translation>All connections of Port 1</translation>
    </message>
    <message>
        <source>ポート２の全接続ポート</source>
        <translation>All connections of Port 2</translation>
    </message>
    <message>
        <source>返信バイト(16進)</source>
        <translation>Reply byte (hex)</translation>
    </message>
    <message>
        <source>拡張動作を行う</source>
        <translation>Use the extension library</translation>
    </message>
    <message>
        <source>ｽｸﾘﾌﾟﾄ制御を行う</source>
        <translation>Use the script</translation>
    </message>
    <message>
        <source>送信データエディタの内容を返信</source>
        <translation>Reply with the send data editor&apos;s contents</translation>
    </message>
    <message>
        <source>受信したデータを返信</source>
        <translation>Echo the received data</translation>
    </message>
    <message>
        <source>受信したバイト数分の単一データを返信(16進)</source>
        <translation>Reply one byte per byte received (hex)</translation>
    </message>
    <message>
        <source>周期</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>ミリ秒</source>
        <translation>ms</translation>
    </message>
</context>
<context>
    <name>quellmar::CHexEditCom</name>
    <message>
        <source>受信保留データ</source>
        <translation>Pending received data</translation>
    </message>
</context>
<context>
    <name>quellmar::CHexEditDump</name>
    <message>
        <source>詳細ﾛｸﾞﾃﾞｰﾀ</source>
        <translation>Detail Log Data</translation>
    </message>
</context>
<context>
    <name>quellmar::CHexEditSend</name>
    <message>
        <source>ファイルの読み込みに失敗しました。</source>
        <translation>The file could not be read.</translation>
    </message>
    <message>
        <source>ファイルの保存に失敗しました。</source>
        <translation>The file could not be saved.</translation>
    </message>
    <message>
        <source>Quellmar バイナリデータ (*.bin);;すべてのファイル (*)</source>
        <translation>Quellmar binary data (*.bin);;All files (*)</translation>
    </message>
    <message>
        <source>送信ﾃﾞｰﾀｴﾃﾞｨﾀ</source>
        <translation>Send Data Editor</translation>
    </message>
    <message>
        <source>現在のデータとUNDO履歴、ファイルの関連を削除します。
よろしいですか？</source>
        <translation>The current data, its undo history and its file association will be cleared.
Continue?</translation>
    </message>
</context>
<context>
    <name>quellmar::ColorEditWnd</name>
    <message>
        <source>元に戻す(&amp;U)	Ctrl+Z</source>
        <translation>&amp;Undo	Ctrl+Z</translation>
    </message>
    <message>
        <source>やりなおし(&amp;Y)	Ctrl+Shift+Z</source>
        <translation>&amp;Redo	Ctrl+Shift+Z</translation>
    </message>
    <message>
        <source>切り取り(&amp;T)	Ctrl+X</source>
        <translation>Cu&amp;t	Ctrl+X</translation>
    </message>
    <message>
        <source>ｺﾋﾟｰ(&amp;C)	Ctrl+C</source>
        <translation>&amp;Copy	Ctrl+C</translation>
    </message>
    <message>
        <source>貼り付け(&amp;P)	Ctrl+V</source>
        <translation>&amp;Paste	Ctrl+V</translation>
    </message>
    <message>
        <source>全て選択(&amp;A)	Ctrl+A</source>
        <translation>Select &amp;All	Ctrl+A</translation>
    </message>
</context>
<context>
    <name>quellmar::ComControlPane</name>
    <message>
        <source>RTS ON/OFF</source>
        <translation>RTS ON/OFF</translation>
    </message>
    <message>
        <source>DTR ON/OFF</source>
        <translation>DTR ON/OFF</translation>
    </message>
    <message>
        <source>BREAK ON/OFF</source>
        <translation>BREAK ON/OFF</translation>
    </message>
    <message>
        <source>ﾃﾞｰﾀｸﾘｱ</source>
        <translation>Clear Data</translation>
    </message>
    <message>
        <source>ﾃﾞｰﾀ吐出</source>
        <translation>Flush Data</translation>
    </message>
    <message>
        <source>名前を付けて保存</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>ﾃﾞｰﾀ解析</source>
        <translation>Analyze Data</translation>
    </message>
    <message>
        <source>全て選択</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>ｺﾋﾟｰ</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>ﾌﾟﾛﾊﾟﾃｨ</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>COM制御%1</source>
        <translation>COM Control %1</translation>
    </message>
    <message>
        <source>COM制御</source>
        <translation>COM Control</translation>
    </message>
    <message>
        <source>ﾗｲﾝ状態</source>
        <translation>Line State</translation>
    </message>
    <message>
        <source>ON</source>
        <translation>ON</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>OFF</translation>
    </message>
</context>
<context>
    <name>quellmar::ComInfoDialog</name>
    <message>
        <source>COMツール</source>
        <translation>COM Tool</translation>
    </message>
    <message>
        <source>ポート</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>診断</source>
        <translation>Diagnose</translation>
    </message>
    <message>
        <source>ポートを開けない理由と、その直し方を調べます</source>
        <translation>Finds out why the port cannot be opened and how to fix it</translation>
    </message>
    <message>
        <source>COMポート情報</source>
        <translation>COM Port Information</translation>
    </message>
    <message>
        <source>COMポートのデフォルト設定を取得して表示します。</source>
        <translation>Reads and shows the default settings of the COM port.</translation>
    </message>
    <message>
        <source>診断しています…</source>
        <translation>Diagnosing…</translation>
    </message>
</context>
<context>
    <name>quellmar::CommSettingsDialog</name>
    <message>
        <source>通信設定</source>
        <translation>Communication Settings</translation>
    </message>
    <message>
        <source>情報</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>基本情報</source>
        <translation>General</translation>
    </message>
    <message>
        <source>接続</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>ポート１</source>
        <translation>Port 1</translation>
    </message>
    <message>
        <source>ポート２</source>
        <translation>Port 2</translation>
    </message>
    <message>
        <source>動作</source>
        <translation>Behavior</translation>
    </message>
    <message>
        <source>拡張(ポート１)</source>
        <translation>Extension 1</translation>
    </message>
    <message>
        <source>拡張(ポート２)</source>
        <translation>Extension 2</translation>
    </message>
    <message>
        <source>その他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>ログ</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>ポート%1は処理中のため変更できません。変更するにはポート%1の処理を終了してください。</source>
        <translation>Port %1 is running and cannot be changed. Stop Port %1 to change it.</translation>
    </message>
    <message>
        <source>１</source>
        <translation>1</translation>
    </message>
    <message>
        <source>２</source>
        <translation>2</translation>
    </message>
    <message>
        <source>返信ルール</source>
        <translation>Reply rules</translation>
    </message>
</context>
<context>
    <name>quellmar::CommandIssueDialog</name>
    <message>
        <source>コマンド発行ツール</source>
        <translation>Command Tool</translation>
    </message>
    <message>
        <source>コマンド一覧</source>
        <translation>Commands</translation>
    </message>
    <message>
        <source>ホスト名称(IP)</source>
        <translation>Host name (IP)</translation>
    </message>
    <message>
        <source>パラメータ</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>コマンド</source>
        <translation>Command</translation>
    </message>
    <message>
        <source>状況</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>ヘルプ</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>出力</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>出力が多いため、先頭の %1 行 (%2 文字) を省きました。最新の出力を表示しています。</source>
        <translation>The output is long: its first %1 lines (%2 characters) were left out. The latest output is shown.</translation>
    </message>
    <message>
        <source>中断</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>コマンド起動に失敗しました。</source>
        <translation>The command could not be started.</translation>
    </message>
</context>
<context>
    <name>quellmar::CommandIssueModel</name>
    <message>
        <source>コマンド実行中 経過時間 %1</source>
        <translation>Command running, elapsed %1</translation>
    </message>
    <message>
        <source>HELPコマンド終了</source>
        <translation>HELP command finished</translation>
    </message>
    <message>
        <source>コマンド終了</source>
        <translation>Command finished</translation>
    </message>
    <message>
        <source>(中断)</source>
        <translation> (stopped)</translation>
    </message>
    <message>
        <source>(異常終了)</source>
        <translation> (failed)</translation>
    </message>
    <message>
        <source> 経過時間 %1</source>
        <translation>, elapsed %1</translation>
    </message>
</context>
<context>
    <name>quellmar::ConnectionPage</name>
    <message>
        <source>このポートを使用する。</source>
        <translation>Use this port</translation>
    </message>
    <message>
        <source>通信タイプ</source>
        <translation>Connection type</translation>
    </message>
    <message>
        <source>内部プログラム受信バッファサイズ</source>
        <translation>Program receive buffer size</translation>
    </message>
    <message>
        <source>再検索</source>
        <translation>Rescan</translation>
    </message>
    <message>
        <source>ボーレート</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>選択してください</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>ボーレート値</source>
        <translation>Baud rate value</translation>
    </message>
    <message>
        <source>データビット</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>パリティ</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>ストップビット</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>フロー制御</source>
        <translation>Flow control</translation>
    </message>
    <message>
        <source>設定...</source>
        <translation>Settings...</translation>
    </message>
    <message>
        <source>データの区切り</source>
        <translation>Data framing</translation>
    </message>
    <message>
        <source>生データ</source>
        <translation>Raw data</translation>
    </message>
    <message>
        <source>固定サイズ</source>
        <translation>Fixed size</translation>
    </message>
    <message>
        <source>特定Char</source>
        <translation>Delimiter char</translation>
    </message>
    <message>
        <source>データサイズ</source>
        <translation>Data size</translation>
    </message>
    <message>
        <source>Char指定</source>
        <translation>Char</translation>
    </message>
    <message>
        <source>送信バッファサイズ</source>
        <translation>Send buffer size</translation>
    </message>
    <message>
        <source>受信バッファサイズ</source>
        <translation>Receive buffer size</translation>
    </message>
    <message>
        <source>リトライ周期（通信終了後、自動で処理を繰り返します。）</source>
        <translation>Retry period (starts the port again after communication ends)</translation>
    </message>
    <message>
        <source>リトライ周期 ミリ秒</source>
        <translation>Retry period in milliseconds</translation>
    </message>
    <message>
        <source>通信ポート</source>
        <translation>Communication port</translation>
    </message>
    <message>
        <source>シリアルデバイスを再検索します</source>
        <translation>Scans for serial devices again</translation>
    </message>
    <message>
        <source>ｿｹｯﾄｵﾌﾟｼｮﾝ</source>
        <translation>Socket Options</translation>
    </message>
    <message>
        <source>ミリ秒</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>バイト列</source>
        <translation>Byte sequence</translation>
    </message>
    <message>
        <source>無受信時間</source>
        <translation>Idle gap</translation>
    </message>
    <message>
        <source>終端バイト列</source>
        <translation>End sequence</translation>
    </message>
    <message>
        <source>無受信時間 ミリ秒</source>
        <translation>Idle gap in milliseconds</translation>
    </message>
    <message>
        <source>受信データはこのバイト列の後で区切られます (16進数)</source>
        <translation>Received data is split after this byte sequence (hex)</translation>
    </message>
    <message>
        <source>この時間バイトを受信しなければ受信データを区切ります</source>
        <translation>Received data is split when no byte arrives for this time</translation>
    </message>
    <message>
        <source>%1文字目: 16進数のバイトを入力してください (例: 0D 0A)</source>
        <translation>Character %1: enter hex bytes (for example 0D 0A)</translation>
    </message>
    <message>
        <source>ミリ秒 (0 = 3.5文字の時間: %1ミリ秒)</source>
        <translation>ms (0 = 3.5 characters: %1 ms)</translation>
    </message>
</context>
<context>
    <name>quellmar::ConnectionPane</name>
    <message>
        <source>接続状況</source>
        <translation>Connection Status</translation>
    </message>
    <message>
        <source>デバイス待ち</source>
        <translation>Waiting for the device</translation>
    </message>
</context>
<context>
    <name>quellmar::DataAnalysisDialog</name>
    <message>
        <source>データ解析</source>
        <translation>Data Analysis</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quellmar::DllSelectDialog</name>
    <message>
        <source>DLL選択</source>
        <translation>Choose Library</translation>
    </message>
    <message>
        <source>DLL一覧</source>
        <translation>Libraries</translation>
    </message>
    <message>
        <source>DLLの説明</source>
        <translation>Library description</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>DLLが選択されていません</source>
        <translation>No library is selected</translation>
    </message>
</context>
<context>
    <name>quellmar::EditorActions</name>
    <message>
        <source>元に戻す(&amp;U)	Ctrl+Z</source>
        <translation>&amp;Undo	Ctrl+Z</translation>
    </message>
    <message>
        <source>やりなおし(&amp;Y)	Ctrl+Y</source>
        <translation>&amp;Redo	Ctrl+Y</translation>
    </message>
    <message>
        <source>全て選択(&amp;A)	Ctrl+A</source>
        <translation>Select &amp;All	Ctrl+A</translation>
    </message>
    <message>
        <source>ｺﾋﾟｰ(&amp;C)	Ctrl+C</source>
        <translation>&amp;Copy	Ctrl+C</translation>
    </message>
    <message>
        <source>切り取り(&amp;T)	Ctrl+X</source>
        <translation>Cu&amp;t	Ctrl+X</translation>
    </message>
    <message>
        <source>貼り付け(&amp;P)	Ctrl+V</source>
        <translation>&amp;Paste	Ctrl+V</translation>
    </message>
    <message>
        <source>ﾃﾞｰﾀ解析(&amp;L)...</source>
        <translation>Ana&amp;lyze Data...</translation>
    </message>
    <message>
        <source>マーカー(&amp;M)...</source>
        <translation>&amp;Markers...</translation>
    </message>
    <message>
        <source>マーカー情報(&amp;I)...</source>
        <translation>Marker &amp;Information...</translation>
    </message>
    <message>
        <source>ﾃﾞｰﾀｸﾘｱ(&amp;N)...</source>
        <translation>Cl&amp;ear Data...</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙを読み込む(&amp;R)...</source>
        <translation>&amp;Open File...</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙに保存</source>
        <translation>Save to File</translation>
    </message>
    <message>
        <source>名前を付けて保存(&amp;S)...</source>
        <translation>&amp;Save As...</translation>
    </message>
    <message>
        <source>ﾃｷｽﾄ入力(&amp;E)...</source>
        <translation>Te&amp;xt Input...</translation>
    </message>
    <message>
        <source>ﾌﾟﾛﾊﾟﾃｨ...</source>
        <translation>Properties...</translation>
    </message>
    <message>
        <source>送信ﾃﾞｰﾀｴﾃﾞｨﾀに送る(&amp;T)	</source>
        <translation>Copy to Send Data E&amp;ditor	</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙに保存(&amp;S)...</source>
        <translation>&amp;Save to File...</translation>
    </message>
</context>
<context>
    <name>quellmar::EditorPage</name>
    <message>
        <source>ウィンドウ</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>送信ﾃﾞｰﾀｴﾃﾞｨﾀ</source>
        <translation>Send Data Editor</translation>
    </message>
    <message>
        <source>詳細ﾛｸﾞﾃﾞｰﾀ</source>
        <translation>Detail Log Data</translation>
    </message>
    <message>
        <source>COM制御1</source>
        <translation>COM Control 1</translation>
    </message>
    <message>
        <source>COM制御2</source>
        <translation>COM Control 2</translation>
    </message>
    <message>
        <source>フォントサイズ</source>
        <translation>Font size</translation>
    </message>
    <message>
        <source>バイナリ表示</source>
        <translation>Byte grouping</translation>
    </message>
    <message>
        <source>ヘッダ表示</source>
        <translation>Show header</translation>
    </message>
    <message>
        <source>アドレス表示</source>
        <translation>Show address</translation>
    </message>
    <message>
        <source>アドレス部桁数</source>
        <translation>Address digits</translation>
    </message>
    <message>
        <source>4桁</source>
        <translation>4 digits</translation>
    </message>
    <message>
        <source>8桁</source>
        <translation>8 digits</translation>
    </message>
    <message>
        <source>ASCIIコード表示</source>
        <translation>Show ASCII</translation>
    </message>
    <message>
        <source>文字色</source>
        <translation>Text color</translation>
    </message>
    <message>
        <source>背景色</source>
        <translation>Background color</translation>
    </message>
    <message>
        <source>文字コード</source>
        <translation>Character encoding</translation>
    </message>
    <message>
        <source>プレビュー</source>
        <translation>Preview</translation>
    </message>
</context>
<context>
    <name>quellmar::ExtensionPage</name>
    <message>
        <source>DLLを選択...</source>
        <translation>Choose Library...</translation>
    </message>
    <message>
        <source>DLLをクリア...</source>
        <translation>Clear Library...</translation>
    </message>
    <message>
        <source>詳細設定...</source>
        <translation>Advanced...</translation>
    </message>
    <message>
        <source>選択中のDLL</source>
        <translation>Selected library</translation>
    </message>
    <message>
        <source>選択されているDLLをクリアします。
よろしいですか？</source>
        <translation>The selected library will be cleared.
Continue?</translation>
    </message>
</context>
<context>
    <name>quellmar::FlowControlDialog</name>
    <message>
        <source>フロー制御設定</source>
        <translation>Flow Control Settings</translation>
    </message>
    <message>
        <source>TRUE: CTS がオフの間、送信を止めます (カーネルのハードウェアフロー制御 CRTSCTS)。
CRTSCTS は RTS も受信バッファに合わせて動かします (fRtsControl の HANDSHAKE と同じ設定です)。</source>
        <translation>TRUE: sending stops while CTS is off (the kernel&apos;s hardware flow control, CRTSCTS).
CRTSCTS also drives RTS by the receive buffer (the same setting as HANDSHAKE of fRtsControl).</translation>
    </message>
    <message>
        <source>通信設定ファイルに保存されますが、Linux には DSR による送信制御がないため、回線には影響しません。</source>
        <translation>Saved in the communication set, but Linux has no DSR send control, so the line is not affected.</translation>
    </message>
    <message>
        <source>ポートを開いている間の DTR 信号線です。</source>
        <translation>The DTR line while the port is open.</translation>
    </message>
    <message>
        <source>DTR をオフにします。</source>
        <translation>Turns DTR off.</translation>
    </message>
    <message>
        <source>DTR をオンにします。</source>
        <translation>Turns DTR on.</translation>
    </message>
    <message>
        <source>Linux には DTR ハンドシェイクがないため、ENABLE と同じく DTR をオンにします。</source>
        <translation>Linux has no DTR handshake: turns DTR on, as ENABLE does.</translation>
    </message>
    <message>
        <source>ポートを開いている間の RTS 信号線です。</source>
        <translation>The RTS line while the port is open.</translation>
    </message>
    <message>
        <source>RTS をオフにします。</source>
        <translation>Turns RTS off.</translation>
    </message>
    <message>
        <source>RTS をオンにします。</source>
        <translation>Turns RTS on.</translation>
    </message>
    <message>
        <source>ハードウェアフロー制御 (CRTSCTS): 受信バッファが一杯に近づくと RTS をオフにし、CTS がオフの間は送信も止めます。</source>
        <translation>Hardware flow control (CRTSCTS): RTS goes off when the receive buffer is nearly full, and sending stops while CTS is off.</translation>
    </message>
    <message>
        <source>通信設定ファイルに保存されますが、Linux では DSR がオフでも受信データは捨てられません。</source>
        <translation>Saved in the communication set, but Linux does not drop received data while DSR is off.</translation>
    </message>
    <message>
        <source>TRUE: 受信バッファが一杯に近づくとカーネルが XoffChar を送り、空くと XonChar を送ります (IXOFF)。</source>
        <translation>TRUE: the kernel sends XoffChar when the receive buffer is nearly full and XonChar when it has room again (IXOFF).</translation>
    </message>
    <message>
        <source>TRUE: XoffChar を受信すると送信を止め、XonChar で再開します (IXON)。
この 2 文字は受信データに残りません。</source>
        <translation>TRUE: sending stops when XoffChar is received and resumes with XonChar (IXON).
These two characters do not stay in the received data.</translation>
    </message>
    <message>
        <source>通信設定ファイルに保存されますが、Linux には対応する設定がないため、回線には影響しません。</source>
        <translation>Saved in the communication set, but Linux has no such setting, so the line is not affected.</translation>
    </message>
    <message>
        <source>通信設定ファイルに保存されますが、Linux ではカーネルが自分のしきい値を使うため、回線には影響しません。</source>
        <translation>Saved in the communication set, but the Linux kernel uses its own thresholds, so the line is not affected.</translation>
    </message>
    <message>
        <source>XonChar(16進)</source>
        <translation>XonChar (hex)</translation>
    </message>
    <message>
        <source>XON として送受信する文字です (16 進、VSTART)。</source>
        <translation>The character sent and received as XON (hex, VSTART).</translation>
    </message>
    <message>
        <source>XoffChar(16進)</source>
        <translation>XoffChar (hex)</translation>
    </message>
    <message>
        <source>XOFF として送受信する文字です (16 進、VSTOP)。</source>
        <translation>The character sent and received as XOFF (hex, VSTOP).</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quellmar::GuideViewer</name>
    <message>
        <source>ﾕｰｻﾞｰｶﾞｲﾄﾞ</source>
        <translation>User Guide</translation>
    </message>
</context>
<context>
    <name>quellmar::HexEditView</name>
    <message>
        <source>キャレット %1</source>
        <translation>Caret %1</translation>
    </message>
    <message>
        <source>, 選択 %1</source>
        <translation>, selection %1</translation>
    </message>
    <message>
        <source>バイナリエディタ</source>
        <translation>Binary Editor</translation>
    </message>
</context>
<context>
    <name>quellmar::JournalWindow</name>
    <message>
        <source>検索(&amp;F)...</source>
        <translation>&amp;Find...</translation>
    </message>
    <message>
        <source>索引の中止</source>
        <translation>Stop Indexing</translation>
    </message>
    <message>
        <source>追従(&amp;A)</source>
        <translation>Fo&amp;llow</translation>
    </message>
    <message>
        <source>時刻へ移動(&amp;G)...</source>
        <translation>&amp;Go to Time...</translation>
    </message>
    <message>
        <source>エクスポート(&amp;E)...</source>
        <translation>&amp;Export...</translation>
    </message>
    <message>
        <source>ジャーナル - %1</source>
        <translation>Journal - %1</translation>
    </message>
    <message>
        <source>ジャーナル</source>
        <translation>Journal</translation>
    </message>
    <message>
        <source>詳細ログデータ</source>
        <translation>Detail Log Data</translation>
    </message>
    <message>
        <source>ジャーナルを検索します (Ctrl+F)</source>
        <translation>Finds text in the journal (Ctrl+F)</translation>
    </message>
    <message>
        <source>索引の作成を中止します</source>
        <translation>Stops building the index</translation>
    </message>
    <message>
        <source>書き込まれる新しい記録を表示し続けます</source>
        <translation>Keeps showing new records as they are written</translation>
    </message>
    <message>
        <source>指定した時刻の記録へ移動します (Ctrl+G)</source>
        <translation>Goes to the record at a given time (Ctrl+G)</translation>
    </message>
    <message>
        <source>選択範囲または表示中の行をファイルに出力します (Ctrl+E)</source>
        <translation>Exports the selection or the rows shown to a file (Ctrl+E)</translation>
    </message>
    <message>
        <source>索引の進み具合</source>
        <translation>Indexing progress</translation>
    </message>
    <message>
        <source>読めないファイル</source>
        <translation>Unreadable files</translation>
    </message>
    <message>
        <source>索引の再開</source>
        <translation>Resume Indexing</translation>
    </message>
    <message>
        <source>中止した索引の作成を続けます</source>
        <translation>Continues building the stopped index</translation>
    </message>
    <message>
        <source>読めない箇所: %1</source>
        <translation>Unreadable parts: %1</translation>
    </message>
    <message>
        <source>検索中...</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>時刻へ移動</source>
        <translation>Go to Time</translation>
    </message>
    <message>
        <source>時刻 (2026-12-13 14:05:09.250):</source>
        <translation>Time (2026-12-13 14:05:09.250):</translation>
    </message>
    <message>
        <source>時刻を読めません: %1</source>
        <translation>Cannot read the time: %1</translation>
    </message>
    <message>
        <source>その時刻以降の記録はありません。</source>
        <translation>There are no records at or after that time.</translation>
    </message>
    <message>
        <source>ログファイル (*.vkl)</source>
        <translation>Log files (*.vkl)</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>テキスト (*.txt)</source>
        <translation>Text (*.txt)</translation>
    </message>
    <message>
        <source>エクスポート</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>保存形式</source>
        <translation>Export Format</translation>
    </message>
    <message>
        <source>選択範囲</source>
        <translation>Selection</translation>
    </message>
    <message>
        <source>表示中のすべての行</source>
        <translation>All rows shown</translation>
    </message>
    <message>
        <source>範囲</source>
        <translation>Range</translation>
    </message>
</context>
<context>
    <name>quellmar::LogDisplayPage</name>
    <message>
        <source>日付フォーマット</source>
        <translation>Date format</translation>
    </message>
    <message>
        <source>メッセージの表示</source>
        <translation>Show messages</translation>
    </message>
    <message>
        <source>送信ログの表示</source>
        <translation>Show sent data</translation>
    </message>
    <message>
        <source>受信ログの表示</source>
        <translation>Show received data</translation>
    </message>
    <message>
        <source>バイト数</source>
        <translation>Byte count</translation>
    </message>
    <message>
        <source>バイナリダイジェスト</source>
        <translation>Hex digest</translation>
    </message>
    <message>
        <source>アスキーダイジェスト</source>
        <translation>ASCII digest</translation>
    </message>
    <message>
        <source>メッセージ文字色</source>
        <translation>Message text color</translation>
    </message>
    <message>
        <source>送信ログ文字色</source>
        <translation>Sent data text color</translation>
    </message>
    <message>
        <source>受信ログ文字色</source>
        <translation>Received data text color</translation>
    </message>
    <message>
        <source>ポート１</source>
        <translation>Port 1</translation>
    </message>
    <message>
        <source>ポート２</source>
        <translation>Port 2</translation>
    </message>
    <message>
        <source>背景色</source>
        <translation>Background color</translation>
    </message>
</context>
<context>
    <name>quellmar::LogFindBar</name>
    <message>
        <source>大文字と小文字を区別</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>一致した行のみ表示</source>
        <translation>Show matching rows only</translation>
    </message>
    <message>
        <source>次を検索</source>
        <translation>Find Next</translation>
    </message>
    <message>
        <source>前を検索</source>
        <translation>Find Previous</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>ログの検索</source>
        <translation>Find in Log</translation>
    </message>
    <message>
        <source>検索する文字列</source>
        <translation>Text to find</translation>
    </message>
    <message>
        <source>検索</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>テキスト</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>16進</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>検索の種類</source>
        <translation>Search type</translation>
    </message>
    <message>
        <source>両ポート</source>
        <translation>Both ports</translation>
    </message>
    <message>
        <source>ポート1</source>
        <translation>Port 1</translation>
    </message>
    <message>
        <source>ポート2</source>
        <translation>Port 2</translation>
    </message>
    <message>
        <source>ポート</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>イベント</source>
        <translation>Events</translation>
    </message>
    <message>
        <source>送信</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>受信</source>
        <translation>Receive</translation>
    </message>
    <message>
        <source>一致した件数</source>
        <translation>Matches</translation>
    </message>
    <message>
        <source>次を検索 (F3)</source>
        <translation>Find next (F3)</translation>
    </message>
    <message>
        <source>前を検索 (Shift+F3)</source>
        <translation>Find previous (Shift+F3)</translation>
    </message>
    <message>
        <source>検索を閉じる (Esc)</source>
        <translation>Close the find bar (Esc)</translation>
    </message>
    <message>
        <source>%1 件</source>
        <translation>%1 matches</translation>
    </message>
    <message>
        <source>入力エラー</source>
        <translation>Input Error</translation>
    </message>
    <message>
        <source>16進: 返信ルールの受信パターンと同じ書き方 (2桁で1バイト、?? は任意の1バイト、* は任意の長さ、&quot;文字列&quot;、4F/F0 はマスク)</source>
        <translation>Hex: a match pattern as in the reply rules (two digits per byte, ?? for any byte, * for any run, &quot;text&quot;, 4F/F0 for a mask)</translation>
    </message>
</context>
<context>
    <name>quellmar::LogFindPanel</name>
    <message>
        <source>検索(&amp;F)...</source>
        <translation>&amp;Find...</translation>
    </message>
    <message>
        <source>ログを検索します (Ctrl+F)</source>
        <translation>Finds text in the log (Ctrl+F)</translation>
    </message>
</context>
<context>
    <name>quellmar::LogPage</name>
    <message>
        <source>通信ログの自動保存</source>
        <translation>Auto-save the communication log</translation>
    </message>
    <message>
        <source>しない</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>時単位</source>
        <translation>Hourly</translation>
    </message>
    <message>
        <source>10分単位</source>
        <translation>Every 10 minutes</translation>
    </message>
    <message>
        <source>フォントサイズ</source>
        <translation>Font size</translation>
    </message>
    <message>
        <source>保存を行うディレクトリを指定してください。</source>
        <translation>Choose the directory to save into.</translation>
    </message>
    <message>
        <source>保存するログの件数</source>
        <translation>Log records kept</translation>
    </message>
    <message>
        <source>ディレクトリ</source>
        <translation>Directory</translation>
    </message>
    <message>
        <source>ディレクトリを選択</source>
        <translation>Choose Directory</translation>
    </message>
    <message>
        <source>ファイル頭文字</source>
        <translation>File name prefix</translation>
    </message>
    <message>
        <source>通信ログの内部保存バッファのサイズを指定します。<byte value="xd"/>
大きすぎるとシステムの動作が遅くなる可能性があります。</source>
        <translation>Sets the size of the buffer that keeps the communication log.<byte value="xd"/>
A very large size can slow the system down.</translation>
    </message>
    <message>
        <source>通信ログをリアルタイムにファイル保存します。<byte value="xd"/>
ファイルは時単位または正10分単位で更新します。<byte value="xd"/>
ファイル頭文字の後にYYYYMMDDHH.vklまたはYYYYMMDDHHMI.vkl<byte value="xd"/>
(日付と時間表現+拡張子)が追加されます。</source>
        <translation>Saves the communication log to files as it is recorded.<byte value="xd"/>
A new file is started every hour or every ten minutes.<byte value="xd"/>
The file name is the prefix followed by YYYYMMDDHH.vkl or YYYYMMDDHHMI.vkl<byte value="xd"/>
(the date and time, and the extension).</translation>
    </message>
    <message>
        <source>デザイン</source>
        <translation>Design</translation>
    </message>
    <message>
        <source>保存を行う</source>
        <translation>Save the log</translation>
    </message>
</context>
<context>
    <name>quellmar::LogView</name>
    <message>
        <source>通信ログ</source>
        <translation>Communication log</translation>
    </message>
</context>
<context>
    <name>quellmar::MainWindow</name>
    <message>
        <source>通信設定「%1」は変更されています。
変更を保存しますか？</source>
        <translation>The communication set &quot;%1&quot; has changed.
Save the changes?</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>破棄</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>通信設定ﾌｧｲﾙの保存</source>
        <translation>Save Communication Set</translation>
    </message>
    <message>
        <source>ﾛｸﾞﾌｧｲﾙの読込</source>
        <translation>Load Log File</translation>
    </message>
    <message>
        <source>ﾛｸﾞﾌｧｲﾙの保存</source>
        <translation>Save Log File</translation>
    </message>
    <message>
        <source>ﾛｸﾞをﾃｷｽﾄで出力</source>
        <translation>Export Log as Text</translation>
    </message>
    <message>
        <source>通信設定ﾌｧｲﾙを開く</source>
        <translation>Open Communication Set</translation>
    </message>
    <message>
        <source>ﾌﾟﾛﾊﾟﾃｨ...</source>
        <translation>Properties...</translation>
    </message>
    <message>
        <source>処理待機中</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>接続ﾄﾗｲ中</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>接続中</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>接続受付中</source>
        <translation>Listening</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>最近使った通信設定ﾌｧｲﾙ(&amp;R)</source>
        <translation>&amp;Recent Communication Sets</translation>
    </message>
    <message>
        <source>設定(&amp;E)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>通信(&amp;C)</source>
        <translation>&amp;Port</translation>
    </message>
    <message>
        <source>ﾂｰﾙ(&amp;T)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>表示(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>ﾍﾙﾌﾟ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>ﾂｰﾙﾊﾞｰ</source>
        <translation>Toolbar</translation>
    </message>
    <message>
        <source>Quellmar ログファイル (*.vkl);;すべてのファイル (*)</source>
        <translation>Quellmar log files (*.vkl);;All files (*)</translation>
    </message>
    <message>
        <source>Quellmar CSV ファイル (*.csv);;すべてのファイル (*)</source>
        <translation>Quellmar CSV files (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>Quellmar テキストファイル (*.txt);;すべてのファイル (*)</source>
        <translation>Quellmar text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>Quellmar 通信設定ファイル (*.vkr);;すべてのファイル (*)</source>
        <translation>Quellmar communication sets (*.vkr);;All files (*)</translation>
    </message>
    <message>
        <source>保存形式</source>
        <translation>Export Format</translation>
    </message>
    <message>
        <source>CSV(ﾀﾞｲｼﾞｪｽﾄ)</source>
        <translation>CSV (digest)</translation>
    </message>
    <message>
        <source>ﾃｷｽﾄ</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>ﾛｸﾞﾌｧｲﾙの読込(&amp;L)...</source>
        <translation>&amp;Load Log File...</translation>
    </message>
    <message>
        <source>ログファイルを読み込みます</source>
        <translation>Loads a log file</translation>
    </message>
    <message>
        <source>ﾛｸﾞﾌｧｲﾙの保存(&amp;W)...</source>
        <translation>&amp;Save Log File...</translation>
    </message>
    <message>
        <source>ログをファイルに保存します</source>
        <translation>Saves the log to a file</translation>
    </message>
    <message>
        <source>ﾛｸﾞをﾃｷｽﾄで出力(&amp;C)...</source>
        <translation>&amp;Export Log as Text...</translation>
    </message>
    <message>
        <source>ログをCSVまたはテキストで出力します</source>
        <translation>Exports the log as CSV or text</translation>
    </message>
    <message>
        <source>通信設定ﾌｧｲﾙを開く(&amp;O)...</source>
        <translation>&amp;Open Communication Set...</translation>
    </message>
    <message>
        <source>通信設定ファイルを読み込んで適用します</source>
        <translation>Loads a communication set file and applies it</translation>
    </message>
    <message>
        <source>通信設定ﾌｧｲﾙの保存(&amp;V)...</source>
        <translation>Sa&amp;ve Communication Set...</translation>
    </message>
    <message>
        <source>現在の通信設定をファイルに保存します</source>
        <translation>Saves the current communication settings to a file</translation>
    </message>
    <message>
        <source>ｱﾌﾟﾘｹｰｼｮﾝの終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>アプリケーションを終了します</source>
        <translation>Quits the application</translation>
    </message>
    <message>
        <source>通信設定(&amp;S)...</source>
        <translation>&amp;Communication Settings...</translation>
    </message>
    <message>
        <source>通信設定</source>
        <translation>Communication settings</translation>
    </message>
    <message>
        <source>その他の設定(&amp;D)...</source>
        <translation>&amp;Other Settings...</translation>
    </message>
    <message>
        <source>その他の設定</source>
        <translation>Other settings</translation>
    </message>
    <message>
        <source>最前面に表示(&amp;T)</source>
        <translation>Always on &amp;Top</translation>
    </message>
    <message>
        <source>最前面に表示</source>
        <translation>Always on top</translation>
    </message>
    <message>
        <source>自動ｽｸﾛｰﾙ(&amp;A)</source>
        <translation>&amp;Auto Scroll</translation>
    </message>
    <message>
        <source>自動スクロール</source>
        <translation>Auto scroll</translation>
    </message>
    <message>
        <source>ﾛｸﾞ削除(&amp;E)</source>
        <translation>&amp;Delete Log</translation>
    </message>
    <message>
        <source>ログ削除</source>
        <translation>Delete log</translation>
    </message>
    <message>
        <source>Port1 処理開始(&amp;G)</source>
        <translation>&amp;Start Port 1</translation>
    </message>
    <message>
        <source>Port1 処理開始</source>
        <translation>Start Port 1</translation>
    </message>
    <message>
        <source>Port1 ﾃﾞｰﾀ送信(&amp;1)</source>
        <translation>Send from Port &amp;1</translation>
    </message>
    <message>
        <source>Port1 データ送信</source>
        <translation>Send from Port 1</translation>
    </message>
    <message>
        <source>Port1 処理終了(&amp;H)</source>
        <translation>S&amp;top Port 1</translation>
    </message>
    <message>
        <source>Port1 処理終了</source>
        <translation>Stop Port 1</translation>
    </message>
    <message>
        <source>Port2 処理開始(&amp;J)</source>
        <translation>St&amp;art Port 2</translation>
    </message>
    <message>
        <source>Port2 処理開始</source>
        <translation>Start Port 2</translation>
    </message>
    <message>
        <source>Port2 ﾃﾞｰﾀ送信(&amp;2)</source>
        <translation>Send from Port &amp;2</translation>
    </message>
    <message>
        <source>Port2 データ送信</source>
        <translation>Send from Port 2</translation>
    </message>
    <message>
        <source>Port2 処理終了(&amp;K)</source>
        <translation>Sto&amp;p Port 2</translation>
    </message>
    <message>
        <source>Port2 処理終了</source>
        <translation>Stop Port 2</translation>
    </message>
    <message>
        <source>ｺﾏﾝﾄﾞ発行ﾂｰﾙ(&amp;N)...</source>
        <translation>&amp;Command Tool...</translation>
    </message>
    <message>
        <source>コマンド発行ツール</source>
        <translation>Command tool</translation>
    </message>
    <message>
        <source>COMﾂｰﾙ(&amp;C)...</source>
        <translation>C&amp;OM Tool...</translation>
    </message>
    <message>
        <source>COMポートの情報</source>
        <translation>COM port information</translation>
    </message>
    <message>
        <source>ﾂｰﾙ ﾊﾞｰ(&amp;T)</source>
        <translation>&amp;Toolbar</translation>
    </message>
    <message>
        <source>ツールバーの表示/非表示</source>
        <translation>Shows or hides the toolbar</translation>
    </message>
    <message>
        <source>ｽﾃｰﾀｽ ﾊﾞｰ(&amp;S)</source>
        <translation>&amp;Status Bar</translation>
    </message>
    <message>
        <source>ステータスバーの表示/非表示</source>
        <translation>Shows or hides the status bar</translation>
    </message>
    <message>
        <source>Quellmar の情報(&amp;A)...</source>
        <translation>&amp;About Quellmar...</translation>
    </message>
    <message>
        <source>Quellmar の情報</source>
        <translation>About Quellmar</translation>
    </message>
    <message>
        <source>ﾕｰｻﾞｰｶﾞｲﾄﾞ(&amp;U)...</source>
        <translation>&amp;User Guide...</translation>
    </message>
    <message>
        <source>ユーザーガイドを開きます</source>
        <translation>Opens the user guide</translation>
    </message>
    <message>
        <source>ｳｨﾝﾄﾞｳ表示(&amp;D)</source>
        <translation>Show &amp;Window</translation>
    </message>
    <message>
        <source>ウィンドウを表示します</source>
        <translation>Shows the window</translation>
    </message>
    <message>
        <source>送信ﾃﾞｰﾀｴﾃﾞｨﾀ</source>
        <translation>Send Data Editor</translation>
    </message>
    <message>
        <source>詳細ﾛｸﾞﾃﾞｰﾀ</source>
        <translation>Detail Log Data</translation>
    </message>
    <message>
        <source>接続状況</source>
        <translation>Connection Status</translation>
    </message>
    <message>
        <source>送信ﾃﾞｰﾀｴｸｽﾌﾟﾛｰﾗ</source>
        <translation>Send Data Explorer</translation>
    </message>
    <message>
        <source>COM制御1</source>
        <translation>COM Control 1</translation>
    </message>
    <message>
        <source>COMポート(1)制御</source>
        <translation>COM Port 1 Control</translation>
    </message>
    <message>
        <source>COM制御2</source>
        <translation>COM Control 2</translation>
    </message>
    <message>
        <source>COMポート(2)制御</source>
        <translation>COM Port 2 Control</translation>
    </message>
    <message>
        <source>ｽｸﾘﾌﾟﾄ1</source>
        <translation>Script 1</translation>
    </message>
    <message>
        <source>ｽｸﾘﾌﾟﾄ(1)</source>
        <translation>Script 1</translation>
    </message>
    <message>
        <source>ｽｸﾘﾌﾟﾄ2</source>
        <translation>Script 2</translation>
    </message>
    <message>
        <source>ｽｸﾘﾌﾟﾄ(2)</source>
        <translation>Script 2</translation>
    </message>
    <message>
        <source>返信ﾙｰﾙ</source>
        <translation>Reply rules</translation>
    </message>
</context>
<context>
    <name>quellmar::MarkerInfoDialog</name>
    <message>
        <source>Quellmar マーカーファイル (*.mrk);;すべてのファイル (*)</source>
        <translation>Quellmar marker files (*.mrk);;All files (*)</translation>
    </message>
    <message>
        <source>マーカー情報</source>
        <translation>Marker Information</translation>
    </message>
    <message>
        <source>編集(&amp;E)...</source>
        <translation>&amp;Edit...</translation>
    </message>
    <message>
        <source>削除(&amp;D)...</source>
        <translation>&amp;Delete...</translation>
    </message>
    <message>
        <source>上へ(&amp;U)</source>
        <translation>Move &amp;Up</translation>
    </message>
    <message>
        <source>下へ(&amp;W)</source>
        <translation>Move Do&amp;wn</translation>
    </message>
    <message>
        <source>全て削除(&amp;A)...</source>
        <translation>Delete &amp;All...</translation>
    </message>
    <message>
        <source>読み込み(&amp;R)...</source>
        <translation>&amp;Load...</translation>
    </message>
    <message>
        <source>保存(&amp;S)...</source>
        <translation>&amp;Save...</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>を削除します。<byte value="xd"/>
よろしいですか？</source>
        <translation> will be deleted.<byte value="xd"/>
Continue?</translation>
    </message>
    <message>
        <source>登録されているデータを削除します。<byte value="xd"/>
よろしいですか？</source>
        <translation>The registered data will be deleted.<byte value="xd"/>
Continue?</translation>
    </message>
    <message>
        <source>ファイルの読み込みに失敗しました。</source>
        <translation>The file could not be read.</translation>
    </message>
    <message>
        <source>ファイルの保存に失敗しました。</source>
        <translation>The file could not be saved.</translation>
    </message>
    <message>
        <source>選択したエリアには現在マーカーが<byte value="xd"/>
 %1 件設定されています。<byte value="xd"/>
<byte value="xd"/>
削除してよろしいですか？</source>
        <translation>The selected area holds<byte value="xd"/>
 %1 marker(s).<byte value="xd"/>
<byte value="xd"/>
Delete them?</translation>
    </message>
</context>
<context>
    <name>quellmar::MarkerSettingsDialog</name>
    <message>
        <source>テキスト</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>背景</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>マーカー設定</source>
        <translation>Marker Settings</translation>
    </message>
    <message>
        <source>コメント</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quellmar::OtherSettingsDialog</name>
    <message>
        <source>その他の設定</source>
        <translation>Other Settings</translation>
    </message>
    <message>
        <source>ｼｽﾃﾑ設定</source>
        <translation>System</translation>
    </message>
    <message>
        <source>ﾛｸﾞ</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>ｴﾃﾞｨﾀ</source>
        <translation>Editor</translation>
    </message>
</context>
<context>
    <name>quellmar::RandomInputDialog</name>
    <message>
        <source>ランダム入力</source>
        <translation>Random Field</translation>
    </message>
    <message>
        <source>開始アドレス(16進)</source>
        <translation>Start address (hex)</translation>
    </message>
    <message>
        <source>終了アドレス(16進)</source>
        <translation>End address (hex)</translation>
    </message>
    <message>
        <source>タイプ</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>最小値(10進)</source>
        <translation>Minimum (decimal)</translation>
    </message>
    <message>
        <source>最大値(10進)</source>
        <translation>Maximum (decimal)</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>入力アドレスが誤っています。
終了アドレス(16進) [%1] が開始アドレス(16進) [%2] より前です。終了アドレスには開始アドレス以上の値 (%2 ～ FFFFFFFF) を入れてください。</source>
        <translation>The address entered is wrong.
The end address (hex) [%1] comes before the start address (hex) [%2]. Enter an end address at or after the start address (%2 to FFFFFFFF).</translation>
    </message>
    <message>
        <source>ランダム範囲が誤っています。
最小値(10進) [%1] は最大値(10進) [%2] より小さくしてください。%3 で使える範囲は %4 ～ %5 です。</source>
        <translation>The random range is wrong.
The minimum (decimal) [%1] must be less than the maximum (decimal) [%2]. %3 allows %4 to %5.</translation>
    </message>
</context>
<context>
    <name>quellmar::RandomSettingsDialog</name>
    <message>
        <source>ランダム設定</source>
        <translation>Random Settings</translation>
    </message>
    <message>
        <source>ランダム領域</source>
        <translation>Random areas</translation>
    </message>
    <message>
        <source>追加...</source>
        <translation>Add...</translation>
    </message>
    <message>
        <source>編集...</source>
        <translation>Edit...</translation>
    </message>
    <message>
        <source>削除...</source>
        <translation>Delete...</translation>
    </message>
    <message>
        <source>上へ</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>下へ</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>選択されたランダムデータを削除します。
よろしいですか？</source>
        <translation>The selected random data will be deleted.
Continue?</translation>
    </message>
</context>
<context>
    <name>quellmar::ReplyRuleDialog</name>
    <message>
        <source>このルールを使用する</source>
        <translation>Use this rule</translation>
    </message>
    <message>
        <source>受信パターンの誤り</source>
        <translation>Error in the match pattern</translation>
    </message>
    <message>
        <source>判定</source>
        <translation>How</translation>
    </message>
    <message>
        <source>返信の誤り</source>
        <translation>Error in the reply</translation>
    </message>
    <message>
        <source>返信先</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>条件</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>回/秒まで</source>
        <translation>per second at most</translation>
    </message>
    <message>
        <source>返信ルールの編集</source>
        <translation>Edit Reply Rule</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>受信パターン</source>
        <translation>Match pattern</translation>
    </message>
    <message>
        <source>例: 01 03 ?? ?? 00 02 *  &quot;AT\r&quot;  4F/F0</source>
        <translation>e.g. 01 03 ?? ?? 00 02 *  &quot;AT\r&quot;  4F/F0</translation>
    </message>
    <message>
        <source>返信</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>例: 01 03 04 $1 {crc16-modbus}  &quot;OK\r\n&quot;</source>
        <translation>e.g. 01 03 04 $1 {crc16-modbus}  &quot;OK\r\n&quot;</translation>
    </message>
    <message>
        <source>遅延 ミリ秒</source>
        <translation>Delay in milliseconds</translation>
    </message>
    <message>
        <source>1秒あたりの回数</source>
        <translation>Answers per second</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ミリ秒 (0 = すぐに返信)</source>
        <translation>ms (0 = reply at once)</translation>
    </message>
    <message>
        <source>遅延</source>
        <translation>Delay</translation>
    </message>
    <message>
        <source>%1文字目: %2 が必要です</source>
        <translation>Character %1: expected %2</translation>
    </message>
    <message>
        <source>16進数のバイト、引用符で囲んだテキスト、??、* または {チェックサム}</source>
        <translation>a hex byte, a quoted text, ??, * or a {checksum}</translation>
    </message>
    <message>
        <source>16進数のバイト、引用符で囲んだテキスト、$n または {チェックサム}</source>
        <translation>a hex byte, a quoted text, $n or a {checksum}</translation>
    </message>
    <message>
        <source>2つ目の ?（?? は任意の1バイト）</source>
        <translation>a second ? (?? is any one byte)</translation>
    </message>
    <message>
        <source>空白か次の項目（マスクは受信パターンだけのもの）</source>
        <translation>a space or the next item (a mask belongs to match patterns)</translation>
    </message>
    <message>
        <source>16進数字</source>
        <translation>a hex digit</translation>
    </message>
    <message>
        <source>2桁目の16進数字</source>
        <translation>a second hex digit</translation>
    </message>
    <message>
        <source>閉じる引用符</source>
        <translation>a closing quote</translation>
    </message>
    <message>
        <source>エスケープ（\r \n \t \a \b \f \v \e \\ \&quot; \&apos; \xHH または8進数 \ooo）</source>
        <translation>an escape: \r \n \t \a \b \f \v \e \\ \&quot; \&apos; \xHH or an octal \ooo</translation>
    </message>
    <message>
        <source>\x の後に16進数字</source>
        <translation>a hex digit after \x</translation>
    </message>
    <message>
        <source>\0 から \377 までの8進エスケープ</source>
        <translation>an octal escape from \0 to \377</translation>
    </message>
    <message>
        <source>$ の後に取り込み番号</source>
        <translation>a capture number after $</translation>
    </message>
    <message>
        <source>$0（受信パターンに ?? も * もありません）</source>
        <translation>$0 (the match pattern has no ?? or *)</translation>
    </message>
    <message>
        <source>0 から %1 までの取り込み番号</source>
        <translation>a capture number from 0 to %1</translation>
    </message>
    <message>
        <source>}</source>
        <translation>}</translation>
    </message>
    <message>
        <source>crc16-modbus、crc16-ccitt、crc32、sum8、xor8 または lrc</source>
        <translation>crc16-modbus, crc16-ccitt, crc32, sum8, xor8 or lrc</translation>
    </message>
</context>
<context>
    <name>quellmar::ReplyRulesPage</name>
    <message>
        <source>ポート１</source>
        <translation>Port 1</translation>
    </message>
    <message>
        <source>ポート２</source>
        <translation>Port 2</translation>
    </message>
    <message>
        <source>追加...</source>
        <translation>Add...</translation>
    </message>
    <message>
        <source>ルールを追加します</source>
        <translation>Adds a rule</translation>
    </message>
    <message>
        <source>編集...</source>
        <translation>Edit...</translation>
    </message>
    <message>
        <source>ルールを編集します</source>
        <translation>Edits the rule</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>ルールを削除します</source>
        <translation>Deletes the rule</translation>
    </message>
    <message>
        <source>上へ</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>ルールを先に試します</source>
        <translation>Tries the rule earlier</translation>
    </message>
    <message>
        <source>下へ</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>ルールを後に試します</source>
        <translation>Tries the rule later</translation>
    </message>
    <message>
        <source>返信ルール(%1)</source>
        <translation>Reply Rules (%1)</translation>
    </message>
    <message>
        <source>受信したデータに最初に一致した有効なルールが返信します。一致するルールが無いときは受信時動作が返信します。</source>
        <translation>The first enabled rule that matches the received data replies. When no rule matches, the reply on receive answers.</translation>
    </message>
</context>
<context>
    <name>quellmar::ReplyRulesPane</name>
    <message>
        <source>ポート１</source>
        <translation>Port 1</translation>
    </message>
    <message>
        <source>ポート２</source>
        <translation>Port 2</translation>
    </message>
    <message>
        <source>返信ルール(%1)</source>
        <translation>Reply Rules (%1)</translation>
    </message>
</context>
<context>
    <name>quellmar::ScriptWindow</name>
    <message>
        <source>Lua スクリプト (*.lua);;すべてのファイル (*)</source>
        <translation>Lua scripts (*.lua);;All files (*)</translation>
    </message>
    <message>
        <source>ﾃﾞｰﾀｸﾘｱ</source>
        <translation>Clear Data</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙを選択して開く</source>
        <translation>Open File</translation>
    </message>
    <message>
        <source>上書き保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>名前を付けて保存</source>
        <translation>Save As</translation>
    </message>
</context>
<context>
    <name>quellmar::SendDataExplorer</name>
    <message>
        <source>最新に更新(&amp;R)	F5</source>
        <translation>&amp;Refresh	F5</translation>
    </message>
    <message>
        <source>送信ﾃﾞｰﾀｴﾃﾞｨﾀに送る(&amp;S)</source>
        <translation>Copy to &amp;Send Data Editor</translation>
    </message>
    <message>
        <source>送信ﾃﾞｰﾀｴｸｽﾌﾟﾛｰﾗ</source>
        <translation>Send Data Explorer</translation>
    </message>
    <message>
        <source>最新に更新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>送信ﾃﾞｰﾀｴﾃﾞｨﾀに送る</source>
        <translation>Copy to Send Data Editor</translation>
    </message>
    <message>
        <source>アクセスできません</source>
        <translation>Cannot access</translation>
    </message>
    <message>
        <source>読み込み中...</source>
        <translation>Loading...</translation>
    </message>
</context>
<context>
    <name>quellmar::SettingsDialog</name>
    <message>
        <source>設定項目</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>適用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>quellmar::SystemPage</name>
    <message>
        <source>ﾂｰﾙﾊﾞｰのｻｲｽﾞ</source>
        <translation>Toolbar size</translation>
    </message>
    <message>
        <source>大きいサイズ</source>
        <translation>Large</translation>
    </message>
    <message>
        <source>小さいサイズ</source>
        <translation>Small</translation>
    </message>
    <message>
        <source>ﾀｽｸﾄﾚｲ</source>
        <translation>System tray</translation>
    </message>
    <message>
        <source>表示しない</source>
        <translation>Do not show</translation>
    </message>
    <message>
        <source>表示する(ﾀｽｸﾊﾞｰ表示)</source>
        <translation>Show (with taskbar entry)</translation>
    </message>
    <message>
        <source>表示する(ｱｲｺﾝ時ﾀｽｸﾊﾞｰ非表示)</source>
        <translation>Show (no taskbar entry when minimized)</translation>
    </message>
    <message>
        <source>ﾒﾆｭｰ効果</source>
        <translation>Menu effect</translation>
    </message>
    <message>
        <source>言語</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>自動</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>※次回起動時から有効</source>
        <translation>* Takes effect at the next start</translation>
    </message>
</context>
<context>
    <name>quellmar::TextInputDialog</name>
    <message>
        <source>現在の文字ｺｰﾄﾞでｴﾃﾞｨﾀに反映します。
ｴﾃﾞｨﾀに反映</source>
        <translation>Puts the text into the editor in the current character encoding.
Put into Editor</translation>
    </message>
    <message>
        <source>SHIFTJISｺｰﾄﾞでｴﾃﾞｨﾀに反映します。
SHIFTJISで反映</source>
        <translation>Puts the text into the editor as Shift-JIS.
As SHIFTJIS</translation>
    </message>
    <message>
        <source>JISｺｰﾄﾞでｴﾃﾞｨﾀに反映します。
JISで反映</source>
        <translation>Puts the text into the editor as JIS.
As JIS</translation>
    </message>
    <message>
        <source>EUCｺｰﾄﾞでｴﾃﾞｨﾀに反映します。
EUCで反映</source>
        <translation>Puts the text into the editor as EUC.
As EUC</translation>
    </message>
    <message>
        <source>UTF8ｺｰﾄﾞでｴﾃﾞｨﾀに反映します。
UTF8で反映</source>
        <translation>Puts the text into the editor as UTF-8.
As UTF8</translation>
    </message>
    <message>
        <source>変更をｷｬﾝｾﾙしてﾀﾞｲｱﾛｸﾞを閉じます。
閉じる</source>
        <translation>Discards the changes and closes the dialog.
Close</translation>
    </message>
    <message>
        <source>ﾃｷｽﾄ入力</source>
        <translation>Text Input</translation>
    </message>
    <message>
        <source>改行</source>
        <translation>Line break</translation>
    </message>
    <message>
        <source>文字列の変換に失敗しました。<byte value="xd"/>
アドレス=[%1]</source>
        <translation>The text could not be converted.<byte value="xd"/>
Address=[%1]</translation>
    </message>
</context>
</TS>
