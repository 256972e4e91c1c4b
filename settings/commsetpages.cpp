/*
 * Moves values in both directions between a communication set and the dialog's page state. Each
 * form's load turns stored integers into combo indexes, clamped to the choices a combo offers, and
 * into decimal or hexadecimal edit texts. Its store parses those texts back, applying the set's
 * limits and fallbacks. CommSettingsForms::load fills every page from one set, while
 * applyCommSettings stores the pages into a copy of the set, skipping locked ports, then swaps the
 * copy in and reports whether the log display changed.
 */
#include "settings/commsetpages.h"

#include "platform/codepage.h"
#include "settings/pagetext.h"

#include <algorithm>

namespace quellmar {

namespace {

QString decimalText(std::int32_t value)
{
    return QString::number(value);
}

// Out-of-range stored values show as the first choice. For example, a parity of 7 with five
// choices becomes 0, and storing the page then writes 0 back.
int choiceOf(std::int32_t value, int count)
{
    return value >= 0 && value < count ? int(value) : 0;
}

} // namespace

FlowForm FlowForm::load(const FlowValues& v)
{
    FlowForm form;
    form.choices = {choiceOf(v.fOutxCtsFlow, 2),    choiceOf(v.fOutxDsrFlow, 2),
                    choiceOf(v.fDtrControl, 3),     choiceOf(v.fRtsControl, 3),
                    choiceOf(v.fDsrSensitivity, 2), choiceOf(v.fInX, 2),
                    choiceOf(v.fOutX, 2),           choiceOf(v.fTXContinueOnXoff, 2)};
    form.xonLimText = decimalText(v.XonLim);
    form.xoffLimText = decimalText(v.XoffLim);
    // Only the low byte of a stored character is shown, matching the two hexadecimal digits the
    // edit accepts.
    form.xonCharText = hexByteText(std::uint32_t(v.XonChar) & 0xFF);
    form.xoffCharText = hexByteText(std::uint32_t(v.XoffChar) & 0xFF);
    return form;
}

FlowValues FlowForm::store() const
{
    FlowValues v;
    v.fOutxCtsFlow = choices[0];
    v.fOutxDsrFlow = choices[1];
    v.fDtrControl = choices[2];
    v.fRtsControl = choices[3];
    v.fDsrSensitivity = choices[4];
    v.fInX = choices[5];
    v.fOutX = choices[6];
    v.fTXContinueOnXoff = choices[7];
    v.XonLim = parseDecimalText(xonLimText);
    v.XoffLim = parseDecimalText(xoffLimText);
    // Only the first kHexByte characters of each edit are parsed.
    v.XonChar = std::int32_t(parseHexText(xonCharText.left(pagelimit::kHexByte)));
    v.XoffChar = std::int32_t(parseHexText(xoffCharText.left(pagelimit::kHexByte)));
    return v;
}

BasicForm BasicForm::load(const CommSet& set)
{
    // Texts are converted from Shift-JIS and cut to the page limits on load as well as on store,
    // so a round trip shortens an overlong stored name or comment.
    return {sjisToQString(set.setName).left(pagelimit::kSetName),
            sjisToQString(set.comment).left(pagelimit::kComment), set.autoStart != 0};
}

void BasicForm::store(CommSet& set) const
{
    set.setName = qStringToSjis(setName.left(pagelimit::kSetName));
    set.comment = qStringToSjis(comment.left(pagelimit::kComment));
    set.autoStart = autoStart ? 1 : 0;
}

ConnectionForm ConnectionForm::load(const PortSettings& port)
{
    ConnectionForm form;
    form.portEnabled = port.portEnabled != 0;
    form.rxLimitText = decimalText(port.rxLimit);
    // A COM index outside 0..127 is pulled to the nearest end rather than reset to 0.
    form.comPort = std::clamp(port.comPort, 0, 127);
    form.devicePath = QString::fromUtf8(port.devicePath);
    form.baudText = decimalText(port.baudRate);
    form.dataBits = choiceOf(port.dataBits, 4);
    form.parity = choiceOf(port.parity, 5);
    form.stopBits = choiceOf(port.stopBits, 3);
    form.flowMode = choiceOf(port.flowMode, 2);
    form.flow = port.flow;
    form.frameMode = choiceOf(port.frameMode, 5);
    form.frameSizeText = decimalText(port.frameSize);
    form.frameChars = port.frameChars;
    form.frameSequenceText = hexBytesText(port.frameSequence);
    form.frameGapText = decimalText(port.frameGap);
    form.txQueueText = decimalText(port.txQueueSize);
    form.rxQueueText = decimalText(port.rxQueueSize);
    form.retry = port.retryPeriod != 0;
    // With retry off the edit shows "0", and store writes 0 regardless of the edit's text.
    form.retryText = form.retry ? decimalText(port.retryPeriod) : QStringLiteral("0");
    return form;
}

void ConnectionForm::store(PortSettings& port) const
{
    port.portEnabled = portEnabled ? 1 : 0;
    // The page always stores communication type 3, whatever the set held.
    port.commType = 3;
    // The receive limit never goes below kMinRxLimit, so a typed 5 is stored as 16.
    port.rxLimit = std::max(parseDecimalText(rxLimitText), kMinRxLimit);
    port.comPort = comPort;
    port.devicePath = devicePath.toUtf8();
    const std::int32_t baud = parseDecimalText(baudText);
    // A parsed 0 becomes 9600, the same fallback defaultFrameGapMs uses, so the gap hint matches
    // what the stored settings yield.
    port.baudRate = baud == 0 ? kDefaultBaudRate : baud;
    port.dataBits = dataBits;
    port.parity = parity;
    port.stopBits = stopBits;
    port.flowMode = flowMode;
    port.flow = flow;
    port.frameMode = frameMode;
    port.frameSize = parseDecimalText(frameSizeText);
    port.frameChars = frameChars;
    if (const HexBytesParse sequence = parseHexBytesText(frameSequenceText); sequence.ok())
        port.frameSequence = sequence.bytes;
    // Gaps are capped at kMaxFrameGap, so 70000 is stored as 65535.
    port.frameGap = std::min(parseDecimalText(frameGapText), kMaxFrameGap);
    port.txQueueSize = parseDecimalText(txQueueText);
    port.rxQueueSize = parseDecimalText(rxQueueText);
    port.retryPeriod = retry ? parseDecimalText(retryText) : 0;
}

FrameLabel ConnectionForm::frameLabel() const
{
    switch (frameMode) {
    case 1:
        return FrameLabel::DataSize;
    case 2:
        return FrameLabel::DelimiterChars;
    case kFrameModeSequence:
        return FrameLabel::EndSequence;
    case kFrameModeIdleGap:
        return FrameLabel::IdleGap;
    default:
        // Mode 0 and any index above 4 hide the label.
        return FrameLabel::Hidden;
    }
}

int ConnectionForm::frameSequenceErrorAt() const
{
    return parseHexBytesText(frameSequenceText).errorAt;
}

std::int32_t ConnectionForm::defaultFrameGapMs() const
{
    const std::int32_t baud = parseDecimalText(baudText);
    // Works from the page's texts and combos, not the stored port, so the hint follows edits
    // before they are stored. For example, 9600 baud with 8N1 gives 4 ms.
    return characterGapMs(baud == 0 ? kDefaultBaudRate : baud, dataBits, parity, stopBits);
}

BehaviourForm BehaviourForm::load(const PortSettings& port)
{
    BehaviourForm form;
    form.idleDisconnect = port.idleDisconnect != 0;
    form.idlePeriodText = decimalText(port.idlePeriod);
    form.autoSend = port.autoSend != 0;
    form.autoSendPeriodText = decimalText(port.autoSendPeriod);
    form.randomArea = port.randomArea != 0;
    form.randomAreas = port.randomAreas;
    form.randomPerSend = port.randomPerSend != 0;
    form.randomPeriodText = decimalText(port.randomPeriod);
    form.disconnectAfterSend = port.disconnectAfterSend != 0;
    form.disconnectAfterReceive = port.disconnectAfterReceive != 0;
    form.replyOnReceive = port.replyOnReceive != 0;
    form.replyTarget = choiceOf(port.replyTarget, 3);
    form.replyKind = choiceOf(port.replyKind, 3);
    form.replyByteText = hexByteText(port.replyByte);
    form.extensionMode = port.extensionMode != 0;
    form.scriptMode = port.scriptMode != 0;
    return form;
}

void BehaviourForm::store(PortSettings& port) const
{
    port.idleDisconnect = idleDisconnect ? 1 : 0;
    port.idlePeriod = parseDecimalText(idlePeriodText);
    port.autoSend = autoSend ? 1 : 0;
    port.autoSendPeriod = parseDecimalText(autoSendPeriodText);
    port.randomArea = randomArea ? 1 : 0;
    port.randomAreas = randomAreas;
    port.randomPerSend = randomPerSend ? 1 : 0;
    port.randomPeriod = parseDecimalText(randomPeriodText);
    port.disconnectAfterSend = disconnectAfterSend ? 1 : 0;
    port.disconnectAfterReceive = disconnectAfterReceive ? 1 : 0;
    port.replyOnReceive = replyOnReceive ? 1 : 0;
    port.replyTarget = replyTarget;
    port.replyKind = replyKind;
    // Only the first two characters are parsed, and the result is narrowed to 8 bits.
    port.replyByte = std::uint8_t(parseHexText(replyByteText.left(pagelimit::kHexByte)));
    port.extensionMode = extensionMode ? 1 : 0;
    port.scriptMode = scriptMode ? 1 : 0;
}

BehaviourEnabling BehaviourForm::enabling() const
{
    BehaviourEnabling e;
    // Script and extension modes exclude each other: each is enabled only while the other is off.
    // Either one being on disables every other control on the page.
    e.scriptMode = !extensionMode;
    e.extensionMode = !scriptMode;
    const bool others = !extensionMode && !scriptMode;
    e.idleDisconnect = others;
    e.idlePeriod = others && idleDisconnect;
    e.autoSend = others;
    e.autoSendPeriod = others && autoSend;
    e.randomArea = others;
    e.randomButton = others && randomArea;
    e.randomPerSend = others && randomArea;
    // The period edit depends on per-send being off, not on randomArea, so with randomArea off and
    // randomPerSend off it is still enabled.
    e.randomPeriod = others && !randomPerSend;
    e.disconnectAfterSend = others;
    e.disconnectAfterReceive = others;
    e.replyOnReceive = others;
    e.replyControls = others && replyOnReceive;
    return e;
}

ExtensionForm ExtensionForm::load(const PortSettings& port)
{
    return {port.dllName, port.dllSettings};
}

void ExtensionForm::store(PortSettings& port) const
{
    port.dllName = dllName;
    port.dllSettings = dllSettings;
}

void ExtensionForm::choose(const ByteBuffer& name)
{
    // Picking the same library returns before touching the settings, so picking the current name
    // again keeps them.
    if (name == dllName) return;
    dllName = name;
    dllSettings.clear();
}

void ExtensionForm::clear()
{
    dllName.clear();
    dllSettings.clear();
}

LogDisplayForm LogDisplayForm::load(const CommSet& set)
{
    LogDisplayForm form;
    // Date formats other than 0 and 1 load as 0.
    form.dateFormat = choiceOf(set.dateFormat, 2);
    for (int p = 0; p < kPortCount; ++p) {
        const PortSettings& port = set.ports[std::size_t(p)];
        form.ports[std::size_t(p)] = {port.logBackColor, port.logTextColor, port.logShow};
    }
    return form;
}

void LogDisplayForm::store(CommSet& set) const
{
    set.dateFormat = dateFormat;
    for (int p = 0; p < kPortCount; ++p) {
        PortSettings& port = set.ports[std::size_t(p)];
        const Port& form = ports[std::size_t(p)];
        port.logBackColor = form.backColor;
        port.logTextColor = form.textColor;
        port.logShow = form.show;
    }
}

CommSettingsForms CommSettingsForms::load(const CommSet& set)
{
    CommSettingsForms forms;
    forms.basic = BasicForm::load(set);
    for (int p = 0; p < kPortCount; ++p) {
        const PortSettings& port = set.ports[std::size_t(p)];
        forms.connection[std::size_t(p)] = ConnectionForm::load(port);
        forms.behaviour[std::size_t(p)] = BehaviourForm::load(port);
        forms.extension[std::size_t(p)] = ExtensionForm::load(port);
        // Reply rules have no form of their own; the page edits a copy of the port's list.
        forms.replyRules[std::size_t(p)] = port.replyRules;
    }
    forms.logDisplay = LogDisplayForm::load(set);
    return forms;
}

bool applyCommSettings(CommSet& current, const CommSettingsForms& forms, const PortLocks& locked)
{
    // Starting from a full copy keeps every field that no page writes, and all fields a skipped
    // locked port holds, as they are in current.
    CommSet working = current;
    forms.basic.store(working);
    for (int p = 0; p < kPortCount; ++p) {
        if (locked[std::size_t(p)]) continue;
        PortSettings& port = working.ports[std::size_t(p)];
        forms.connection[std::size_t(p)].store(port);
        forms.behaviour[std::size_t(p)].store(port);
        forms.extension[std::size_t(p)].store(port);
        port.replyRules = forms.replyRules[std::size_t(p)];
    }
    forms.logDisplay.store(working);
    // This must be computed before replaceWith, since afterwards current equals working and the
    // comparison would always be false.
    const bool displayChanged = CommSet::DisplayDiffers(current, working);
    current.replaceWith(working);
    return displayChanged;
}

} // namespace quellmar
