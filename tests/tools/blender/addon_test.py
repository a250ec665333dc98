# The Blender add-on in headless Blender, installed from the zip that
# `tavora blender-addon` writes:
#   blender -b --factory-startup --python addon_test.py -- TAVORA OUT PACKAGE_FOLDER
# "Import Tavora rig" on the demo rig: the scene's rate and frame range, and
# the played mesh against the engine's own frames. "Lip sync" on a recording
# of `tavora say` with its transcript onto a mesh with the 15 viseme shape
# keys (named viseme_PP ...), from a file, from a Sequencer strip and from a
# trimmed one: the keys against the cues, the stretches as markers, the
# progress shown on the way; and on the rig, which
# then plays the engine's frames of the lip sync's sequence. "Speak": a
# strip and its keys. Faults come back as reports.
import os
import shutil
import subprocess
import sys
import wave

import bpy
import numpy
from mathutils.kdtree import KDTree

TEXT = 'Well, hello there. How are you today?'
# The rig's bound, as the rig's own Blender test has it: 95% of the vertices
# within 0.3 mm of the engine's, none further than 1.5 mm.
P95_MM, MAX_MM = 0.3, 1.5
failures = []
given = []


def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what)
    if not ok:
        failures.append(what)


def main():
    tavora_tool, out, package = sys.argv[sys.argv.index('--') + 1:][:3]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    sys.path.insert(0, package)
    import tavora
    # What the add-on's lip syncs gave, to check its keys and rig against.
    # (espeak-ng keeps state between syntheses in one process, so a second
    # lip sync of the same input here need not give the same sequence.)
    lipsync = tavora.lipsync

    def recording_lipsync(*args, **kwargs):
        result = lipsync(*args, **kwargs)
        given.append(result)
        return result
    tavora.lipsync = recording_lipsync

    def run(*args):
        done = subprocess.run([tavora_tool, *args], capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f'tavora {" ".join(args)} failed:\n{done.stdout}{done.stderr}')

    zip_path = os.path.join(out, 'tavora_addon.zip')
    run('blender-addon', '--out', zip_path)
    bpy.ops.preferences.addon_install(filepath=zip_path)
    bpy.ops.preferences.addon_enable(module='tavora_addon')
    check(hasattr(bpy.ops.tavora, 'lipsync'), 'the add-on installs from the zip and registers its operators')
    for o in list(bpy.data.objects):
        bpy.data.objects.remove(o)

    run('say', TEXT, '--size', '16', '--out', os.path.join(out, 'say'))
    wav = os.path.join(out, 'say', 'speech.wav')
    run('demo', '--out', os.path.join(out, 'demo'), '--size', '16')
    check_rig(tavora, os.path.join(out, 'demo'), wav)
    for o in list(bpy.data.objects):
        bpy.data.objects.remove(o)
    bpy.context.scene.tavora.sound_file = ''
    check_lipsync(tavora, wav)
    check_speak()
    check_reports()


