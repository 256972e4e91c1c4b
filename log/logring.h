#pragma once
// A first-in first-out sequence over one growing array: appending at the back and dropping at
// the front cost the same whatever the length, and any position is reached in one step.

#include <cstddef>
#include <utility>
#include <vector>

namespace quellmar {

template <typename T> class LogRing
{
public:
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }

    // Position 0 is the oldest element; the caller keeps i below size().
    T& operator[](std::size_t i) { return m_slots[slotOf(i)]; }
    const T& operator[](std::size_t i) const { return m_slots[slotOf(i)]; }
    T& front() { return m_slots[m_head]; }
    const T& front() const { return m_slots[m_head]; }
    T& back() { return (*this)[m_count - 1]; }
    const T& back() const { return (*this)[m_count - 1]; }

    void push_back(T&& value)
    {
        if (m_count == m_slots.size()) grow();
        m_slots[slotOf(m_count)] = std::move(value);
        ++m_count;
    }
    void push_back(const T& value) { push_back(T(value)); }
    // Appends a slot and returns it to be assigned: it holds what its last element left
    // there (take_front leaves a default value), so an assignment can reuse that.
    T& append_slot()
    {
        if (m_count == m_slots.size()) grow();
        return m_slots[slotOf(m_count++)];
    }

    // Hands the oldest element out; its slot keeps a default value so that nothing it owned
    // outlives it.
    T take_front()
    {
        T value = std::exchange(m_slots[m_head], T{});
        m_head = m_head + 1 == m_slots.size() ? 0 : m_head + 1;
        --m_count;
        return value;
    }

    void pop_front() { static_cast<void>(take_front()); }

    void clear()
    {
        m_slots.clear();
        m_head = 0;
        m_count = 0;
    }

private:
    std::size_t slotOf(std::size_t i) const
    {
        const std::size_t slot = m_head + i;
        return slot >= m_slots.size() ? slot - m_slots.size() : slot;
    }

    // Doubles the array and lays the elements out from its start, oldest first.
    void grow()
    {
        std::vector<T> larger(m_slots.empty() ? 16 : m_slots.size() * 2);
        for (std::size_t i = 0; i < m_count; ++i)
            larger[i] = std::move((*this)[i]);
        m_slots = std::move(larger);
        m_head = 0;
    }

    std::vector<T> m_slots;
    std::size_t m_head = 0;
    std::size_t m_count = 0;
};

} // namespace quellmar
