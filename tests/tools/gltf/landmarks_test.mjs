// The landmark page of an imported head, driven in headless Chromium over
// the DevTools protocol (on a pipe) with real mouse input:
//   node landmarks_test.mjs TAVORA OUT
// (TAVORA_PLAYER_MODULES names the folder with the npm packages.)
// The head is the demo head written as an OBJ of the test's own, z up, the
// face along -x, in millimetres, so that every axis and the unit change on
// the way into the page and back. The test removes the nose tip, places it
// again with a click, drags a mouth corner, places an eye centre, saves
// landmarks.json and imports the mesh again with it: the points come back
// where they were put, on the mesh's surface in the file's coordinates.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

import { check, findChromium, finish, headlessFlags, serve, toolRunner } from './page_test_support.mjs';

const [tavora, out] = process.argv.slice(2);
const run = toolRunner(tavora);

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

// The demo head at rest, from a baked glTF file (the first of its frames),
// turned into the OBJ's axes: glTF +x (the head's left) -> -y, +y (up) ->
// +z, +z (forward) -> -x; metres -> millimetres.
run(['demo', '--out', join(out, 'demo'), '--size', '32']);
run(['play', '--model', join(out, 'demo/demo-head.model'), '--tree', join(out, 'demo/demo.tree'), '--sequence',
  join(out, 'demo/demo.sequence'), '--gltf', 'bake', '--fps', '1', '--out', join(out, 'baked.glb')]);
const mesh = readGlbMesh(readFileSync(join(out, 'baked.glb')));
const vertices = mesh.positions.map(([x, y, z]) => [-z * 1000, -x * 1000, y * 1000]);
const obj = vertices.map((v) => `v ${v.join(' ')}`).concat(mesh.triangles.map((t) => `f ${t.map((i) => i + 1).join(' ')}`));
writeFileSync(join(out, 'head.obj'), obj.join('\n') + '\n');
const importArgs = [join(out, 'head.obj'), '--up', '+Z', '--forward', '-X', '--scale', '0.1'];
const folder = join(out, 'imported');
const printed = run(['import', ...importArgs, '--out', folder]);
check(/python3 -m http\.server 8000 --directory .* and open http:\/\/localhost:8000\/landmarks\.html/.test(printed),
  'the import says how to open the landmark page');
const used = pagePoints(folder);
const validator = createRequire(join(process.env.TAVORA_PLAYER_MODULES, '/'))('gltf-validator');
const { issues } = await validator.validateBytes(new Uint8Array(readFileSync(join(folder, 'landmarks.glb'))), { maxIssues: 20 });
for (const m of issues.messages.filter((m) => m.severity <= 1)) console.log(`  ${m.code} ${m.pointer ?? ''}: ${m.message}`);
check(issues.numErrors === 0 && issues.numWarnings === 0, `landmarks.glb: ${issues.numErrors} errors, ${issues.numWarnings} warnings`);

