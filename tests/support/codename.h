#pragma once
// How the tests' record lines name a status code: by its name in the message catalogue
// (log/messagelist.h), so an expected line says "StatusStopped" and takes the number from the
// one list.

#include "log/messages.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quellmar::test {

// "StatusStopped" for 20011; the number itself for a code the catalogue does not know.
inline std::string codeName(int code)
{
    const std::string_view name = messageName(std::uint32_t(code));
    return name.empty() ? std::to_string(code) : std::string(name);
}

} // namespace quellmar::test
