"""The Tavora facial-animation engine and the tavora tool's pipelines.

The engine:

    e = tavora.Engine("demo-head.model", "demo.tree", "demo.sequence")
    v = e.step(500)            # (vertex_count, 3) float32, the host buffer
    frames = e.play(fps=30)    # (frames, vertex_count, 3), a new array

The pipelines, the same library functions the commands run:

    s = tavora.say("Hello there.")            # audio, rate, cues, sequence
    c = tavora.lipsync("speech.wav", text="Hello there.")
    h = tavora.import_head("head.obj")        # model, faces, tree, report
    tavora.play("m.model", "m.tree", "s.sequence", out="s.glb")

Errors are tavora.Error (and its subclass tavora.ImportRefused) carrying the
tool's one-line message, which names the file or value at fault.

Threads: the functions release the GIL while they work, so other Python
threads run meanwhile; several may run at once, but syntheses (say, and
lipsync with a transcript) take turns, as espeak-ng serves one at a time.
espeak-ng also keeps state from one synthesis to the next: the same text can
give slightly different samples after the first synthesis of a process (the
command is always a process's first). An Engine is used by one thread at a
time (see tavora.Engine).

Progress: say, lipsync and play (with out) take progress=callable, called
as progress(fraction, stage) on the thread that called the function, with
the GIL taken: fraction in [0, 1] of the stage at hand ("speaking",
"aligning", "listening", "playing"), each stage starting at 0 and, when it
runs to its end, ending at 1.0. The calls come at most about ten times a
second within a stage. An exception raised in the callable stops the work
and leaves the function as it was raised.
"""
from __future__ import annotations

import json
import os
from dataclasses import dataclass, field
from typing import Callable, List, Optional, Sequence, Tuple, Union

import numpy

from ._tavora import Engine, Error, ImportRefused
from . import _tavora

from ._tavora import write_demo_files

__all__ = ['Engine', 'Error', 'ImportRefused', 'Speech', 'LipSync', 'ImportedHead', 'say', 'lipsync',
           'import_head', 'play', 'write_demo_files', 'VISEMES', 'DEFAULT_RATE']

PathLike = Union[str, 'os.PathLike[str]']
# progress(fraction, stage): see the package's docstring.
ProgressCallback = Callable[[float, str], object]

# The 15 viseme codes of the cues.
VISEMES = tuple(_tavora.VISEMES)
DEFAULT_RATE = 175


@dataclass
class Speech:
    """What `tavora say` makes of a text: the sound, its cues and sequence."""
    audio: numpy.ndarray  # int16, mono
    sample_rate: int
    cues: dict  # {"mouthCues": [{"start", "end", "value"}, ...]}
    sequence: bytes  # a sequence file's bytes (speech.sequence)
    dropped: List[str] = field(default_factory=list)  # gestures the head's tree lacks

    @property
    def seconds(self) -> float:
        return len(self.audio) / self.sample_rate


@dataclass
class LipSync:
    """What `tavora lipsync` makes of a recording."""
    cues: dict  # {"mouthCues": [...], "methods": [{"start", "end", "method"}, ...]}
    sequence: bytes
    seconds: float  # the recording's length
    method: str  # "aligned", "recognized", "signal" or "none": the main one
    notes: List[str] = field(default_factory=list)

    @property
    def methods(self) -> List[dict]:
        """The stretches of the recording and how each was lip-synced."""
        return self.cues.get('methods', [])


@dataclass
class ImportedHead:
    """What `tavora import` makes of a mesh: the head's three files and its report."""
    model: bytes
    faces: bytes
    tree: bytes
    report: List[str]
    up: str
    forward: str
    scale: float
    confidence: float
    guessed_landmarks: bool


def _path(p: Optional[PathLike]) -> Optional[str]:
    return None if p is None else os.fspath(p)


