#pragma once
// The message catalogue: status codes of the ports, settings-tree captions and user-interface
// texts, one table from a number to its texts in Japanese and English, made from the list in
// log/messagelist.h. The texts are UTF-8 here; files get them as Shift-JIS through
// qStringToSjis.

#include <QString>

#include <cstdint>
#include <span>
#include <string_view>

namespace quellmar {

struct LogRecord;

// One entry of the catalogue: the number a record or a caller gives, the name of its enumerator
// ("StatusStarted", "LogNoData"), and its texts in UTF-8, the Japanese as written.
struct CatalogueEntry
{
    std::uint32_t id;
    std::string_view name;
    std::string_view japanese;
    std::string_view english;
};

// Every entry of the catalogue, sorted by number.
std::span<const CatalogueEntry> messageCatalogue();

// The catalogue text for `id` in UTF-8 as written (Japanese), or "" when the number has no
// entry. Thread-safe.
std::string_view messageTextUtf8(std::uint32_t id);
// The catalogue text for `id` in the program's language (currentLanguage()). Thread-safe.
QString MessageText(std::uint32_t id);
// The same text as UTF-8 bytes, without a conversion: what a printed row shows.
std::string_view messageTextShownUtf8(std::uint32_t id);
// The name of the entry for `id` ("StatusStopped"), or "" when the number has no entry.
std::string_view messageName(std::uint32_t id);

// The catalogue's captions and user-interface messages the program shows or writes, by what they
// say. Each is declared with its number and texts in log/messagelist.h.
enum class UiMessage : std::uint32_t {
#define QUELLMAR_UI(name, number, japanese, english) name = number,
#include "log/messagelist.h"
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
