# Type stubs of the extension module tavora._tavora (pybind11).
from os import PathLike
from typing import Callable, Dict, List, Optional, Sequence, Tuple, Union

import numpy

_Path = Union[str, PathLike[str]]
_Point = Optional[Tuple[float, float, float]]
_Progress = Callable[[float, str], object]  # (fraction of the stage, stage)

VISEMES: List[str]


class Error(Exception):
    """A bad input or a failed step, with the tool's one-line message."""


class ImportRefused(Error):
    """An import refused because the mesh does not look like a head."""


class Engine:
    """A head model played by the engine; one thread at a time (see the docstring)."""

    def __init__(self, model: _Path, tree: Optional[_Path] = ..., sequence: Optional[_Path] = ...) -> None: ...
    @property
    def vertex_count(self) -> int: ...
    @property
    def length(self) -> int: ...
    @property
    def eye_count(self) -> int: ...
    @property
    def vertices(self) -> numpy.ndarray: ...
    @property
    def expression_names(self) -> List[str]: ...
    @property
    def joint_names(self) -> List[str]: ...
    def step(self, t: int, look_at: _Point = ...) -> numpy.ndarray: ...
    def pose(self, expressions: Sequence[Tuple[str, float]]) -> numpy.ndarray: ...
    def play(self, fps: float = ..., look_at: _Point = ...) -> numpy.ndarray: ...
    def segment_at(self, t: int) -> str: ...
    def joint(self, name: str) -> Dict[str, object]: ...


def say(text: str, voice: str, rate: int, visemes: Optional[str], tree: Optional[str], seed: int,
        max_chars: int, progress: Optional[_Progress] = None) -> Dict[str, object]: ...
def lipsync_file(audio: _Path, text: str, voice: str, visemes: Optional[str], tree: Optional[str],
                 acoustic_model: Optional[str], recognize: bool, seed: int, max_chars: int,
                 progress: Optional[_Progress] = None) -> Dict[str, object]: ...
def lipsync_samples(samples: numpy.ndarray, sample_rate: int, text: str, voice: str, visemes: Optional[str],
                    tree: Optional[str], acoustic_model: Optional[str], recognize: bool, seed: int,
                    max_chars: int, progress: Optional[_Progress] = None) -> Dict[str, object]: ...
def import_head(mesh: _Path, landmarks: Optional[str], joints: Optional[str], scale: Optional[float], up: str,
                forward: str, force: bool, out: Optional[str]) -> Dict[str, object]: ...
def write_demo_files(folder: _Path) -> Dict[str, str]:
    """Writes the demo head's model, faces, tree and sequence into folder; their paths by kind."""
def play_glb(model: _Path, tree: _Path, sequence: _Path, out: _Path, fps: float, look_at: _Point, kind: str,
             compress: bool, progress: Optional[_Progress] = None) -> str: ...
