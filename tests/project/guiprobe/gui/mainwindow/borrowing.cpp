// A window file that borrows from the headless front end: the layer check must refuse it.
#include "cli/runsession.h"
