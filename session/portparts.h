#pragma once
// What the window and the headless run do alike with their port router: plug in the parts of
// each port (the script and extension loops and the editor's random area generator), and
// start the ports a set enables.

#include "engine/portrouter.h"

#include <cstddef>

namespace quellmar {

class LuaFunctionLibraries;

// `libraries` are read by the scripts when their ports start, so they must be loaded before
// the first start and outlive the router's workers.
// `scriptMemoryLimit` bounds each script's memory (bytes).
void installPortParts(PortRouter& router, const LuaFunctionLibraries& libraries,
                      std::size_t scriptMemoryLimit = std::size_t(256) << 20);

// Starts every port whose portEnabled is on in `set` (the set the router holds); a port that
// cannot start now is left as it is.
void startEnabledPorts(PortRouter& router, const CommSet& set);

} // namespace quellmar
