/*
 * Builds one CommSet whose fields each hold a value the file and JSON tests can recognise, so a
 * round trip can be compared field by field. fillPort derives a port's integers from a per-port
 * offset. distinctiveSet fills the set-wide fields and then calls fillPort once for each port
 * index. Strings, single bytes, colours and byte buffers cannot take the offset, so they switch
 * between two fixed values by port.
 */
#pragma once
// A set with a distinct value in every field, for the file and JSON tests. Port 2's integers
// are Port 1's plus 0x10000, so a value found at the wrong place shows which field it was.

#include "settings/commset.h"

namespace quellmar::testing {

constexpr std::int32_t kPort2Add = 0x10000;

inline void fillPort(PortSettings& p, int port)
{
    // Port 0 gets k = 0 and port 1 gets k = 65536, so port 1's rxLimit is 4100 + 65536 = 69636.
    const std::int32_t k = port * kPort2Add;
    p.portEnabled = 1 + k;
    // commType gets no offset, so both ports hold 3 here.
    p.commType = 3;
    p.rxLimit = 4100 + k;
    for (int slot = 0; slot < kSocketParamCount; ++slot)
        p.socketParams[std::size_t(slot)] = 0x5000 + slot + k;
    p.comPort = 6 + k;
    p.baudRate = 115200 + k;
    p.dataBits = 3 + k;
    p.parity = 4 + k;
    p.stopBits = 2 + k;
    p.flowMode = 1 + k;
    p.retryPeriod = 2500 + k;
    p.frameMode = 12 + k;
    p.frameSize = 64 + k;
    p.rxQueueSize = 8192 + k;
    p.txQueueSize = 16384 + k;
    p.flow.fOutxCtsFlow = 13 + k;
    p.flow.fOutxDsrFlow = 14 + k;
    p.flow.fDtrControl = 15 + k;
    p.flow.fRtsControl = 16 + k;
    p.flow.fDsrSensitivity = 17 + k;
    p.flow.fInX = 18 + k;
    p.flow.fOutX = 19 + k;
    p.flow.fTXContinueOnXoff = 20 + k;
    p.flow.XonLim = 1000 + k;
    p.flow.XoffLim = 3000 + k;
    p.flow.XonChar = 0x21 + k;
    p.flow.XoffChar = 0x23 + k;
    p.devicePath = port == 0 ? "/dev/ttyUSB0" : "null-modem:B";

    p.idleDisconnect = 31 + k;
    p.idlePeriod = 7000 + k;
    p.autoSend = 32 + k;
    p.autoSendPeriod = 1500 + k;
    p.randomArea = 33 + k;
    p.randomPerSend = 34 + k;
    p.randomPeriod = 35 + k;
    p.disconnectAfterSend = 36 + k;
    p.disconnectAfterReceive = 37 + k;
    p.replyOnReceive = 38 + k;
    p.replyTarget = 39 + k;
    p.replyKind = 40 + k;
    // A single byte cannot take the offset, so the two ports get different fixed bytes instead.
    p.replyByte = port == 0 ? 0xA5 : 0x5A;
    p.extensionMode = 41 + k;
    p.scriptMode = 42 + k;

    p.logBackColor = port == 0 ? 0x112233 : 0x445566;
    p.logTextColor = port == 0 ? std::array<std::uint32_t, 3>{0x010203, 0x040506, 0x070809}
                               : std::array<std::uint32_t, 3>{0x0A0B0C, 0x0D0E0F, 0x101112};
    p.logShow =
        port == 0 ? std::array<std::int32_t, 3>{3, 5, 7} : std::array<std::int32_t, 3>{9, 11, 13};

    // One port uses a one-character frame end and the other a two-character one.
    p.frameChars = port == 0 ? ByteBuffer("\n") : ByteBuffer("\r\n");
    p.randomAreas = port == 0 ? ByteBuffer("\x01\x02", 2) : ByteBuffer("\x03", 1);
    p.dllName = port == 0 ? "ext1.so" : "ext2.so";
    // Port 1 gets an empty buffer, so an empty field is covered as well.
    p.dllSettings = port == 0 ? ByteBuffer("\x00\xFF", 2) : ByteBuffer();
    // The buffer is filled to its full size with zeros, and only its first and last bytes are
    // marked. Those bytes shift by the port index: 0xAB and 0xCD on port 0, 0xAC and 0xCE on port
    // 1.
    p.socketOptions = ByteBuffer(kSocketOptionsSize, '\0');
    p.socketOptions[0] = char(0xAB + port);
    p.socketOptions[kSocketOptionsSize - 1] = char(0xCD + port);
    // The address and node number add the port index, not k, so the two ports differ by one.
    p.flnetParams.address = 0xC0A80001u + std::uint32_t(port); // 1.0.168.192
    p.flnetParams.nodeNumber = std::uint16_t(0xBEEF + port);
    // The names differ in length; the second is 17 characters long.
    p.flnetParams.name = port == 0 ? "node-one" : "node-two-17-bytes";
    p.flnetParams.area1Top = 51 + k;
    p.flnetParams.area1Size = 52 + k;
    p.flnetParams.area2Top = 53 + k;
    p.flnetParams.area2Size = 54 + k;
    p.flnetParams.tokenWatchTime = 55 + k;
    p.flnetParams.minFrameInterval = 56 + k;
}

inline CommSet distinctiveSet()
{
    CommSet set;
    set.autoStart = 1;
    set.dateFormat = 0;
    set.setName = "\x8E\x8E\x8C\xB1\x83\x5A\x83\x62\x83\x67"; // "試験セット" in Shift-JIS
    set.comment = "two ports";
    set.sendData = "HELLO\r\n";
    // The explicit length keeps the embedded zero byte, which a plain C-string constructor would
    // cut off.
    set.sendMarkers = ByteBuffer("\x10\x00", 2);
    set.detailMarkers = "\x20";
    // The second script text holds non-ASCII bytes, so byte-exact storage of scripts is checked
    // too.
    set.scriptTexts = {ByteBuffer("print('1')"), ByteBuffer("-- \x82\x51")}; // "-- ２"
    for (int port = 0; port < kPortCount; ++port)
        fillPort(set.ports[std::size_t(port)], port);
    return set;
}

} // namespace quellmar::testing
