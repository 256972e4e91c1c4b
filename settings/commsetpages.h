#pragma once
// The pages of the communication settings dialog as plain state: what each control holds, which
// controls are enabled or shown, and what storing the page writes into a set. The dialog's
// widgets only show a page and hand the user's edits back to it.

#include "settings/commset.h"

#include <QString>

#include <array>
#include <cstdint>

namespace quellmar {

// The longest texts the edits of the pages accept.
namespace pagelimit {
constexpr int kSetName = 64;
constexpr int kComment = 1024;
constexpr int kRxLimit = 5;
constexpr int kBaudRate = 10;
constexpr int kFrameSize = 5;
constexpr int kFrameGap = 5;
constexpr int kFrameSequence = 95; // 32 bytes as "0D 0A ..."
constexpr int kQueueSize = 9;
constexpr int kRetryPeriod = 6;
constexpr int kPeriod = 5; // idle, auto-send and random periods
constexpr int kFlowLimit = 5;
constexpr int kHexByte = 2;
} // namespace pagelimit

constexpr std::int32_t kMinRxLimit = 16;
constexpr std::int32_t kDefaultBaudRate = 9600;

// The page indexes of the communication settings dialog, in the order of its tree.
enum CommSettingsPage : int {
    PageBasic = 0,
    PageConnection1 = 1,
    PageConnection2 = 2,
    PageBehaviour1 = 3,
    PageBehaviour2 = 4,
    PageExtension1 = 5,
    PageExtension2 = 6,
    PageReplyRules1 = 7,
    PageReplyRules2 = 8,
    PageLogDisplay = 9,
};
constexpr int kCommSettingsPageCount = 10;

// The flow control dialog: eight combo indexes and four edits.
struct FlowForm
{
    // combos, in the dialog's order: fOutxCtsFlow, fOutxDsrFlow, fDtrControl, fRtsControl,
    // fDsrSensitivity, fInX, fOutX, fTXContinueOnXoff
    std::array<int, 8> choices{};
    QString xonLimText;
    QString xoffLimText;
    QString xonCharText;
    QString xoffCharText;

    static FlowForm load(const FlowValues& values);
    FlowValues store() const;
};

struct BasicForm
{
    QString setName;
    QString comment;
    bool autoStart = false;

    static BasicForm load(const CommSet& set);
    void store(CommSet& set) const;
};

// What the label beside the framing controls says.
enum class FrameLabel { Hidden, DataSize, DelimiterChars, EndSequence, IdleGap };

struct ConnectionForm
{
    bool portEnabled = false;
    QString rxLimitText;
    std::int32_t comPort = 0; // COM<n+1> when devicePath is empty
    QString devicePath;       // the device chosen or typed; empty for COM<n>
    QString baudText;
    int dataBits = 0;
    int parity = 0;
    int stopBits = 0;
    int flowMode = 0; // 0 default, 1 custom
    FlowValues flow;  // the page's own copy, replaced by the flow control dialog's OK
    int frameMode = 0;
    QString frameSizeText;
    ByteBuffer frameChars;
    QString frameSequenceText; // hexadecimal, "0D 0A"
    QString frameGapText;      // milliseconds; 0 or empty: 3.5 character times
    QString txQueueText;
    QString rxQueueText;
    bool retry = false;
    QString retryText;

    static ConnectionForm load(const PortSettings& port);
    void store(PortSettings& port) const;

