#pragma once
// The message catalogue: status codes of the ports, settings-tree captions and user-interface
// texts, one table from a number to its text. The texts are UTF-8 here; files get them as
// Shift-JIS through qStringToSjis.

#include <QString>

#include <cstdint>
#include <string_view>

namespace quellmar {

struct LogRecord;

// The catalogue text for `id` in UTF-8, or "" when the number has no entry. Thread-safe.
std::string_view messageTextUtf8(std::uint32_t id);
QString MessageText(std::uint32_t id);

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