const downloads = join(out, 'downloads');
mkdirSync(downloads);
const server = await serve(folder);
const browser = launch(findChromium(), [...headlessFlags(join(out, 'profile'), 1000, 700), 'about:blank']);
let saved = null;
try {
  const page = await browser.page();
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  await page.send('Page.navigate', { url: `http://127.0.0.1:${server.port}/landmarks.html` });
  await waitFor(page, 'document.body?.dataset.ready === "true" || Boolean(document.body?.dataset.errors)');
  const state = () => page.eval('({ errors: document.body.dataset.errors || "", missing: document.body.dataset.missing, ' +
    'selected: document.body.dataset.selected, save: !document.getElementById("save").disabled })');
  let s = await state();
  check(s.errors === '', `the page loaded without an error ${s.errors}`);
  check(s.missing === '' && s.save, 'every point the import used is shown and saving is allowed');

  // The labels beside the markers: every shown one on the screen, none
  // covering another, however near their markers lie (the lids and the
  // eye corners of one eye are a few pixels apart).
  const labelsOverlapping = () => page.eval(`(() => {
    const shown = [...document.querySelectorAll('.label')].filter((l) => l.style.display !== 'none')
      .map((l) => [l.dataset.name, l.getBoundingClientRect()]);
    const pairs = [];
    for (let i = 0; i < shown.length; ++i)
      for (let j = i + 1; j < shown.length; ++j) {
        const a = shown[i][1], b = shown[j][1];
        const cover = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        if (cover) pairs.push(shown[i][0] + ' and ' + shown[j][0]);
      }
    return { shown: shown.length, pairs };
  })()`);
  const labels = await labelsOverlapping();
  check(labels.shown >= 20 && labels.pairs.length === 0,
    `${labels.shown} labels are shown and none covers another (${labels.pairs.join(', ')})`);

  // A marker's place on the screen: where its label starts.
  const markerAt = (name) => page.eval(`(() => { const l = document.querySelector('.label[data-name="${name}"]');
    return l.style.display === 'none' ? null : [parseFloat(l.style.left), parseFloat(l.style.top)]; })()`);
  const buttonAt = (selector) => page.eval(`(() => { const r = document.querySelector('${selector}').getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
  const click = async ([x, y]) => {
    await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
    await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: 1 });
    await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount: 1 });
    await frames(page);
  };

  // The nose tip: removed (the page says it is missing and refuses to
  // save), then placed a few pixels below where it was.
  const nose = await markerAt('nose_tip');
  check(nose !== null, 'the nose tip has a marker on the screen');
  await click(await buttonAt('#points button[data-name="nose_tip"]'));
  await click(await buttonAt('#remove'));
  s = await state();
  check(s.missing === 'nose_tip' && !s.save, `a removed required point is listed as missing (${s.missing}) and blocks saving`);
  await click([nose[0], nose[1] + 6]);
  s = await state();
  check(s.missing === '' && s.save, 'a click on the mesh places it');

  // A mouth corner dragged by its marker.
  const corner = await markerAt('mouth_corner_left');
  await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: corner[0], y: corner[1], button: 'left', buttons: 1, clickCount: 1 });
  for (let i = 1; i <= 5; ++i)
    await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: corner[0] + 2 * i, y: corner[1] + i, button: 'left', buttons: 1 });
  await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: corner[0] + 10, y: corner[1] + 5, button: 'left', buttons: 0, clickCount: 1 });
  await frames(page);
  const moved = await markerAt('mouth_corner_left');
  check(Math.hypot(moved[0] - corner[0] - 10, moved[1] - corner[1] - 5) < 2, 'the dragged marker follows the mouse');

  // The left eye's centre, clicked on the eye where its marker was.
  const eye = await markerAt('eye_left');
  await click(await buttonAt('#points button[data-name="eye_left"]'));
  await click(eye);

  const shot = await page.send('Page.captureScreenshot', { format: 'png' });
  writeFileSync(join(out, 'landmarks.png'), Buffer.from(shot.data, 'base64'));
  const done = browser.once((m) => m.method === 'Browser.downloadProgress' && m.params.state !== 'inProgress');
  await click(await buttonAt('#save'));
  let timer;
  const progress = await Promise.race([done, new Promise((resolve) => { timer = setTimeout(() => resolve(null), 20000); })]);
  clearTimeout(timer);
  check(progress && progress.params.state === 'completed', 'the page saves a file');
  s = await state();
  check(s.errors === '', `the page logged no error ${s.errors}`);
  if (existsSync(join(downloads, 'landmarks.json'))) saved = JSON.parse(readFileSync(join(downloads, 'landmarks.json'), 'utf8'));
} finally {
  await browser.close();
  server.close();
}

if (saved) {
  const names = Object.keys(used);
  check(Object.keys(saved).join() === 'points' && Object.keys(saved.points).sort().join() === names.sort().join() &&
    Object.values(saved.points).every((p) => p.length === 3 && p.every(Number.isFinite)),
  'landmarks.json is {"points": {name: [x, y, z]}} with every point');
  const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  const kept = names.filter((n) => !['nose_tip', 'mouth_corner_left', 'eye_left'].includes(n));
  const worst = Math.max(...kept.map((n) => distance(saved.points[n], used[n])));
  check(worst < 1e-3, `the points left alone are saved where they were (${worst.toExponential(1)} mm at most)`);
  for (const name of ['nose_tip', 'mouth_corner_left']) {
    const p = saved.points[name];
    const gap = surfaceDistance(p, vertices, mesh.triangles);
    const shift = distance(p, used[name]);
    check(gap < 0.01, `${name} lies on the surface in the file's coordinates (${gap.toFixed(4)} mm off)`);
    check(shift > 0.1 && shift < 15, `${name} moved to where it was put (${shift.toFixed(2)} mm)`);
  }
  // Clicked where its marker was, the eye's centre comes back an eyeball's
  // radius (12.5 mm) behind the eye's front, not on it: inside the mesh
  // (whose eye socket passes close behind the centre).
  const eyeDepth = surfaceDistance(saved.points.eye_left, vertices, mesh.triangles);
  const eyeShift = distance(saved.points.eye_left, used.eye_left);
  check(eyeDepth > 0.5 && eyeShift < 2,
    `the eye centre lies inside, ${eyeDepth.toFixed(1)} mm below the surface and ${eyeShift.toFixed(1)} mm from where it was`);

  // The round trip: the import reads the file and uses those points.
  writeFileSync(join(out, 'landmarks.json'), JSON.stringify(saved));
  const again = run(['import', ...importArgs, '--landmarks', join(out, 'landmarks.json'), '--out', join(out, 'again')]);
  check(/landmarks: read from/.test(again), 'tavora import --landmarks reads the saved file');
  const back = pagePoints(join(out, 'again'));
  const drift = Math.max(...names.map((n) => distance(back[n], saved.points[n])));
  check(drift < 1e-3, `the import uses the saved points (${drift.toExponential(1)} mm at most)`);
}
finish();

