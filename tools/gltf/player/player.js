// The player page: loads the rig named in player.json, plays its animation
// in step with the speech audio (the audio's clock drives the animation;
// without audio a clock of the page's own does), with play/pause, a time
// slider, orbit controls and captions. index.html?t=SECONDS shows the pose
// at that time, paused; eye, target and fov set the camera.
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { MeshoptDecoder } from 'three/addons/libs/meshopt_decoder.module.js';
import { createStage, reportErrors } from './stage.js';

const $ = (id) => document.getElementById(id);
const { report, errors } = reportErrors($('message'));
const consoleError = console.error.bind(console);
console.error = (...args) => { report(args.join(' ')); consoleError(...args); };

async function main() {
  const config = await (await fetch('./player.json')).json();
  const params = new URLSearchParams(location.search);
  const fixed = params.has('t') ? Math.max(0, Number(params.get('t')) || 0) : null;

  const { renderer, scene, camera } = createStage($('view'), 0.01, 20);

  const loader = new GLTFLoader();
  loader.setMeshoptDecoder(MeshoptDecoder);
  const gltf = await loader.loadAsync(config.glb);
  scene.add(gltf.scene);

  // Frame the head: the box of the whole model, looked at from the front.
  const box = new THREE.Box3().setFromObject(gltf.scene);
  const centre = box.getCenter(new THREE.Vector3());
  const size = box.getSize(new THREE.Vector3());
  const distance = (Math.max(size.y, size.x / camera.aspect) * 0.62) / Math.tan((camera.fov * Math.PI) / 360);
  camera.position.set(centre.x, centre.y, centre.z + distance);
  const controls = new OrbitControls(camera, renderer.domElement);
  controls.target.copy(centre);
  // index.html?eye=X,Y,Z&target=X,Y,Z&fov=DEGREES: a camera of one's own
  // (metres, the file's axes), such as the one the PNG frames are drawn with.
  const point = (name) => {
    const v = (params.get(name) || '').split(',').map(Number);
    return v.length === 3 && v.every(Number.isFinite) ? new THREE.Vector3(...v) : null;
  };
  const eye = point('eye'), target = point('target');
  if (eye && target) {
    camera.position.copy(eye);
    controls.target.copy(target);
  }
  const fov = Number(params.get('fov'));
  if (fov > 0 && fov < 180) {
    camera.fov = fov;
    camera.updateProjectionMatrix();
  }
  controls.update();

  const clip = gltf.animations[0];
  const mixer = new THREE.AnimationMixer(gltf.scene);
  if (clip) mixer.clipAction(clip).play();
  const duration = Math.max(config.duration || 0, clip ? clip.duration : 0);
  const slider = $('time');
  slider.max = String(duration);

  const audio = $('audio');
  const hasAudio = Boolean(config.audio);
  if (hasAudio) {
    audio.addEventListener('error', () => report(`cannot play the audio ${config.audio}`));
    audio.src = config.audio;
  }
  let playing = false;
  let clockStart = 0;  // page clock: performance.now() at time 0
  let pausedAt = fixed ?? 0;

  const now = () => {
    if (!playing) return pausedAt;
    return hasAudio ? audio.currentTime : (performance.now() - clockStart) / 1000;
  };
  const seek = (t) => {
    pausedAt = Math.min(Math.max(t, 0), duration);
    if (hasAudio) audio.currentTime = pausedAt;
    clockStart = performance.now() - pausedAt * 1000;
  };
  const setPlaying = (on) => {
    if (on === playing) return;
    if (on) {
      if (pausedAt >= duration) seek(0);
      playing = true;
      clockStart = performance.now() - pausedAt * 1000;
      if (hasAudio) audio.play().catch((e) => { report(e.message); playing = false; });
    } else {
      pausedAt = now();
      playing = false;
      if (hasAudio) audio.pause();
    }
    $('play').textContent = playing ? 'Pause' : 'Play';
  };
  audio.addEventListener('ended', () => { pausedAt = duration; setPlaying(false); });
  $('play').addEventListener('click', () => setPlaying(!playing));
  $('play').disabled = false;
  slider.addEventListener('input', () => seek(Number(slider.value)));

  const active = (list, t) => (list || []).find((c) => c.start <= t && t < c.end);
  const show = (t) => {
    mixer.setTime(Math.min(t, duration));
    slider.value = String(t);
    $('clock').textContent = `${t.toFixed(2)} s`;
    const sentence = active(config.sentence, t);
    const viseme = active(config.visemes, t);
    $('sentence').textContent = sentence ? sentence.text : '';
    $('viseme').textContent = viseme ? viseme.text : '';
  };

  const frame = () => {
    let t = now();
    if (playing && t >= duration) {
      pausedAt = duration;
      setPlaying(false);
      t = duration;
    }
    show(t);
    controls.update();
    renderer.render(scene, camera);
    requestAnimationFrame(frame);
  };
  show(pausedAt);
  renderer.render(scene, camera);
  document.body.dataset.ready = 'true';
  if (fixed !== null) {
    const description = describe(gltf.scene, camera, renderer);
    // index.html?t=...&report=1: a test's server takes what the page shows.
    if (params.has('report')) {
      if (hasAudio && audio.readyState < 1)
        await new Promise((resolve) => {
          audio.addEventListener('loadedmetadata', resolve, { once: true });
          audio.addEventListener('error', resolve, { once: true });
          setTimeout(resolve, 5000);
        });
      await fetch('./report', {
        method: 'POST',
        body: JSON.stringify({ ...description, time: fixed, sentence: $('sentence').textContent,
          viseme: $('viseme').textContent, errors }),
      });
    }
  }
  requestAnimationFrame(frame);
}

// For tests and screenshots: the screen boxes (CSS pixels) of the whole
// model and of its lips in the pose shown, in data attributes.
function describe(root, camera, renderer) {
  root.updateMatrixWorld(true);
  const width = renderer.domElement.clientWidth, height = renderer.domElement.clientHeight;
  const boxes = {};
  const p = new THREE.Vector3();
  root.traverse((object) => {
    if (!object.isSkinnedMesh) return;
    const name = object.material && object.material.name ? object.material.name : 'mesh';
    const count = object.geometry.attributes.position.count;
    for (const key of ['model', name]) boxes[key] = boxes[key] || [Infinity, Infinity, -Infinity, -Infinity];
    for (let i = 0; i < count; ++i) {
      object.getVertexPosition(i, p);
      object.localToWorld(p);
      p.project(camera);
      const x = ((p.x + 1) / 2) * width, y = ((1 - p.y) / 2) * height;
      for (const key of ['model', name]) {
        const b = boxes[key];
        b[0] = Math.min(b[0], x); b[1] = Math.min(b[1], y); b[2] = Math.max(b[2], x); b[3] = Math.max(b[3], y);
      }
    }
  });
  for (const [key, b] of Object.entries(boxes)) document.body.dataset[`box${key.replace(/\W/g, '')}`] = b.map((v) => v.toFixed(1)).join(',');
  return { width, height, boxes };
}

main().catch((e) => report(e && e.message ? e.message : e));
