/*
 * Queues writes to a non-blocking tty and completes them in order on a thread of its own. send()
 * first tries the driver on the caller's thread when nothing is queued; what the driver does not
 * take is queued with the count already written, and run() writes the rest, waiting for POLLOUT or
 * the wake event. Results go to a completion queue read by takeResult, with the done event set
 * while any wait; abortAll raises a generation number that makes the writer thread drop its
 * current write.
 */
#include "platform/ttywriter.h"

#include <unistd.h>

#include <cerrno>

namespace quellmar {

Result<std::unique_ptr<TtyWriter>> TtyWriter::start(int fd, std::string path)
{
    auto wake = Event::create(ResetMode::Automatic);
    if (!wake) return wake.error();
    auto done = Event::create(ResetMode::Manual);
    if (!done) return done.error();
    std::unique_ptr<TtyWriter> writer(
        new TtyWriter(fd, std::move(path), std::move(*wake), std::move(*done)));
    // The thread gets a raw pointer; the destructor joins it before the members are destroyed.
    writer->m_thread = std::thread([w = writer.get()] { w->run(); });
    return writer;
}

TtyWriter::TtyWriter(int fd, std::string path, EventPtr wake, EventPtr done)
    : m_fd(fd), m_path(std::move(path)), m_wake(std::move(wake)), m_done(std::move(done))
{}

TtyWriter::~TtyWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_one();
    // The wake event is set too, for a writer thread blocked in writeWhole rather than on the
    // condition variable.
    m_wake->set();
    m_thread.join();
}

void TtyWriter::write(ByteBuffer bytes)
{
    send(std::move(bytes), false);
}

std::optional<std::size_t> TtyWriter::writeNow(ByteBuffer bytes)
{
    return send(std::move(bytes), true);
}

std::optional<std::size_t> TtyWriter::send(ByteBuffer bytes, bool mayReturn)
{
    std::optional<std::size_t> whole;
    {
        std::lock_guard lock(m_mutex);
        // Completions are taken in order: a write completes on return only when none waits.
        if (m_writes.empty() && !m_stopping &&
            writeAtOnce(bytes, mayReturn && m_completions.empty() ? &whole : nullptr))
            return whole;
        // Reached when a write is queued, the writer is stopping or the driver took only part;
        // only writeNow with no completions pending could have had its size returned directly.
        m_writes.push_back(std::move(bytes));
    }
    m_queued.notify_one();
    return std::nullopt;
}

bool TtyWriter::writeAtOnce(const ByteBuffer& bytes, std::optional<std::size_t>* whole)
{
    // Nothing is being written: the driver takes the bytes now, on the caller's thread, and the
    // writer thread is woken only for what it does not take.
    const std::size_t size = std::size_t(bytes.size());
    ssize_t count = 0;
    do {
        count = ::write(m_fd, bytes.constData(), size);
    } while (count < 0 && errno == EINTR);
    if (count < 0 && errno != EAGAIN) {
        complete(IoError{errno, "write " + m_path});
        return true;
    }
    if (count >= 0 && std::size_t(count) == size) {
        if (whole)
            *whole = size;
        else
            complete(size);
        return true;
    }
    // A partial or refused write resumes after what went out: 100 bytes of which the driver took
    // 60 leave 40 for the writer thread.
    m_frontWritten = count > 0 ? std::size_t(count) : 0;
    return false;
}

void TtyWriter::abortAll()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        // Every queued write gets its own ECANCELED completion, including the front one the writer
        // thread may be writing, so callers see one result per write.
        for (std::size_t i = 0; i < m_writes.size(); ++i)
            complete(IoError{ECANCELED, "write " + m_path + " aborted"});
        m_writes.clear();
        m_frontWritten = 0;
    }
    m_wake->set();
}

// The atomic count lets a look with nothing to take skip the mutex; it is rewritten under the lock
// on every change to the completion queue.
std::optional<Result<std::size_t>> TtyWriter::takeResult()
{
    // Most looks find none: writes the driver took at once complete without a result here.
    if (m_completionCount.load(std::memory_order_acquire) == 0) return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (m_completions.empty()) return std::nullopt;
    Result<std::size_t> result = std::move(m_completions.front());
    m_completions.pop_front();
    m_completionCount.store(m_completions.size(), std::memory_order_release);
    if (m_completions.empty()) m_done->reset();
    return result;
}

std::size_t TtyWriter::queuedBytes() const
{
    std::lock_guard lock(m_mutex);
    std::size_t bytes = 0;
    for (const auto& write : m_writes)
        bytes += std::size_t(write.size());
    return bytes;
}

void TtyWriter::complete(Result<std::size_t> result)
{
    m_completions.push_back(std::move(result));
    m_completionCount.store(m_completions.size(), std::memory_order_release);
    m_done->set();
}

void TtyWriter::run()
{
    for (;;) {
        ByteBuffer bytes;
        std::uint64_t generation = 0;
        std::size_t written = 0;
        {
            std::unique_lock lock(m_mutex);
            m_queued.wait(lock, [this] { return m_stopping || !m_writes.empty(); });
            if (m_stopping) return;
            // The front stays in the queue while it is written, so queuedBytes still counts it and
            // abortAll can complete it.
            bytes = m_writes.front();
            generation = m_generation;
            written = m_frontWritten;
            m_frontWritten = 0;
        }
        auto result = writeWhole(bytes, written, generation);
        std::lock_guard lock(m_mutex);
        // An abort in the meantime has completed this write already.
        if (generation != m_generation || m_stopping) continue;
        m_writes.pop_front();
        complete(std::move(result));
    }
}

Result<std::size_t> TtyWriter::writeWhole(const ByteBuffer& bytes, std::size_t written,
                                          std::uint64_t generation)
{
    const std::size_t size = std::size_t(bytes.size());
    while (written < size) {
        // Checked before each chunk, so an abort stops the write between chunks rather than inside
        // one.
        if (generation != m_generation) return IoError{ECANCELED, "write " + m_path + " aborted"};
        const ssize_t count = ::write(m_fd, bytes.constData() + written, size - written);
        if (count > 0) {
            written += std::size_t(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno != EAGAIN) return IoError{errno, "write " + m_path};
        // The driver's queue is full (or the write took nothing): wait until it takes more,
        // or until an abort or the close wakes the writer.
        const auto ready = waitForAny({m_wake, Waitable::descriptor(m_fd, POLLOUT)}, kWaitForever);
        if (!ready) return ready.error();
        // The wake event alone ends the write only on close; after an abort the generation check
        // at the loop head ends it.
        if (ready->index == 0u) {
            std::lock_guard lock(m_mutex);
            if (m_stopping) return IoError{ECANCELED, "write " + m_path + " aborted"};
        }
    }
    return size;
}

} // namespace quellmar
