# Importing a Tavora rig (.glb) through Blender's glTF importer: the scene
# at the rig's frame rate and over its frames, and the shape keys' sliders
# over the range their weights take.
import os

import bpy
import numpy


def work_around_numpy():
    """Debian's Blender 3.4 glTF importer still uses numpy.bool, which numpy
    1.24 removed; it fails on any mesh with normals without this."""
    if 'bool' not in numpy.__dict__:
        numpy.bool = bool


def import_rig(context, path, fps):
    """Imports path; returns (first frame, last frame, new objects)."""
    if not os.path.isfile(path):
        raise RuntimeError(f'{path}: no such file')
    with open(path, 'rb') as f:
        if f.read(4) != b'glTF':
            raise RuntimeError(f'{path}: not a binary glTF (.glb) file')
    work_around_numpy()
    scene = context.scene
    scene.render.fps, scene.render.fps_base = fps, 1.0
    before = set(bpy.data.objects)
    actions_before = set(bpy.data.actions)
    result = bpy.ops.import_scene.gltf(filepath=path)
    if 'FINISHED' not in result:
        raise RuntimeError(f'{path}: Blender\'s glTF importer refused it')
    objects = [o for o in bpy.data.objects if o not in before]
    actions = [a for a in bpy.data.actions if a not in actions_before]
    if not actions:
        raise RuntimeError(f'{path}: the file has no animation to play')
    first = min(int(a.frame_range[0]) for a in actions)
    last = max(int(round(a.frame_range[1])) for a in actions)
    scene.frame_start, scene.frame_end = first, last
    scene.frame_set(first)
    for obj in objects:
        obj['tavora_rig'] = os.path.basename(path)
        fit_sliders(obj)
    return first, last, objects


def fit_sliders(obj):
    """Each shape key's slider spans the weights its animation takes (and at least [0, 1])."""
    keys = obj.data.shape_keys if obj.type == 'MESH' else None
    if keys is None or keys.animation_data is None or keys.animation_data.action is None:
        return
    for curve in keys.animation_data.action.fcurves:
        if not curve.data_path.startswith('key_blocks[') or not curve.data_path.endswith('.value'):
            continue
        block = keys.path_resolve(curve.data_path.rsplit('.', 1)[0])
        values = numpy.empty(2 * len(curve.keyframe_points))
        curve.keyframe_points.foreach_get('co', values)
        low, high = float(values[1::2].min(initial=0.0)), float(values[1::2].max(initial=1.0))
        block.slider_min, block.slider_max = min(low, 0.0), max(high, 1.0)
