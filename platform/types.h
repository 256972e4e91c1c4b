#pragma once
// Value types shared by every layer: byte buffers, local times and error results.

#include <QByteArray>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace quellmar {

// Any bytes, zero bytes included. Texts that travel in files are Shift-JIS bytes in one of these.
using ByteBuffer = QByteArray;

// The eight 16-bit fields of a local time, in the order files store them.
struct LocalTime
{
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0; // 0 = Sunday
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;

    static LocalTime now();
    friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// What went wrong in a call to the system: the errno value and the step that failed.
struct IoError
{
    int errnoValue = 0;
    std::string action; // "open /dev/ttyUSB0", "TIOCMGET", ...
};

// A value or an error; C++20 has no std::expected.
template <typename T, typename E = IoError> class Result
{
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_state); }
    const T& value() const { return std::get<0>(m_state); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const E& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, E> m_state;
};

struct Ok
{
};

template <typename E> class Result<void, E>
{
public:
    Result() = default;
    Result(Ok) {}
    Result(E error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const E& error() const { return m_error; }

private:
    E m_error{};
    bool m_failed = false;
};

// Little-endian integers inside byte buffers; the caller has checked the bounds.
inline std::uint32_t readLe32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}
inline std::uint16_t readLe16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(b[0] | b[1] << 8);
}
inline void writeLe32(char* p, std::uint32_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
    p[2] = char((v >> 16) & 0xFF);
    p[3] = char((v >> 24) & 0xFF);
}
inline void writeLe16(char* p, std::uint16_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
inline void appendLe32(ByteBuffer& out, std::uint32_t v)
{
    char b[4];
    writeLe32(b, v);
    out.append(b, 4);
}
inline void appendLe16(ByteBuffer& out, std::uint16_t v)
{
    char b[2];
    writeLe16(b, v);
    out.append(b, 2);
}

} // namespace quellmar