// The points the import used, by name, in the file's coordinates.
function pagePoints(dir) {
  const config = JSON.parse(readFileSync(join(dir, 'landmarks-page.json'), 'utf8'));
  return Object.fromEntries(config.points.map((p) => [p.name, p.position]));
}

// The first mesh of a .glb: the positions of its first primitive with the
// node's rotation and scale applied, and every primitive's triangles.
function readGlbMesh(bytes) {
  const jsonLength = bytes.readUInt32LE(12);
  const gltf = JSON.parse(bytes.toString('utf8', 20, 20 + jsonLength));
  const bin = bytes.subarray(20 + jsonLength + 8);
  const read = (index, Type, size) => {
    const accessor = gltf.accessors[index], view = gltf.bufferViews[accessor.bufferView];
    const start = (view.byteOffset ?? 0) + (accessor.byteOffset ?? 0);
    const values = new Type(bin.buffer.slice(bin.byteOffset + start, bin.byteOffset + start + accessor.count * size * Type.BYTES_PER_ELEMENT));
    return Array.from({ length: accessor.count }, (_, i) => Array.from(values.subarray(i * size, (i + 1) * size)));
  };
  const primitives = gltf.meshes[0].primitives;
  const node = gltf.nodes.find((n) => n.mesh === 0);
  const [qx, qy, qz, qw] = node.rotation ?? [0, 0, 0, 1];
  const scale = node.scale ?? [1, 1, 1];
  const rotate = ([x, y, z]) => {
    // v + 2w (q x v) + 2 q x (q x v)
    const cx = qy * z - qz * y, cy = qz * x - qx * z, cz = qx * y - qy * x;
    return [x + 2 * (qw * cx + qy * cz - qz * cy), y + 2 * (qw * cy + qz * cx - qx * cz), z + 2 * (qw * cz + qx * cy - qy * cx)];
  };
  const positions = read(primitives[0].attributes.POSITION, Float32Array, 3)
    .map(([x, y, z]) => rotate([x * scale[0], y * scale[1], z * scale[2]]));
  const triangles = [];
  for (const p of primitives) {
    const flat = read(p.indices, Uint32Array, 1).map((v) => v[0]);
    for (let i = 0; i + 2 < flat.length; i += 3) triangles.push([flat[i], flat[i + 1], flat[i + 2]]);
  }
  return { positions, triangles };
}

// The distance from p to the nearest triangle.
function surfaceDistance(p, points, triangles) {
  let best = Infinity;
  for (const [a, b, c] of triangles) best = Math.min(best, triangleDistance(p, points[a], points[b], points[c]));
  return best;
}

