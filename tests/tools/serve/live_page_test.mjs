// The live page in headless Chromium against `tavora live --serve` on
// 127.0.0.1, with a fake microphone playing the speech of `tavora say`:
// the visemes the page applies follow that speech's own cues, as the
// stdin path's frames of the same recording do; "Say" plays sound and
// moves the lips; in both, the rig's head joint turns with the frames'
// head channels and the eyes blink. The page's record (window.tavoraLive)
// is read over the DevTools protocol on a pipe.
//   node live_page_test.mjs TAVORA OUT
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { check, findChromium, finish, headlessFlags, toolRunner } from '../gltf/page_test_support.mjs';

const [tavora, out] = process.argv.slice(2);
const run = toolRunner(tavora);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The six mouth classes of the lip-sync scorer: rest, closed, lip, open, round, tongue.
const coarse = (v) => ({ sil: 0, PP: 1, FF: 2, aa: 3, E: 3, ih: 3, oh: 4, ou: 4 })[v] ?? 5;
const topViseme = (visemes) => Object.entries(visemes).reduce((a, b) => (b[1] > a[1] ? b : a))[0];

// The share of frames (time, top viseme) whose class is the cues' at time + shift.
function agreement(frames, cues, shift) {
  let hits = 0, count = 0;
  for (const { time, top } of frames) {
    const t = time + shift;
    const cue = cues.find((c) => c.start <= t && t < c.end);
    if (!cue) continue;
    count += 1;
    if (coarse(cue.value) === coarse(top)) hits += 1;
  }
  return count ? hits / count : 0;
}

// The best agreement over shifts from -0.3 to 1.5 s: the fake microphone
// starts playing the file when it is opened, before the page's worklet
// takes its first chunk.
function bestAgreement(frames, cues) {
  let best = { score: 0, shift: 0 };
  for (let ms = -300; ms <= 1500; ms += 10) {
    const score = agreement(frames, cues, ms / 1000);
    if (score > best.score) best = { score, shift: ms };
  }
  return best;
}

// The head joint over the frames the page applied: the widest swing of
// one of its angles (radians), the largest distance of an angle from its
// channel's weight times the expression library's range, and the
// strongest blink.
const kHeadRange = { turn: 0.6, nod: 0.3, tilt: 0.25 };
function headMotion(frames) {
  let swing = 0, miss = 0, blink = 0;
  for (const key of Object.keys(kHeadRange)) {
    const angles = frames.map((f) => f.joint[key]);
    swing = Math.max(swing, Math.max(...angles) - Math.min(...angles));
    for (const f of frames) miss = Math.max(miss, Math.abs(f.joint[key] - kHeadRange[key] * ((f.head || {})[key] || 0)));
  }
  for (const f of frames) blink = Math.max(blink, f.blink);
  return { swing, miss, blink };
}

function checkHead(frames, what) {
  const { swing, miss, blink } = headMotion(frames);
  console.log(`${what}: the head joint swings ${swing.toFixed(3)} rad, ${miss.toExponential(1)} rad from its channels; blink up to ${blink.toFixed(2)}`);
  check(swing >= 0.01, `${what}: the head joint turns`);
  check(miss < 1e-3, `${what}: the head joint follows the frames' head channels`);
  check(blink >= 0.5, `${what}: the eyes blink`);
}

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] : NaN;
};