def check_rig(tavora, folder, wav):
    scene = bpy.context.scene
    scene.render.fps = 24
    bpy.ops.tavora.import_rig(filepath=os.path.join(folder, 'demo.glb'), fps=30)
    engine = tavora.Engine(*(os.path.join(folder, f) for f in ('demo-head.model', 'demo.tree', 'demo.sequence')))
    rest = to_blender(numpy.array(engine.vertices))
    frames = to_blender_frames(engine.play(30))
    check(scene.render.fps == 30 and scene.render.fps_base == 1, f'the scene plays at the rig\'s 30 fps ({scene.render.fps})')
    span = scene.frame_end - scene.frame_start + 1
    check(abs(span - len(frames)) <= 1, f'the frame range {scene.frame_start}-{scene.frame_end} covers the '
                                        f'{len(frames)} frames played')
    mesh = next(o for o in bpy.data.objects if o.type == 'MESH')
    blocks = mesh.data.shape_keys.key_blocks
    check(all(b.slider_min <= 0 and b.slider_max >= 1 for b in blocks), 'the sliders span the weights')
    picks = sorted({int(round(i * (len(frames) - 1) / 9)) for i in range(10)})
    to_engine = vertex_map(mesh, rest, frames, scene.frame_start, picks, 'the imported mesh')
    check_played(mesh, frames, to_engine, scene.frame_start, picks, 'the rig')

    # Lip sync on the rig: the head played on the recording's sequence.
    bpy.context.view_layer.objects.active = mesh
    settings = scene.tavora
    settings.sound_file, settings.transcript = wav, TEXT
    scene.frame_current = 5
    bpy.ops.tavora.lipsync()
    sequence = os.path.join(folder, 'lipsync.sequence')
    with open(sequence, 'wb') as f:
        f.write(given[-1].sequence)
    spoken = to_blender_frames(tavora.Engine(os.path.join(folder, 'demo-head.model'), os.path.join(folder, 'demo.tree'),
                                             sequence).play(30))
    # The rig's objects are the performance's now.
    mesh = bpy.context.active_object
    check(mesh.type == 'MESH' and mesh.get('tavora_rig') == 'demo.glb' and
          sum(1 for o in bpy.data.objects if o.type == 'MESH') == 1, 'the rig stays one mesh, still the active object')
    picks = sorted({int(round(i * (len(spoken) - 1) / 9)) for i in range(10)})
    to_engine = vertex_map(mesh, rest, spoken, 5, picks, 'the lip-synced mesh')
    check_played(mesh, spoken, to_engine, 5, picks, 'the rig lip-synced from frame 5')


