#include "session/portparts.h"

#include "editor/randomarea.h"
#include "engine/randomrewriter.h"
#include "extension/extensionloop.h"
#include "script/scriptloop.h"

namespace quellmar {

void installPortParts(PortRouter& router, const LuaFunctionLibraries& libraries,
                      std::size_t scriptMemoryLimit)
{
    router.setLoopRunners(scriptLoopRunner(&libraries, scriptMemoryLimit), extensionLoopRunner());
    // A port waiting to retry opens as soon as its device is plugged in again.
    router.setDeviceWatcher(sharedDeviceWatcher());
    for (int port = 0; port < kPortCount; ++port)
        router.setRandomRewriter(port, std::make_shared<GeneratorRewriter<RandomAreaGenerator>>());
}

void startEnabledPorts(PortRouter& router, const CommSet& set)
{
    for (int port = 0; port < kPortCount; ++port)
        if (set.ports[std::size_t(port)].portEnabled) router.StartPort(port);
}

} // namespace quellmar
