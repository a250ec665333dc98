# The rig as Blender plays it, against the engine's own vertices: run as
#   blender -b --factory-startup --python blender_rig_test.py -- TAVORA OUT CASE
# CASE "demo" is the demo head's rig; "import" is a head imported from
# assimp's Mr. Fixit sample and made to speak with `tavora say`. Both rigs
# are imported with the importer's default options at 30 fps, and the
# deformed mesh (armature and shape keys) is evaluated at a dozen frames.
# The oracle is the same performance written as a bake (`--gltf bake`: the
# engine's vertices of every frame as one morph target each), read here
# straight from the file.
import json
import os
import shutil
import struct
import subprocess
import sys

import bpy
import numpy

FPS = 30
P95_MM, MAX_MM = 0.3, 1.5
MRFIXIT = '/usr/share/assimp/models/IQM/mrfixit.iqm'


def main():
    tavora, out, case = sys.argv[sys.argv.index('--') + 1:][:3]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    here = os.path.dirname(os.path.abspath(__file__))

    def run(*args):
        done = subprocess.run([tavora, *args], capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f'tavora {" ".join(args)} failed:\n{done.stdout}{done.stderr}')
        return done.stdout

    if case == 'demo':
        printed = run('demo', '--out', out, '--size', '32')
        model, tree, sequence = (os.path.join(out, f) for f in ('demo-head.model', 'demo.tree', 'demo.sequence'))
        rig = os.path.join(out, 'demo.glb')
    elif case == 'import':
        head = os.path.join(out, 'head')
        run('import', MRFIXIT, '--forward', '+X', '--scale', '23', '--landmarks',
            os.path.join(here, '..', 'import', 'mrfixit-landmarks.json'), '--out', head)
        model, tree = os.path.join(head, 'head.model'), os.path.join(head, 'head.tree')
        spoken = os.path.join(out, 'say')
        printed = run('say', 'Well, hello there. How are you today?', '--model', model, '--tree', tree,
                      '--size', '32', '--out', spoken)
        sequence, rig = os.path.join(spoken, 'speech.sequence'), os.path.join(spoken, 'speech.glb')
    else:
        sys.exit(f'unknown case {case}')
    print(printed)
    bake = os.path.join(out, 'bake.glb')
    run('play', '--model', model, '--tree', tree, '--sequence', sequence, '--gltf', 'bake', '--out', bake)

    engine, engine_indices = read_bake(bake)
    rig_json, rig_bin = read_glb(rig)
    blender_to_engine, rest = vertex_map(rig_json, rig_bin, engine_indices)

    # Debian's Blender 3.4 add-on still uses numpy.bool, which numpy 1.24
    # removed; the add-on breaks on any mesh with normals without this.
    if 'bool' not in numpy.__dict__:
        numpy.bool = bool
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.context.scene.render.fps = FPS
    bpy.ops.import_scene.gltf(filepath=rig)
    meshes = [o for o in bpy.context.scene.objects if o.type == 'MESH']
    check(len(meshes) == 1, f'one mesh object ({len(meshes)})')
    ob = meshes[0]
    check(len(ob.data.vertices) == len(blender_to_engine),
          f'Blender has the rig\'s vertices ({len(ob.data.vertices)} of {len(blender_to_engine)})')
    # The layout assumed above, checked: the mesh at rest is the rig's.
    co = numpy.empty(len(ob.data.vertices) * 3)
    ob.data.vertices.foreach_get('co', co)
    shift = numpy.abs(co.reshape(-1, 3) - to_blender(rest)).max()
    check(shift < 1e-6, f'the Blender mesh at rest is the rig\'s, vertex by vertex ({shift:.2g} m)')
    keys = ob.data.shape_keys
    check(keys is not None and len(keys.key_blocks) > 1, 'the rig imports with shape keys')
    check(ob.find_armature() is not None, 'the rig imports with its armature')

    frames = len(engine)
    picks = sorted(set(int(round(i * (frames - 1) / 13)) for i in range(14)))
    errors = []
    depsgraph = bpy.context.evaluated_depsgraph_get()
    for f in picks:
        bpy.context.scene.frame_set(f)
        evaluated = ob.evaluated_get(depsgraph)
        mesh = evaluated.to_mesh()
        co = numpy.empty(len(mesh.vertices) * 3, dtype=numpy.float64)
        mesh.vertices.foreach_get('co', co)
        evaluated.to_mesh_clear()
        co = co.reshape(-1, 3)
        world = numpy.array(evaluated.matrix_world)
        played = co @ world[:3, :3].T + world[:3, 3]
        expected = to_blender(engine[f][blender_to_engine])
        errors.append(numpy.linalg.norm(played - expected, axis=1) * 1000)
        print(f'frame {f}: largest {errors[-1].max():.3f} mm')
    errors = numpy.concatenate(errors)
    p95, largest = numpy.percentile(errors, 95), errors.max()
    print(f'{case}: Blender plays the rig within {p95:.3f} mm (95%), largest {largest:.3f} mm, '
          f'over {len(picks)} frames of {frames}')
    check(p95 <= P95_MM, f'p95 {p95:.3f} mm within {P95_MM} mm')
    check(largest <= MAX_MM, f'largest {largest:.3f} mm within {MAX_MM} mm')
    finish()


