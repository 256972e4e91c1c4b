#pragma once
// Receive framing: how the bytes read from a port become received-data records. Raw data makes
// every read one record. The other modes collect the bytes in a pending buffer and cut frames
// off its front: fixed size; delimiter characters (a frame ends at the first of them, which
// belongs to the frame); a byte sequence (a frame ends after the whole sequence, which belongs
// to the frame, wherever the reads split it); an idle gap (a frame ends when the port waited
// for the gap after its last read and no byte came). Pure: no device, no thread; the times of
// the reads and of the wait are passed in.

#include "platform/types.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace quellmar {

struct PortSettings;

// frameMode
enum FrameMode : int {
    FrameRaw = 0,
    FrameFixedSize = 1,
    FrameDelimiter = 2,
    FrameSequence = 3,
    FrameIdleGap = 4,
};

class ReceiveFramer
{
public:
    using Clock = std::chrono::steady_clock;

    // `frameBytes` are the delimiter characters of FrameDelimiter or the end sequence of
    // FrameSequence; `gap` is the idle gap of FrameIdleGap. A mode other than the five frames
    // nothing and passes every read on as it is (raw). A frame size of 0 or less, no
    // delimiter characters or an empty sequence never complete a frame; a gap of 0 or less
    // ends a frame at every read.
    ReceiveFramer(int frameMode, int frameSize, const ByteBuffer& frameBytes,
                  std::chrono::milliseconds gap = {});
    // The framer of a port's settings.
    static ReceiveFramer forPort(const PortSettings& port);

    // True when every read is one record and nothing is kept pending.
    bool isRaw() const { return m_mode == FrameRaw; }
    int mode() const { return m_mode; }
    std::chrono::milliseconds gap() const { return m_gap; }

    // Adds bytes read at `now` to the pending buffer. With an idle gap they join the bytes
    // that wait for their gap, however late the read: bytes that a wait found ready came
    // before the wait could see the gap run out.
    void append(const ByteBuffer& bytes, Clock::time_point now = Clock::now());
    // When the idle gap of the bytes pending runs out: the time of the last read plus the gap.
    // Nullopt in other modes and while no byte waits for the gap.
    std::optional<Clock::time_point> gapDeadline() const;
    // The port's wait timed out at `now` with nothing to read: the bytes pending become a
    // frame when their gap ran out by then. True when they did.
    bool endGap(Clock::time_point now);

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
    ByteBuffer m_sequence;
    std::chrono::milliseconds m_gap;
    // The pending bytes are m_buffer from m_start on: cutting a frame only moves m_start, and
    // the buffer is compacted once per read, so many small frames cost no repeated moves.
    mutable ByteBuffer m_buffer;
    mutable qsizetype m_start = 0;
    // The first m_scanned pending bytes hold no delimiter and no start of the sequence:
    // searches go on from there.
    mutable qsizetype m_scanned = 0;
    // Idle gap: the lengths of the frames that gaps ended, in order, from the front of the
    // pending bytes; the bytes after them wait for their gap, which counts from m_lastRead.
    std::deque<qsizetype> m_gapFrames;
    qsizetype m_gapFramed = 0; // the sum of m_gapFrames
    Clock::time_point m_lastRead{};

    void compact() const;
};

} // namespace quellmar
