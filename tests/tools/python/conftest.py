# What the tests of the Python package share: the tool and the reference
# host built beside the package (CTest passes their paths), and a scratch
# folder with the demo head's files that `tavora demo` writes once.
import os
import pickle
import subprocess
import sys

import pytest


def _env(name):
    value = os.environ.get(name)
    if not value:
        pytest.exit(f'{name} is not set: run these tests through ctest', returncode=2)
    return value


@pytest.fixture(scope='session')
def tool():
    path = _env('TAVORA_TOOL')

    def run(*args, cwd=None):
        done = subprocess.run([path, *map(str, args)], capture_output=True, text=True, cwd=cwd)
        assert done.returncode == 0, f'tavora {" ".join(map(str, args))}:\n{done.stdout}{done.stderr}'
        return done.stdout
    return run


@pytest.fixture(scope='session')
def reference():
    return _env('TAVORA_PYTHON_REFERENCE')


@pytest.fixture(scope='session')
def demo(tmp_path_factory, tool):
    folder = tmp_path_factory.mktemp('demo')
    tool('demo', '--out', folder, '--size', 16)
    return folder


@pytest.fixture(scope='session')
def fresh():
    """Calls tavora.NAME(*args, **kwargs) in a Python process of its own and
    returns the result. espeak-ng keeps state from one synthesis to the next
    within a process, so the same text need not give the same samples twice
    in one process; a command is a process's first synthesis, and so is
    this."""
    code = ('import pickle, sys, tavora\n'
            'name, args, kwargs = pickle.load(sys.stdin.buffer)\n'
            'sys.stdout.buffer.write(pickle.dumps(getattr(tavora, name)(*args, **kwargs)))\n')

    def call(name, *args, **kwargs):
        done = subprocess.run([sys.executable, '-c', code], input=pickle.dumps((name, args, kwargs)),
                              capture_output=True)
        assert done.returncode == 0, done.stderr.decode()
        return pickle.loads(done.stdout)
    return call
