/*
 * Turns reads into frames. append adds bytes to m_buffer, cut finds where the front frame ends for
 * the mode, and nextFrame takes it by advancing m_start; compact moves what is left to the
 * buffer's start on the next append or pending(). Delimiter and sequence searches resume from
 * m_scanned, so bytes already searched are not read again until a frame is cut. The sequence mode
 * builds a fall-back table once and uses it both to find the sequence's start in an overlong cut
 * and, through indexOf, to find the sequence. In idle-gap mode endGap queues frame lengths that
 * nextFrame hands out in order.
 */
#include "engine/framing.h"

#include "settings/commset.h"

#include <algorithm>

namespace quellmar {

namespace {

// Any other mode number falls back to FrameRaw in the constructor.
bool isFramingMode(int mode)
{
    return mode == FrameFixedSize || mode == FrameDelimiter || mode == FrameSequence ||
           mode == FrameIdleGap;
}

} // namespace

ReceiveFramer::ReceiveFramer(int frameMode, int frameSize, const ByteBuffer& frameBytes,
                             std::chrono::milliseconds gap, qsizetype maxFrame)
    : m_mode(isFramingMode(frameMode) ? frameMode : FrameRaw),
      m_frameSize(frameSize > 0 ? frameSize : 0), m_maxFrame(std::max<qsizetype>(maxFrame, 1)),
      m_gap(std::max(gap, std::chrono::milliseconds::zero()))
{
    if (m_mode == FrameSequence) {
        m_sequence = frameBytes;
        // The fall-back table of a search that reads each byte once (Knuth, Morris, Pratt).
        const qsizetype length = m_sequence.size();
        m_sequenceFallback.assign(std::size_t(length), 0);
        // For the sequence ABAB the table becomes 0, 0, 1, 2: after ABA a mismatch falls back to a
        // match of 1, after ABAB to 2.
        for (qsizetype n = 1, matched = 0; n < length; ++n) {
            while (matched > 0 && m_sequence[n] != m_sequence[matched])
                matched = m_sequenceFallback[std::size_t(matched - 1)];
            if (m_sequence[n] == m_sequence[matched]) ++matched;
            m_sequenceFallback[std::size_t(n)] = matched;
        }
        // Sequence mode marks no delimiter characters.
        return;
    }
    // No characters leave m_hasDelimiters false, so delimiter mode ends frames only by the
    // overlong cut.
    for (const char c : frameBytes) {
        m_isDelimiter[static_cast<unsigned char>(c)] = true;
        m_hasDelimiters = true;
    }
}

ReceiveFramer ReceiveFramer::forPort(const PortSettings& port)
{
    const ByteBuffer& bytes =
        port.frameMode == FrameSequence ? port.frameSequence : port.frameChars;
    return ReceiveFramer(port.frameMode, port.frameSize, bytes,
                         std::chrono::milliseconds(idleGapMs(port)));
}

void ReceiveFramer::compact() const
{
    // Nothing to move while no frame was cut since the last compaction.
    if (m_start == 0) return;
    m_buffer.remove(0, m_start);
    m_start = 0;
}

void ReceiveFramer::append(const ByteBuffer& bytes, Clock::time_point now)
{
    compact();
    if (m_mode == FrameIdleGap) m_lastRead = now;
    m_buffer.append(bytes);
}

std::optional<ReceiveFramer::Clock::time_point> ReceiveFramer::gapDeadline() const
{
    // Bytes already inside gap frames wait for nothing, so with only those pending there is no
    // deadline.
    if (m_mode != FrameIdleGap || m_buffer.size() - m_start <= m_gapFramed) return std::nullopt;
    return m_lastRead + m_gap;
}

bool ReceiveFramer::endGap(Clock::time_point now)
{
    const std::optional<Clock::time_point> deadline = gapDeadline();
    if (!deadline || now < *deadline) return false;
    // The new frame is everything after the frames gaps already ended: 10 pending with 4 framed
    // gives a frame of 6, and m_gapFramed becomes 10.
    const qsizetype open = m_buffer.size() - m_start - m_gapFramed;
    m_gapFrames.push_back(open);
    m_gapFramed += open;
    return true;
}

qsizetype ReceiveFramer::delimiterEnd(qsizetype window) const
{
    if (!m_hasDelimiters) return 0;
    const char* bytes = m_buffer.constData() + m_start;
    for (qsizetype i = m_scanned; i < window; ++i) {
        if (m_isDelimiter[static_cast<unsigned char>(bytes[i])]) return i + 1;
    }
    // After a miss, the next call scans only the bytes past this window.
    m_scanned = window;
    return 0;
}

qsizetype ReceiveFramer::sequenceEnd(qsizetype window) const
{
    const qsizetype length = m_sequence.size();
    if (length == 0) return 0;
    const QByteArrayView bytes(m_buffer.constData() + m_start, window);
    const qsizetype found = bytes.indexOf(m_sequence, m_scanned);
    if (found >= 0) return found + length;
    // The last length - 1 bytes may begin a sequence that the next read completes.
    m_scanned = std::max<qsizetype>(window - (length - 1), 0);
    return 0;
}

qsizetype ReceiveFramer::sequenceStartAtEnd(qsizetype window) const
{
    const qsizetype length = m_sequence.size();
    // A sequence longer than a frame may be never ends a frame: nothing to keep for it.
    if (length < 2 || length > m_maxFrame) return 0;
    const char* bytes = m_buffer.constData() + m_start;
    qsizetype matched = 0;
    // Only the last length - 1 bytes are run through the fall-back table, so matched is the
    // longest start of the sequence at the window's end: for ABC and a window ending in AB it is
    // 2.
    for (qsizetype i = std::max<qsizetype>(window - (length - 1), 0); i < window; ++i) {
        while (matched > 0 && bytes[i] != m_sequence[matched])
            matched = m_sequenceFallback[std::size_t(matched - 1)];
        if (bytes[i] == m_sequence[matched]) ++matched;
    }
    return matched;
}

ReceiveFramer::Cut ReceiveFramer::cut() const
{
    const qsizetype size = m_buffer.size() - m_start;
    // Only the first m_maxFrame bytes are searched: a frame ends within them or not at all.
    const qsizetype window = std::min(size, m_maxFrame);
    qsizetype length = 0;
    switch (m_mode) {
    case FrameFixedSize:
        // A size above m_maxFrame never cuts here; the overlong cut below takes m_maxFrame bytes
        // instead.
        if (m_frameSize > 0 && m_frameSize <= m_maxFrame && size >= m_frameSize)
            length = m_frameSize;
        break;
    case FrameDelimiter:
        length = delimiterEnd(window);
        break;
    case FrameSequence:
        length = sequenceEnd(window);
        break;
    case FrameIdleGap:
        if (!m_gapFrames.empty()) return {m_gapFrames.front(), false};
        break;
    default:
        // Raw takes everything, which is 0 bytes when nothing is pending, and then nextFrame gives
        // nullopt.
        return {size, false};
    }
    if (length > 0) return {length, false};
    if (size < m_maxFrame) return {0, false};
    const qsizetype kept = m_mode == FrameSequence ? sequenceStartAtEnd(window) : 0;
    // With m_maxFrame 100 and ABC, a window ending in AB gives an overlong frame of 98 bytes and
    // keeps AB pending.
    return {m_maxFrame - kept, true};
}

std::optional<ByteBuffer> ReceiveFramer::nextFrame(bool* overlong)
{
    const Cut next = cut();
    if (overlong) *overlong = next.overlong;
    if (next.length == 0) return std::nullopt;
    // Frames that gaps ended come first; an overlong frame is cut only when there are none.
    if (!next.overlong && !m_gapFrames.empty()) {
        m_gapFrames.pop_front();
        m_gapFramed -= next.length;
    }
    // A frame of every pending byte is taken by a swap instead of a copy, which also resets the
    // search and gap state.
    if (next.length == m_buffer.size() - m_start) return takePending();
    ByteBuffer frame = m_buffer.mid(m_start, next.length);
    m_start += next.length;
    // m_scanned counts from m_start, so it restarts with the new front.
    m_scanned = 0;
    return frame;
}

const ByteBuffer& ReceiveFramer::pending() const
{
    compact();
    return m_buffer;
}

ByteBuffer ReceiveFramer::takePending()
{
    compact();
    ByteBuffer all;
    all.swap(m_buffer);
    m_scanned = 0;
    m_gapFrames.clear();
    m_gapFramed = 0;
    return all;
}

void ReceiveFramer::clear()
{
    m_buffer.clear();
    m_start = 0;
    m_scanned = 0;
    m_gapFrames.clear();
    m_gapFramed = 0;
}

} // namespace quellmar
