/*
 * Plugs the script and extension loop runners into a port router and gives each of the kPortCount
 * ports its own random-area generator rewriter.
 */
#include "cli/portparts.h"

#include "editor/randomarea.h"
#include "engine/randomrewriter.h"
#include "extension/extensionloop.h"
#include "script/scriptloop.h"

namespace quellmar {

void installPortParts(PortRouter& router, const LuaFunctionLibraries& libraries)
{
    router.setLoopRunners(scriptLoopRunner(&libraries), extensionLoopRunner());
    for (int port = 0; port < kPortCount; ++port)
        router.setRandomRewriter(port, std::make_shared<GeneratorRewriter<RandomAreaGenerator>>());
}

} // namespace quellmar
