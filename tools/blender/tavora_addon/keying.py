# Cues to shape-key keys, written in bulk (foreach_set) so that the keys of
# hours of speech take seconds. Each cue keys its viseme's shape key to 1 at
# the cue's first frame and the other mapped keys to 0 there; linear
# interpolation between the keys crossfades neighbouring visemes. Where
# several cues begin on one frame, the last (the one the frame runs into)
# is kept.
import bpy
import numpy

LINEAR = 1  # the index of 'LINEAR' among the keyframes' interpolations


def cue_frames(cues, fps, offset):
    """(frames, visemes) of the cues' starts at fps, one a frame, from frame offset."""
    frames, visemes = [], []
    for cue in cues:
        frame = offset + int(round(cue['start'] * fps))
        if frames and frames[-1] == frame:
            visemes[-1] = cue['value']
        else:
            frames.append(frame)
            visemes.append(cue['value'])
    return numpy.array(frames, dtype=numpy.float64), visemes


def curve_points(frames, visemes, chosen):
    """The keys of the shape key of the visemes chosen: every value change
    kept, and the key before it so that the value holds until the change
    starts."""
    values = numpy.array([1.0 if v in chosen else 0.0 for v in visemes])
    if len(values) == 0:
        return frames, values
    keep = numpy.ones(len(values), dtype=bool)
    same_before = numpy.r_[False, values[1:] == values[:-1]]
    same_after = numpy.r_[values[:-1] == values[1:], False]
    keep[same_before & same_after] = False
    return frames[keep], values[keep]


def key_shape_keys(obj, cues, mapping, fps, offset):
    """Keys obj's shape keys from the cues; returns (keyed, missing) viseme lists."""
    keys = obj.data.shape_keys
    if keys is None:
        raise ValueError(f'{obj.name} has no shape keys')
    if keys.animation_data is None:
        keys.animation_data_create()
    if keys.animation_data.action is None:
        keys.animation_data.action = bpy.data.actions.new(f'{obj.name} lip sync')
    action = keys.animation_data.action
    frames, visemes = cue_frames(cues, fps, offset)
    # Several visemes may share one shape key (jawOpen, say).
    by_key = {}
    for viseme, name in mapping.items():
        by_key.setdefault(name, set()).add(viseme)
    keyed, missing = [], []
    for name, chosen in by_key.items():
        if name not in keys.key_blocks:
            missing += sorted(chosen)
            continue
        write_curve(action, f'key_blocks["{name}"].value', *curve_points(frames, visemes, chosen))
        keyed += sorted(chosen)
    return keyed, missing


def write_curve(action, path, frames, values):
    old = action.fcurves.find(path)
    if old is not None:
        action.fcurves.remove(old)
    curve = action.fcurves.new(path)
    curve.keyframe_points.add(len(frames))
    co = numpy.empty(2 * len(frames), dtype=numpy.float64)
    co[0::2], co[1::2] = frames, values
    curve.keyframe_points.foreach_set('co', co)
    curve.keyframe_points.foreach_set('interpolation', numpy.full(len(frames), LINEAR, dtype=numpy.int32))
    curve.update()


def mark_methods(scene, methods, fps, offset):
    """A timeline marker at the start of each stretch, named by how it was
    lip-synced (aligned to the transcript, recognised, from the signal)."""
    for marker in [m for m in scene.timeline_markers if m.name.startswith('lip sync: ')]:
        scene.timeline_markers.remove(marker)
    for span in methods:
        scene.timeline_markers.new(f'lip sync: {span["method"]}', frame=offset + int(round(span['start'] * fps)))
