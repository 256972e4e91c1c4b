#pragma once
// The parts a front end plugs into its port router: the script and extension loops and the
// editor's random area generator of each port.

#include "engine/portrouter.h"

#include <cstddef>

namespace quellmar {

class LuaFunctionLibraries;

// `libraries` are read by the scripts when their ports start, so they must be loaded before
// the first start and outlive the router's workers.
// `scriptMemoryLimit` bounds each script's memory (bytes).
void installPortParts(PortRouter& router, const LuaFunctionLibraries& libraries,
                      std::size_t scriptMemoryLimit = std::size_t(256) << 20);

} // namespace quellmar
