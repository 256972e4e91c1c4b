#pragma once
// The communication set: everything that describes both ports and their behaviour, the log
// display, and the data that was in the editors when the set was stored. A plain value:
// copying copies every field and buffer.

#include "platform/types.h"
#include "settings/replyrule.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quellmar {

constexpr int kPortCount = 2;
constexpr int kSocketParamCount = 19;
constexpr int kSocketOptionsSize = 1024;

// Record kinds of the log, also the index of the per-kind display settings.
enum LogKindIndex : int { KindMessage = 0, KindSend = 1, KindReceive = 2 };
constexpr int kLogKindCount = 3;

// Colours are 0x00BBGGRR: red in the low byte.
constexpr std::uint32_t rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return red | green << 8 | blue << 16;
}

// 127.0.0.1 as a 32-bit integer with the first octet in the low byte.
constexpr std::uint32_t kLoopbackAddress = 16777343;

struct FlnetParams
{
    std::uint32_t address = kLoopbackAddress;
    std::uint16_t nodeNumber = 0;
    ByteBuffer name; // Shift-JIS, at most 17 bytes in the file
    std::int32_t area1Top = 0;
    std::int32_t area1Size = 8;
    std::int32_t area2Top = 0;
    std::int32_t area2Size = 128;
    std::int32_t tokenWatchTime = 200;
    std::int32_t minFrameInterval = 50;
    friend bool operator==(const FlnetParams&, const FlnetParams&) = default;
};

// The custom flow control of one port, used when its flowMode is 1; the flow control dialog
// edits it as a whole.
struct FlowValues
{
    std::int32_t fOutxCtsFlow = 0;
    std::int32_t fOutxDsrFlow = 0;
    std::int32_t fDtrControl = 0;
    std::int32_t fRtsControl = 0;
    std::int32_t fDsrSensitivity = 0;
    std::int32_t fInX = 0;
    std::int32_t fOutX = 0;
    std::int32_t fTXContinueOnXoff = 0;
    std::int32_t XonLim = 2048;
    std::int32_t XoffLim = 2048;
    std::int32_t XonChar = 0x11;
    std::int32_t XoffChar = 0x13;
    friend bool operator==(const FlowValues&, const FlowValues&) = default;
};

// The fields of one port. Texts are Shift-JIS bytes. A default-constructed PortSettings holds
// the defaults that both ports share; defaultPortSettings() adds those that depend on the port.
struct PortSettings
{
    // connection and line
    std::int32_t portEnabled = 0;
    std::int32_t commType = 3;
    std::int32_t rxLimit = 4096;
    std::int32_t comPort = 0;
    std::int32_t baudRate = 9600;
    std::int32_t dataBits = 0; // 0 = 8, 1 = 7, 2 = 6, 3 = 5 (4 = 4 bits)
    std::int32_t parity = 0;   // none, odd, even, mark, space
    std::int32_t stopBits = 0; // 1, 1.5, 2
    std::int32_t flowMode = 0; // 0 driver's own, 1 custom: `flow` applies
    FlowValues flow;
    std::int32_t retryPeriod = 0; // milliseconds, 0 = no retry
    // 0 raw, 1 fixed size, 2 delimiter characters, 3 a byte sequence, 4 an idle gap (3 and 4
    // need set file version 104)
    std::int32_t frameMode = 0;
    std::int32_t frameSize = 32;
    ByteBuffer frameChars;
    ByteBuffer frameSequence; // frameMode 3: the bytes that end a frame (set file version 104)
    // frameMode 4: milliseconds without a byte that end a frame; 0 = 3.5 character times at the
    // line settings (set file version 104)
    std::int32_t frameGap = 0;
    std::int32_t rxQueueSize = 2048;
    std::int32_t txQueueSize = 2048;
    // Linux: the device to open; empty means COM<comPort+1>, that is /dev/ttyS<comPort>.
    ByteBuffer devicePath;

