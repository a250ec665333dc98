// Everything a host needs: the factories, the interfaces they return and the
// types passed through them.
#ifndef TAVORA_TAVORA_H
#define TAVORA_TAVORA_H

#include "config.h"
#include "math3d.h"
#include "channel_ref.h"
#include "target_link.h"
#include "channels.h"
#include "expression.h"
#include "joint.h"
#include "muscle.h"
#include "animator.h"
#include "attachment.h"
#include "data_stream.h"
#include "file_system.h"
#include "item.h"
#include "tree.h"
#include "clip.h"
#include "track.h"
#include "sequencer.h"
#include "eye_tracking.h"

#endif
