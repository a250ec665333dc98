// The demo's rig and player page, end to end:
//   node player_test.mjs validate TAVORA OUT   the Khronos validator on the
//        demo's rig, a compressed rig and a rig of points: no error, no warning
//   node player_test.mjs browser TAVORA OUT    the page in headless Chromium,
//        served from a local port, at a closed and an open viseme
// TAVORA_PLAYER_MODULES names the folder with the npm packages.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';

import { check, failures, findChromium, finish, headlessFlags, serve, toolRunner } from './page_test_support.mjs';

const [mode, tavora, out] = process.argv.slice(2);
const run = toolRunner(tavora);

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
const printed = run(['demo', '--out', out, '--size', '64']);

if (mode === 'validate') {
  const require = createRequire(join(process.env.TAVORA_PLAYER_MODULES, '/'));
  const validator = require('gltf-validator');
  const compressed = join(out, 'compressed.glb');
  run(['play', '--model', join(out, 'demo-head.model'), '--tree', join(out, 'demo.tree'), '--sequence',
    join(out, 'demo.sequence'), '--compress', '--out', compressed]);
  // A model without a faces file: its vertices as points.
  const points = join(out, 'points');
  mkdirSync(points);
  writeFileSync(join(points, 'head.model'), readFileSync(join(out, 'demo-head.model')));
  run(['play', '--model', join(points, 'head.model'), '--tree', join(out, 'demo.tree'), '--sequence',
    join(out, 'demo.sequence'), '--fps', '10', '--out', join(points, 'points.glb')]);
  for (const file of [join(out, 'demo.glb'), compressed, join(points, 'points.glb')]) {
    const report = await validator.validateBytes(new Uint8Array(readFileSync(file)), { maxIssues: 50 });
    const { numErrors, numWarnings, messages } = report.issues;
    for (const m of messages.filter((m) => m.severity <= 1)) console.log(`  ${m.code} ${m.pointer ?? ''}: ${m.message}`);
    check(numErrors === 0 && numWarnings === 0, `${file}: ${numErrors} errors, ${numWarnings} warnings`);
  }
  const plain = statSync(join(out, 'demo.glb')).size, small = statSync(compressed).size;
  console.log(`rig ${(plain / 1e6).toFixed(2)} MB, compressed ${(small / 1e6).toFixed(2)} MB`);
  check(plain <= 2.7e6, 'the demo rig is at most 2.7 MB');
  check(small < plain / 2, 'compression halves it at least');
} else if (mode === 'browser') {
  check(/python3 -m http\.server/.test(printed), 'the tool says how to open the page');
  await browserTest(out, ['closed', 'open']);
  await lipsAgainstFrame(out);
  // The compressed rig, as three.js decodes it.
  const packed = join(out, 'compressed');
  run(['demo', '--out', packed, '--size', '64', '--compress']);
  await browserTest(packed, ['open']);
  // With speech audio beside it (one second of silence): the page loads it.
  writeFileSync(join(packed, 'speech.wav'), silentWav(16000, 1));
  const config = JSON.parse(readFileSync(join(packed, 'player.json'), 'utf8'));
  writeFileSync(join(packed, 'player.json'), JSON.stringify({ ...config, audio: 'speech.wav' }));
  await browserTest(packed, ['closed']);
} else {
  throw new Error(`unknown mode ${mode}`);
}
finish();

