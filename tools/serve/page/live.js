// The live page: the rig of player.json, driven by the frames the server
// sends over the WebSocket at /live, which a worker holds (live-stream.js). "Listen" streams the microphone to
// the server (16 kHz mono 16-bit, live-capture.js) and shows each frame as
// it comes; "Say" sends the line of text, plays the sound that comes back
// and shows the frames in step with it. What the page applied is kept in
// window.tavoraLive for tests: frames (time, page clock, mode, weights,
// blink, head channels and the head joint's turn read back from the rig),
// latencies of listened frames (from the stream's worker sending the
// sample at the frame's time to applying the frame; it is drawn on the
// next animation frame), each listened frame's and chunk's stage times
// (live-timing.js) and the moments of each "say".
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { MeshoptDecoder } from 'three/addons/libs/meshopt_decoder.module.js';
import { createStage, reportErrors } from './stage.js';
import { rigControls } from './live-rig.js';
import { StreamClock, pageClock } from './live-timing.js';

const $ = (id) => document.getElementById(id);
const { report, errors } = reportErrors($('message'));
const kKept = 20000;  // entries of each list in window.tavoraLive
const live = { frames: [], latencies: [], chunks: [], says: [], missing: [], errors };
window.tavoraLive = live;
const keep = (list, entry) => { if (list.length < kKept) list.push(entry); };

const topViseme = (visemes) => Object.entries(visemes).reduce((a, b) => (b[1] > a[1] ? b : a), ['sil', -1])[0];

async function loadRig(scene, camera, renderer) {
  const config = await (await fetch('./player.json')).json();
  const loader = new GLTFLoader();
  loader.setMeshoptDecoder(MeshoptDecoder);
  const gltf = await loader.loadAsync(config.glb);
  scene.add(gltf.scene);
  const box = new THREE.Box3().setFromObject(gltf.scene);
  const centre = box.getCenter(new THREE.Vector3());
  const size = box.getSize(new THREE.Vector3());
  const distance = (Math.max(size.y, size.x / camera.aspect) * 0.62) / Math.tan((camera.fov * Math.PI) / 360);
  camera.position.set(centre.x, centre.y, centre.z + distance);
  const controls = new OrbitControls(camera, renderer.domElement);
  controls.target.copy(centre);
  controls.update();
  return { root: gltf.scene, controls };
}

// Sound of a "say" as it arrives, each piece scheduled after the last.
class SayPlayer {
  constructor(context) { this.context = context; this.reset(0); }
  reset(rate) { this.rate = rate; this.start = null; this.offset = 0; this.frames = []; this.next = 0; this.firstSound = null; }
  add(bytes) {
    const view = new DataView(bytes);
    const n = view.byteLength >> 1;
    if (!this.rate || !n) return;
    const buffer = this.context.createBuffer(1, n, this.rate);
    const data = buffer.getChannelData(0);
    let loud = -1;
    for (let i = 0; i < n; ++i) {
      data[i] = view.getInt16(2 * i, true) / 32768;
      if (loud < 0 && Math.abs(data[i]) > 0.01) loud = i;
    }
    if (this.start === null) this.start = this.context.currentTime + 0.03;
    if (this.start + this.offset < this.context.currentTime) this.offset = this.context.currentTime - this.start;
    const source = this.context.createBufferSource();
    source.buffer = buffer;
    source.connect(this.context.destination);
    source.start(this.start + this.offset);
    if (loud >= 0 && this.firstSound === null) this.firstSound = this.pageTime(this.start + this.offset + loud / this.rate);
    this.offset += n / this.rate;
  }
  // The page clock (performance.now) at a time of the audio context.
  pageTime(t) { return performance.now() + (t - this.context.currentTime - (this.context.outputLatency || 0)) * 1000; }
  // The frame due now, or null.
  due() {
    if (this.start === null) return null;
    const t = this.context.currentTime - (this.context.outputLatency || 0) - this.start;
    let frame = null;
    while (this.next < this.frames.length && this.frames[this.next].time <= t) frame = this.frames[this.next++];
    return frame;
  }
}

