#pragma once
// The bytes of the send data editor as the ports see them: the editor (or the headless
// runner) replaces them, the send command, the automatic reply and the workers' automatic
// sending copy them. In the window program they are the editor's own buffer. Copies are
// consistent: a reader never sees half of a replacement.

#include "editor/sharedbytes.h"

namespace quellmar {

using SendData = SharedBytes;

} // namespace quellmar
