# tavora.lipsync through Python against the command on the same recording
# and transcript: a minute of speech that `tavora say` makes. Run pinned:
#   PYTHONPATH=BUILD/python taskset -c N python3 bench/python_lipsync.py BUILD OUT
# Prints the best of three of each: the command's wall time (start to exit,
# its files written) and the call's.
import os
import subprocess
import sys
import time

import tavora

RUNS = 3
SENTENCE = ('The quick brown fox jumps over the lazy dog while the farmer watches from the porch. '
            'She sells sea shells by the sea shore, and the shells she sells are surely sea shells. ')


def main():
    build, out = sys.argv[1], sys.argv[2]
    tool = os.path.join(build, 'bin', 'tavora')
    os.makedirs(out, exist_ok=True)
    text = SENTENCE * 6
    wav = os.path.join(out, 'speech.wav')
    if not os.path.exists(wav):
        subprocess.run([tool, 'say', text, '--size', '16', '--out', out], check=True, capture_output=True)
    command = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run([tool, 'lipsync', wav, '--text', text, '--out', os.path.join(out, 'c.sequence'),
                        '--cues', os.path.join(out, 'c.json')], check=True, capture_output=True)
        command.append(time.perf_counter() - start)
    python = []
    for _ in range(RUNS):
        start = time.perf_counter()
        result = tavora.lipsync(wav, text=text)
        python.append(time.perf_counter() - start)
    print(f'lip sync of {result.seconds:.1f} s of speech with its transcript ({result.method}), best of {RUNS}:')
    print(f'  tavora lipsync     {min(command):7.3f} s')
    print(f'  tavora.lipsync()   {min(python):7.3f} s  ({min(python) / min(command) - 1:+.1%})')


main()