// Where a listened frame's time goes, stage by stage (median / p95 ms):
// the capture worklet to the worker's send of the chunk, the gaps between
// sends, the wait for the lookahead's samples to be sent (the server's
// default, 80 ms), the server and socket to the worker's receipt, the
// worker to the main thread, applying, and the next draw.
const kLookahead = 0.08;
function printBreakdown({ frames, chunks, rate }) {
  const stat = (values) => `${percentile(values, 0.5).toFixed(0)}/${percentile(values, 0.95).toFixed(0)}`;
  const chunkAt = (t) => chunks.find((c) => c.end >= t * rate);
  const timed = frames.filter((f) => f.sent !== undefined && f.drawn !== null && chunkAt(f.time + kLookahead));
  const stages = {
    'worklet to send': chunks.map((c) => c.sent - c.captured),
    'send gap': chunks.slice(1).map((c, i) => c.sent - chunks[i].sent),
    'lookahead sent': timed.map((f) => chunkAt(f.time + kLookahead).sent - f.sent),
    'server to worker': timed.map((f) => f.arrived - chunkAt(f.time + kLookahead).sent),
    'worker to page': timed.map((f) => f.received - f.arrived),
    apply: timed.map((f) => f.at - f.received),
    draw: timed.map((f) => f.drawn - f.at),
    'capture to applied': timed.map((f) => f.at - f.captured),
    'capture to drawn': timed.map((f) => f.drawn - f.captured),
  };
  console.log(`stages (median/p95 ms): ${Object.entries(stages).map(([k, v]) => `${k} ${stat(v)}`).join(', ')}`);
}

