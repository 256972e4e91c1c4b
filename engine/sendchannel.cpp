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
        // Only the holder's own posts are written ahead, and only behind items that are
        // written: the writes keep the queue's order.
        const bool own = m_holder.load(std::memory_order_relaxed) == std::this_thread::get_id();
        const bool ahead = own && m_held.load(std::memory_order_relaxed) && m_writer &&
                           m_unwritten == 0 && m_writer->writeAhead(bytes);
        m_items.push_back({bytes, flag, ahead});
        if (!ahead) ++m_unwritten;
        // The count is stored before the hold is looked at, and releaseSignal does the
        // opposite: either this post sees the hold ended and signals, or the release sees the
        // item and the worker drains it.
        m_count.store(m_items.size(), std::memory_order_seq_cst);
        held = m_held.load(std::memory_order_seq_cst);
    }
    if (!held) Signal();
}

void SendChannel::holdSignal(Writer* writer)
{
    // The writer is read only by posts on the holder's own thread.
    m_writer = writer;
    m_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_held.store(true, std::memory_order_seq_cst);
}

bool SendChannel::releaseSignal()
{
    m_held.store(false, std::memory_order_seq_cst);
    m_writer = nullptr;
    return m_count.load(std::memory_order_seq_cst) > 0;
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
