#pragma once
// Receive framing: how the bytes read from a port become received-data records. Raw data makes
// every read one record. Fixed size and delimiter characters collect the bytes in a pending
// buffer and cut frames off its front; a frame ends at the first delimiter byte, which belongs
// to the frame. Pure: no device, no thread.

#include "platform/types.h"

#include <array>
#include <cstdint>
#include <optional>

namespace quellmar {

// frameMode
enum FrameMode : int { FrameRaw = 0, FrameFixedSize = 1, FrameDelimiter = 2 };

class ReceiveFramer
{
public:
    // A mode other than the three frames nothing and passes every read on as it is (raw). A
    // frame size of 0 or less, or no delimiter characters, never completes a frame.
    ReceiveFramer(int frameMode, int frameSize, const ByteBuffer& frameChars);

    // True when every read is one record and nothing is kept pending.
    bool isRaw() const { return m_mode == FrameRaw; }

    // Adds received bytes to the pending buffer.
    void append(const ByteBuffer& bytes);
    // Length of the frame at the front of the pending buffer; 0 when no frame is complete.
    qsizetype frameLength() const;
    // Cuts the next complete frame off the pending buffer.
    std::optional<ByteBuffer> nextFrame();

    // The bytes that no frame took yet.
    const ByteBuffer& pending() const;
    // The whole pending buffer, which becomes empty.
    ByteBuffer takePending();
    void clear();

private:
    int m_mode;
    qsizetype m_frameSize;
    std::array<bool, 256> m_isDelimiter{};
    bool m_hasDelimiters = false;
    // The pending bytes are m_buffer from m_start on: cutting a frame only moves m_start, and
    // the buffer is compacted once per read, so many small frames cost no repeated moves.
    mutable ByteBuffer m_buffer;
    mutable qsizetype m_start = 0;
    // The first m_scanned pending bytes hold no delimiter: searches go on from there.
    mutable qsizetype m_scanned = 0;

    void compact() const;
};

} // namespace quellmar
