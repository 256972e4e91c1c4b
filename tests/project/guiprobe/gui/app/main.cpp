// The entry point may hand sub-commands to the headless main.
#include "cli/commands.h"
