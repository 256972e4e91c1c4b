#include "log/logrows.h"

#include "log/messages.h"
#include "log/statuscodes.h"
#include "platform/codepage.h"
#include "settings/commset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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

// A row's columns written in place into a buffer the caller sized for them, then appended in
// one go: a row has a few dozen pieces, and appending each to a byte array costs more than
// the row's own text. The write position is a pointer the hot loops keep in a register.
class RowText
{
public:
    // The longest text the columns (number, id, time, a data record's contents without its
    // address) can take.
    static constexpr std::size_t kMaxColumns = 192;

    void put(char c) { *m_end++ = c; }
    void put(const char* text, std::size_t size)
    {
        std::memcpy(m_end, text, size);
        m_end += size;
    }
    void format(const char* format, auto... values)
    {
        const int n = std::snprintf(m_end, kMaxPiece, format, values...);
        m_end += std::clamp(n, 0, int(kMaxPiece) - 1);
    }
    // "%0*d" of `value` at least `width` digits wide, without the cost of a format.
    void padded(int value, int width)
    {
        if (value < 0) return format("%0*d", width, value);
        char digits[16];
        char* first = digits + sizeof digits;
        do {
            *--first = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (digits + sizeof digits - first < width && first > digits)
            *--first = '0';
        put(first, std::size_t(digits + sizeof digits - first));
    }
    // Two digits of 0..99, the time fields' usual width.
    void twoDigits(int value)
    {
        if (value < 0 || value > 99) return padded(value, 2);
        m_end[0] = char('0' + value / 10);
        m_end[1] = char('0' + value % 10);
        m_end += 2;
    }
    // Where the next character goes; advance() moves past what was written there.
    char* at() { return m_end; }
    void advance(char* end) { m_end = end; }
    void appendTo(ByteBuffer& out) const { out.append(m_text, qsizetype(m_end - m_text)); }
    void appendTo(std::string& out) const { out.append(m_text, std::size_t(m_end - m_text)); }

private:
    static constexpr std::size_t kMaxPiece = 32;
    char m_text[kMaxColumns + kMaxPiece];
    char* m_end = m_text;
};

void appendPadded(ByteBuffer& out, int value, int width)
{
    RowText text;
    text.padded(value, width);
    text.appendTo(out);
}

// The columns in ASCII.
void putNumberText(RowText& out, const LogRecord& record)
{
    out.padded(record.number + 1, 4);
}

void putIdText(RowText& out, const LogRecord& record)
{
    if (record.subId < 1 && record.port >= 0 && record.port < 9) {
        const char id[] = {char('1' + record.port), ':', '(', '-', ')'};
        out.put(id, sizeof id);
        return;
    }
    if (record.subId >= 1)
        out.format("%d:(%d)", record.port + 1, record.subId);
    else
        out.format("%d:(-)", record.port + 1);
}

// "%04d/%02d/%02d %02d:%02d:%02d.%03d", or from the hour on for dateFormat 1.
void putTimeText(RowText& out, const LocalTime& t, int dateFormat)
{
    if (dateFormat != 1) {
        out.padded(t.year, 4);
        out.put('/');
        out.twoDigits(t.month);
        out.put('/');
        out.twoDigits(t.day);
        out.put(' ');
    }
    out.twoDigits(t.hour);
    out.put(':');
    out.twoDigits(t.minute);
    out.put(':');
    out.twoDigits(t.second);
    out.put('.');
    out.padded(t.milliseconds, 3);
}

// The two hex digits of every byte value, made once.
struct HexPairs
{
    char pairs[256][2];
    constexpr HexPairs() : pairs()
    {
        for (int b = 0; b < 256; ++b) {
            pairs[b][0] = kHexDigits[b >> 4];
            pairs[b][1] = kHexDigits[b & 0x0F];
        }
    }
};
constexpr HexPairs kHexPairs;

// The 16 digest cells, one space after every odd cell.
void putHexCells(RowText& out, const char* bytes, qsizetype count)
{
    char* p = out.at();
    const int shown = int(std::clamp<qsizetype>(count, 0, kDigestBytes));
    for (int i = 0; i < kDigestBytes; i += 2) {
        for (int k = i; k < i + 2; ++k) {
            if (k < shown)
                std::memcpy(p, kHexPairs.pairs[static_cast<unsigned char>(bytes[k])], 2);
            else
                p[0] = p[1] = ' ';
            p += 2;
        }
        *p++ = ' ';
    }
    out.advance(p);
}

void putAsciiCells(RowText& out, const char* bytes, qsizetype count)
{
    char* p = out.at();
    for (qsizetype i = 0; i < kDigestBytes; ++i) {
        const auto b = i < count ? static_cast<unsigned char>(bytes[i]) : ' ';
        p[i] = b >= 0x20 && b <= 0x7E ? char(b) : '.';
    }
    out.advance(p + kDigestBytes);
}

// The contents of a sent or received data record, printable ASCII only, but for the sender's
// address (appendDataAddress).
void putDataContents(RowText& out, const LogRecord& record, const CommSet& display)
{
    out.put(record.kind == KindSend ? "Send" : "Recv", 4);
    const int flags = logShowFlags(display, record.port, record.kind);
    if (flags & ShowByteCount) {
        out.put(':');
        out.padded(int(std::min<qsizetype>(record.data.size(), INT32_MAX)), 4);
    }
    if (flags & ShowHexDigest) {
        out.put(':');
        putHexCells(out, record.data.constData(),
                    std::min<qsizetype>(record.data.size(), kDigestBytes));
    }
    if (flags & ShowAsciiDigest) {
        out.put(":[", 2);
        putAsciiCells(out, record.data.constData(), record.data.size());
        out.put(']');
    }
}

template <typename Text> void appendDataAddress(Text& out, const LogRecord& record)
{
    if (record.remotePort == -1) return;
    ByteBuffer address = " IP:" + ipv4Text(record.address);
    appendFormatted(address, " Port:%u", std::uint32_t(record.remotePort));
    out.append(address.constData(), std::size_t(address.size()));
}

void appendDataContents(ByteBuffer& out, const LogRecord& record, const CommSet& display)
{
    RowText text;
    putDataContents(text, record, display);
    text.appendTo(out);
    appendDataAddress(out, record);
}

// What a row shows after its record's own text: the mark of a data record (" (フレーム長超過
// (区切りなし))") and the system's error number of a serial status record (" (エラー番号 13)");
// empty for most rows. Status records of sockets and scripts carry other numbers.
QString rowSuffix(const LogRecord& record)
{
    if (record.kind == KindMessage) {
        if (record.error == 0 || record.code < StatusStarted) return {};
        return MessageText(UiMessage::ErrnoSuffix)
            .replace(QLatin1String("%d"), QString::number(record.error));
    }
    if (record.code == 0) return {};
    const QString mark = MessageText(std::uint32_t(record.code));
    return mark.isEmpty() ? QString() : QStringLiteral(" (") + mark + QLatin1Char(')');
}

} // namespace

