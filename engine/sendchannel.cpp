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
    m_items.push_back(bytes);
    m_flags.push_back(flag);
    m_count.store(m_items.size(), std::memory_order_release);
}

ByteBuffer SendChannel::Take()
{
    std::lock_guard lock(m_mutex);
    if (m_items.empty()) return {};
    ByteBuffer item = std::move(m_items.front());
    m_items.pop_front();
    m_lastFlag = m_flags.front();
    m_flags.pop_front();
    m_count.store(m_items.size(), std::memory_order_release);
    return item;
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
