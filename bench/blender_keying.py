# The add-on's keying in Blender: ten minutes of speech's cues (from
# tavora.say, as dense as a lip sync's) keyed onto a mesh with the 15
# viseme shape keys, with the stretches' markers. Run as
#   taskset -c N blender -b --factory-startup --python bench/blender_keying.py -- PACKAGE_FOLDER ADDON_FOLDER
# (ADDON_FOLDER: tools/blender). Prints the best of three.
import os
import sys
import time

import bpy

package, addons = sys.argv[sys.argv.index('--') + 1:][:2]
sys.path[:0] = [package, addons]
import tavora  # noqa: E402
from tavora_addon import keying, mapping  # noqa: E402

SENTENCE = 'The quick brown fox jumps over the lazy dog while the farmer watches from the porch. '


def main():
    chunks = [tavora.say(SENTENCE * 20, seed=i) for i in range(7)]
    cues, offset = [], 0.0
    for speech in chunks:  # one after another: ten minutes and more
        cues += [dict(c, start=c['start'] + offset, end=c['end'] + offset) for c in speech.cues['mouthCues']]
        offset += speech.seconds
    bpy.ops.mesh.primitive_cube_add()
    obj = bpy.context.active_object
    obj.shape_key_add(name='Basis')
    for v in mapping.VISEMES:
        obj.shape_key_add(name=v)
    names = dict(zip(mapping.VISEMES, mapping.VISEMES))
    methods = [{'start': 0.0, 'end': offset, 'method': 'aligned'}]
    best = None
    for _ in range(3):
        start = time.perf_counter()
        keying.key_shape_keys(obj, cues, names, 30.0, 1)
        keying.mark_methods(bpy.context.scene, methods, 30.0, 1)
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    keys = sum(len(c.keyframe_points) for c in obj.data.shape_keys.animation_data.action.fcurves)
    print(f'keyed {offset / 60:.1f} minutes of speech ({len(cues)} cues, {keys} keys on 15 shape keys) '
          f'in {best:.3f} s (best of 3)')
    sys.stdout.flush()
    os._exit(0)


main()