    bool typeEnabled() const { return portEnabled; }
    bool comPartVisible() const { return portEnabled; }
    bool flowButtonEnabled() const { return flowMode == 1; }
    FrameLabel frameLabel() const;
    bool frameSizeVisible() const { return frameMode == 1; }
    bool frameCharsVisible() const { return frameMode == 2; }
    bool frameSequenceVisible() const { return frameMode == kFrameModeSequence; }
    bool frameGapVisible() const { return frameMode == kFrameModeIdleGap; }
    // Where the typed sequence stops being hexadecimal bytes, -1 when it parses. Storing a
    // sequence that does not parse keeps the one the port had.
    int frameSequenceErrorAt() const;
    // The gap that 0 stands for: 3.5 characters at the baud rate and character format shown.
    std::int32_t defaultFrameGapMs() const;
    bool retryEditEnabled() const { return retry; }
};

// Which controls of a behaviour page are enabled.
struct BehaviourEnabling
{
    bool scriptMode = true;
    bool extensionMode = true;
    bool idleDisconnect = true; // the check box
    bool idlePeriod = true;     // the edit and its labels
    bool autoSend = true;
    bool autoSendPeriod = true;
    bool randomArea = true;
    bool randomButton = true;
    bool randomPerSend = true;
    bool randomPeriod = true;
    bool disconnectAfterSend = true;
    bool disconnectAfterReceive = true;
    bool replyOnReceive = true;
    bool replyControls = true; // target combo, its label, the three kinds and the byte edit

    friend bool operator==(const BehaviourEnabling&, const BehaviourEnabling&) = default;
};

struct BehaviourForm
{
    bool idleDisconnect = false;
    QString idlePeriodText;
    bool autoSend = false;
    QString autoSendPeriodText;
    bool randomArea = false;
    ByteBuffer randomAreas; // the page's copy, replaced by the random settings dialog's OK
    bool randomPerSend = false;
    QString randomPeriodText;
    bool disconnectAfterSend = false;
    bool disconnectAfterReceive = false;
    bool replyOnReceive = false;
    int replyTarget = 0;
    int replyKind = 0;
    QString replyByteText;
    bool extensionMode = false;
    bool scriptMode = false;

    static BehaviourForm load(const PortSettings& port);
    void store(PortSettings& port) const;
    BehaviourEnabling enabling() const;
};

struct ExtensionForm
{
    ByteBuffer dllName;
    ByteBuffer dllSettings;

    static ExtensionForm load(const PortSettings& port);
    void store(PortSettings& port) const;
    // A different library forgets the old one's settings; the same name keeps them.
    void choose(const ByteBuffer& name);
    void clear();
};

struct LogDisplayForm
{
    int dateFormat = 1;
    struct Port
    {
        std::uint32_t backColor = 0;
        std::array<std::uint32_t, kLogKindCount> textColor{};
        std::array<std::int32_t, kLogKindCount> show{};
        // The three sub-options of a send or receive group are enabled while its show box is on.
        bool detailsEnabled(int kind) const { return (show[std::size_t(kind)] & 1) != 0; }
    };
    std::array<Port, kPortCount> ports;

    static LogDisplayForm load(const CommSet& set);
    void store(CommSet& set) const;
};

// All pages of the dialog, loaded from one set.
struct CommSettingsForms
{
    BasicForm basic;
    std::array<ConnectionForm, kPortCount> connection;
    std::array<BehaviourForm, kPortCount> behaviour;
    std::array<ExtensionForm, kPortCount> extension;
    std::array<std::vector<ReplyRule>, kPortCount> replyRules;
    LogDisplayForm logDisplay;

    static CommSettingsForms load(const CommSet& set);
};

// Which ports run while the dialog is open: a running port's pages are locked, the other's
// stay editable.
using PortLocks = std::array<bool, kPortCount>;

// Apply: stores the basic page, the pages of each port that is not locked (it does not run:
// connection, behaviour, extension and reply rules), and the log display page into a copy of
// `current`, then replaces `current` with it. A locked port keeps its fields as they are. Returns
// true when the log display changed, so the log has to be rebuilt.
bool applyCommSettings(CommSet& current, const CommSettingsForms& forms, const PortLocks& locked);
// Both ports locked or both editable.
inline bool applyCommSettings(CommSet& current, const CommSettingsForms& forms, bool locked)
{
    return applyCommSettings(current, forms, PortLocks{locked, locked});
}

} // namespace quellmar
