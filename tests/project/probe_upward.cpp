// Must not compile: engine/ does not link script/, so the script host's header is out of reach.
#include "script/scripthost.h"