    // behaviour
    std::int32_t idleDisconnect = 0;
    std::int32_t idlePeriod = 5000;
    std::int32_t autoSend = 0;
    std::int32_t autoSendPeriod = 3000;
    std::int32_t randomArea = 0;
    std::int32_t randomPerSend = 0;
    std::int32_t randomPeriod = 10;
    ByteBuffer randomAreas;
    std::int32_t disconnectAfterSend = 0;
    std::int32_t disconnectAfterReceive = 0;
    std::int32_t replyOnReceive = 0;
    std::int32_t replyTarget = 0; // 0 receiving port, 1 all of Port 1, 2 all of Port 2
    std::int32_t replyKind = 0;   // 0 send data, 1 echo, 2 repeated byte
    std::uint8_t replyByte = 0;
    std::vector<ReplyRule> replyRules; // set file version 104
    std::int32_t extensionMode = 0;
    std::int32_t scriptMode = 0;
    ByteBuffer dllName;
    ByteBuffer dllSettings;

    // log display
    std::uint32_t logBackColor = 0;
    std::array<std::uint32_t, kLogKindCount> logTextColor{rgb(0, 0, 0), rgb(0, 0, 160),
                                                          rgb(160, 0, 0)};
    std::array<std::int32_t, kLogKindCount> logShow{1, 15, 15};

    // reserved for the socket and FL-net communication types: stored and passed through
    std::array<std::int32_t, kSocketParamCount> socketParams{std::int32_t(kLoopbackAddress),
                                                             0,
                                                             1024,
                                                             0,
                                                             0,
                                                             2000,
                                                             1000,
                                                             1024,
                                                             5,
                                                             0,
                                                             std::int32_t(kLoopbackAddress),
                                                             1024,
                                                             0,
                                                             std::int32_t(kLoopbackAddress),
                                                             1024,
                                                             1,
                                                             0,
                                                             3000,
                                                             0};
    ByteBuffer socketOptions = ByteBuffer(kSocketOptionsSize, '\0'); // always this many bytes
    FlnetParams flnetParams;

    // Changing the extension library forgets the old library's settings; clearing the name
    // (an empty name) always empties them.
    void setDllName(const ByteBuffer& name);

    friend bool operator==(const PortSettings&, const PortSettings&) = default;
};

class CommSet
{
public:
    CommSet(); // every default, paths from the current directory

    void ResetToDefaults(bool withPaths);
    // Replaces this set with `other`. A port whose settings equal other's is left untouched,
    // not even rewritten: a running port worker reads its port's fields without a lock, and
    // the settings dialog keeps them unchanged while a port runs.
    void replaceWith(const CommSet& other);
    // True when the log display part (date format, colours, shown kinds) differs.
    static bool DisplayDiffers(const CommSet& a, const CommSet& b);

    // The device a port opens: its devicePath, or COM<comPort+1>, that is /dev/ttyS<comPort>.
    QByteArray devicePathOf(int port) const;

    ByteBuffer setFilePath;
    ByteBuffer logFilePath;
    ByteBuffer csvFilePath;
    ByteBuffer textFilePath;
    ByteBuffer sendData;
    ByteBuffer sendMarkers;
    ByteBuffer detailMarkers;
    std::array<ByteBuffer, kPortCount> scriptTexts;
    ByteBuffer setName;
    ByteBuffer comment;
    std::int32_t autoStart = 0;
    std::int32_t dateFormat = 1; // 0 date and time, 1 time only

    std::array<PortSettings, kPortCount> ports;

    friend bool operator==(const CommSet&, const CommSet&) = default;

private:
    void resetPaths();
};

// Port default values as the set file reader and the dialog know them.
PortSettings defaultPortSettings(int port);

// Receive frame modes 3 and 4.
constexpr std::int32_t kFrameModeSequence = 3;
constexpr std::int32_t kFrameModeIdleGap = 4;
// The longest idle gap a set may hold, in milliseconds.
constexpr std::int32_t kMaxFrameGap = 65535;

// The time 3.5 characters take on the line at the given settings (indexes as in PortSettings:
// data bits 8, 7, 6, 5, 4; parity none or one bit; stop bits 1, 1.5, 2, with a start bit),
// rounded up to whole milliseconds and at least 1. A baud rate of 0 or less counts as 9600.
std::int32_t characterGapMs(std::int32_t baudRate, std::int32_t dataBits, std::int32_t parity,
                            std::int32_t stopBits);
// The idle gap that ends a frame of frameMode 4: frameGap when it is set, else the 3.5
// character times of the port's line settings.
std::int32_t idleGapMs(const PortSettings& port);

} // namespace quellmar
