/*
 * Builds the automatic reply to received bytes and decides which channels a reply or send-to
 * request reaches.
 */
#include "engine/autoreply.h"

namespace quellmar {

std::optional<ByteBuffer> buildAutoReply(int replyKind, std::uint8_t replyByte,
                                         const ByteBuffer& received, const ByteBuffer& editorBytes)
{
    switch (replyKind) {
    case ReplyEditorData:
        return editorBytes;
    case ReplyEcho:
        return received;
    case ReplyRepeatedByte:
        // The answer has the received length: three bytes in gives three copies of replyByte.
        return ByteBuffer(received.size(), char(replyByte));
    default:
        return std::nullopt;
    }
}

bool channelMatchesTarget(int target, int port, int subId, int channelPort, int channelSubId)
{
    switch (target) {
    case ReplyToReceivingPort:
        // Only this target compares the sub-connection; the port targets match channelPort 0 or 1
        // whatever its sub-connection.
        return channelPort == port && channelSubId == subId;
    case ReplyToPort1:
        return channelPort == 0;
    case ReplyToPort2:
        return channelPort == 1;
    default:
        return false;
    }
}

} // namespace quellmar