def say(text: str, voice: str = 'en-us', rate: int = DEFAULT_RATE, *, visemes: Optional[PathLike] = None,
        tree: Optional[PathLike] = None, seed: int = 0, max_chars: int = 0,
        progress: Optional[ProgressCallback] = None) -> Speech:
    """Speaks text as `tavora say` does: espeak-ng's sound, the visemes timed on
    it and the sequence that plays them on the head whose tree is given (the
    demo head's by default). voice is an espeak-ng voice, rate in words per
    minute (80 to 450); visemes a mapping file; progress as the package's
    docstring says. Raises tavora.Error."""
    d = _tavora.say(text, voice, rate, _path(visemes), _path(tree), seed, max_chars, progress)
    return Speech(d['audio'], d['sample_rate'], json.loads(d['cues_json']), d['sequence'], d['dropped'])


def lipsync(audio: Union[PathLike, numpy.ndarray], text: Optional[str] = None, *, sample_rate: Optional[int] = None,
            voice: str = 'en-us', visemes: Optional[PathLike] = None, tree: Optional[PathLike] = None,
            acoustic_model: Optional[PathLike] = None, recognize: bool = True, seed: int = 0,
            max_chars: int = 0, progress: Optional[ProgressCallback] = None) -> LipSync:
    """Lip sync as `tavora lipsync` does: audio is a recording's path, or mono
    samples (float in [-1, 1], or int16) with sample_rate. With text, the
    transcript is aligned to the speech; where it does not fit, or without
    one, the phones are recognised (English) or read from the signal. The
    cues carry the stretches' methods. progress as the package's docstring
    says. Raises tavora.Error."""
    args = (text or '', voice, _path(visemes), _path(tree), _path(acoustic_model), recognize, seed, max_chars)
    if isinstance(audio, numpy.ndarray):
        if sample_rate is None:
            raise Error('the audio is samples: give its sample_rate')
        samples = audio.astype(numpy.float32) / 32768.0 if audio.dtype == numpy.int16 else audio
        d = _tavora.lipsync_samples(samples, sample_rate, *args, progress)
    else:
        d = _tavora.lipsync_file(_path(audio), *args, progress)
    return LipSync(json.loads(d['cues_json']), d['sequence'], d['seconds'], d['method'], d['notes'])


def import_head(mesh: PathLike, *, landmarks: Optional[PathLike] = None, joints: Optional[PathLike] = None,
                scale: Optional[float] = None, up: str = '+Y', forward: str = '+Z', force: bool = False,
                out: Optional[PathLike] = None) -> ImportedHead:
    """Rigs a mesh as `tavora import` does and returns the head's files' bytes
    (with out, they are also written there as head.model, head.faces and
    head.tree). Raises tavora.ImportRefused when the mesh does not look like
    a head (force=True rigs it anyway), tavora.Error for a bad input."""
    d = _tavora.import_head(_path(mesh), _path(landmarks), _path(joints), scale, up, forward, force, _path(out))
    return ImportedHead(**d)


def play(model: PathLike, tree: PathLike, sequence: PathLike, *, fps: float = 30,
         look_at: Optional[Sequence[float]] = None, out: Optional[PathLike] = None, gltf: str = 'rig',
         compress: bool = False, progress: Optional[ProgressCallback] = None) -> Union[numpy.ndarray, str]:
    """Plays a sequence as `tavora play` does. Without out, returns every
    frame's vertices, a (frames, vertex_count, 3) float32 array; with out (a
    .glb), writes the rig (gltf='rig') or the baked frames (gltf='bake') and
    returns the lines the command prints. look_at: where the eyes look
    (default: a wandering target); progress, with out, as the package's
    docstring says. Raises tavora.Error."""
    point = None if look_at is None else tuple(float(c) for c in look_at)
    if out is None:
        return Engine(model, tree, sequence).play(fps, point)
    return _tavora.play_glb(_path(model), _path(tree), _path(sequence), _path(out), fps, point, gltf, compress,
                            progress)
