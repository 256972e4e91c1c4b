#include "engine/framing.h"

#include "settings/commset.h"

#include <algorithm>

namespace quellmar {

namespace {

bool isFramingMode(int mode)
{
    return mode == FrameFixedSize || mode == FrameDelimiter || mode == FrameSequence ||
           mode == FrameIdleGap;
}

} // namespace

ReceiveFramer::ReceiveFramer(int frameMode, int frameSize, const ByteBuffer& frameBytes,
                             std::chrono::milliseconds gap)
    : m_mode(isFramingMode(frameMode) ? frameMode : FrameRaw),
      m_frameSize(frameSize > 0 ? frameSize : 0),
      m_gap(std::max(gap, std::chrono::milliseconds::zero()))
{
    if (m_mode == FrameSequence) {
        m_sequence = frameBytes;
        return;
    }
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
    if (m_mode != FrameIdleGap || m_buffer.size() - m_start <= m_gapFramed) return std::nullopt;
    return m_lastRead + m_gap;
}

bool ReceiveFramer::endGap(Clock::time_point now)
{
    const std::optional<Clock::time_point> deadline = gapDeadline();
    if (!deadline || now < *deadline) return false;
    const qsizetype open = m_buffer.size() - m_start - m_gapFramed;
    m_gapFrames.push_back(open);
    m_gapFramed += open;
    return true;
}

qsizetype ReceiveFramer::frameLength() const
{
    const qsizetype size = m_buffer.size() - m_start;
    switch (m_mode) {
    case FrameFixedSize:
        return m_frameSize > 0 && size >= m_frameSize ? m_frameSize : 0;
    case FrameDelimiter: {
        if (!m_hasDelimiters) return 0;
        const char* bytes = m_buffer.constData() + m_start;
        for (qsizetype i = m_scanned; i < size; ++i) {
            if (m_isDelimiter[static_cast<unsigned char>(bytes[i])]) return i + 1;
        }
        m_scanned = size;
        return 0;
    }
    case FrameSequence: {
        const qsizetype length = m_sequence.size();
        if (length == 0) return 0;
        const qsizetype found = m_buffer.indexOf(m_sequence, m_start + m_scanned);
        if (found >= 0) return found - m_start + length;
        // The last length - 1 bytes may begin a sequence that the next read completes.
        m_scanned = std::max<qsizetype>(size - (length - 1), 0);
        return 0;
    }
    case FrameIdleGap:
        return m_gapFrames.empty() ? 0 : m_gapFrames.front();
    default:
        return size;
    }
}

std::optional<ByteBuffer> ReceiveFramer::nextFrame()
{
    const qsizetype length = frameLength();
    if (length == 0) return std::nullopt;
    if (!m_gapFrames.empty()) {
        m_gapFrames.pop_front();
        m_gapFramed -= length;
    }
    if (length == m_buffer.size() - m_start) return takePending();
    ByteBuffer frame = m_buffer.mid(m_start, length);
    m_start += length;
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
