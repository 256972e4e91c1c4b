/*
 * Supports the text input dialog with four things: the code each apply command writes, the code's
 * name for the title, the line end kept for the program run, and the round trip between
 * TextFromData's Shift-JIS text and the edit box. editTextOf and textOfEdit undo each other. CR LF
 * maps to '\n', and other control bytes but TAB map to control pictures. The plain stretches
 * between them convert to or from Shift-JIS as whole runs.
 */
#include "editor/textinput.h"

#include "platform/codepage.h"

namespace quellmar {

// Any command other than the four code-setting applies, TextApply and TextClose among them, keeps
// the code the dialog was opened with.
std::int32_t textInputCode(int command, std::int32_t code)
{
    switch (command) {
    case TextApplyShiftJis:
        return CharShiftJis;
    case TextApplyJis:
        return CharJis;
    case TextApplyEuc:
        return CharEuc;
    case TextApplyUtf8:
        return CharUtf8;
    default:
        return code;
    }
}

QString charCodeName(std::int32_t code)
{
    switch (code) {
    case CharAscii:
        return QStringLiteral("ASCII");
    case CharShiftJis:
        return QStringLiteral("SHIFTJIS");
    case CharJis:
        return QStringLiteral("JIS");
    case CharEuc:
        return QStringLiteral("EUC");
    case CharUtf8:
        return QStringLiteral("UTF8");
    default:
        return QStringLiteral("Unknown");
    }
}

LineEnd& rememberedLineEnd()
{
    // Initialized once on the first call; callers write through the returned reference, so a
    // choice lasts for every later opening of the dialog.
    static LineEnd lineEnd = LineEnd::CrLf;
    return lineEnd;
}

namespace {

constexpr char16_t kControlPictures = 0x2400;
constexpr char16_t kDeletePicture = 0x2421;

bool isControlByte(std::uint8_t b)
{
    return (b < 0x20 && b != '\t') || b == 0x7F;
}

} // namespace

QString editTextOf(const ByteBuffer& text)
{
    QString edit;
    edit.reserve(text.size());
    const auto* t = reinterpret_cast<const std::uint8_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype run = 0; // the start of the Shift-JIS run not yet converted
    const auto flush = [&](qsizetype end) {
        if (end > run)
            edit += sjisToQString(std::string_view(text.constData() + run, std::size_t(end - run)));
    };
    // Control bytes are never the second byte of a Shift-JIS pair, so the runs between them
    // convert on their own.
    for (qsizetype i = 0; i < n;) {
        // Tested before the control-byte case, so a CR LF pair becomes one line break rather than
        // two control pictures.
        if (t[i] == '\r' && i + 1 < n && t[i + 1] == '\n') {
            flush(i);
            edit += QLatin1Char('\n');
            i += 2;
            run = i;
        } else if (isControlByte(t[i])) {
            flush(i);
            // For example a lone CR (0x0D) shows as U+240D and a NUL as U+2400.
            edit += QChar(t[i] == 0x7F ? kDeletePicture : char16_t(kControlPictures + t[i]));
            run = ++i;
        } else {
            ++i;
        }
    }
    flush(n);
    return edit;
}

ByteBuffer textOfEdit(const QString& edit)
{
    ByteBuffer text;
    text.reserve(edit.size());
    qsizetype run = 0;
    const auto flush = [&](qsizetype end) {
        if (end > run) text += qStringToSjis(edit.mid(run, end - run));
    };
    for (qsizetype i = 0; i < edit.size(); ++i) {
        const char16_t c = edit[i].unicode();
        if (c == u'\n') {
            flush(i);
            text += "\r\n";
        } else if (c >= kControlPictures && c < kControlPictures + 0x20) {
            flush(i);
            text += char(c - kControlPictures);
        } else if (c == kDeletePicture) {
            flush(i);
            text += char(0x7F);
        } else if (c < 0x20 && c != u'\t') {
            flush(i);
            text += char(c); // a control character the box holds as it is
        } else {
            // Ordinary characters stay in the pending run; skipping the run update lets one flush
            // convert them all together.
            continue;
        }
        run = i + 1;
    }
    flush(edit.size());
    return text;
}

} // namespace quellmar
