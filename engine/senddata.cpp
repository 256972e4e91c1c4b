#include "engine/senddata.h"

namespace quellmar {

ByteBuffer SendData::data() const
{
    // Implicit sharing is thread-safe: the copy detaches when either side changes.
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

void SendData::setData(const ByteBuffer& bytes)
{
    std::lock_guard lock(m_mutex);
    m_bytes = bytes;
}

} // namespace quellmar