int logShowFlags(const CommSet& display, int port, int kind)
{
    if (!isDisplayedPort(port) || !isDisplayedKind(kind)) return 0;
    return display.ports[std::size_t(port)].logShow[std::size_t(kind)];
}

ByteBuffer hexCells(const char* bytes, qsizetype count)
{
    RowText text;
    putHexCells(text, bytes, count);
    ByteBuffer out;
    text.appendTo(out);
    return out;
}

ByteBuffer asciiCells(const char* bytes, qsizetype count)
{
    RowText text;
    putAsciiCells(text, bytes, count);
    ByteBuffer out;
    text.appendTo(out);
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
    appendPadded(text, record.number + 1, 4);
    return QString::fromLatin1(text);
}

QString logRowIdText(const LogRecord& record)
{
    RowText text;
    putIdText(text, record);
    ByteBuffer out;
    text.appendTo(out);
    return QString::fromLatin1(out);
}

QString logRowTimeText(const LocalTime& t, int dateFormat)
{
    RowText text;
    putTimeText(text, t, dateFormat);
    ByteBuffer out;
    text.appendTo(out);
    return QString::fromLatin1(out);
}

QString logRowContentsText(const LogRecord& record, const CommSet& display)
{
    if (record.kind == KindMessage) {
        QString text = MessageText(std::uint32_t(record.code));
        if (!record.data.isEmpty())
            text += QStringLiteral(" (") +
                    recordDataText(sjisToQString(messageDataText(record.data))) + QLatin1Char(')');
        return text + rowSuffix(record);
    }
    if (record.kind != KindSend && record.kind != KindReceive) return {};
    ByteBuffer text;
    appendDataContents(text, record, display);
    return QString::fromLatin1(text) + rowSuffix(record);
}

void appendLogRowLine(std::string& line, const LogRecord& record, const CommSet& display)
{
    RowText text;
    putNumberText(text, record);
    text.put('\t');
    putIdText(text, record);
    text.put('\t');
    putTimeText(text, record.time, display.dateFormat);
    text.put('\t');
    if (record.kind == KindSend || record.kind == KindReceive) {
        putDataContents(text, record, display);
        text.appendTo(line);
        appendDataAddress(line, record);
        if (record.code != 0) line += rowSuffix(record).toStdString();
    } else if (record.kind == KindMessage && record.data.isEmpty()) {
        text.appendTo(line);
        // Most events carry no text of their own: the catalogue's bytes as they are.
        line += messageTextShownUtf8(std::uint32_t(record.code));
        if (record.error != 0) line += rowSuffix(record).toStdString();
    } else {
        text.appendTo(line);
        const ByteBuffer contents = logRowContentsText(record, display).toUtf8();
        line.append(contents.constData(), std::size_t(contents.size()));
    }
    line += '\n';
}

ByteBuffer logRowLine(const LogRecord& record, const CommSet& display)
{
    std::string line;
    appendLogRowLine(line, record, display);
    return ByteBuffer(line.data(), qsizetype(line.size()));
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
