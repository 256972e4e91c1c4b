#pragma once
// The extension loop: the loop of a port whose extensionMode is on. It keeps the device
// handling of the standard loop and hands every event to the port's extension library
// (ExtensionHost): received frames, the user's send command, the two library timers, opened
// and closed. The automatic behaviours of the standard loop do not apply.

#include "engine/portworker.h"

namespace quellmar {

// Loads the library of the port's set (dllName) and runs it on the configured device; closes
// the device. A library that cannot be loaded or whose interface type is refused ends the
// connection before the loop starts (10030, 10031 or 10032). Returns 1 after a stop request,
// the library's or its host's result (ExtensionResult) when they ended the connection, and 0
// after a device error.
int RunExtensionLoop(SerialDevicePtr device, const PortThreadParam& param);

// The runner to install with PortRouter::setLoopRunners.
PortLoopRunner extensionLoopRunner();

} // namespace quellmar
