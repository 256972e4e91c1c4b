#include "log/messages.h"

#include "log/logrecord.h"
#include "log/statuscodes.h"
#include "platform/codepage.h"
#include "settings/language.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace quellmar {

namespace {

// The script host's word for a bad argument, followed by the argument's number in brackets.
constexpr std::string_view kParameterError = "ﾊﾟﾗﾒｰﾀｴﾗｰ";
constexpr std::string_view kParameterErrorEnglish = "Parameter error";

// The catalogue, keyed by the enumerators of log/statuscodes.h and UiMessage, in the order of
// log/messagelist.h.
constexpr CatalogueEntry kCatalogue[] = {
#define QUELLMAR_STATUS_ENTRY(name, number, japanese, english)                                     \
    {std::uint32_t(name), #name, japanese, english},
#define QUELLMAR_SOCKET QUELLMAR_STATUS_ENTRY
#define QUELLMAR_EXTENSION QUELLMAR_STATUS_ENTRY
#define QUELLMAR_SCRIPT QUELLMAR_STATUS_ENTRY
#define QUELLMAR_SERIAL QUELLMAR_STATUS_ENTRY
#define QUELLMAR_UI(name, number, japanese, english)                                               \
    {std::uint32_t(UiMessage::name), #name, japanese, english},
#include "log/messagelist.h"
#undef QUELLMAR_STATUS_ENTRY
};

// Lookups by number need the entries sorted, and a number stands for one entry only.
static_assert(std::ranges::adjacent_find(kCatalogue, std::greater_equal<>{}, &CatalogueEntry::id) ==
                  std::end(kCatalogue),
              "log/messagelist.h is not sorted by number, or gives a number twice");
static_assert(std::ranges::none_of(kCatalogue,
                                   [](const CatalogueEntry& entry) {
                                       return entry.japanese.empty() || entry.english.empty();
                                   }),
              "every entry of log/messagelist.h has a Japanese and an English text");

// The entries sorted by their Japanese text, to find the English of a text a record holds.
constexpr auto kByJapanese = [] {
    std::array<const CatalogueEntry*, std::size(kCatalogue)> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = &kCatalogue[i];
    std::ranges::sort(entries, {}, &CatalogueEntry::japanese);
    return entries;
}();

// A record's text is translated by its Japanese text alone, so entries that share a Japanese
// text share the English one as well.
static_assert(std::ranges::adjacent_find(kByJapanese,
                                         [](const CatalogueEntry* a, const CatalogueEntry* b) {
                                             return a->japanese == b->japanese &&
                                                    a->english != b->english;
                                         }) == kByJapanese.end(),
              "entries with the same Japanese text have different English texts");

const CatalogueEntry* findEntry(std::uint32_t id)
{
    const auto it = std::ranges::lower_bound(kCatalogue, id, {}, &CatalogueEntry::id);
    return it == std::end(kCatalogue) || it->id != id ? nullptr : it;
}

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

std::span<const CatalogueEntry> messageCatalogue()
{
    return kCatalogue;
}

std::string_view messageTextUtf8(std::uint32_t id)
{
    const CatalogueEntry* entry = findEntry(id);
    return entry ? entry->japanese : std::string_view();
}

std::string_view messageTextShownUtf8(std::uint32_t id)
{
    const CatalogueEntry* entry = findEntry(id);
    if (!entry) return {};
    return currentLanguage() == Language::English ? entry->english : entry->japanese;
}

QString MessageText(std::uint32_t id)
{
    return fromUtf8(messageTextShownUtf8(id));
}

std::string_view messageName(std::uint32_t id)
{
    const CatalogueEntry* entry = findEntry(id);
    return entry ? entry->name : std::string_view();
}

QString messageSourceText(UiMessage id)
{
    return fromUtf8(messageTextUtf8(id));
}

QString recordDataText(const QString& text)
{
    if (text.isEmpty() || currentLanguage() == Language::Japanese) return text;
    const QString parameterError = fromUtf8(kParameterError);
    if (text.startsWith(parameterError + QStringLiteral(" [")) && text.endsWith(QLatin1Char(']')))
        return fromUtf8(kParameterErrorEnglish) + text.mid(parameterError.size());
    const QByteArray utf8 = text.toUtf8();
    const std::string_view key(utf8.constData(), std::size_t(utf8.size()));
    if (key == kParameterError) return fromUtf8(kParameterErrorEnglish);
    const auto it = std::ranges::lower_bound(kByJapanese, key, {},
                                             [](const CatalogueEntry* e) { return e->japanese; });
    if (it != kByJapanese.end() && (*it)->japanese == key) return fromUtf8((*it)->english);
    return text;
}

QString parameterErrorSourceText(int which)
{
    return fromUtf8(kParameterError) + QStringLiteral(" [%1]").arg(which);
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
    if (record.code >= StatusStarted) {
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
