# The add-on's operators: Lip sync, Speak and Import Tavora rig.
import os
import shutil
import tempfile
import wave

import bpy
from bpy_extras.io_utils import ImportHelper

from . import keying, mapping, rig, sound, work


def scene_fps(scene):
    return scene.render.fps / scene.render.fps_base


def mesh_with_shape_keys(context):
    obj = context.active_object
    if obj is None or obj.type != 'MESH':
        raise work.Failure('select the mesh whose shape keys to key')
    if obj.data.shape_keys is None:
        raise work.Failure(f'{obj.name} has no shape keys to key')
    return obj


def sound_source(context, settings):
    """(source, first frame): the part of the selected sound strip that it
    plays, from the frame it starts playing; or the sound file, from the
    current frame."""
    editor = context.scene.sequence_editor
    strip = editor.active_strip if editor else None
    if strip is not None and strip.type == 'SOUND':
        return sound.played_part(context.scene, strip), int(strip.frame_final_start)
    if not settings.sound_file:
        raise work.Failure('select a sound strip in the Sequencer or give a sound file')
    return bpy.path.abspath(settings.sound_file), context.scene.frame_current


def apply_cues(op, context, obj, cues, offset):
    settings = context.scene.tavora
    keyed, missing = keying.key_shape_keys(obj, cues['mouthCues'], mapping.mapping_of(settings), scene_fps(context.scene),
                                           offset)
    keying.mark_methods(context.scene, cues.get('methods', []), scene_fps(context.scene), offset)
    if not keyed:
        raise work.Failure(f'{obj.name} has none of the mapped shape keys (see the viseme mapping)')
    note = f'; no shape key for {", ".join(missing)}' if missing else ''
    op.report({'INFO'}, f'keyed {len(keyed)} visemes from {len(cues["mouthCues"])} cues on {obj.name}{note}')


class TAVORA_OT_lipsync(work.ThreadedOperator, bpy.types.Operator):
    """Lip-sync the selected sound strip (or the sound file) onto the selected mesh's shape keys, or onto the selected Tavora rig"""
    bl_idname = 'tavora.lipsync'
    bl_label = 'Lip sync'
    bl_options = {'REGISTER', 'UNDO'}
    label = 'lip sync'

    def prepare(self, context):
        self._tavora = work.load_tavora()
        settings = context.scene.tavora
        self._rig = rig.rig_of(context.active_object)
        self._obj = context.active_object if self._rig else mesh_with_shape_keys(context)
        self._source, self._offset = sound_source(context, settings)
        self._text, self._voice = settings.transcript.strip() or None, settings.voice
        self._fps = scene_fps(context.scene)
        self._head = (self._obj.get('tavora_model', ''), self._obj.get('tavora_tree', ''))
        self._folder = None

    def lipsync(self, **options):
        audio, rate = sound.lipsync_input(self._source)
        return self._tavora.lipsync(audio, text=self._text, voice=self._voice, sample_rate=rate,
                                    progress=self.progress, **options)

    def work(self):
        if not self._rig:
            return self.lipsync(), None
        # A rig is driven by the head played on the lip sync's sequence.
        self._folder = tempfile.mkdtemp(prefix='tavora-')
        try:
            return self.play_on_rig()
        except BaseException:  # stopped or failed: finish() will not clear the folder
            shutil.rmtree(self._folder, ignore_errors=True)
            raise

    def play_on_rig(self):
        """(the lip sync, the GLB of the head playing it) in self._folder."""
        model, tree = self._head
        if not model:
            files = self._tavora.write_demo_files(self._folder)
            model, tree = files['model'], files['tree']
        result = self.lipsync(tree=tree)
        sequence = os.path.join(self._folder, 'speech.sequence')
        with open(sequence, 'wb') as f:
            f.write(result.sequence)
        glb = os.path.join(self._folder, 'speech.glb')
        self._tavora.play(model, tree, sequence, fps=self._fps, out=glb, progress=self.progress)
        return result, glb

    def finish(self, context, done):
        result, glb = done
        try:
            if glb is None:
                apply_cues(self, context, self._obj, result.cues, self._offset)
                return {'FINISHED'}
            driven = rig.drive_rig(context, self._rig, glb, self._offset)
            keying.mark_methods(context.scene, result.methods, self._fps, self._offset)
            end = self._offset + int(round(result.seconds * self._fps))
            context.scene.frame_end = max(context.scene.frame_end, end)
            self.report({'INFO'}, f'the rig speaks the recording: {len(driven)} objects driven, frames '
                                  f'{self._offset} to {end}')
            return {'FINISHED'}
        finally:
            if self._folder:
                shutil.rmtree(self._folder, ignore_errors=True)


