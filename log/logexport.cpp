// The CSV and text exports of the shown records, and the wording of log file errors.

#include "log/logfile.h"
#include "log/logfileio.h"
#include "log/logrows.h"
#include "log/logstore.h"
#include "log/messages.h"
#include "platform/codepage.h"
#include "settings/commset.h"
#include "settings/language.h"

#include <QHash>

#include <cstdio>

namespace quellmar {

namespace {

// snprintf returns the length it wanted, or a negative number on failure. The clamp keeps at most
// 95 bytes and gives an empty buffer on failure. For example, n = 120 yields the first 95
// characters.
ByteBuffer formatted(const char* format, auto... values)
{
    char text[96];
    const int n = std::snprintf(text, sizeof text, format, values...);
    return ByteBuffer(text, std::clamp(n, 0, int(sizeof text) - 1));
}

// Catalogue texts in Shift-JIS, converted once per export.
class SjisCatalogue
{
public:
    // Each id is converted to Shift-JIS on its first request and then served from the hash, so a
    // repeated text is converted once per export.
    const ByteBuffer& text(std::int32_t id)
    {
        auto it = m_texts.find(id);
        if (it == m_texts.end())
            it = m_texts.insert(id, qStringToSjis(MessageText(std::uint32_t(id))));
        return *it;
    }
    const ByteBuffer& text(UiMessage id) { return text(std::int32_t(id)); }

private:
    QHash<std::int32_t, ByteBuffer> m_texts;
};

ByteBuffer dateText(const LocalTime& t)
{
    return formatted("%04d/%02d/%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                     t.second, t.milliseconds);
}

// A message record's own text in the program's language (see recordDataText), in Shift-JIS.
ByteBuffer exportedDataText(const ByteBuffer& data)
{
    // In Japanese the stored bytes go out unchanged. Otherwise the text is translated, and the
    // original bytes are kept when translation changes nothing, so they never make a conversion
    // round trip.
    ByteBuffer text = messageDataText(data);
    if (currentLanguage() == Language::Japanese) return text;
    const QString shown = sjisToQString(text);
    const QString translated = recordDataText(shown);
    return translated == shown ? text : qStringToSjis(translated);
}

bool isDataKind(int kind)
{
    return kind == KindSend || kind == KindReceive;
}

// Builds one CSV row in which every field ends with a comma. The row holds the position, the port
// shown 1-based, the sub id (empty below 1), date, time, milliseconds and kind, then fields that
// depend on the kind. For example, position 5 on port 0 with sub id 0 begins "5,1,,".
ByteBuffer csvLine(int position, const LogRecord& r, int flags, SjisCatalogue& catalogue)
{
    ByteBuffer line = formatted("%d,%d,", position, r.port + 1);
    line += r.subId >= 1 ? formatted("%d,", r.subId) : ByteBuffer(",");
    line +=
        formatted("%04d/%02d/%02d,%02d:%02d:%02d,%03d,%d,", r.time.year, r.time.month, r.time.day,
                  r.time.hour, r.time.minute, r.time.second, r.time.milliseconds, r.kind);
    if (r.kind == KindMessage) {
        line += catalogue.text(r.code) + ',';
        if (!r.data.isEmpty()) line += exportedDataText(r.data) + ',';
    } else if (isDataKind(r.kind)) {
        line += r.kind == KindSend ? "Send,," : "Recv,,";
        // The byte count, hex digest and ASCII digest columns appear only when the display flags
        // for this port and kind ask for them.
        if (flags & ShowByteCount)
            line += formatted("%lld,", static_cast<long long>(r.data.size()));
        if (flags & ShowHexDigest) line += hexDigest(r.data) + ',';
        if (flags & ShowAsciiDigest) line += asciiDigest(r.data) + ',';
        // A remote port of -1 means there is no peer, so the address and port columns are left
        // out.
        if (r.remotePort != -1)
            line += ipv4Text(r.address) + formatted(",%u,", std::uint32_t(r.remotePort));
    }
    return line + "\r\n";
}

ByteBuffer textBlockHead(int position, const LogRecord& r)
{
    ByteBuffer block = formatted("No.%d\r\n", position);
    // Port 0 gets the Port.1 banner; any other port gets the Port.2 banner with its sub id.
    if (r.port == 0)
        block += "############################## Port.1 ##############################\r\n";
    else
        block += formatted("============================== Port.2 Sub.%d "
                           "==============================\r\n",
                           r.subId);
    return block + dateText(r.time) + "\r\n";
}

// The dump goes to the writer in pieces: a large record never has its whole dump (about five
// times its size) in memory.
void writeHexDump(LogFileWriter& writer, const ByteBuffer& data)
{
    // The extra 128 bytes reserved leave room for the last line that pushes the piece past 64 KiB.
    constexpr qsizetype kPieceSize = 64 * 1024;
    ByteBuffer piece;
    piece.reserve(kPieceSize + 128);
    // Each line covers 16 bytes with an 8-digit hex offset. For example, 40 bytes give lines at
    // 00000000, 00000010 and 00000020, the last holding 8 bytes. The loop also stops once the
    // writer has failed.
    for (qsizetype offset = 0; offset < data.size() && writer.ok(); offset += 16) {
        const qsizetype count = std::min<qsizetype>(16, data.size() - offset);
        const char* bytes = data.constData() + offset;
        piece += formatted("%08X: ", unsigned(offset)) + hexCells(bytes, count) + " [" +
                 asciiCells(bytes, count) + "]\r\n";
        if (piece.size() >= kPieceSize) {
            writer.append(piece);
            piece.resize(0);
        }
    }
    // Flushes the rest, which may be empty.
    writer.append(piece);
}

void writeTextBlock(LogFileWriter& writer, int position, const LogRecord& r,
                    SjisCatalogue& catalogue)
{
    ByteBuffer block = textBlockHead(position, r);
    if (r.kind == KindMessage) {
        block += catalogue.text(UiMessage::MessageWord) + "\r\n" + catalogue.text(r.code);
        if (!r.data.isEmpty()) block += "\r\n" + exportedDataText(r.data);
    } else if (isDataKind(r.kind)) {
        block += catalogue.text(r.kind == KindSend ? UiMessage::SendWord : UiMessage::ReceiveWord) +
                 formatted(" %lld Byte", static_cast<long long>(r.data.size()));
    } else {
        block += "???";
    }
    block += "\r\n";
    if (isDataKind(r.kind)) {
        if (r.remotePort != -1)
            block += "Info=[" + ipv4Text(r.address) +
                     formatted("] [%u]\r\n", std::uint32_t(r.remotePort));
    }
    writer.append(block);
    if (isDataKind(r.kind)) writeHexDump(writer, r.data);
    // The blank line separates one block from the next.
    writer.append("\r\n");
}

} // namespace

// Holds a reference to the display settings, so the CommSet must outlive the writer. Each writer
// has its own catalogue, so texts are converted again for every export.
struct LogExportWriter::State
{
    State(QIODevice& device, Format format, const CommSet& display)
        : writer(device), format(format), display(display)
    {}
    LogFileWriter writer;
    Format format;
    const CommSet& display;
    SjisCatalogue catalogue;
};

LogExportWriter::LogExportWriter(QIODevice& device, Format format, const CommSet& display)
    : m_state(std::make_unique<State>(device, format, display))
{
    // The CSV header row comes before any record.
    if (format == Format::Csv)
        m_state->writer.append(m_state->catalogue.text(UiMessage::CsvHeader));
}

LogExportWriter::~LogExportWriter() = default;

void LogExportWriter::add(int position, const LogRecord& record)
{
    State& s = *m_state;
    // Once a write has failed, later records are ignored, and finish reports the error.
    if (!s.writer.ok()) return;
    if (s.format == Format::Csv) {
        // CSV rows are filtered by the ShowRecords flag; text blocks are filtered by isShownKind
        // instead.
        const int flags = logShowFlags(s.display, record.port, record.kind);
        if (flags & ShowRecords) s.writer.append(csvLine(position, record, flags, s.catalogue));
    } else if (isShownKind(s.display, record.port, record.kind)) {
        writeTextBlock(s.writer, position, record, s.catalogue);
    }
}

bool LogExportWriter::ok() const
{
    return m_state->writer.ok();
}

Result<void, LogFileError> LogExportWriter::finish()
{
    return m_state->writer.finish();
}

namespace {

Result<void, LogFileError> exportStore(const LogStore& store, QIODevice& device,
                                       LogExportWriter::Format format)
{
    LogExportWriter writer(device, format, store.display());
    // Store records are numbered from 1, and the loop ends at the first write failure.
    for (int i = 0; i < store.RecordCount() && writer.ok(); ++i)
        writer.add(i + 1, store.RecordAt(i));
    return writer.finish();
}

} // namespace

Result<void, LogFileError> ExportCsv(const LogStore& store, QIODevice& device)
{
    return exportStore(store, device, LogExportWriter::Format::Csv);
}

Result<void, LogFileError> ExportCsv(const LogStore& store, const QString& path)
{
    // Delegates to writeFileWith, which supplies the device that the device-based export writes
    // into.
    return writeFileWith(store, path,
                         [&store](QIODevice& device) { return ExportCsv(store, device); });
}

Result<void, LogFileError> ExportText(const LogStore& store, QIODevice& device)
{
    return exportStore(store, device, LogExportWriter::Format::Text);
}

Result<void, LogFileError> ExportText(const LogStore& store, const QString& path)
{
    return writeFileWith(store, path,
                         [&store](QIODevice& device) { return ExportText(store, device); });
}

} // namespace quellmar
