// Includes within the reach of speech.
#include "authoring/sequence_desc.h"
#include "common/session.h"
#include "tavora/tavora.h"
#include "visemes/cues.h"