class TAVORA_OT_speak(work.ThreadedOperator, bpy.types.Operator):
    """Speak a line: a sound strip at the current frame, and the selected mesh's shape keys keyed to it"""
    bl_idname = 'tavora.speak'
    bl_label = 'Speak'
    bl_options = {'REGISTER', 'UNDO'}
    label = 'speech'

    def prepare(self, context):
        self._tavora = work.load_tavora()
        settings = context.scene.tavora
        if not settings.line.strip():
            raise work.Failure('give the line to speak')
        obj = context.active_object
        self._obj = obj if obj is not None and obj.type == 'MESH' and obj.data.shape_keys else None
        self._line, self._voice, self._rate = settings.line, settings.voice, settings.rate

    def work(self):
        return self._tavora.say(self._line, voice=self._voice, rate=self._rate, progress=self.progress)

    def finish(self, context, speech):
        scene = context.scene
        path = write_wav(speech)
        editor = scene.sequence_editor or scene.sequence_editor_create()
        channel = 1 + max((s.channel for s in editor.sequences_all), default=0)
        strip = editor.sequences.new_sound(os.path.basename(path), path, channel, scene.frame_current)
        if self._obj is not None:
            apply_cues(self, context, self._obj, speech.cues, int(strip.frame_start))
        scene.frame_end = max(scene.frame_end, int(strip.frame_final_end))
        return {'FINISHED'}


def write_wav(speech):
    """The speech as a WAV file beside the .blend (or in Blender's temporary folder)."""
    folder = bpy.path.abspath('//tavora') if bpy.data.filepath else bpy.app.tempdir
    os.makedirs(folder, exist_ok=True)
    n = 1
    while os.path.exists(os.path.join(folder, f'speech-{n}.wav')):
        n += 1
    path = os.path.join(folder, f'speech-{n}.wav')
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(speech.sample_rate)
        w.writeframes(speech.audio.tobytes())
    return path


class TAVORA_OT_import_rig(bpy.types.Operator, ImportHelper):
    """Import a Tavora rig (.glb from tavora play or say) at its frame rate, with its frame range"""
    bl_idname = 'tavora.import_rig'
    bl_label = 'Import Tavora rig'
    bl_options = {'REGISTER', 'UNDO'}
    filename_ext = '.glb'
    filter_glob: bpy.props.StringProperty(default='*.glb', options={'HIDDEN'})
    fps: bpy.props.IntProperty(name='Frame rate', default=30, min=1, max=240,
                               description='The frame rate the rig was played at (tavora --fps)')
    model: bpy.props.StringProperty(name='Model', subtype='FILE_PATH',
                                    description='The head\'s model image, for lip syncs on the rig (empty: the demo head)')
    tree: bpy.props.StringProperty(name='Tree', subtype='FILE_PATH',
                                   description='The head\'s tree file, with the model')

    def execute(self, context):
        try:
            if bool(self.model) != bool(self.tree):
                raise work.Failure('give the model and the tree together, or neither for the demo head')
            first, last, objects = rig.import_rig(context, self.filepath, self.fps,
                                                  *(bpy.path.abspath(p) if p else '' for p in (self.model, self.tree)))
        except Exception as e:
            self.report({'ERROR'}, work.message_of(e))
            return {'CANCELLED'}
        self.report({'INFO'}, f'imported {len(objects)} objects, frames {first} to {last} at {self.fps} fps')
        return {'FINISHED'}


CLASSES = (TAVORA_OT_lipsync, TAVORA_OT_speak, TAVORA_OT_import_rig)


class TAVORA_OT_fill_mapping(bpy.types.Operator):
    """Fill the viseme mapping from the naming preset"""
    bl_idname = 'tavora.fill_mapping'
    bl_label = 'Fill from preset'
    bl_options = {'REGISTER', 'UNDO'}

    def execute(self, context):
        mapping.apply_preset(context.scene.tavora, context.scene.tavora.preset)
        return {'FINISHED'}


CLASSES += (TAVORA_OT_fill_mapping,)
