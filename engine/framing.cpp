#include "engine/framing.h"

namespace quellmar {

ReceiveFramer::ReceiveFramer(int frameMode, int frameSize, const ByteBuffer& frameChars)
    : m_mode(frameMode == FrameFixedSize || frameMode == FrameDelimiter ? frameMode : FrameRaw),
      m_frameSize(frameSize > 0 ? frameSize : 0)
{
    for (const char c : frameChars) {
        m_isDelimiter[static_cast<unsigned char>(c)] = true;
        m_hasDelimiters = true;
    }
}

void ReceiveFramer::compact() const
{
    if (m_start == 0) return;
    m_buffer.remove(0, m_start);
    m_start = 0;
}

void ReceiveFramer::append(const ByteBuffer& bytes)
{
    compact();
    m_buffer.append(bytes);
}

qsizetype ReceiveFramer::frameLength() const
{
    const qsizetype size = m_buffer.size() - m_start;
    if (m_mode == FrameRaw) return size;
    if (m_mode == FrameFixedSize) return m_frameSize > 0 && size >= m_frameSize ? m_frameSize : 0;
    if (!m_hasDelimiters) return 0;
    const char* bytes = m_buffer.constData() + m_start;
    for (qsizetype i = m_scanned; i < size; ++i) {
        if (m_isDelimiter[static_cast<unsigned char>(bytes[i])]) return i + 1;
    }
    m_scanned = size;
    return 0;
}

std::optional<ByteBuffer> ReceiveFramer::nextFrame()
{
    const qsizetype length = frameLength();
    if (length == 0) return std::nullopt;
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
    return all;
}

void ReceiveFramer::clear()
{
    m_buffer.clear();
    m_start = 0;
    m_scanned = 0;
}

} // namespace quellmar
