#pragma once
// The writing side of a tty device: each started write is written whole, in order, to the
// non-blocking descriptor, and one completion per write is queued. A write started while none
// is under way goes to the driver at once on the caller's thread; a thread writes what the
// driver does not take then, and every later write, waiting for POLLOUT while the driver's
// queue is full. The completion counts the bytes handed to the driver; it
// does not wait for them to leave the line.

#include "platform/event.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quellmar {

class TtyWriter
{
public:
    // Fails only when its events cannot be made. `fd` stays open until the writer is gone.
    [[nodiscard]] static Result<std::unique_ptr<TtyWriter>> start(int fd, std::string path);
    // Drops the writes not yet done, without completing them, and joins the thread.
    ~TtyWriter();

    TtyWriter(const TtyWriter&) = delete;
    TtyWriter& operator=(const TtyWriter&) = delete;

    void write(ByteBuffer bytes);
    // Writes like write(); a write that is complete on return (nothing was being written, no
    // completion waits to be taken, and the driver took every byte at once) gives its byte
    // count here instead of a completion: the event is not set for it. Empty otherwise.
    std::optional<std::size_t> writeNow(ByteBuffer bytes);
    // Every write not yet completed completes now with ECANCELED.
    void abortAll();

    Waitable completion() const { return Waitable(m_done); }
    std::optional<Result<std::size_t>> takeResult();
    std::size_t queuedBytes() const;

private:
    TtyWriter(int fd, std::string path, EventPtr wake, EventPtr done);
    void run();
    std::optional<std::size_t> send(ByteBuffer bytes, bool mayReturn);
    // With m_mutex held; false: queue the rest. A whole write's count goes to `whole` when
    // given, else to a completion.
    bool writeAtOnce(const ByteBuffer& bytes, std::optional<std::size_t>* whole);
    Result<std::size_t> writeWhole(const ByteBuffer& bytes, std::size_t written,
                                   std::uint64_t generation);
    void complete(Result<std::size_t> result); // with m_mutex held

    int m_fd;
    std::string m_path;
    EventPtr m_wake; // automatic: breaks the writer out of its wait for POLLOUT
    EventPtr m_done; // manual: set while completions wait

    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<ByteBuffer> m_writes; // the front one is being written
    std::size_t m_frontWritten = 0;  // bytes of the front write the caller's thread wrote
    std::deque<Result<std::size_t>> m_completions;
    std::atomic<std::size_t> m_completionCount{0}; // m_completions.size(), read without the lock
    bool m_stopping = false;
    std::atomic<std::uint64_t> m_generation{0}; // advanced by abortAll
    std::thread m_thread;
};

} // namespace quellmar
