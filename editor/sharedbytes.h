#pragma once
// The bytes of an editor that other threads read and replace: the send data editor's buffer is
// what the ports send, what scripts and extension libraries get and set. Every access holds the
// lock, so a reader sees a complete old or a complete new content, never half of a replacement
// or of a user's edit.

#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace quellmar {

class SharedBytes
{
public:
    // Called after a replacement by setData, on the replacing thread, without the lock held:
    // the editor that shows the bytes takes the change into its history on its own thread.
    using ReplaceObserver = std::function<void(const ByteBuffer& before, const ByteBuffer& now)>;

    SharedBytes() = default;
    explicit SharedBytes(ByteBuffer bytes) : m_bytes(std::move(bytes)) {}
    SharedBytes(const SharedBytes&) = delete;
    SharedBytes& operator=(const SharedBytes&) = delete;

    // A copy of the current bytes (shares the storage until either side changes). Any thread.
    ByteBuffer data() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    // Replaces the bytes and tells the observer. Any thread.
    void setData(const ByteBuffer& bytes)
    {
        ByteBuffer before;
        ReplaceObserver observer;
        {
            std::lock_guard lock(m_mutex);
            before = m_bytes;
            m_bytes = bytes;
            ++m_generation;
            observer = m_observer;
        }
        if (observer) observer(before, bytes);
    }
    qsizetype size() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytes.size();
    }
    void setReplaceObserver(ReplaceObserver observer)
    {
        std::lock_guard lock(m_mutex);
        m_observer = std::move(observer);
    }

    // The owning editor changes the bytes in place under the lock (no observer call).
    template <typename Edit> decltype(auto) edit(Edit&& change)
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        return change(m_bytes);
    }
    // The bytes and the count of changes they have seen, read together.
    std::pair<ByteBuffer, std::uint64_t> snapshot() const
    {
        std::lock_guard lock(m_mutex);
        return {m_bytes, m_generation};
    }
    template <typename Read> decltype(auto) read(Read&& reader) const
    {
        std::lock_guard lock(m_mutex);
        return reader(std::as_const(m_bytes));
    }

private:
    mutable std::mutex m_mutex;
    ByteBuffer m_bytes;
    std::uint64_t m_generation = 0;
    ReplaceObserver m_observer;
};

} // namespace quellmar
