# What the tests of the Python package share: the tool and the reference
# host built beside the package (CTest passes their paths), and a scratch
# folder with the demo head's files that `tavora demo` writes once.
import os
import subprocess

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
