#pragma once
// The send channel of one running connection: a locked queue of byte buffers that the
// command thread (send command, automatic reply, send-to requests) fills and the port's worker
// drains. The worker creates it when its loop starts and registers it with the router; the
// router only keeps the pointer between registration and unregistration.

#include "platform/types.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace quellmar {

// Communication type of a serial (COM) connection.
inline constexpr int kCommTypeCom = 3;

// Flag of an item pushed by the user's send command; every other item carries 0.
inline constexpr std::uint32_t kUserSendFlag = 1;

class SendChannel
{
public:
    SendChannel(int port, int comNumber, int commType = kCommTypeCom, int subId = 0);

    SendChannel(const SendChannel&) = delete;
    SendChannel& operator=(const SendChannel&) = delete;

    // Appends a copy of the bytes and their flag. Any thread.
    void Push(const ByteBuffer& bytes, std::uint32_t flag);
    // Appends like Push and wakes the worker by its signal, unless the worker holds its
    // signal: it then looks at the channel itself before it waits again. Any thread.
    void Post(const ByteBuffer& bytes, std::uint32_t flag);

    // Writes an item ahead of its turn in the queue; see holdSignal.
    class Writer
    {
    public:
        // True when the bytes are written (the write started); false leaves the item queued
        // as any other. Called with the channel locked: it writes and reports nothing.
        virtual bool writeAhead(const ByteBuffer& bytes) = 0;

    protected:
        ~Writer() = default;
    };
    // The worker, on its own thread, while it handles what its wait reported: items posted
    // meanwhile (an automatic reply to what it reports, say) do not set the signal, which would
    // only cost the worker one more turn through its wait before it writes them. With a
    // `writer`, an item posted on the worker's own thread while every item ahead of it is
    // written goes to the writer at once, before its poster goes on (the router files the
    // received record after queuing the reply): the worker reports it when it takes it.
    void holdSignal(Writer* writer = nullptr);
    // Ends the hold. True when items are queued: the worker drains them before it waits again
    // (or, when it cannot, calls Signal).
    bool releaseSignal();
    // Removes and returns the oldest item and keeps its flag as the last flag; an empty buffer
    // when nothing is queued. `written` tells whether a writer wrote it ahead. Any thread.
    ByteBuffer Take(bool* written = nullptr);
    // Items queued now. Read without the lock by the worker to decide whether to go on
    // draining; a stale count only delays draining to the next signal.
    std::size_t Count() const { return m_count.load(std::memory_order_acquire); }
    // Sets the event named by the signal name, if its worker still holds it.
    void Signal() const;

    std::uint32_t lastFlag() const;

    int port() const { return m_port; }
    int subId() const { return m_subId; }
    int commType() const { return m_commType; }
    int comNumber() const { return m_comNumber; } // 0-based: COM1 is 0
    const LocalTime& openedAt() const { return m_openedAt; }

    // The name of the channel signal event; set by the worker before registration.
    void setSignalName(std::string name) { m_signalName = std::move(name); }
    const std::string& signalName() const { return m_signalName; }

private:
    const int m_port;
    const int m_subId;
    const int m_commType;
    const int m_comNumber;
    const LocalTime m_openedAt;
    std::string m_signalName;

    struct Item
    {
        ByteBuffer bytes;
        std::uint32_t flag = 0;
        bool written = false; // by the writer of a hold
    };

    mutable std::mutex m_mutex; // guards items and last flag
    std::deque<Item> m_items;
    std::size_t m_unwritten = 0; // items not written ahead
    std::uint32_t m_lastFlag = 0;
    // The hold is the worker's, set and ended on its thread without the lock (a turn holds
    // twice); a post looks at it under the lock.
    std::atomic<bool> m_held{false};
    Writer* m_writer = nullptr;              // of the hold; used on the holder's thread only
    std::atomic<std::thread::id> m_holder{}; // the thread that holds the signal
    std::atomic<std::size_t> m_count{0};     // items queued
};

} // namespace quellmar
