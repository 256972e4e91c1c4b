#pragma once
// The parts a front end plugs into its port router: the script and extension loops and the
// editor's random area generator of each port.

#include "engine/portrouter.h"

namespace quellmar {

class LuaFunctionLibraries;

// `libraries` are read by the scripts when their ports start, so they must be loaded before
// the first start and outlive the router's workers.
void installPortParts(PortRouter& router, const LuaFunctionLibraries& libraries);

} // namespace quellmar
