#include "engine/sendchannel.h"

#include "platform/event.h"

namespace quellmar {

SendChannel::SendChannel(int port, int comNumber, int commType, int subId)
    : m_port(port), m_subId(subId), m_commType(commType), m_comNumber(comNumber),
      m_openedAt(LocalTime::now())
{}

void SendChannel::Push(const ByteBuffer& bytes, std::uint32_t flag)
{
    std::lock_guard lock(m_mutex);
    m_items.push_back({bytes, flag, false});
    ++m_unwritten;
    m_count.store(m_items.size(), std::memory_order_release);
}

void SendChannel::Post(const ByteBuffer& bytes, std::uint32_t flag)
{
    bool held = false;
    {
        std::lock_guard lock(m_mutex);
        held = m_held;
        // Written ahead only behind items that are written: the writes keep the queue's order.
        const bool ahead = held && m_writer && m_unwritten == 0 &&
                           std::this_thread::get_id() == m_holder && m_writer->writeAhead(bytes);
        m_items.push_back({bytes, flag, ahead});
        if (!ahead) ++m_unwritten;
        m_count.store(m_items.size(), std::memory_order_release);
    }
    if (!held) Signal();
}

void SendChannel::holdSignal(Writer* writer)
{
    std::lock_guard lock(m_mutex);
    m_held = true;
    m_writer = writer;
    m_holder = std::this_thread::get_id();
}

bool SendChannel::releaseSignal()
{
    std::lock_guard lock(m_mutex);
    m_held = false;
    m_writer = nullptr;
    return !m_items.empty();
}

ByteBuffer SendChannel::Take(bool* written)
{
    std::lock_guard lock(m_mutex);
    if (written) *written = false;
    if (m_items.empty()) return {};
    Item item = std::move(m_items.front());
    m_items.pop_front();
    m_lastFlag = item.flag;
    if (!item.written) --m_unwritten;
    if (written) *written = item.written;
    m_count.store(m_items.size(), std::memory_order_release);
    return std::move(item.bytes);
}

void SendChannel::Signal() const
{
    setNamedEvent(m_signalName);
}

std::uint32_t SendChannel::lastFlag() const
{
    std::lock_guard lock(m_mutex);
    return m_lastFlag;
}

} // namespace quellmar
