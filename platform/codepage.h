#pragma once
// Conversions between the character codes of files and the screen. Files keep Shift-JIS
// (code page 932, the "system code page" of the texts); the screen and the command line use
// UTF-8 and QString.

#include "platform/types.h"

#include <QString>

#include <optional>
#include <string_view>

namespace quellmar {

// Converts with iconv; nullopt when the input holds a sequence that the source code lacks or
// the target code cannot express. `fromCode`/`toCode` are iconv names ("CP932", "UTF-8",
// "EUC-JP", "ISO-2022-JP", "UTF-16LE").
std::optional<ByteBuffer> convertCode(std::string_view input, const char* fromCode,
                                      const char* toCode);

// Shift-JIS (CP932) bytes to Unicode; an invalid byte becomes U+FFFD and the rest goes on.
QString sjisToQString(std::string_view sjis);
// Unicode to Shift-JIS; a character that CP932 lacks becomes '?'.
ByteBuffer qStringToSjis(const QString& text);

inline QString sjisToQString(const ByteBuffer& sjis)
{
    return sjisToQString(std::string_view(sjis.constData(), std::size_t(sjis.size())));
}

} // namespace quellmar
