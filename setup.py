# Builds the Python package tavora with the project's CMake and installs
# what it lays out in the build (build/python/tavora): the extension module,
# the package's Python files and stubs. For the Python that runs this.
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, 'cmake'))
        subprocess.check_call(['cmake', '-S', ROOT, '-B', build, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
                               '-DTAVORA_BUILD_TESTS=OFF', '-DTAVORA_BUILD_PYTHON=ON',
                               f'-DPython3_EXECUTABLE={sys.executable}'])
        subprocess.check_call(['cmake', '--build', build, '--target', 'tavora_python', '-j',
                               os.environ.get('JOBS', str(os.cpu_count() or 2))])
        package = os.path.join(build, 'python', 'tavora')
        if not os.path.isdir(package):
            sys.exit('the build made no Python package: is pybind11-dev installed? (see script/lib.sh)')
        shutil.copytree(package, os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name))), dirs_exist_ok=True)


def version():
    with open(os.path.join(ROOT, 'CMakeLists.txt')) as f:
        return re.search(r'project\(Tavora VERSION ([0-9.]+)', f.read()).group(1)


setup(
    name='tavora',
    version=version(),
    description='The Tavora facial-animation engine and its speech, lip-sync and import pipelines',
    packages=[],
    ext_modules=[Extension('tavora._tavora', sources=[])],
    cmdclass={'build_ext': CMakeBuild},
    python_requires='>=3.9',
    install_requires=['numpy'],
    zip_safe=False,
)
