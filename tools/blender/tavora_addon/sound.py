# What a lip sync hears: a sound file whole, or the part of a Sequencer
# strip's sound that the strip plays, decoded by Blender's own audio library
# as the strip is.
import os
from dataclasses import dataclass

import bpy


@dataclass
class Clip:
    """seconds start to end of the sound file at path, decoded at rate."""
    path: str
    start: float
    end: float
    rate: int


def played_part(scene, strip):
    """The path of the strip's sound when the strip plays it whole, else
    the Clip it plays. The strip's trims and its sound's own start are in
    frames at the scene's rate, as Blender plays them."""
    fps = scene.render.fps / scene.render.fps_base
    path = bpy.path.abspath(strip.sound.filepath)
    skipped = strip.frame_offset_start + strip.animation_offset_start
    played = strip.frame_final_end - strip.frame_final_start
    if skipped == 0 and played >= strip.frame_duration:
        return path
    return Clip(path, skipped / fps, (skipped + played) / fps, strip.sound.samplerate)


def lipsync_input(source):
    """(audio, sample_rate) for tavora.lipsync: a path and None, or a
    clip's mono samples and their rate."""
    if not isinstance(source, Clip):
        return source, None
    import aud
    import numpy
    if not os.path.isfile(source.path):
        raise FileNotFoundError(f'{source.path}: no such file')
    sound = aud.Sound(source.path)
    data = sound.limit(source.start, source.end).data()
    if data.size == 0:
        raise ValueError(f'{os.path.basename(source.path)}: the strip plays none of its sound')
    return numpy.ascontiguousarray(data.mean(axis=1), dtype=numpy.float32), source.rate