async function browserTest(folder, names) {
  const browser = findChromium();
  const reports = [];
  const server = await serve(folder, (url, body) => { if (url === '/report') reports.push(JSON.parse(body)); });
  const port = server.port;

  // A closed and an open viseme: the middle of the longest PP and aa.
  const config = JSON.parse(readFileSync(join(folder, 'player.json'), 'utf8'));
  const middleOf = (code) => {
    const all = config.visemes.filter((v) => v.text === code).sort((a, b) => (b.end - b.start) - (a.end - a.start));
    return (all[0].start + all[0].end) / 2;
  };
  const shots = {};
  const times = { closed: middleOf('PP'), open: middleOf('aa') };
  for (const name of names) {
    const time = times[name];
    const png = join(folder, `shot-${name}.png`);
    const profile = join(folder, `profile-${name}`);
    const args = [...headlessFlags(profile, 640, 640), '--virtual-time-budget=20000', `--screenshot=${png}`,
      `http://127.0.0.1:${port}/index.html?t=${time.toFixed(3)}&report=1`];
    const before = reports.length;
    const log = await runBrowser(browser, args);
    rmSync(profile, { recursive: true, force: true });
    // The report may still be on its way when the browser has exited.
    for (let i = 0; i < 300 && reports.length === before; ++i) await new Promise((r) => setTimeout(r, 100));
    const report = reports[before];
    const failedBefore = failures.length;
    check(report !== undefined, `${name} (t = ${time.toFixed(3)} s): the page reported its pose`);
    check(existsSync(png), `${name}: a screenshot`);
    if (!report || !existsSync(png)) { console.log(log); continue; }
    check(report.errors.length === 0, `${name}: the page logged no error ${report.errors.join(' | ')}`);
    check(!/Uncaught|CONSOLE.*[Ee]rror/.test(log), `${name}: the browser logged no script error`);
    check(report.viseme === (name === 'closed' ? 'PP' : 'aa'), `${name}: the caption shows the viseme (${report.viseme})`);
    check(report.sentence.length > 0, `${name}: the caption shows the sentence`);
    if (failures.length > failedBefore) console.log(log);
    shots[name] = { report, image: decodePng(readFileSync(png)) };
  }
  server.close();

  for (const [name, { report, image }] of Object.entries(shots)) {
    // The model (head and shoulders) takes a sensible part of the view,
    // and the picture shows it: pixels that are not background.
    const [x0, y0, x1, y1] = report.boxes.model;
    const share = ((x1 - x0) * (y1 - y0)) / (report.width * report.height);
    check(share > 0.2 && share < 0.95, `${name}: the model covers ${(share * 100).toFixed(0)}% of the view`);
    const drawn = coverage(image);
    check(drawn > 0.15 && drawn < 0.9, `${name}: ${(drawn * 100).toFixed(0)}% of the pixels show the model`);
  }
  if (!shots.closed || !shots.open) return;
  // The mouth: each picture cut at its own lips box, compared cell by cell.
  const a = crop(shots.closed), b = crop(shots.open);
  let diff = 0;
  for (let i = 0; i < a.length; ++i) diff += Math.abs(a[i] - b[i]);
  diff /= a.length;
  check(diff > 25, `the mouth differs between the closed and the open viseme (mean difference ${diff.toFixed(1)} of 255)`);
  const height = (s) => s.report.boxes.lips[3] - s.report.boxes.lips[1];
  check(height(shots.open) > 1.3 * height(shots.closed),
    `the lips are taller open (${height(shots.open).toFixed(1)} px) than closed (${height(shots.closed).toFixed(1)} px)`);
}

