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


def import_rig(context, path, fps, model='', tree=''):
    """Imports path; returns (first frame, last frame, new objects). model
    and tree: the head the rig was made of, for a lip sync to play on it
    ("": the demo head)."""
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
        obj['tavora_model'], obj['tavora_tree'] = model, tree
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


def rig_of(obj):
    """The name of the Tavora rig obj belongs to, or None."""
    return obj.get('tavora_rig') if obj is not None else None


def paired(new, rig_objects):
    """The imported objects with the rig's they stand for: the same kind of
    object, in the order of their names (a copy's name carries ".001")."""
    pairs = []
    for kind in {o.type for o in new}:
        ours = sorted((o for o in new if o.type == kind), key=lambda o: o.name)
        theirs = sorted((o for o in rig_objects if o.type == kind), key=lambda o: o.name)
        if len(ours) != len(theirs):
            raise RuntimeError(f'the rig\'s {kind.lower()} objects are not the ones its head makes '
                               f'({len(theirs)} against {len(ours)})')
        pairs += zip(ours, theirs)
    return pairs


def drive_rig(context, rig, glb, offset):
    """Makes the rig play the performance glb (its head played on a new
    sequence) from frame offset. A rig's shape keys are chosen for its
    performance, so the performance's objects take the places, names and
    marks of the rig's, which are removed. Returns the new objects."""
    work_around_numpy()
    before = set(bpy.data.objects)
    active = context.view_layer.objects.active
    if 'FINISHED' not in bpy.ops.import_scene.gltf(filepath=glb):
        raise RuntimeError(f'{glb}: Blender\'s glTF importer refused it')
    new = [o for o in bpy.data.objects if o not in before]
    old = [o for o in bpy.data.objects if o.get('tavora_rig') == rig and o not in new]
    try:
        pairs = paired(new, old)
    except RuntimeError:
        remove_objects(new)
        raise
    names, was_active = {}, None
    for source, target in pairs:
        if target.parent is None:
            source.matrix_world = target.matrix_world.copy()
        for key in ('tavora_rig', 'tavora_model', 'tavora_tree'):
            source[key] = target.get(key, '')
        names[source] = target.name
        was_active = source if target == active else was_active
        for holder in (source, source.data.shape_keys if source.type == 'MESH' else None):
            if holder is not None and holder.animation_data and holder.animation_data.action:
                shift_action(holder.animation_data.action, offset)
        fit_sliders(source)
    remove_objects(old)
    for source, name in names.items():
        source.name = name
    if was_active is not None:
        context.view_layer.objects.active = was_active
    return new


def remove_objects(objects):
    for source in objects:
        data = source.data
        bpy.data.objects.remove(source)
        if isinstance(data, (bpy.types.Mesh, bpy.types.Armature)) and data.users == 0:
            (bpy.data.meshes if isinstance(data, bpy.types.Mesh) else bpy.data.armatures).remove(data)


def shift_action(action, offset):
    if offset == 0:
        return
    for curve in action.fcurves:
        for prop in ('co', 'handle_left', 'handle_right'):
            values = numpy.empty(2 * len(curve.keyframe_points))
            curve.keyframe_points.foreach_get(prop, values)
            values[0::2] += offset
            curve.keyframe_points.foreach_set(prop, values)
        curve.update()
