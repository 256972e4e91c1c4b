/*
 * Each QString function takes its UTF-8 view and decodes it with the view's explicit size, so the
 * text needs no terminating zero.
 */
#include "engine/messages.h"

#include "log/logrecord.h"

namespace quellmar {

std::string_view MessageTextUtf8(std::uint32_t)
{
    return {};
}

QString MessageText(std::uint32_t id)
{
    const auto text = MessageTextUtf8(id);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string_view WinsockErrorTextUtf8(int, int)
{
    return {};
}

QString WinsockErrorText(int errorNumber, int column)
{
    const auto text = WinsockErrorTextUtf8(errorNumber, column);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString MessageDetailText(const LogRecord&)
{
    return {};
}

} // namespace quellmar
