# The engine through Python against the C++ host: the demo head stepped
# 1,000 frames (at 190 fps, so that they fall within its 5.4 s sequence),
# each frame into NumPy. Run pinned to one core, with the build's package:
#   PYTHONPATH=BUILD/python taskset -c N python3 bench/python_engine.py BUILD
# Prints the best of several runs of each, and the ratio to the C++ host.
import os
import subprocess
import sys
import time

import numpy

import tavora

FRAMES, FPS, RUNS = 1000, 190.0, 7
TARGET = (45.0, 6.0, 4.0)  # the reference host's


def times(i):
    return round(i * 1000 / FPS)


def cpp(build, share):
    host = os.path.join(build, 'bin', 'tavora_python_reference')
    return min(float(subprocess.run([host, share, str(FRAMES), str(FPS), 'time'], capture_output=True, text=True,
                                    check=True).stdout) for _ in range(RUNS))


def python_steps(engine, keep):
    start = time.perf_counter()
    for i in range(FRAMES):
        v = engine.step(times(i), TARGET)
        if keep is not None:
            keep[i] = v
    return time.perf_counter() - start


def main():
    build = sys.argv[1]
    share = os.path.join(build, 'share', 'tavora')
    files = [os.path.join(share, f) for f in ('demo-head.model', 'demo.tree', 'demo.sequence')]
    reference = cpp(build, share)
    view = min(python_steps(tavora.Engine(*files), None) for _ in range(RUNS))
    engine = tavora.Engine(*files)
    frames = numpy.empty((FRAMES, engine.vertex_count, 3), dtype=numpy.float32)
    copied = min(python_steps(tavora.Engine(*files), frames) for _ in range(RUNS))
    print(f'{FRAMES} frames of the demo head ({engine.vertex_count} vertices), best of {RUNS}:')
    print(f'  C++ host                        {reference * 1e3:8.1f} ms')
    print(f'  Python step(), the host buffer  {view * 1e3:8.1f} ms  ({view / reference:.3f} x)')
    print(f'  Python step() copied into NumPy {copied * 1e3:8.1f} ms  ({copied / reference:.3f} x)')


main()
