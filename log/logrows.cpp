#include "log/logrows.h"

#include "log/messages.h"
#include "platform/codepage.h"
#include "settings/commset.h"

#include <algorithm>
#include <cstdio>

namespace quellmar {

namespace {

constexpr int kDigestBytes = 16;
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isDisplayedPort(int port)
{
    return port >= 0 && port < kPortCount;
}

bool isDisplayedKind(int kind)
{
    return kind >= 0 && kind < kLogKindCount;
}

void appendFormatted(ByteBuffer& out, const char* format, auto... values)
{
    char text[64];
    const int n = std::snprintf(text, sizeof text, format, values...);
    out.append(text, std::clamp(n, 0, int(sizeof text) - 1));
}

ByteBuffer formatted(const char* format, auto... values)
{
    ByteBuffer out;
    appendFormatted(out, format, values...);
    return out;
}

// "%0*d" of `value` at least `width` digits wide, without the cost of a format.
void appendPadded(ByteBuffer& out, int value, int width)
{
    if (value < 0) return appendFormatted(out, "%0*d", width, value);
    // Filled from the end, then appended in one go: a row has about ten of these.
    char digits[16];
    int first = int(sizeof digits);
    do {
        digits[--first] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (int(sizeof digits) - first < width && first > 0)
        digits[--first] = '0';
    out.append(digits + first, qsizetype(sizeof digits) - first);
}

// The columns in ASCII, appended to `out`.
void appendNumberText(ByteBuffer& out, const LogRecord& record)
{
    appendPadded(out, record.number + 1, 4);
}

void appendIdText(ByteBuffer& out, const LogRecord& record)
{
    if (record.subId < 1 && record.port >= 0 && record.port < 9) {
        const char id[] = {char('1' + record.port), ':', '(', '-', ')'};
        out.append(id, qsizetype(sizeof id));
        return;
    }
    if (record.subId >= 1)
        appendFormatted(out, "%d:(%d)", record.port + 1, record.subId);
    else
        appendFormatted(out, "%d:(-)", record.port + 1);
}

// "%04d/%02d/%02d %02d:%02d:%02d.%03d", or from the hour on for dateFormat 1.
void appendTimeText(ByteBuffer& out, const LocalTime& t, int dateFormat)
{
    if (dateFormat != 1) {
        appendPadded(out, t.year, 4);
        out.append('/');
        appendPadded(out, t.month, 2);
        out.append('/');
        appendPadded(out, t.day, 2);
        out.append(' ');
    }
    appendPadded(out, t.hour, 2);
    out.append(':');
    appendPadded(out, t.minute, 2);
    out.append(':');
    appendPadded(out, t.second, 2);
    out.append('.');
    appendPadded(out, t.milliseconds, 3);
}

// The 16 digest cells, each built in a buffer of its own and appended in one go.
void appendHexCells(ByteBuffer& out, const char* bytes, qsizetype count)
{
    char cells[kDigestBytes * 2 + kDigestBytes / 2];
    std::size_t n = 0;
    for (int i = 0; i < kDigestBytes; ++i) {
        if (i < count) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            cells[n++] = kHexDigits[b >> 4];
            cells[n++] = kHexDigits[b & 0x0F];
        } else {
            cells[n++] = ' ';
            cells[n++] = ' ';
        }
        if (i % 2 == 1) cells[n++] = ' ';
    }
    out.append(cells, qsizetype(n));
}

void appendAsciiCells(ByteBuffer& out, const char* bytes, qsizetype count)
{
    char cells[kDigestBytes];
    for (qsizetype i = 0; i < kDigestBytes; ++i) {
        const auto b = i < count ? static_cast<unsigned char>(bytes[i]) : ' ';
        cells[i] = b >= 0x20 && b <= 0x7E ? char(b) : '.';
    }
    out.append(cells, kDigestBytes);
}

// The contents of a sent or received data record: printable ASCII only.
void appendDataContents(ByteBuffer& out, const LogRecord& record, const CommSet& display)
{
    out += record.kind == KindSend ? "Send" : "Recv";
    const int flags = logShowFlags(display, record.port, record.kind);
    if (flags & ShowByteCount) {
        out.append(':');
        appendPadded(out, int(std::min<qsizetype>(record.data.size(), INT32_MAX)), 4);
    }
    if (flags & ShowHexDigest) {
        out.append(':');
        appendHexCells(out, record.data.constData(),
                       std::min<qsizetype>(record.data.size(), kDigestBytes));
    }
    if (flags & ShowAsciiDigest) {
        out.append(":[", 2);
        appendAsciiCells(out, record.data.constData(), record.data.size());
        out.append(']');
    }
    if (record.remotePort != -1) {
        out += " IP:" + ipv4Text(record.address);
        appendFormatted(out, " Port:%u", std::uint32_t(record.remotePort));
    }
}

} // namespace

int logShowFlags(const CommSet& display, int port, int kind)
{
    if (!isDisplayedPort(port) || !isDisplayedKind(kind)) return 0;
    return display.ports[std::size_t(port)].logShow[std::size_t(kind)];
}

ByteBuffer hexCells(const char* bytes, qsizetype count)
{
    ByteBuffer out;
    appendHexCells(out, bytes, count);
    return out;
}

ByteBuffer asciiCells(const char* bytes, qsizetype count)
{
    ByteBuffer out;
    appendAsciiCells(out, bytes, count);
    return out;
}

ByteBuffer hexDigest(const ByteBuffer& data)
{
    return hexCells(data.constData(), std::min<qsizetype>(data.size(), kDigestBytes));
}

ByteBuffer asciiDigest(const ByteBuffer& data)
{
    return asciiCells(data.constData(), data.size());
}

ByteBuffer messageDataText(const ByteBuffer& data)
{
    const qsizetype end = data.indexOf('\0');
    return end < 0 ? data : data.left(end);
}

ByteBuffer ipv4Text(std::uint32_t address)
{
    return formatted("%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                     (address >> 24) & 0xFF);
}

QString logRowNumberText(const LogRecord& record)
{
    ByteBuffer text;
    appendNumberText(text, record);
    return QString::fromLatin1(text);
}

QString logRowIdText(const LogRecord& record)
{
    ByteBuffer text;
    appendIdText(text, record);
    return QString::fromLatin1(text);
}

QString logRowTimeText(const LocalTime& t, int dateFormat)
{
    ByteBuffer text;
    appendTimeText(text, t, dateFormat);
    return QString::fromLatin1(text);
}

QString logRowContentsText(const LogRecord& record, const CommSet& display)
{
    if (record.kind == KindMessage) {
        QString text = MessageText(std::uint32_t(record.code));
        if (!record.data.isEmpty())
            text += QStringLiteral(" (") +
                    recordDataText(sjisToQString(messageDataText(record.data))) + QLatin1Char(')');
        return text;
    }
    if (record.kind != KindSend && record.kind != KindReceive) return {};
    ByteBuffer text;
    appendDataContents(text, record, display);
    return QString::fromLatin1(text);
}

ByteBuffer logRowLine(const LogRecord& record, const CommSet& display)
{
    ByteBuffer line;
    line.reserve(128);
    appendNumberText(line, record);
    line += '\t';
    appendIdText(line, record);
    line += '\t';
    appendTimeText(line, record.time, display.dateFormat);
    line += '\t';
    if (record.kind == KindSend || record.kind == KindReceive) {
        appendDataContents(line, record, display);
    } else if (record.kind == KindMessage && record.data.isEmpty()) {
        // Most events carry no text of their own: the catalogue's bytes as they are.
        const std::string_view text = messageTextShownUtf8(std::uint32_t(record.code));
        line.append(text.data(), qsizetype(text.size()));
    } else {
        line += logRowContentsText(record, display).toUtf8();
    }
    line += '\n';
    return line;
}

LogRowTexts logRowTexts(const LogRecord& record, const CommSet& display)
{
    return {logRowNumberText(record), logRowIdText(record),
            logRowTimeText(record.time, display.dateFormat), logRowContentsText(record, display)};
}

LogRowColors logRowColors(const LogRecord& record, const CommSet& display)
{
    LogRowColors colors{rgb(0, 0, 0), rgb(255, 255, 255)};
    if (!isDisplayedPort(record.port)) return colors;
    const PortSettings& port = display.ports[std::size_t(record.port)];
    colors.back = port.logBackColor;
    if (isDisplayedKind(record.kind)) colors.text = port.logTextColor[std::size_t(record.kind)];
    return colors;
}

} // namespace quellmar
