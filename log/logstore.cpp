#include "log/logrecord.h"
