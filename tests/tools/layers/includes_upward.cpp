// A pipeline that includes the command line above it.
#include "cli/commands.h"
