// A pipeline that includes an engine internal.
#include "model/model.h"