// Chromium with the DevTools protocol on fds 3 and 4; evaluate(expression)
// runs it in the page and resolves to its value.
async function openBrowser(url, wav, profile) {
  const flags = [...headlessFlags(profile, 640, 480), '--remote-debugging-pipe', '--use-fake-ui-for-media-stream',
    '--use-fake-device-for-media-stream', `--use-file-for-fake-audio-capture=${wav}`,
    '--autoplay-policy=no-user-gesture-required', 'about:blank'];
  const browser = spawn(findChromium(), flags, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  browser.stderr.on('data', () => {});
  let id = 0, pending = new Map(), text = '';
  browser.stdio[4].on('data', (chunk) => {
    text += chunk.toString('utf8');
    let end;
    while ((end = text.indexOf('\0')) >= 0) {
      const message = JSON.parse(text.slice(0, end));
      text = text.slice(end + 1);
      if (message.id && pending.has(message.id)) { pending.get(message.id)(message); pending.delete(message.id); }
    }
  });
  const send = (method, params = {}, sessionId) => new Promise((resolve) => {
    pending.set(++id, resolve);
    browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  });
  const { result: { targetId } } = await send('Target.createTarget', { url });
  const { result: { sessionId } } = await send('Target.attachToTarget', { targetId, flatten: true });
  const evaluate = async (expression) => {
    const r = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true }, sessionId);
    if (r.error || r.result.exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(r.error || r.result.exceptionDetails)}`);
    return r.result.result.value;
  };
  return { evaluate, close: () => browser.kill('SIGKILL') };
}

async function waitFor(evaluate, expression, ms) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (await evaluate(expression)) return true;
    await sleep(100);
  }
  return false;
}

// The server on a free port (folder: none for the demo head's page).
async function startServer(folder) {
  const args = ['live', '--serve', '127.0.0.1:0', ...(folder ? [folder] : [])];
  const server = spawn(tavora, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  let printed = '';
  const port = await new Promise((resolve, reject) => {
    server.stdout.on('data', (chunk) => {
      printed += chunk;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(printed);
      if (m) resolve(Number(m[1]));
    });
    server.on('exit', (code) => reject(new Error(`the server ended (${code}): ${printed}`)));
  });
  return { port, server };
}

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
const folder = join(out, 'say');
run(['say', 'Thin things move when the big wave comes. Five boys chose a red shoe.', '--out', folder, '--size', '64']);
const wav = join(folder, 'speech.wav');
const cues = JSON.parse(readFileSync(join(folder, 'speech.cues.json'), 'utf8')).mouthCues;
const duration = cues[cues.length - 1].end;

// The same recording through standard input: the reference the page is held to.
const stdin = spawnSync(tavora, ['live'], { input: readFileSync(wav), encoding: 'utf8', maxBuffer: 1 << 26 });
check(stdin.status === 0, 'tavora live reads the recording from standard input');
const stdinFrames = stdin.stdout.trim().split('\n').map((l) => JSON.parse(l)).map((f) => ({ time: f.time, top: topViseme(f.visemes) }));
const reference = agreement(stdinFrames, cues, 0);

const { port, server } = await startServer(folder);
const browser = await openBrowser(`http://127.0.0.1:${port}/`, wav, join(out, 'profile'));
try {
  const { evaluate } = browser;
  check(await waitFor(evaluate, "document.body && document.body.dataset.ready === 'true'", 60000), 'the live page loads the rig');
  console.log(`visemes without a target in the rig: ${(await evaluate('tavoraLive.missing')).join(' ') || 'none'}`);
  check(await evaluate('tavoraLive.headJoint'), 'the page finds the rig\'s head joint');

  await evaluate("document.getElementById('listen').click()");
  await waitFor(evaluate, 'tavoraLive.frames.length > 0', 10000);
  await sleep(duration * 1000 + 300);
  await evaluate("document.getElementById('listen').click()");
  await sleep(800);
  const live = await evaluate('({ frames: tavoraLive.frames.filter((f) => f.mode === "listen"), latencies: tavoraLive.latencies, chunks: tavoraLive.chunks, rate: tavoraLive.rate })');
  const heard = live.frames.filter((f) => f.time <= duration).map((f) => ({ time: f.time, top: f.top }));
  check(heard.length >= 0.8 * duration * 30, `the page applied ${heard.length} frames of ${duration.toFixed(2)} s of speech`);
  const best = bestAgreement(heard, cues);
  console.log(`coarse agreement with the cues: page ${best.score.toFixed(3)} (shift ${best.shift} ms), stdin ${reference.toFixed(3)}`);
  check(best.score >= 0.6 && best.score >= reference - 0.12, 'the visemes the page applied follow the recording as the stdin path does');
  checkHead(live.frames, 'Listen');
  const l = live.latencies;
  console.log(`frame latency in the page (sample sent to its frame applied): median ${percentile(l, 0.5).toFixed(0)} ms, p95 ${percentile(l, 0.95).toFixed(0)} ms over ${l.length} frames`);
  printBreakdown(live);

  await evaluate("document.getElementById('text').value = 'Hello, how are you today? I hope the weather is fine.'");
  await evaluate("document.getElementById('say').click()");
  check(await waitFor(evaluate, 'tavoraLive.says.length === 1 && tavoraLive.says[0].said !== null && tavoraLive.says[0].lips !== null && tavoraLive.says[0].sound !== null', 20000),
    '"Say" plays sound and moves the lips');
  await sleep(1000);  // the frames after the last sent, as the sound plays out
  const say = await evaluate('tavoraLive.says[0]');
  const said = await evaluate('tavoraLive.frames.filter((f) => f.mode === "say")');
  const shapes = [...new Set(said.map((f) => f.top))];
  check(shapes.filter((v) => v !== 'sil').length >= 3, `the lips took the shapes ${shapes.join(' ')} as the line was spoken`);
  checkHead(said, 'Say');
  console.log(`"Say" to first sound ${(say.sound - say.click).toFixed(0)} ms, to moving lips ${(say.lips - say.click).toFixed(0)} ms`);
  const errors = await evaluate('tavoraLive.errors');
  check(errors.length === 0, `no errors in the page${errors.length ? `: ${errors.join(' | ')}` : ''}`);
} finally {
  browser.close();
  server.kill('SIGTERM');
}

// Without a folder: the demo head, with a target for every viseme, says a line.
const demo = await startServer(null);
const demoBrowser = await openBrowser(`http://127.0.0.1:${demo.port}/`, wav, join(out, 'profile-demo'));
try {
  const { evaluate } = demoBrowser;
  check(await waitFor(evaluate, "document.body && document.body.dataset.ready === 'true'", 60000), 'the demo head\'s live page loads');
  const missing = await evaluate('tavoraLive.missing');
  check(missing.length === 0, `the demo head's rig has every viseme${missing.length ? ` but ${missing.join(' ')}` : ''}`);
  await evaluate("document.getElementById('text').value = 'Five boys chose a red shoe.'");
  await evaluate("document.getElementById('say').click()");
  check(await waitFor(evaluate, 'tavoraLive.says.length === 1 && tavoraLive.says[0].lips !== null', 20000),
    'the demo head says the line');
} finally {
  demoBrowser.close();
  demo.server.kill('SIGTERM');
}
finish();
