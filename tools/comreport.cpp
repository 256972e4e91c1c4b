/*
 * Builds the text of the COM information report from one PortFacts record. comReport writes the
 * banner first. It then writes either the refusal sentence, or the open error with its explanation
 * lines, or each present step in a fixed order. Each step goes through step(), which skips an
 * absent step, writes one error line for a failed one, and otherwise writes a heading and calls
 * that step's section writer. Every writer appends to one shared std::string through appendf.
 * Meanings pass through QCoreApplication::translate, so the wording depends on the translator
 * installed when the report is built.
 */
#include "tools/comreport.h"

#include <QCoreApplication>

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <sstream>

namespace quellmar {

// termiosSection reads cc at the V* indices, which are all below NCCS, so the build stops if the
// kernel's table could be longer than the 32 bytes the struct keeps.
static_assert(NCCS <= std::tuple_size_v<decltype(TermiosFacts::cc)>);

namespace {

// The rule line framing the banner and every step heading.
constexpr const char* kRule = "#######################################";
constexpr const char* kSet = "[○]";
constexpr const char* kNotSet = "[－]";
// The UART's auxiliary outputs and loop-back mode: <asm/termbits.h> has them, <termios.h> not.
constexpr std::uint32_t kTiocmOut1 = 0x2000;
constexpr std::uint32_t kTiocmOut2 = 0x4000;
constexpr std::uint32_t kTiocmLoop = 0x8000;

// A printed name and a number. bitList reads the number as a mask, valueList as a whole value, and
// termiosSection as an index into cc.
struct NamedBit
{
    const char* name;
    std::uint32_t bit;
};

// Stringifies the macro argument and takes its value, so a row prints "CRTSCTS" exactly as the
// constant is spelled; it works only for names visible to this file.
#define QM_BIT(name)                                                                               \
    NamedBit                                                                                       \
    {                                                                                              \
#name, std::uint32_t(name)                                                                 \
    }

// A meaning or a title in the program's language (UTF-8).
std::string localized(const char* text)
{
    // The context "ComReport" is the same one the QT_TRANSLATE_NOOP markers use, so the marked
    // texts are found; a text with no translation comes back unchanged.
    return QCoreApplication::translate("ComReport", text).toStdString();
}

// Lets the compiler check the arguments from the third on against the format in the second, as it
// does for printf.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...)
{
    // Each call is limited to this buffer: vsnprintf returns the length it wanted, so the append
    // is clamped to 511 bytes (n = 600 appends 511), and an error or empty result (n <= 0) appends
    // nothing.
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) out.append(buffer, std::size_t(std::min<int>(n, int(sizeof buffer) - 1)));
}

void heading(std::string& out, const char* step)
{
    // Three lines: rule, "# <step>", rule.
    appendf(out, "%s\r\n# %s\r\n%s\r\n", kRule, step, kRule);
}

void errorLine(std::string& out, const char* step, const IoError& error)
{
    // The errno number and its strerror text, on the line that stands in place of a failed step's
    // section.
    appendf(out, "%s Error [%d] %s\r\n", step, error.errnoValue, std::strerror(error.errnoValue));
}

// One line per flag: set when its bits are all in `value`.
void bitList(std::string& out, const char* title, std::uint32_t value,
             std::initializer_list<NamedBit> flags)
{
    // The title goes through the translator, which returns plain field names such as "c_iflag"
    // unchanged.
    appendf(out, "--- %s ---\r\n", localized(title).c_str());
    for (const NamedBit& flag : flags)
        appendf(out, "%s%s\r\n", (value & flag.bit) == flag.bit ? kSet : kNotSet, flag.name);
    out += "\r\n";
}

// One line per value: set when `value` equals it (a field that holds one of several values).
void valueList(std::string& out, const char* title, std::uint32_t value,
               std::initializer_list<NamedBit> values)
{
    appendf(out, "--- %s ---\r\n", localized(title).c_str());
    for (const NamedBit& entry : values)
        appendf(out, "%s%s\r\n", value == entry.bit ? kSet : kNotSet, entry.name);
    out += "\r\n";
}

// Field lines in the widths of the frame: 32, 16 and 8 bits.
void field32(std::string& out, const char* name, std::uint32_t value, const char* meaning)
{
    // The hex field is padded so the colons line up in one column: 8 digits for 32 bits, 4 digits
    // and 4 spaces for 16, 2 digits and 6 spaces for 8. The name is left-aligned in 24 columns.
    appendf(out, "[%08X]:%-24s<%s>\r\n", value, name, localized(meaning).c_str());
}
void field16(std::string& out, const char* name, std::uint16_t value, const char* meaning)
{
    appendf(out, "[%04X]    :%-24s<%s>\r\n", unsigned(value), name, localized(meaning).c_str());
}
// A speed: the frame's field, then the value in decimal on a line of its own.
void speed32(std::string& out, const char* name, std::uint32_t value, const char* meaning)
{
    field32(out, name, value, meaning);
    // For example, baud_base 115200 prints "[0001C200]:baud_base ..." and then "baud_base 115200".
    appendf(out, "%s %u\r\n", name, unsigned(value));
}
void field8(std::string& out, const char* name, std::uint8_t value, const char* meaning)
{
    appendf(out, "[%02X]      :%-24s<%s>\r\n", unsigned(value), name, localized(meaning).c_str());
}

void serialSection(std::string& out, const SerialFacts& s)
{
    out += "--- serial_struct ---\r\n";
    // Signed fields are cast to 32 bits, so a negative value shows in two's complement (-1 as
    // FFFFFFFF).
    field32(out, "type", std::uint32_t(s.type), QT_TRANSLATE_NOOP("ComReport", "UARTタイプ"));
    field32(out, "line", std::uint32_t(s.line), QT_TRANSLATE_NOOP("ComReport", "ポート番号"));
    field32(out, "port", s.port, QT_TRANSLATE_NOOP("ComReport", "I/Oポートアドレス"));
    field32(out, "irq", std::uint32_t(s.irq), QT_TRANSLATE_NOOP("ComReport", "割り込み番号"));
    field32(out, "flags", s.flags, QT_TRANSLATE_NOOP("ComReport", "フラグ"));
    field32(out, "xmit_fifo_size", std::uint32_t(s.xmitFifoSize),
            QT_TRANSLATE_NOOP("ComReport", "送信FIFOサイズ"));
    speed32(out, "baud_base", std::uint32_t(s.baudBase),
            QT_TRANSLATE_NOOP("ComReport", "基準ボーレート"));
    field32(out, "custom_divisor", std::uint32_t(s.customDivisor),
            QT_TRANSLATE_NOOP("ComReport", "カスタム分周値"));
    field16(out, "close_delay", s.closeDelay,
            QT_TRANSLATE_NOOP("ComReport", "クローズ遅延(1/100秒)"));
    field16(out, "closing_wait", s.closingWait,
            QT_TRANSLATE_NOOP("ComReport", "クローズ送信待ち(1/100秒)"));
    field8(out, "io_type", s.ioType, QT_TRANSLATE_NOOP("ComReport", "I/Oアクセス方式"));
    out += "\r\n";
    // type holds one PORT_* number, so it is listed by equality. flags below is a bit word and is
    // listed by mask.
    valueList(out, QT_TRANSLATE_NOOP("ComReport", "UARTタイプ"), std::uint32_t(s.type),
              {QM_BIT(PORT_UNKNOWN), QM_BIT(PORT_8250), QM_BIT(PORT_16450), QM_BIT(PORT_16550),
               QM_BIT(PORT_16550A), QM_BIT(PORT_CIRRUS), QM_BIT(PORT_16650), QM_BIT(PORT_16650V2),
               QM_BIT(PORT_16750), QM_BIT(PORT_STARTECH), QM_BIT(PORT_16C950), QM_BIT(PORT_16654),
               QM_BIT(PORT_16850), QM_BIT(PORT_RSA)});
    bitList(out, QT_TRANSLATE_NOOP("ComReport", "フラグ"), s.flags,
            {QM_BIT(ASYNC_HUP_NOTIFY), QM_BIT(ASYNC_FOURPORT), QM_BIT(ASYNC_SAK),
             QM_BIT(ASYNC_SPLIT_TERMIOS), QM_BIT(ASYNC_SPD_HI), QM_BIT(ASYNC_SPD_VHI),
             QM_BIT(ASYNC_SKIP_TEST), QM_BIT(ASYNC_AUTO_IRQ), QM_BIT(ASYNC_SESSION_LOCKOUT),
             QM_BIT(ASYNC_PGRP_LOCKOUT), QM_BIT(ASYNC_CALLOUT_NOHUP), QM_BIT(ASYNC_HARDPPS_CD),
             QM_BIT(ASYNC_LOW_LATENCY), QM_BIT(ASYNC_BUGGY_UART)});
}

void termiosSection(std::string& out, const TermiosFacts& t)
{
    out += "--- termios ---\r\n";
    field32(out, "c_iflag", t.iflag, QT_TRANSLATE_NOOP("ComReport", "入力モード"));
    field32(out, "c_oflag", t.oflag, QT_TRANSLATE_NOOP("ComReport", "出力モード"));
    field32(out, "c_cflag", t.cflag, QT_TRANSLATE_NOOP("ComReport", "制御モード"));
    field32(out, "c_lflag", t.lflag, QT_TRANSLATE_NOOP("ComReport", "ローカルモード"));
    field8(out, "c_line", t.line, QT_TRANSLATE_NOOP("ComReport", "回線規約"));
    speed32(out, "ispeed", t.inputBaud, QT_TRANSLATE_NOOP("ComReport", "入力ボーレート"));
    speed32(out, "ospeed", t.outputBaud, QT_TRANSLATE_NOOP("ComReport", "出力ボーレート"));
    // Here the number in each row is the V* index into cc, not a mask.
    const NamedBit chars[] = {
        QM_BIT(VINTR),    QM_BIT(VQUIT),    QM_BIT(VERASE),  QM_BIT(VKILL),
        QM_BIT(VEOF),     QM_BIT(VTIME),    QM_BIT(VMIN),    QM_BIT(VSTART),
        QM_BIT(VSTOP),    QM_BIT(VSUSP),    QM_BIT(VEOL),    QM_BIT(VEOL2),
        QM_BIT(VREPRINT), QM_BIT(VDISCARD), QM_BIT(VWERASE), QM_BIT(VLNEXT),
    };
    for (const NamedBit& c : chars)
        field8(out, (std::string("c_cc[") + c.name + "]").c_str(), t.cc[c.bit],
               QT_TRANSLATE_NOOP("ComReport", "制御文字"));
    out += "\r\n";
    // For termios, the titles are the field names themselves, with no translation marker.
    bitList(out, "c_iflag", t.iflag,
            {QM_BIT(IGNBRK), QM_BIT(BRKINT), QM_BIT(IGNPAR), QM_BIT(PARMRK), QM_BIT(INPCK),
             QM_BIT(ISTRIP), QM_BIT(INLCR), QM_BIT(IGNCR), QM_BIT(ICRNL), QM_BIT(IXON),
             QM_BIT(IXANY), QM_BIT(IXOFF), QM_BIT(IMAXBEL), QM_BIT(IUTF8)});
    bitList(out, "c_oflag", t.oflag,
            {QM_BIT(OPOST), QM_BIT(ONLCR), QM_BIT(OCRNL), QM_BIT(ONOCR), QM_BIT(ONLRET),
             QM_BIT(OFILL), QM_BIT(OFDEL)});
    // CSIZE bits and speed bits are not in this list; the character size is shown by itself at the
    // next call.
    bitList(out, "c_cflag", t.cflag,
            {QM_BIT(CSTOPB), QM_BIT(CREAD), QM_BIT(PARENB), QM_BIT(PARODD), QM_BIT(HUPCL),
             QM_BIT(CLOCAL), QM_BIT(CMSPAR), QM_BIT(CRTSCTS)});
    // cflag is masked to CSIZE first, so other bits in cflag cannot spoil the equality test.
    valueList(out, "CSIZE", t.cflag & CSIZE, {QM_BIT(CS5), QM_BIT(CS6), QM_BIT(CS7), QM_BIT(CS8)});
    bitList(out, "c_lflag", t.lflag,
            {QM_BIT(ISIG), QM_BIT(ICANON), QM_BIT(ECHO), QM_BIT(ECHOE), QM_BIT(ECHOK),
             QM_BIT(ECHONL), QM_BIT(NOFLSH), QM_BIT(TOSTOP), QM_BIT(ECHOCTL), QM_BIT(ECHOPRT),
             QM_BIT(ECHOKE), QM_BIT(FLUSHO), QM_BIT(PENDIN), QM_BIT(IEXTEN), QM_BIT(EXTPROC)});
}

// The line settings in the device control block's fields and values.
void lineSection(std::string& out, const LineSettings& l)
{
    out += "--- LineSettings ---\r\n";
    speed32(out, "BaudRate", l.baudRate, QT_TRANSLATE_NOOP("ComReport", "現在のボーレート"));
    field32(out, "fOutxCtsFlow", l.flow.outxCtsFlow,
            QT_TRANSLATE_NOOP("ComReport", "CTSアウトプットフロー制御"));
    field32(out, "fOutX", l.flow.outX, QT_TRANSLATE_NOOP("ComReport", "XON/XOFF外部フロー制御"));
    field32(out, "fInX", l.flow.inX, QT_TRANSLATE_NOOP("ComReport", "XON/XOFF内部フロー制御"));
    field32(out, "fRtsControl", std::uint32_t(l.flow.rtsControl),
            QT_TRANSLATE_NOOP("ComReport", "RTSフロー制御"));
    // The enum fields are narrowed to one byte and shown as raw numbers.
    field8(out, "ByteSize", std::uint8_t(l.dataBits),
           QT_TRANSLATE_NOOP("ComReport", "１ByteのBit数,4-8"));
    // These meanings carry no translation marker and are passed to the translator as they are.
    field8(out, "Parity", std::uint8_t(l.parity), "Parity");
    field8(out, "StopBits", std::uint8_t(l.stopBits), "StopBits");
    field8(out, "XonChar", l.flow.xonChar, "XonChar");
    field8(out, "XoffChar", l.flow.xoffChar, "XoffChar");
    out += "\r\n";
}

void modemSection(std::string& out, int bits)
{
    // The raw word comes first, then one line per signal; a negative int shows as its 32-bit
    // pattern.
    appendf(out, "TIOCMGET = [%08X]\r\n\r\n", unsigned(bits));
    // OUT1, OUT2 and LOOP use the local constants because <termios.h> does not define them.
    bitList(out, QT_TRANSLATE_NOOP("ComReport", "モデム信号"), std::uint32_t(bits),
            {QM_BIT(TIOCM_LE), QM_BIT(TIOCM_DTR), QM_BIT(TIOCM_RTS), QM_BIT(TIOCM_ST),
             QM_BIT(TIOCM_SR), QM_BIT(TIOCM_CTS), QM_BIT(TIOCM_CAR), QM_BIT(TIOCM_RNG),
             QM_BIT(TIOCM_DSR), NamedBit{"TIOCM_OUT1", kTiocmOut1},
             NamedBit{"TIOCM_OUT2", kTiocmOut2}, NamedBit{"TIOCM_LOOP", kTiocmLoop}});
}

void counterSection(std::string& out, const CounterFacts& c)
{
    out += "--- serial_icounter_struct ---\r\n";
    field32(out, "cts", c.cts, QT_TRANSLATE_NOOP("ComReport", "CTS変化回数"));
    field32(out, "dsr", c.dsr, QT_TRANSLATE_NOOP("ComReport", "DSR変化回数"));
    field32(out, "rng", c.rng, QT_TRANSLATE_NOOP("ComReport", "RI変化回数"));
    field32(out, "dcd", c.dcd, QT_TRANSLATE_NOOP("ComReport", "DCD変化回数"));
    field32(out, "rx", c.rx, QT_TRANSLATE_NOOP("ComReport", "受信バイト数"));
    field32(out, "tx", c.tx, QT_TRANSLATE_NOOP("ComReport", "送信バイト数"));
    field32(out, "frame", c.frame, QT_TRANSLATE_NOOP("ComReport", "フレーミングエラー数"));
    field32(out, "overrun", c.overrun, QT_TRANSLATE_NOOP("ComReport", "オーバーランエラー数"));
    field32(out, "parity", c.parity, QT_TRANSLATE_NOOP("ComReport", "パリティエラー数"));
    field32(out, "brk", c.brk, QT_TRANSLATE_NOOP("ComReport", "ブレーク受信数"));
    field32(out, "buf_overrun", c.bufOverrun,
            QT_TRANSLATE_NOOP("ComReport", "受信バッファオーバーラン数"));
    out += "\r\n";
}

void sysfsSection(std::string& out, const SysfsFacts& s)
{
    // Empty texts are skipped, so a device that sysfs knows nothing about leaves only the section
    // title.
    const auto text = [&](const char* name, const std::string& value) {
        if (!value.empty()) appendf(out, "%-14s = [%s]\r\n", name, value.c_str());
    };
    out += "--- sysfs ---\r\n";
    text("driver", s.driver);
    // The optional numbers print only when present, as four hex digits.
    if (s.usbVendorId) appendf(out, "%-14s = [%04X]\r\n", "idVendor", unsigned(*s.usbVendorId));
    if (s.usbProductId) appendf(out, "%-14s = [%04X]\r\n", "idProduct", unsigned(*s.usbProductId));
    text("manufacturer", s.manufacturer);
    text("product", s.product);
    text("serial", s.serialNumber);
    if (s.latencyTimerMs) appendf(out, "%-14s = [%d]\r\n", "latency_timer", *s.latencyTimerMs);
    out += "\r\n";
}

// An absent fact writes nothing; a failed one writes only its error line, with no heading; a
// present one writes the heading and then its section.
template <typename T, typename Section>
void step(std::string& out, const std::optional<Result<T>>& fact, const char* name, Section section)
{
    if (!fact) return;
    if (!*fact) return errorLine(out, name, fact->error());
    heading(out, name);
    section(out, fact->value());
}

} // namespace

