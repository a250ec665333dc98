// Everything a host needs: the factories, the interfaces they return and the
// types passed through them.
//
// What the interfaces take for granted:
// - Units and axes are the model's own. Vertex positions, muscle axes and
//   eye targets share one space; joint angles are radians. The demo head is
//   in centimetres, looks along +X, has +Y to its left and +Z up.
// - Times of sequences are unsigned counts in a unit of the host's choosing;
//   the engine never converts them. The demo sequence counts milliseconds.
// - Ownership: each factory's object ends with its Release. Muscles and
//   joints belong to the animator, items and expressions to the tree, tracks
//   and clips to the sequencer, eyes to the tracker. Binding an expression
//   records channels only: the animator keeps no pointer into the tree. The
//   sequencer bound to a tree (SetTree) and the eye tracker (its animator,
//   expressions and joints) do keep pointers. Release the eye tracker and
//   the sequencer first, then the tree and the animator in either order;
//   UnbindAll clears the bindings when the animator lives on.
// - Names: the animator's lookups (FindMuscle, FindJoint, the eyes' joints),
//   Expression::FindLink and the "EYE_TRACKING" curve name ignore letter
//   case. The tree's lookups (FindExpression, FindItem, FindByName ...),
//   the binding of a sequence's curves to the tree's expressions and
//   ISequencer::FindTrack compare names exactly.
// - One thread per object: an object may be used from any thread, but not
//   from two at once. Nothing throws except a host matrix of an unknown
//   format (Math3D::InvalidParamException).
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
