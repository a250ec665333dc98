// An include without its folder.
#include "session.h"