// Runs the browser to its end; resolves to what it printed.
function runBrowser(browser, args) {
  return new Promise((resolve) => {
    const child = spawn(browser, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let text = '';
    child.stdout.on('data', (d) => { text += d; });
    child.stderr.on('data', (d) => { text += d; });
    // Generous: a busy machine can take minutes to start the browser.
    const timer = setTimeout(() => child.kill('SIGKILL'), 300000);
    child.on('close', () => { clearTimeout(timer); resolve(text); });
  });
}

// The page's lips against the PNG frame of the same moment, both drawn
// with the frames' camera: the lip-coloured pixels of one lie within two
// pixels of the other's, and there are as many (a zigzag of lip triangles
// poking into the skin, or lips that are not where the engine put them,
// would fail one or the other).
async function lipsAgainstFrame(folder) {
  // At a frame in the middle of the sentence's longest "PP": the lips
  // closed, so that their outline, not the open mouth's shading (which the
  // page and the frames light differently), is what is compared.
  const config = JSON.parse(readFileSync(join(folder, 'player.json'), 'utf8'));
  const longest = config.visemes.filter((v) => v.text === 'PP').sort((a, b) => (b.end - b.start) - (a.end - a.start))[0];
  const size = 480, fps = 30, time = Math.round(((longest.start + longest.end) / 2) * fps) / fps;
  const frames = join(folder, 'lip-frames');
  run(['play', '--model', join(folder, 'demo-head.model'), '--tree', join(folder, 'demo.tree'), '--sequence',
    join(folder, 'demo.sequence'), '--size', String(size), '--out', frames]);
  const frame = decodePng(readFileSync(join(frames, `frame_${String(Math.round(time * fps)).padStart(4, '0')}.png`)));
  // The frames' camera on the demo head at rest (eye (62, 16, 1) cm looking
  // at (0, 0, -5.5), 0.56 rad tall) in the file's axes and metres. The
  // frames' camera follows the eyes as the head moves; the masks below are
  // compared with their centroids made to coincide.
  const gltf = ([x, y, z]) => [y / 100, z / 100, x / 100].join(',');
  const camera = `eye=${gltf([62, 16, 1])}&target=${gltf([0, 0, -5.5])}&fov=${(0.56 * 180 / Math.PI).toFixed(4)}`;
  const server = await serve(folder);
  const png = join(folder, 'shot-lips.png'), profile = join(folder, 'profile-lips');
  await runBrowser(findChromium(), [...headlessFlags(profile, size, size), '--virtual-time-budget=20000',
    `--screenshot=${png}`, `http://127.0.0.1:${server.port}/index.html?t=${time}&${camera}`]);
  server.close();
  rmSync(profile, { recursive: true, force: true });
  check(existsSync(png), 'lips: a screenshot with the frames\' camera');
  if (!existsSync(png)) return;
  const page = decodePng(readFileSync(png));
  // Lip pixels: lit and far redder than the skin (lips are about twice as
  // red as green, the skin 1.3 times).
  const mask = (image) => {
    const out = new Uint8Array(size * size);
    for (let i = 0; i < size * size; ++i) {
      const r = image.data[4 * i], g = image.data[4 * i + 1];
      out[i] = r > 90 && r > 1.6 * g ? 1 : 0;
    }
    return out;
  };
  const centroid = (m) => {
    let x = 0, y = 0, n = 0;
    for (let i = 0; i < m.length; ++i) if (m[i]) { x += i % size; y += Math.floor(i / size); ++n; }
    return [x / n, y / n];
  };
  const shift = (m, dx, dy) => {
    const out = new Uint8Array(size * size);
    for (let i = 0; i < m.length; ++i) {
      if (!m[i]) continue;
      const x = (i % size) + dx, y = Math.floor(i / size) + dy;
      if (x >= 0 && y >= 0 && x < size && y < size) out[y * size + x] = 1;
    }
    return out;
  };
  const b = mask(frame), shown = mask(page);
  const [fx, fy] = centroid(b), [px, py] = centroid(shown);
  const a = shift(shown, Math.round(fx - px), Math.round(fy - py));
  console.log(`lips: the page's centroid ${Math.hypot(fx - px, fy - py).toFixed(1)} px from the frame's`);
  const count = (m) => m.reduce((n, v) => n + v, 0);
  // Pixels of m further than reach from every pixel of other.
  const stray = (m, other, reach) => {
    let n = 0;
    for (let y = 0; y < size; ++y)
      for (let x = 0; x < size; ++x) {
        if (!m[y * size + x]) continue;
        let near = false;
        for (let dy = -reach; dy <= reach && !near; ++dy)
          for (let dx = -reach; dx <= reach && !near; ++dx) {
            const u = x + dx, v = y + dy;
            near = u >= 0 && v >= 0 && u < size && v < size && other[v * size + u] === 1;
          }
        if (!near) ++n;
      }
    return n;
  };
  const reach = 2, lips = count(b);
  const out = stray(a, b, reach), missing = stray(b, a, reach);
  console.log(`lips: ${count(a)} page pixels, ${lips} frame pixels; ${out} of the page's beyond ${reach} px of the frame's, ` +
    `${missing} of the frame's beyond ${reach} px of the page's`);
  check(lips > 200, `lips: the frame shows the lips (${lips} pixels)`);
  check(out <= 0.02 * lips && missing <= 0.02 * lips,
    `lips: the page's lip silhouette lies within ${reach} px of the frame's (${out} and ${missing} pixels off)`);
  // Spikes along the edges add lip-coloured area all round.
  check(Math.abs(count(a) - lips) <= 0.05 * lips, `lips: the page shows as much lip as the frame (${count(a)} and ${lips} pixels)`);
  // The skin in the frame's colours: the lights differ, the hue does not.
  // A patch of cheek: its saturation (r - b) / r in both (colour factors
  // written as sRGB instead of linear show it about half as saturated).
  const saturation = (image) => {
    let r = 0, b = 0;
    for (let y = Math.round(size * 0.36); y < size * 0.42; ++y)
      for (let x = Math.round(size * 0.30); x < size * 0.38; ++x) {
        r += image.data[4 * (y * size + x)];
        b += image.data[4 * (y * size + x) + 2];
      }
    return (r - b) / r;
  };
  const [ps, fs] = [saturation(page), saturation(frame)];
  check(fs > 0.2 && Math.abs(ps - fs) < 0.06, `the skin as saturated on the page as in the frame (${ps.toFixed(2)} and ${fs.toFixed(2)})`);
}

// Share of pixels that differ from the page's background colour.
function coverage(image) {
  const bg = [0x1d, 0x21, 0x28];
  let n = 0;
  for (let i = 0; i < image.width * image.height; ++i) {
    const p = i * 4;
    if (Math.abs(image.data[p] - bg[0]) + Math.abs(image.data[p + 1] - bg[1]) + Math.abs(image.data[p + 2] - bg[2]) > 30) ++n;
  }
  return n / (image.width * image.height);
}

// The lips box of a shot resampled to 32 x 16 cells of grey values.
function crop({ report, image }) {
  const sx = image.width / report.width, sy = image.height / report.height;
  const [x0, y0, x1, y1] = report.boxes.lips;
  const cells = [];
  for (let j = 0; j < 16; ++j)
    for (let i = 0; i < 32; ++i) {
      const x = Math.min(image.width - 1, Math.max(0, Math.round((x0 + ((i + 0.5) / 32) * (x1 - x0)) * sx)));
      const y = Math.min(image.height - 1, Math.max(0, Math.round((y0 + ((j + 0.5) / 16) * (y1 - y0)) * sy)));
      const p = (y * image.width + x) * 4;
      cells.push((image.data[p] + image.data[p + 1] + image.data[p + 2]) / 3);
    }
  return cells;
}

// A PNG (8-bit RGB or RGBA, not interlaced) as RGBA pixels.
function decodePng(bytes) {
  let pos = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (pos < bytes.length) {
    const length = bytes.readUInt32BE(pos), type = bytes.toString('latin1', pos + 4, pos + 8);
    const body = bytes.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('unsupported PNG');
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error('unsupported PNG colour type');
    } else if (type === 'IDAT') idat.push(body);
    pos += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels, data = new Uint8Array(width * height * 4);
  let prev = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const cur = new Uint8Array(stride);
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? cur[x - channels] : 0, b = prev[x], c = x >= channels ? prev[x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      cur[x] = v & 255;
    }
    for (let x = 0; x < width; ++x) {
      for (let k = 0; k < 3; ++k) data[(y * width + x) * 4 + k] = cur[x * channels + k];
      data[(y * width + x) * 4 + 3] = channels === 4 ? cur[x * channels + 3] : 255;
    }
    prev = cur;
  }
  return { width, height, data };
}

// A mono 16-bit WAV of silence.
function silentWav(rate, seconds) {
  const samples = rate * seconds, b = Buffer.alloc(44 + 2 * samples);
  b.write('RIFF', 0, 'latin1');
  b.writeUInt32LE(36 + 2 * samples, 4);
  b.write('WAVEfmt ', 8, 'latin1');
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(2 * rate, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36, 'latin1');
  b.writeUInt32LE(2 * samples, 40);
  return b;
}