// Takes the microphone and streams it through the worker: the capture
// worklet posts its chunks on a channel straight to the worker.
async function startMicrophone(worker) {
  const media = await navigator.mediaDevices.getUserMedia({
    audio: { channelCount: 1, echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
  const context = new AudioContext();
  await context.audioWorklet.addModule('./live-capture.js');
  const rate = Math.min(16000, Math.round(context.sampleRate));
  const node = new AudioWorkletNode(context, 'tavora-capture', { processorOptions: { rate } });
  const channel = new MessageChannel();
  node.port.postMessage({ port: channel.port1 }, [channel.port1]);
  worker.postMessage({ type: 'listen', rate, port: channel.port2 }, [channel.port2]);
  const mute = context.createGain();
  mute.gain.value = 0;
  context.createMediaStreamSource(media).connect(node);
  node.connect(mute).connect(context.destination);
  return { clock: new StreamClock(rate), stop: () => { worker.postMessage({ type: 'stop' }); media.getTracks().forEach((t) => t.stop()); context.close(); } };
}

// The worker that holds the page's socket (live-stream.js): chunk(times)
// for each chunk of "Listen" it sent, text(message, arrived) and
// bytes(data) for each message of the server; resolves once the socket
// is open.
function streamWorker({ chunk, text, bytes, report }) {
  const worker = new Worker('./live-stream.js');
  return new Promise((resolve, reject) => {
    worker.onmessage = (e) => {
      const d = e.data;
      if (d.chunk) chunk(d.chunk);
      else if (d.text !== undefined) text(JSON.parse(d.text), d.arrived);
      else if (d.bytes) bytes(d.bytes);
      else if (d.opened) resolve(worker);
      else if (d.failed) reject(new Error('cannot reach the server'));
      else if (d.closed !== undefined) report(`the server closed the connection${d.closed ? `: ${d.closed}` : ''}`);
    };
    worker.postMessage({ type: 'start', url: socketUrl() });
  });
}

// Each animation frame: step(), then a draw only when a frame was applied
// or the view moved since the last. Returns mark(entry), which sets the
// entry's drawn to the page clock after the next draw.
function drawLoop({ renderer, scene, camera, controls }, step) {
  let moved = true, applied = [];
  controls.addEventListener('change', () => { moved = true; });
  const frame = () => {
    step();
    controls.update();
    if (applied.length || moved) {
      renderer.render(scene, camera);
      const now = performance.now();
      for (const entry of applied) entry.drawn = now;
      applied = [];
      moved = false;
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return (entry) => applied.push(entry);
}

const socketUrl = () => `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/live`;

// The page's two buttons: Listen starts and stops the microphone, Say
// sends the line in the text box and starts its player.
function wireButtons(state, worker) {
  $('listen').addEventListener('click', async () => {
    if (state.listening) {
      state.listening.stop();
      state.listening = null;
      $('listen').textContent = 'Listen';
      return;
    }
    state.listening = await startMicrophone(worker);
    live.rate = state.listening.clock.rate;
    $('listen').textContent = 'Stop';
  });
  $('say').addEventListener('click', () => {
    const text = $('text').value.trim();
    if (!text) return;
    if (!state.player) state.player = new SayPlayer(new AudioContext());
    state.player.context.resume();
    state.player.reset(0);
    state.say = { text, click: performance.now(), header: null, sound: null, lips: null, said: null };
    keep(live.says, state.say);
    worker.postMessage({ type: 'send', text: JSON.stringify({ type: 'say', text }) });
  });
  $('listen').disabled = false;
  $('say').disabled = false;
}

// What the server sends, by kind: listened frames, Say's frames, its header
// and end, and errors; Say's sound comes as bytes.
function serverMessages(state, heard) {
  return {
    text: (message, arrived) => {
      if (message.visemes) heard(message, arrived);
      else if (message.say) { if (state.player) state.player.frames.push(message.say); }
      else if (message.type === 'say' && state.player) {
        state.player.reset(message.rate);
        if (state.say) state.say.header = performance.now();
      } else if (message.type === 'said' && state.say) state.say.said = performance.now();
      else if (message.type === 'error') report(message.message);
    },
    bytes: (data) => { if (state.player) state.player.add(data); },
  };
}

async function main() {
  const { renderer, scene, camera } = createStage($('view'), 0.01, 20, { keep: false, antialias: false });
  const { root, controls } = await loadRig(scene, camera, renderer);
  const rig = rigControls(root);
  live.headJoint = rig.hasHead;
  live.missing = ['PP', 'FF', 'TH', 'DD', 'kk', 'CH', 'SS', 'nn', 'RR', 'aa', 'E', 'ih', 'oh', 'ou'].filter((v) => !rig.names.has(v));
  const state = { listening: null, say: null, player: null };
  const drawn = drawLoop({ renderer, scene, camera, controls }, () => {
    const due = state.player && state.player.due();
    if (due) {
      show(due, 'say');
      if (state.say && state.say.lips === null && topViseme(due.visemes) !== 'sil') state.say.lips = performance.now();
    }
    if (state.say && state.say.sound === null && state.player.firstSound !== null) state.say.sound = state.player.firstSound;
    $('status').textContent = state.listening ? 'listening' : '';
  });
  const show = (frame, mode, times = {}) => {
    rig.apply(frame);
    const entry = { mode, time: frame.time, ...times, at: performance.now(), top: topViseme(frame.visemes), visemes: frame.visemes,
      blink: frame.blink, head: frame.head, joint: rig.head(), drawn: null };
    keep(live.frames, entry);
    drawn(entry);
  };
  // A listened frame, applied on arrival; its latency runs from the worker
  // sending the chunk that holds the sample at the frame's time to now.
  const heard = (message, arrived) => {
    const chunk = state.listening && state.listening.clock.at(message.time);
    const times = { arrived: pageClock(arrived), received: performance.now() };
    if (chunk) Object.assign(times, { captured: chunk.captured, sent: chunk.sent });
    show(message, 'listen', times);
    if (chunk) keep(live.latencies, performance.now() - chunk.sent);
  };
  const worker = await streamWorker({
    chunk: (chunk) => { if (state.listening) keep(live.chunks, state.listening.clock.add(chunk)); },
    ...serverMessages(state, heard),
    report,
  });
  wireButtons(state, worker);
  document.body.dataset.ready = 'true';
}

main().catch((e) => report(e && e.message ? e.message : e));
