# The pipelines' progress callback: the fractions each stage reports, and an
# exception raised in the callback stopping the work.
import pytest

import tavora

LINE = 'Well, hello there. How are you today? '


class Stop(Exception):
    pass


@pytest.fixture(scope='module')
def speech():
    """Half a minute of speech: long enough for the stages to report on the way."""
    return tavora.say(LINE * 12)


def stages(calls):
    """{stage: [fractions in order]} from the callback's calls."""
    out = {}
    for fraction, stage in calls:
        out.setdefault(stage, []).append(fraction)
    return out


@pytest.mark.parametrize('text, stage', [(None, 'listening'), (LINE * 12, 'aligning')])
def test_lipsync_reports_each_stage_up_to_its_end(speech, text, stage):
    calls = []
    plain = tavora.lipsync(speech.audio, text=text, sample_rate=speech.sample_rate)
    result = tavora.lipsync(speech.audio, text=text, sample_rate=speech.sample_rate,
                            progress=lambda f, s: calls.append((f, s)))
    assert result.cues == plain.cues
    seen = stages(calls)
    assert stage in seen, seen
    for name, fractions in seen.items():
        assert fractions == sorted(fractions), name
        assert fractions[0] == 0.0 and fractions[-1] == 1.0, name
    assert any(0 < f < 1 for f in seen[stage]), seen[stage]


def test_say_reports_its_speaking():
    calls = []
    tavora.say('Hello there.', progress=lambda f, s: calls.append((f, s)))
    assert calls[0] == (0.0, 'speaking') and calls[-1] == (1.0, 'speaking')


def raise_after_start(calls, stop):
    """A callback raising stop at the first report past a stage's start."""
    def progress(fraction, stage):
        calls.append((fraction, stage))
        if fraction > 0:
            raise stop
    return progress


@pytest.mark.parametrize('run', [
    lambda s, p: tavora.lipsync(s.audio, sample_rate=s.sample_rate, progress=p),
    lambda s, p: tavora.lipsync(s.audio, text=LINE * 12, sample_rate=s.sample_rate, progress=p),
    # Long enough that espeak-ng is stopped within the synthesis.
    lambda s, p: tavora.say(LINE * 100, progress=p),
], ids=['listening', 'aligning', 'speaking'])
def test_raising_in_the_callback_stops_the_work(speech, run):
    calls, stop = [], Stop('stopped by the caller')
    with pytest.raises(Stop) as raised:
        run(speech, raise_after_start(calls, stop))
    assert raised.value is stop
    # The raising call was the last.
    assert calls[-1][0] > 0 and sum(f > 0 for f, _ in calls) == 1, calls
    # Nothing is left behind: the same work runs to its end afterwards.
    calls.clear()
    run(speech, lambda f, s: calls.append(f))
    assert calls[-1] == 1.0


def test_a_callback_that_is_not_callable_is_an_error():
    with pytest.raises(TypeError):
        tavora.say('Hi.', progress=5)