std::string comReport(const PortFacts& facts)
{
    std::string out;
    // The banner comes first in every report, even a refused one.
    appendf(out, "%s\r\n# Default Status [%s]\r\n%s\r\n\r\n", kRule, facts.title.c_str(), kRule);
    // A refusal ends the report: no open error and no step follows it.
    if (!facts.refusal.empty()) {
        out += facts.refusal + "\r\n";
        return out;
    }
    // When the open failed, no step ran. Its explanation is split on '\n' and every line gets CR
    // LF; getline yields no empty line after a final '\n'.
    if (facts.openError) {
        errorLine(out, "Open", *facts.openError);
        std::istringstream lines(facts.openExplanation);
        for (std::string line; std::getline(lines, line);)
            out += line + "\r\n";
        return out;
    }
    // The sections always appear in this order, and each prints only if its step was attempted.
    step(out, facts.serial, "TIOCGSERIAL", serialSection);
    step(out, facts.termios, "TCGETS", termiosSection);
    step(out, facts.line, "LineSettings", lineSection);
    step(out, facts.modemBits, "TIOCMGET", modemSection);
    step(out, facts.counters, "TIOCGICOUNT", counterSection);
    step(out, facts.sysfs, "sysfs", sysfsSection);
    return out;
}

} // namespace quellmar
