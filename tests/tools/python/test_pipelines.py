# The pipelines through Python give what the commands write for the same
# inputs, and refuse bad inputs with the commands' messages.
import json
import wave

import numpy
import pytest

import tavora

TEXT = 'Well, hello there. How are you today?'
MRFIXIT = '/usr/share/assimp/models/IQM/mrfixit.iqm'
BOX = '/usr/share/assimp/models/OBJ/box.obj'


def read_wav(path):
    with wave.open(str(path)) as w:
        return numpy.frombuffer(w.readframes(w.getnframes()), dtype=numpy.int16), w.getframerate()


@pytest.fixture(scope='module')
def said(tmp_path_factory, tool):
    out = tmp_path_factory.mktemp('say')
    tool('say', TEXT, '--voice', 'en-us+f3', '--rate', 160, '--seed', 3, '--size', 16, '--out', out)
    return out


def test_say_equals_the_command(said, fresh):
    speech = fresh('say', TEXT, voice='en-us+f3', rate=160, seed=3)
    samples, rate = read_wav(said / 'speech.wav')
    assert speech.sample_rate == rate
    assert numpy.array_equal(speech.audio, samples)
    assert speech.sequence == (said / 'speech.sequence').read_bytes()
    assert speech.cues == json.loads((said / 'speech.cues.json').read_text())
    assert {c['value'] for c in speech.cues['mouthCues']} <= set(tavora.VISEMES)


@pytest.mark.parametrize('transcript', [TEXT, None])
def test_lipsync_equals_the_command(said, tool, fresh, tmp_path, transcript):
    wav = said / 'speech.wav'
    args = ['lipsync', wav, '--out', tmp_path / 'c.sequence', '--cues', tmp_path / 'c.json', '--seed', 5]
    tool(*args, *(['--text', transcript] if transcript else []))
    expected = json.loads((tmp_path / 'c.json').read_text())
    from_file = fresh('lipsync', wav, text=transcript, seed=5)
    samples, rate = read_wav(wav)
    from_samples = fresh('lipsync', samples, text=transcript, sample_rate=rate, seed=5)
    for result in (from_file, from_samples):
        assert result.cues == expected
        assert result.sequence == (tmp_path / 'c.sequence').read_bytes()
    assert from_file.methods == expected['methods']
    assert from_file.methods[0]['method'] == ('aligned' if transcript else 'recognized')


def test_import_equals_the_command(tool, tmp_path):
    options = dict(forward='+X', scale=23.0, landmarks=str(_landmarks()))
    tool('import', MRFIXIT, '--forward', '+X', '--scale', 23, '--landmarks', options['landmarks'], '--out', tmp_path / 'cmd')
    head = tavora.import_head(MRFIXIT, out=tmp_path / 'py', **options)
    for name in ('model', 'faces', 'tree'):
        assert getattr(head, name) == (tmp_path / 'cmd' / f'head.{name}').read_bytes(), name
        assert (tmp_path / 'py' / f'head.{name}').read_bytes() == getattr(head, name)
    assert head.report and not head.guessed_landmarks


def test_play_writes_the_commands_glb(demo, tool, tmp_path):
    files = [demo / 'demo-head.model', demo / 'demo.tree', demo / 'demo.sequence']
    for kind in ('rig', 'bake'):
        tool('play', '--model', files[0], '--tree', files[1], '--sequence', files[2], '--gltf', kind,
             '--out', tmp_path / f'cmd-{kind}.glb')
        lines = tavora.play(*files, out=tmp_path / f'py-{kind}.glb', gltf=kind)
        assert (tmp_path / f'py-{kind}.glb').read_bytes() == (tmp_path / f'cmd-{kind}.glb').read_bytes(), kind
        assert 'py-' in lines
    frames = tavora.play(*files, fps=24)
    assert frames.shape[1:] == (tavora.Engine(files[0]).vertex_count, 3)


def _landmarks():
    import pathlib
    return pathlib.Path(__file__).parent.parent / 'import' / 'mrfixit-landmarks.json'


@pytest.mark.parametrize('call, error, message', [
    (lambda d: tavora.say(''), tavora.Error, 'the text is empty'),
    (lambda d: tavora.say('Hi.', rate=20), tavora.Error, "--rate 20: outside espeak-ng's range"),
    (lambda d: tavora.say('Hi.', voice='xx-nothing'), tavora.Error, 'espeak-ng has no such voice'),
    (lambda d: tavora.say('Hi.', tree=d / 'none.tree'), tavora.Error, 'none.tree: no such file'),
    (lambda d: tavora.lipsync(d / 'none.wav'), tavora.Error, 'none.wav'),
    (lambda d: tavora.lipsync(d / 'demo.tree'), tavora.Error, 'demo.tree'),
    (lambda d: tavora.lipsync(numpy.zeros(100, numpy.float32)), tavora.Error, 'give its sample_rate'),
    (lambda d: tavora.lipsync(numpy.zeros(100, numpy.float32), sample_rate=5), tavora.Error, 'sample rate, 5 Hz'),
    (lambda d: tavora.lipsync(numpy.zeros((2, 100), numpy.float32), sample_rate=16000), tavora.Error,
     'one channel'),
    (lambda d: tavora.lipsync(numpy.zeros(0, numpy.float32), sample_rate=16000), tavora.Error, 'no samples'),
    (lambda d: tavora.import_head(d / 'none.obj'), tavora.Error, 'none.obj'),
    (lambda d: tavora.import_head(BOX), tavora.ImportRefused, 'does not look like a head'),
    (lambda d: tavora.play(d / 'demo-head.model', d / 'demo.tree', d / 'demo.sequence', out=d / 'x.glb',
                           gltf='fbx'), tavora.Error, 'gltf fbx: must be rig or bake'),
])
def test_bad_inputs_raise_the_tools_message(demo, call, error, message):
    with pytest.raises(error) as raised:
        call(demo)
    assert message in str(raised.value)
    assert '\n' not in str(raised.value)