function triangleDistance(p, a, b, c) {
  const sub = (u, v) => [u[0] - v[0], u[1] - v[1], u[2] - v[2]];
  const dot = (u, v) => u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  const along = (u, s, v) => [u[0] + s * v[0], u[1] + s * v[1], u[2] + s * v[2]];
  const ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
  // The closest point: a corner, a point on an edge or one inside, by region.
  const d1 = dot(ab, ap), d2 = dot(ac, ap);
  let q;
  if (d1 <= 0 && d2 <= 0) q = a;
  else {
    const bp = sub(p, b), d3 = dot(ab, bp), d4 = dot(ac, bp);
    const cp = sub(p, c), d5 = dot(ab, cp), d6 = dot(ac, cp);
    const vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
    if (d3 >= 0 && d4 <= d3) q = b;
    else if (d6 >= 0 && d5 <= d6) q = c;
    else if (vc <= 0 && d1 >= 0 && d3 <= 0) q = along(a, d1 / (d1 - d3), ab);
    else if (vb <= 0 && d2 >= 0 && d6 <= 0) q = along(a, d2 / (d2 - d6), ac);
    else if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) q = along(b, (d4 - d3) / (d4 - d3 + (d5 - d6)), sub(c, b));
    else {
      const denom = 1 / (va + vb + vc);
      q = along(along(a, vb * denom, ab), vc * denom, ac);
    }
  }
  const d = sub(p, q);
  return Math.sqrt(dot(d, d));
}

// Two animation frames, so that what a click changed is drawn.
async function frames(page) {
  await page.eval('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))', true);
}

// Polls until the expression holds. A poll may land while the page is
// navigating or its context is being replaced (the evaluation then throws,
// or finds no body yet): that poll counts as not yet. The limit is
// generous, since a busy machine can take minutes to start WebGL.
async function waitFor(page, expression, seconds = 300) {
  const deadline = Date.now() + seconds * 1000;
  let last = '';
  while (Date.now() < deadline) {
    try {
      if (await page.eval(expression)) return;
    } catch (error) {
      last = `; last poll: ${error.message}`;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`the page never reached: ${expression}${last}`);
}

// Chromium with the DevTools protocol on a pipe (file descriptors 3 and 4,
// messages ended by a zero byte): send() to the browser, page() for the
// first tab's session.
function launch(executable, args) {
  const child = spawn(executable, ['--remote-debugging-pipe', ...args], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => { log += d; });
  const input = child.stdio[3], output = child.stdio[4];
  const pending = new Map(), listeners = new Set();
  let next = 0, buffered = Buffer.alloc(0);
  output.on('data', (chunk) => {
    buffered = Buffer.concat([buffered, chunk]);
    for (let end = buffered.indexOf(0); end >= 0; end = buffered.indexOf(0)) {
      const message = JSON.parse(buffered.toString('utf8', 0, end));
      buffered = buffered.subarray(end + 1);
      const waiting = pending.get(message.id);
      if (waiting) {
        pending.delete(message.id);
        if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
        else waiting.resolve(message.result);
      } else for (const listener of listeners) listener(message);
    }
  });
  child.on('exit', () => {
    for (const waiting of pending.values()) waiting.reject(new Error(`the browser exited: ${log.slice(-2000)}`));
    pending.clear();
  });
  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve, reject) => {
    const id = ++next;
    pending.set(id, { resolve, reject, method });
    input.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
  });
  const once = (test) => new Promise((resolve) => {
    const listener = (m) => { if (test(m)) { listeners.delete(listener); resolve(m); } };
    listeners.add(listener);
  });
  const page = async () => {
    const { targetInfos } = await send('Target.getTargets');
    const tab = targetInfos.find((t) => t.type === 'page') ?? { targetId: (await send('Target.createTarget', { url: 'about:blank' })).targetId };
    const { sessionId } = await send('Target.attachToTarget', { targetId: tab.targetId, flatten: true });
    const pageSend = (method, params) => send(method, params, sessionId);
    await pageSend('Runtime.enable');
    return {
      send: pageSend,
      eval: async (expression, awaitPromise = false) => {
        const r = await pageSend('Runtime.evaluate', { expression, returnByValue: true, awaitPromise });
        if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
        return r.result.value;
      },
    };
  };
  // Closed the polite way first, so that no process of it stays behind.
  const close = async () => {
    const exited = new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    send('Browser.close').catch(() => {});
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
    input.destroy();
    output.destroy();
    child.stderr.destroy();
  };
  return { send, page, once, close };
}
