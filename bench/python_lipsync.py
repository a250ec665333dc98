# tavora.lipsync through Python against the command on the same recording
# and transcript: a minute of speech that `tavora say` makes. Run pinned:
#   PYTHONPATH=BUILD/python taskset -c N python3 bench/python_lipsync.py BUILD OUT
# Prints the best of five of each, run in turn: the command's wall time (start to exit,
# its files written) and the call's.
import os
import resource
import subprocess
import sys
import time

import tavora

RUNS = 5
SENTENCE = ('The quick brown fox jumps over the lazy dog while the farmer watches from the porch. '
            'She sells sea shells by the sea shore, and the shells she sells are surely sea shells. ')


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def main():
    build, out = sys.argv[1], sys.argv[2]
    tool = os.path.join(build, 'bin', 'tavora')
    os.makedirs(out, exist_ok=True)
    text = SENTENCE * 6
    wav = os.path.join(out, 'speech.wav')
    if not os.path.exists(wav):
        subprocess.run([tool, 'say', text, '--size', '16', '--out', out], check=True, capture_output=True)
    # Alternated, so that a change of the machine's load falls on both.
    # CPU time besides wall time: on a loaded machine it is the steadier.
    command, python, command_cpu, python_cpu = [], [], [], []
    for _ in range(RUNS):
        start, used = time.perf_counter(), children_cpu()
        subprocess.run([tool, 'lipsync', wav, '--text', text, '--out', os.path.join(out, 'c.sequence'),
                        '--cues', os.path.join(out, 'c.json')], check=True, capture_output=True)
        command.append(time.perf_counter() - start)
        command_cpu.append(children_cpu() - used)
        start, used = time.perf_counter(), time.process_time()
        result = tavora.lipsync(wav, text=text)
        python.append(time.perf_counter() - start)
        python_cpu.append(time.process_time() - used)
    print(f'lip sync of {result.seconds:.1f} s of speech with its transcript ({result.method}), best of {RUNS}, in turn:')
    print(f'  tavora lipsync     {min(command):7.3f} s')
    print(f'  tavora.lipsync()   {min(python):7.3f} s  ({min(python) / min(command) - 1:+.1%})')
    print(f'  CPU time: command {min(command_cpu):.3f} s, Python {min(python_cpu):.3f} s '
          f'({min(python_cpu) / min(command_cpu) - 1:+.1%})')
    print('  every run: command ' + ', '.join(f'{t:.3f}' for t in command) + '; python ' + ', '.join(f'{t:.3f}' for t in python))


main()
