# The engine through Python: the frames bit for bit the C++ host's, the
# vertices the host buffer itself, and the faults as tavora.Error.
import subprocess

import numpy
import pytest

import tavora

FPS = 30
TARGET = (45.0, 6.0, 4.0)  # the reference host's fixed eye target


def load(demo):
    return tavora.Engine(demo / 'demo-head.model', demo / 'demo.tree', demo / 'demo.sequence')


def test_frames_equal_the_cpp_hosts_bit_for_bit(demo, reference):
    frames = 60
    engine = load(demo)
    raw = subprocess.run([reference, str(demo), str(frames), str(FPS), 'raw'], capture_output=True, check=True).stdout
    expected = numpy.frombuffer(raw, dtype=numpy.float32).reshape(frames, engine.vertex_count, 3)
    assert engine.eye_count == 2
    for i in range(frames):
        got = engine.step(round(i * 1000 / FPS), look_at=TARGET)
        assert numpy.array_equal(got, expected[i]), f'frame {i}'
    # The frames move: the comparison is not of rest poses.
    assert numpy.abs(expected[30] - expected[0]).max() > 0.5


def test_vertices_are_the_host_buffer(demo):
    engine = load(demo)
    first = engine.vertices
    before = numpy.array(first)
    stepped = engine.step(2000)
    assert stepped is first and engine.vertices is first
    assert numpy.shares_memory(first, stepped)
    assert first.__array_interface__['data'][0] == stepped.__array_interface__['data'][0]
    assert not numpy.array_equal(before, first), 'the array changed in place'
    assert first.shape == (engine.vertex_count, 3) and first.dtype == numpy.float32
    assert not first.flags.writeable
    # An array kept after its engine is gone still holds the last frame.
    kept = load(demo)
    view, frame = kept.step(1000), numpy.array(kept.vertices)
    del kept
    load(demo).step(3000)
    assert numpy.array_equal(view, frame)


def test_play_is_every_frame_of_step_in_turn(demo):
    # The eyes carry their state from frame to frame: the steps run in order.
    frames = load(demo).play(FPS)
    engine = load(demo)
    assert frames.shape == (-(-engine.length * FPS // 1000), engine.vertex_count, 3)
    for i in range(frames.shape[0]):
        assert numpy.array_equal(frames[i], engine.step(round(i * 1000 / FPS))), f'frame {i}'


def test_pose_eyes_and_joints(demo):
    engine = load(demo)
    rest = numpy.array(engine.pose([]))
    opened = engine.pose([('aa', 1.0)])
    assert numpy.abs(opened - rest).max() > 0.5
    assert 'Eye_L' in engine.joint_names and 'aa' in engine.expression_names
    engine.step(1000, look_at=(45.0, 30.0, 3.0))
    left = engine.joint('eye_l')
    engine.step(1000, look_at=(45.0, -30.0, 3.0))
    right = engine.joint('Eye_L')
    assert left['name'] == 'Eye_L' and left['world'].shape == (4, 4)
    # The eye turns about Z toward the target's side (+Y is the head's left).
    assert left['angles'][0] > right['angles'][0] + 0.1


@pytest.mark.parametrize('call, message', [
    (lambda d: tavora.Engine(d / 'none.model'), 'none.model: cannot open'),
    (lambda d: tavora.Engine(d / 'demo.tree'), 'demo.tree'),
    (lambda d: tavora.Engine(d / 'demo-head.model', sequence=d / 'demo.sequence'), 'give the tree too'),
    (lambda d: tavora.Engine(d / 'demo-head.model', d / 'demo.sequence'), 'demo.sequence'),
    (lambda d: load(d).pose([('nothing', 0.5)]), 'expression nothing: not in the tree'),
    (lambda d: load(d).pose([('aa', 2.0)]), 'expression aa: the value must be in [-1, 1]'),
    (lambda d: load(d).joint('elbow'), 'joint elbow: the model has no joint'),
    (lambda d: load(d).play(0.5), 'fps 0.5'),
])
def test_bad_inputs_raise_the_tools_message(demo, call, message):
    with pytest.raises(tavora.Error) as raised:
        call(demo)
    assert message in str(raised.value)
    assert '\n' not in str(raised.value)
