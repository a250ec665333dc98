// The live page: the rig of player.json, driven by the frames the server
// sends over the WebSocket at /live. "Listen" streams the microphone to
// the server (16 kHz mono 16-bit, live-capture.js) and shows each frame as
// it comes; "Say" sends the line of text, plays the sound that comes back
// and shows the frames in step with it. What the page applied is kept in
// window.tavoraLive for tests: frames (time, page clock, mode, weights,
// blink, head channels and the head joint's turn read back from the rig),
// latencies of listened frames (from the page sending the sample at the
// frame's time to showing the frame) and the moments of each "say".
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { MeshoptDecoder } from 'three/addons/libs/meshopt_decoder.module.js';
import { createStage, reportErrors } from './stage.js';
import { rigControls } from './live-rig.js';

const $ = (id) => document.getElementById(id);
const { report, errors } = reportErrors($('message'));
const kKept = 20000;  // entries of each list in window.tavoraLive
const live = { frames: [], latencies: [], says: [], missing: [], errors };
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

// When each piece of the stream left the page: the page clock at which
// the sample at a time of the stream was sent (null for one not yet sent).
class SendClock {
  constructor() { this.sent = []; this.samples = 0; this.rate = 16000; }
  add(samples, rate) {
    this.rate = rate;
    this.samples += samples;
    this.sent.push({ end: this.samples, at: performance.now() });
    if (this.sent.length > 3000) this.sent.splice(0, 1000);
  }
  at(t) {
    const sample = t * this.rate;
    const piece = this.sent.find((p) => p.end >= sample);
    return piece ? piece.at : null;
  }
}

async function startMicrophone(socket, onChunk) {
  const media = await navigator.mediaDevices.getUserMedia({
    audio: { channelCount: 1, echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
  const context = new AudioContext();
  await context.audioWorklet.addModule('./live-capture.js');
  const rate = Math.min(16000, Math.round(context.sampleRate));
  const node = new AudioWorkletNode(context, 'tavora-capture', { processorOptions: { rate } });
  const mute = context.createGain();
  mute.gain.value = 0;
  context.createMediaStreamSource(media).connect(node);
  node.connect(mute).connect(context.destination);
  socket.send(JSON.stringify({ type: 'listen', rate }));
  node.port.onmessage = (e) => {
    if (socket.readyState === WebSocket.OPEN) socket.send(e.data.samples);
    onChunk(e.data.samples.byteLength >> 1, rate);
  };
  return { rate, context, stop: () => { node.port.onmessage = null; media.getTracks().forEach((t) => t.stop()); context.close(); } };
}

async function main() {
  const { renderer, scene, camera } = createStage($('view'), 0.01, 20);
  const { root, controls } = await loadRig(scene, camera, renderer);
  const rig = rigControls(root);
  live.headJoint = rig.hasHead;
  live.missing = ['PP', 'FF', 'TH', 'DD', 'kk', 'CH', 'SS', 'nn', 'RR', 'aa', 'E', 'ih', 'oh', 'ou'].filter((v) => !rig.names.has(v));
  const show = (frame, mode) => {
    rig.apply(frame);
    keep(live.frames, { mode, time: frame.time, at: performance.now(), top: topViseme(frame.visemes), visemes: frame.visemes,
      blink: frame.blink, head: frame.head, joint: rig.head() });
  };

  const socket = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/live`);
  socket.binaryType = 'arraybuffer';
  let player = null, listening = null, say = null;
  socket.onmessage = (e) => {
    if (typeof e.data !== 'string') { if (player) player.add(e.data); return; }
    const message = JSON.parse(e.data);
    if (message.say) { if (player) player.frames.push(message.say); return; }
    if (message.visemes) {
      if (listening) {
        const sent = listening.sentAt(message.time);
        if (sent !== null) keep(live.latencies, performance.now() - sent);
      }
      return show(message, 'listen');
    }
    if (message.type === 'say' && player) { player.reset(message.rate); if (say) say.header = performance.now(); }
    else if (message.type === 'said' && say) say.said = performance.now();
    else if (message.type === 'error') report(message.message);
  };
  socket.onclose = (e) => { report(`the server closed the connection${e.reason ? `: ${e.reason}` : ''}`); };
  await new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = () => reject(new Error('cannot reach the server')); });

  $('listen').addEventListener('click', async () => {
    if (listening) {
      listening.stop();
      listening = null;
      socket.send(JSON.stringify({ type: 'stop' }));
      $('listen').textContent = 'Listen';
      return;
    }
    const sends = new SendClock();
    listening = await startMicrophone(socket, (samples, rate) => sends.add(samples, rate));
    listening.sentAt = (t) => sends.at(t);
    $('listen').textContent = 'Stop';
  });
  $('say').addEventListener('click', () => {
    const text = $('text').value.trim();
    if (!text) return;
    if (!player) player = new SayPlayer(new AudioContext());
    player.context.resume();
    player.reset(0);
    say = { text, click: performance.now(), header: null, sound: null, lips: null, said: null };
    keep(live.says, say);
    socket.send(JSON.stringify({ type: 'say', text }));
  });
  $('listen').disabled = false;
  $('say').disabled = false;
  document.body.dataset.ready = 'true';

  const frame = () => {
    const due = player && player.due();
    if (due) {
      show(due, 'say');
      if (say && say.lips === null && topViseme(due.visemes) !== 'sil') say.lips = performance.now();
    }
    if (say && say.sound === null && player.firstSound !== null) say.sound = player.firstSound;
    $('status').textContent = listening ? 'listening' : '';
    controls.update();
    renderer.render(scene, camera);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

main().catch((e) => report(e && e.message ? e.message : e));
