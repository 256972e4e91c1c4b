#pragma once
// Reading bytes that an extension library hands back. The library gives a pointer and a size
// and nothing guarantees they belong together: the copies here read the memory through the
// kernel, so an address that is not mapped gives an error instead of a crash.

#include "platform/types.h"

#include <cstddef>
#include <optional>

namespace quellmar {

// The `size` bytes at `address`. Empty when any of them cannot be read (null address included,
// unless size is 0).
std::optional<ByteBuffer> copyLibraryBytes(const void* address, std::size_t size);

// The zero-terminated text at `address`, without its zero, reading at most `limit` bytes: a
// text without a zero in them is cut there, and so is one that runs into unreadable memory.
// Empty when not even its first byte can be read (a null address included).
std::optional<ByteBuffer> copyLibraryText(const void* address, std::size_t limit);

// How the copies read: through process_vm_readv, or through a pipe where the kernel refuses
// that call (a seccomp filter); the copies switch to the pipe by themselves. For the tests.
enum class LibraryCopyPath { Kernel, Pipe };
void setLibraryCopyPath(LibraryCopyPath path);

} // namespace quellmar
