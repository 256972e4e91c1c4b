// Log files from any bytes: loading ends, keeps at most MAXLOG records, reports a fault inside
// the file, reads the same from a file and from a pipe, and what it kept shows, exports, saves
// and loads back unchanged.
#include "log/logfile.h"
#include "log/logrows.h"
#include "log/logstore.h"
#include "settings/commset.h"

#include "support/testfiles.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace quellmar;
using quellmar::test::PipeLikeDevice;

namespace {

// Aborting makes the fuzzer report the input as a crash whenever an expectation fails.
void check(bool condition)
{
    if (!condition) std::abort();
}

// Compares copies of each record pair in order, with their number fields zeroed, so two stores
// match when every other field agrees.
bool sameRecordsIgnoringNumbers(const LogStore& a, const LogStore& b)
{
    if (a.RecordCount() != b.RecordCount()) return false;
    for (int i = 0; i < a.RecordCount(); ++i) {
        LogRecord left = a.RecordAt(i);
        LogRecord right = b.RecordAt(i);
        left.number = right.number = 0;
        if (!(left == right)) return false;
    }
    return true;
}

Result<LogReadSummary, LogFileError> load(LogStore& store, QIODevice& device)
{
    device.open(QIODevice::ReadOnly);
    int questions = 0;
    // A fresh counter per load answers false on every third call (3rd, 6th, …), so both answers
    // are exercised and the file and pipe loads get the same sequence.
    return ReadLogFile(store, device, [&questions](int) { return ++questions % 3 != 0; });
}

// Every shown row must map to a record whose texts and colours can be built, and all three writes
// must succeed.
void checkOutputs(const LogStore& store)
{
    for (int row = 0; row < store.rowCount(); ++row) {
        const LogRecord* record = store.recordOfRow(row);
        check(record != nullptr);
        static_cast<void>(logRowTexts(*record, store.display()));
        static_cast<void>(logRowColors(*record, store.display()));
    }
    QByteArray csv, text, saved;
    QBuffer csvDevice(&csv), textDevice(&text), savedDevice(&saved);
    csvDevice.open(QIODevice::WriteOnly);
    textDevice.open(QIODevice::WriteOnly);
    savedDevice.open(QIODevice::WriteOnly);
    check(ExportCsv(store, csvDevice).ok());
    check(ExportText(store, textDevice).ok());
    check(WriteLogFile(store, savedDevice).ok());
    // Closing ends the write, so the new buffer below reads the complete saved bytes.
    savedDevice.close();

    LogStore again(store.display());
    // The same limit lets the reloaded store keep exactly the records that were saved.
    again.setMaxLog(store.maxLog());
    QBuffer savedInput(&saved);
    check(load(again, savedInput).ok());
    check(sameRecordsIgnoringNumbers(store, again));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    CommSet display;
    display.ports[1].logShow = {1, 3, 13};

    LogStore fromFile(display);
    fromFile.setMaxLog(10);
    // QBuffer takes a pointer to a modifiable array, so the const input is copied.
    QByteArray fileBytes = bytes;
    QBuffer file(&fileBytes);
    const auto fileRead = load(fromFile, file);

    LogStore fromPipe(display);
    fromPipe.setMaxLog(10);
    PipeLikeDevice pipe(bytes);
    const auto pipeRead = load(fromPipe, pipe);

    // File and pipe reads must agree on success, and on a failure's kind and offset, which lies
    // within the input.
    check(fileRead.ok() == pipeRead.ok());
    if (!fileRead.ok()) {
        check(fileRead.error().kind == pipeRead.error().kind);
        check(fileRead.error().offset == pipeRead.error().offset);
        check(fileRead.error().offset >= 0 && fileRead.error().offset <= bytes.size());
        check(!describeLogFileError(fileRead.error()).isEmpty());
    }
    check(fromFile.RecordCount() <= 10);
    check(sameRecordsIgnoringNumbers(fromFile, fromPipe));
    // Outputs are checked only when the load kept at least one record.
    if (fromFile.RecordCount() > 0) checkOutputs(fromFile);
    return 0;
}
