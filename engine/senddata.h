#pragma once
// The bytes of the send data editor as the ports see them: the editor (or the headless
// runner) replaces them, the send command, the automatic reply and the workers' automatic
// sending copy them. Copies are consistent: a reader never sees half of a replacement.

#include "platform/types.h"

#include <mutex>

namespace quellmar {

class SendData
{
public:
    SendData() = default;
    explicit SendData(ByteBuffer bytes) : m_bytes(std::move(bytes)) {}

    SendData(const SendData&) = delete;
    SendData& operator=(const SendData&) = delete;

    // A copy of the current bytes. Any thread.
    ByteBuffer data() const;
    // Replaces the bytes. Any thread.
    void setData(const ByteBuffer& bytes);

private:
    mutable std::mutex m_mutex;
    ByteBuffer m_bytes;
};

} // namespace quellmar