failures = []


def to_blender(p):
    """glTF is y-up, Blender z-up: (x, y, z) -> (x, -z, y)."""
    return p[:, [0, 2, 1]] * [1, -1, 1]


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what)
    if not ok:
        failures.append(what)


def finish():
    print(f'{len(failures) == 0 and "all passed" or f"{len(failures)} failed"}')
    sys.stdout.flush()
    os._exit(1 if failures else 0)


def read_glb(path):
    data = open(path, 'rb').read()
    length = struct.unpack_from('<I', data, 12)[0]
    document = json.loads(data[20:20 + length])
    rest = data[20 + length:]
    binary = rest[8:8 + struct.unpack_from('<I', rest, 0)[0]] if rest else b''
    return document, binary


COMPONENTS = {'SCALAR': 1, 'VEC3': 3, 'VEC4': 4, 'MAT4': 16}
TYPES = {5121: numpy.uint8, 5123: numpy.uint16, 5125: numpy.uint32, 5126: numpy.float32}


def accessor(document, binary, index):
    a = document['accessors'][index]
    width = COMPONENTS[a['type']]
    dtype = numpy.dtype(TYPES[a['componentType']])
    if 'bufferView' not in a:
        values = numpy.zeros((a['count'], width), dtype=dtype)
    else:
        view = document['bufferViews'][a['bufferView']]
        start = view.get('byteOffset', 0) + a.get('byteOffset', 0)
        values = numpy.frombuffer(binary, dtype=dtype, count=a['count'] * width, offset=start)
        values = values.reshape(a['count'], width).copy()
    if 'sparse' in a:
        s = a['sparse']
        iv, vv = document['bufferViews'][s['indices']['bufferView']], document['bufferViews'][s['values']['bufferView']]
        idx = numpy.frombuffer(binary, dtype=TYPES[s['indices']['componentType']], count=s['count'],
                               offset=iv.get('byteOffset', 0) + s['indices'].get('byteOffset', 0))
        val = numpy.frombuffer(binary, dtype=dtype, count=s['count'] * width,
                               offset=vv.get('byteOffset', 0) + s['values'].get('byteOffset', 0))
        values[idx] = val.reshape(-1, width)
    return values


def node_matrix(node):
    m = numpy.eye(4)
    if 'matrix' in node:
        return numpy.array(node['matrix']).reshape(4, 4).T
    x, y, z, w = node.get('rotation', [0, 0, 0, 1])
    r = numpy.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
    m[:3, :3] = r * numpy.array(node.get('scale', [1, 1, 1]))
    m[:3, 3] = node.get('translation', [0, 0, 0])
    return m


def read_bake(path):
    """Every frame's vertices in glTF space, and each primitive's indices."""
    document, binary = read_glb(path)
    primitives = document['meshes'][0]['primitives']
    base = accessor(document, binary, primitives[0]['attributes']['POSITION']).astype(numpy.float64)
    node = next(n for n in document['nodes'] if n.get('mesh') == 0)
    m = node_matrix(node)
    frames = []
    for target in primitives[0]['targets']:
        p = base + accessor(document, binary, target['POSITION'])
        frames.append(p @ m[:3, :3].T + m[:3, 3])
    indices = [accessor(document, binary, p['indices']).ravel() for p in primitives]
    return frames, indices


def vertex_map(document, binary, engine_indices):
    """The engine vertex of each vertex of the Blender mesh. The importer
    lays out each primitive's vertices in turn, in the order of their local
    indices (np.unique of the index list); the rig and the bake draw the
    same triangles in the same order, so the bake's index at each corner
    names the engine vertex of the rig's local index there."""
    primitives = document['meshes'][0]['primitives']
    check(len(primitives) == len(engine_indices), f'rig and bake have the same primitives ({len(primitives)})')
    out, rest = [], []
    for p, engine in zip(primitives, engine_indices):
        local = accessor(document, binary, p['indices']).ravel()
        check(len(local) == len(engine), 'rig and bake draw the same triangles')
        to_engine = numpy.full(local.max() + 1, -1, dtype=numpy.int64)
        to_engine[local] = engine
        used = numpy.unique(local)
        out.append(to_engine[used])
        rest.append(accessor(document, binary, p['attributes']['POSITION'])[used])
    return numpy.concatenate(out), numpy.concatenate(rest)


try:
    main()
except SystemExit as e:
    print(e)
    os._exit(1)
except Exception:
    import traceback
    traceback.print_exc()
    os._exit(1)
