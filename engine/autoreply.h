#pragma once
// The automatic reply to received data and the targets of replies and send-to requests.

#include "platform/types.h"

#include <cstdint>
#include <optional>

namespace quellmar {

// replyKind
enum ReplyKind : int {
    ReplyEditorData = 0,   // the send data editor's bytes (random areas rewritten)
    ReplyEcho = 1,         // the received bytes
    ReplyRepeatedByte = 2, // replyByte, as many times as bytes were received
};

// replyTarget, and the target of a send-to request
enum ReplyTarget : int {
    ReplyToReceivingPort = 0, // the first channel of the record's port and sub-connection
    ReplyToPort1 = 1,         // every channel of Port 1
    ReplyToPort2 = 2,         // every channel of Port 2
};

// The answer to `received`; `editorBytes` is used by ReplyEditorData. Empty for an unknown
// kind. An empty answer is still an answer (the worker reports it as an empty send item).
std::optional<ByteBuffer> buildAutoReply(int replyKind, std::uint8_t replyByte,
                                         const ByteBuffer& received, const ByteBuffer& editorBytes);

// Whether the channel of (channelPort, channelSubId) is one the target selects for a record of
// (port, subId). ReplyToReceivingPort selects only the first match; the caller stops there.
bool channelMatchesTarget(int target, int port, int subId, int channelPort, int channelSubId);

} // namespace quellmar