def vertex_map(mesh, rest, frames, first, picks, what):
    """Blender's vertices to the engine's, by position at rest; where several
    engine vertices share a place at rest (the closed lips), by their places
    at a frame that is not checked."""
    world = numpy.array(mesh.matrix_world)
    co = numpy.empty(len(mesh.data.vertices) * 3)
    mesh.data.vertices.foreach_get('co', co)
    at_rest = co.reshape(-1, 3) @ world[:3, :3].T + world[:3, 3]
    tell = next(f for f in range(len(frames) // 2, len(frames)) if f not in picks)
    at_tell = played_at(mesh, first + tell)
    tree = KDTree(len(rest))
    for i, p in enumerate(rest):
        tree.insert(p, i)
    tree.balance()
    to_engine = numpy.empty(len(at_rest), dtype=numpy.int64)
    shift = 0.0
    for v, p in enumerate(at_rest):
        near = tree.find_range(p, 1e-6) or [tree.find(p)]
        shift = max(shift, min(d for _, _, d in near))
        to_engine[v] = min(near, key=lambda n: numpy.linalg.norm(frames[tell][n[1]] - at_tell[v]))[1]
    check(shift < 1e-5, f'{what} at rest is the engine\'s ({shift:.2g} m)')
    return to_engine


def check_played(mesh, frames, to_engine, first, picks, what):
    errors = numpy.concatenate([numpy.linalg.norm(played_at(mesh, first + f) - frames[f][to_engine], axis=1)
                                for f in picks]) * 1000
    p95, largest = numpy.percentile(errors, 95), errors.max()
    check(p95 <= P95_MM and largest <= MAX_MM, f'{what} plays within {p95:.3f} mm of the engine (95%), largest '
                                               f'{largest:.3f} mm, over {len(picks)} frames (bound {P95_MM}, {MAX_MM})')


def played_at(mesh, frame):
    """The mesh's vertices as Blender plays them at frame, in world space."""
    bpy.context.scene.frame_set(frame)
    evaluated = mesh.evaluated_get(bpy.context.evaluated_depsgraph_get())
    played = evaluated.to_mesh()
    co = numpy.empty(len(played.vertices) * 3)
    played.vertices.foreach_get('co', co)
    evaluated.to_mesh_clear()
    world = numpy.array(evaluated.matrix_world)
    return co.reshape(-1, 3) @ world[:3, :3].T + world[:3, 3]


def to_blender(p):
    """Engine space (cm, x forward, y left, z up) to Blender's (m, z up, facing -Y)."""
    return numpy.stack([p[:, 1], -p[:, 0], p[:, 2]], axis=1) * 0.01


def to_blender_frames(frames):
    return numpy.stack([frames[..., 1], -frames[..., 0], frames[..., 2]], axis=-1) * 0.01


def viseme_mesh(prefix):
    bpy.ops.mesh.primitive_cube_add()
    obj = bpy.context.active_object
    obj.shape_key_add(name='Basis')
    names = {'ih': 'I', 'oh': 'O', 'ou': 'U'}
    for v in bpy.context.scene.tavora_visemes_for_test:
        obj.shape_key_add(name=prefix + names.get(v, v))
    return obj


def key_value(obj, name, frame):
    curve = obj.data.shape_keys.animation_data.action.fcurves.find(f'key_blocks["{name}"].value')
    return None if curve is None else curve.evaluate(frame)


def check_keys(obj, cues, fps, offset, what):
    names = {row.viseme: row.shape_key for row in bpy.context.scene.tavora.mapping}
    starts = [offset + int(round(c['start'] * fps)) for c in cues]
    wrong = []
    for i, c in enumerate(cues):
        # A cue that starts on a frame of its own holds its key at 1 there, the others at 0.
        if i + 1 < len(starts) and starts[i + 1] == starts[i] or i > 0 and starts[i - 1] == starts[i]:
            continue
        for v, name in names.items():
            value = key_value(obj, name, starts[i])
            if value is None or abs(value - (1.0 if v == c['value'] else 0.0)) > 1e-6:
                wrong.append((c, v, value))
    checked = sum(1 for i in range(len(starts)) if starts.count(starts[i]) == 1)
    check(not wrong and checked > len(cues) // 2,
          f'{what}: the keys follow the {len(cues)} cues ({checked} checked; {len(wrong)} wrong: {wrong[:2]})')


def check_lipsync(tavora, wav):
    scene = bpy.context.scene
    scene.render.fps, scene.render.fps_base = 24, 1.0
    settings = scene.tavora
    settings.preset = 'VISEME_PREFIX'
    obj = viseme_mesh('viseme_')
    settings.sound_file, settings.transcript = wav, TEXT
    scene.frame_current = 1
    with shown_progress() as shown:
        bpy.ops.tavora.lipsync()
    check_progress(shown)
    expected = given[-1].cues
    check_keys(obj, expected['mouthCues'], 24, 1, 'from the file at 24 fps')
    markers = sorted((m.frame, m.name) for m in scene.timeline_markers)
    check([n for _, n in markers] == [f'lip sync: {s["method"]}' for s in expected['methods']] and
          markers[0][0] == 1, f'the stretches are markers ({markers})')

    # From a strip that starts at frame 40: the keys follow it.
    editor = scene.sequence_editor_create()
    strip = editor.sequences.new_sound('speech', wav, 1, 40)
    editor.active_strip = strip
    settings.sound_file = ''
    bpy.ops.tavora.lipsync()
    check_keys(obj, given[-1].cues['mouthCues'], 24, 40, 'from a strip at frame 40')
    check_trimmed_strip(tavora, obj, strip, wav)


def check_trimmed_strip(tavora, obj, strip, wav):
    """Trimmed at both ends and its sound started later: the lip sync hears
    only what the strip plays, keyed from the frame it starts playing. (By
    recognition, which gives the same cues for the same samples.)"""
    strip.frame_offset_start, strip.animation_offset_start, strip.frame_offset_end = 6, 6, 10
    first, last = strip.frame_final_start, strip.frame_final_end
    obj.data.shape_keys.animation_data_clear()
    bpy.context.scene.tavora.transcript = ''
    bpy.ops.tavora.lipsync()
    heard = given[-1]
    # The sound from 12 frames (0.5 s) in, for the 36 frames left to play.
    with wave.open(wav) as w:
        rate, samples = w.getframerate(), numpy.frombuffer(w.readframes(w.getnframes()), dtype=numpy.int16)
    played = samples[rate // 2:rate // 2 + (last - first) * rate // 24]
    expected = tavora.lipsync(played, sample_rate=rate)
    check((first, last) == (46, 82) and heard.cues == expected.cues,
          f'a trimmed strip: what it plays is heard, {heard.seconds:.3f} s ({expected.seconds:.3f} s expected)')
    check_keys(obj, heard.cues['mouthCues'], 24, first, f'a trimmed strip playing from frame {first}')
    curves = obj.data.shape_keys.animation_data.action.fcurves
    frames = [k.co[0] for c in curves for k in c.keyframe_points]
    check(first <= min(frames) and max(frames) <= last + 1, f'and keyed within its frames {first} to {last} '
                                                           f'({min(frames)} to {max(frames)})')


class shown_progress:
    """Records what the add-on shows as its progress, (label, fraction, stage)."""
    def __enter__(self):
        import tavora_addon.work as work
        self.work, self.show, self.calls = work, work.show_progress, []

        def record(context, label, fraction, stage):
            self.calls.append((label, fraction, stage))
            self.show(context, label, fraction, stage)
        work.show_progress = record
        return self.calls

    def __exit__(self, *_):
        self.work.show_progress = self.show


def check_progress(shown):
    stages = {}
    for label, fraction, stage in shown:
        stages.setdefault((label, stage), []).append(fraction)
    check(('lip sync', 'aligning') in stages and
          all(f == sorted(f) and f[0] == 0 and f[-1] == 1 for f in stages.values()),
          f'the lip sync shows its progress, each stage from 0 to 100% ({shown})')


def check_speak():
    scene = bpy.context.scene
    settings = scene.tavora
    strips = len(scene.sequence_editor.sequences_all)
    scene.frame_current = 200
    settings.line = 'Speak to me.'
    bpy.ops.tavora.speak()
    new = [s for s in scene.sequence_editor.sequences_all if s.frame_start == 200]
    check(len(scene.sequence_editor.sequences_all) == strips + 1 and len(new) == 1 and new[0].type == 'SOUND',
          'Speak adds a sound strip at the current frame')
    obj = bpy.context.active_object
    curve = obj.data.shape_keys.animation_data.action.fcurves.find('key_blocks["viseme_PP"].value')
    frames = [k.co[0] for k in curve.keyframe_points]
    check(min(frames) >= 200 and any(curve.evaluate(f) == 1.0 for f in frames),
          'and keys the mesh from that frame (PP of "Speak")')


def check_reports():
    settings = bpy.context.scene.tavora
    bpy.context.scene.sequence_editor.active_strip = None
    cases = [
        ('no sound', '', 'select a sound strip in the Sequencer or give a sound file'),
        ('a file that is not audio', bpy.data.filepath or __file__, 'addon_test.py'),
        ('a missing file', '/nonexistent/none.wav', 'none.wav'),
    ]
    for what, path, message in cases:
        settings.sound_file = path
        try:
            bpy.ops.tavora.lipsync()
            check(False, f'{what}: reported')
        except RuntimeError as e:
            text = str(e)
            check(message in text and 'Traceback' not in text and text.count('\n') <= 1,
                  f'{what}: reported as "{text.strip()}"')


bpy.types.Scene.tavora_visemes_for_test = ('sil', 'PP', 'FF', 'TH', 'DD', 'kk', 'CH', 'SS', 'nn', 'RR', 'aa', 'E',
                                           'ih', 'oh', 'ou')
try:
    main()
    print(f'{len(failures) == 0 and "all passed" or f"{len(failures)} failed"}')
    sys.stdout.flush()
    os._exit(1 if failures else 0)
except SystemExit as e:
    print(e)
    sys.stdout.flush()
    os._exit(1)
except Exception:
    import traceback
    traceback.print_exc()
    os._exit(1)
