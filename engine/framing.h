#pragma once
// Receive framing: how the bytes read from a port become received-data records. Raw data makes
// every read one record. The other modes collect the bytes in a pending buffer and cut frames
// off its front: fixed size; delimiter characters (a frame ends at the first of them, which
// belongs to the frame); a byte sequence (a frame ends after the whole sequence, which belongs
// to the frame, wherever the reads split it); an idle gap (a frame ends when the port waited
// for the gap after its last read and no byte came). Pure: no device, no thread; the times of
// the reads and of the wait are passed in.
//
// A frame holds at most kMaxFrameBytes. When that many bytes wait and no frame ends within
// them, they become a frame of their own, marked overlong, so what waits stays bounded and a
// peer that never ends a frame loses nothing. Each byte is looked at a bounded number of times,
// however many bytes wait.

#include "platform/types.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace quellmar {

struct PortSettings;

// The most bytes a frame holds: above the largest fixed size the settings page takes (99,999).
inline constexpr qsizetype kMaxFrameBytes = 128 * 1024;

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
    // ends a frame at every read. `maxFrame` (at least 1) is the most bytes a frame holds; a
    // fixed size above it makes overlong frames of `maxFrame` bytes.
    ReceiveFramer(int frameMode, int frameSize, const ByteBuffer& frameBytes,
                  std::chrono::milliseconds gap = {}, qsizetype maxFrame = kMaxFrameBytes);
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
    qsizetype frameLength() const { return cut().length; }
    // Cuts the next complete frame off the pending buffer. `overlong`, when given, tells
    // whether it is bytes that ended no frame within the most a frame holds. Those are the
    // first maxFrame bytes, except with a byte sequence: bytes at their end that may begin the
    // sequence stay pending, so that a sequence the cut would split still ends the next frame.
    std::optional<ByteBuffer> nextFrame(bool* overlong = nullptr);

    // The bytes that no frame took yet.
    const ByteBuffer& pending() const;
    // Their number, without moving them to the buffer's start as pending() may.
    qsizetype pendingSize() const { return m_buffer.size() - m_start; }
    // The whole pending buffer, which becomes empty.
    ByteBuffer takePending();
    void clear();

private:
    struct Cut
    {
        qsizetype length = 0;
        bool overlong = false;
    };
    Cut cut() const;
    // The end of the first frame within the first `window` pending bytes; 0 when none ends.
    qsizetype delimiterEnd(qsizetype window) const;
    qsizetype sequenceEnd(qsizetype window) const;
    // How many of the last bytes of the first `window` pending bytes begin the sequence.
    qsizetype sequenceStartAtEnd(qsizetype window) const;

    int m_mode;
    qsizetype m_frameSize;
    qsizetype m_maxFrame;
    std::array<bool, 256> m_isDelimiter{};
    bool m_hasDelimiters = false;
    ByteBuffer m_sequence;
    // For each length n of a start of the sequence, the length of the longest start that is
    // also a proper end of those n bytes: how far a partial match falls back on a mismatch.
    std::vector<qsizetype> m_sequenceFallback;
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
