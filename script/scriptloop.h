#pragma once
// The script loop: the loop of a port whose scriptMode is on (and extensionMode off). It keeps
// the device handling of the standard loop and hands every event to the port's Lua script
// (ScriptHost): received frames to OnReceive, the send command to OnSendPush, the two script
// timers to OnTimer. The automatic behaviours of the standard loop do not apply.

#include "engine/portworker.h"

#include <cstddef>

namespace quellmar {

class LuaFunctionLibraries;

// The memory a port's script may hold unless the front end says otherwise.
inline constexpr std::size_t kDefaultScriptMemoryLimit = std::size_t(256) << 20;

// Runs the script of the port's set (CommSet::scriptTexts) on the configured device and closes
// the device. `libraries` (may be null) are registered in the script after the host functions;
// they must outlive the loop. Returns 0 after a stop request and after the script's Disconnect
// (the worker then reports 20002 after 20011), a script result (ScriptResult) when the script
// failed, and 0 after a device error.
// `memoryLimit` bounds the memory of the script's state (0: no bound).
int RunScriptLoop(SerialDevicePtr device, const PortThreadParam& param,
                  const LuaFunctionLibraries* libraries,
                  std::size_t memoryLimit = kDefaultScriptMemoryLimit);

// The runner to install with PortRouter::setLoopRunners.
PortLoopRunner scriptLoopRunner(const LuaFunctionLibraries* libraries,
                                std::size_t memoryLimit = kDefaultScriptMemoryLimit);

} // namespace quellmar
