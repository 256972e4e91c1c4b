#include "extension/librarymemory.h"

#include "platform/uniquefd.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quellmar {

namespace {

// Cleared when the kernel (or a seccomp filter) refuses process_vm_readv on this process.
std::atomic<bool> vmReadWorks{true};

enum class Chunk { Copied, Unreadable, Refused };

// One range within a page, through process_vm_readv: an unmapped source fails with EFAULT
// instead of a signal.
Chunk readThroughKernel(void* target, const void* source, std::size_t size)
{
    iovec local{target, size};
    iovec remote{const_cast<void*>(source), size};
    const auto read = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (read < 0 && (errno == ENOSYS || errno == EPERM)) return Chunk::Refused;
    return read == static_cast<ssize_t>(size) ? Chunk::Copied : Chunk::Unreadable;
}

// The same through a pipe, where process_vm_readv is refused: write(2) fails with EFAULT for
// an unmapped source. A page always fits into the pipe.
Chunk readThroughPipe(const UniqueFd pipe[2], void* target, const void* source, std::size_t size)
{
    const auto written = ::write(pipe[1].get(), source, size);
    if (written > 0 && ::read(pipe[0].get(), target, std::size_t(written)) != written)
        return Chunk::Unreadable;
    return written == static_cast<ssize_t>(size) ? Chunk::Copied : Chunk::Unreadable;
}

// Copies `size` bytes page by page and stops at the first page that cannot be read; `copied`
// tells how far it got. False when any byte was unreadable.
bool copyPages(char* target, const void* source, std::size_t size, std::size_t* copied)
{
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    UniqueFd pipe[2];
    *copied = 0;
    while (*copied < size) {
        const auto address = reinterpret_cast<std::uintptr_t>(source) + *copied;
        const std::size_t chunk = std::min(size - *copied, page - address % page);
        const auto* from = reinterpret_cast<const void*>(address);
        auto result = Chunk::Refused;
        if (vmReadWorks.load(std::memory_order_relaxed)) {
            result = readThroughKernel(target + *copied, from, chunk);
            if (result == Chunk::Refused) vmReadWorks.store(false, std::memory_order_relaxed);
        }
        if (result == Chunk::Refused) {
            if (!pipe[0].isValid()) {
                int fds[2];
                if (::pipe2(fds, O_CLOEXEC) != 0) { // no descriptor left: trust the library
                    std::memcpy(target + *copied, from, size - *copied);
                    *copied = size;
                    return true;
                }
                pipe[0].reset(fds[0]);
                pipe[1].reset(fds[1]);
            }
            result = readThroughPipe(pipe, target + *copied, from, chunk);
        }
        if (result != Chunk::Copied) return false;
        *copied += chunk;
    }
    return true;
}

} // namespace

void setLibraryCopyPath(LibraryCopyPath path)
{
    vmReadWorks.store(path == LibraryCopyPath::Kernel);
}

std::optional<ByteBuffer> copyLibraryBytes(const void* address, std::size_t size)
{
    if (size == 0) return ByteBuffer();
    if (!address) return std::nullopt;
    ByteBuffer bytes(qsizetype(size), Qt::Uninitialized);
    std::size_t copied = 0;
    if (!copyPages(bytes.data(), address, size, &copied)) return std::nullopt;
    return bytes;
}

std::optional<ByteBuffer> copyLibraryText(const void* address, std::size_t limit)
{
    if (!address) return std::nullopt;
    ByteBuffer text(qsizetype(limit), Qt::Uninitialized);
    std::size_t copied = 0;
    copyPages(text.data(), address, limit, &copied);
    if (copied == 0 && limit > 0) return std::nullopt;
    text.truncate(qsizetype(strnlen(text.constData(), copied)));
    return text;
}

} // namespace quellmar
