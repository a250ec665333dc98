// The landmark page: shows an imported mesh (landmarks.glb, its positions
// in the mesh file's own coordinates, its node turning them into view) with
// the points the import used as labelled markers. The user picks a point in
// the list and clicks on the mesh to place it, drags a marker to move it,
// sees which required points are missing, and saves landmarks.json in the
// form `tavora import --landmarks` reads, in the file's coordinates.
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { createStage, reportErrors } from './stage.js';

const $ = (id) => document.getElementById(id);
const { report } = reportErrors($('message'));


// Labels of markers near each other would cover each other: each label,
// from the top of the screen down, takes the free place nearest its
// marker, tried in order: to the marker's right, to its left, then a
// label's height further down, up, two heights down, ... A label moved
// off its marker's line is joined to it by a leader line (in the SVG
// `leaders`). A label's size is measured once (its text does not change).
const kLabelGap = 6;  // px between a marker and its label
const kLabelSteps = 40;  // the farthest a label moves: this many label heights
function layOutLabels(items, leaders) {
  const placed = [];
  const free = (b) => placed.every((o) => b.x >= o.x + o.w || o.x >= b.x + b.w || b.y >= o.y + o.h || o.y >= b.y + b.h);
  items.sort((a, b) => a.y - b.y || a.x - b.x);
  for (const item of items) {
    const { label, x, y } = item;
    if (!label.dataset.w) {
      label.dataset.w = label.offsetWidth;
      label.dataset.h = label.offsetHeight;
    }
    const w = Number(label.dataset.w), h = Number(label.dataset.h);
    let box = null;
    for (let step = 0; step <= kLabelSteps && !box; ++step) {
      const dy = (step % 2 === 1 ? 1 : -1) * Math.ceil(step / 2) * (h + 1);
      for (const bx of [x + kLabelGap, x - kLabelGap - w]) {
        const b = { x: bx, y: y - h / 2 + dy, w, h };
        if (free(b)) {
          box = b;
          break;
        }
      }
    }
    box ??= { x: x + kLabelGap, y: y - h / 2, w, h };
    placed.push(box);
    label.style.transform = `translate(${box.x - x}px, ${box.y - y}px)`;
    if (!label.leader) {
      label.leader = document.createElementNS('http://www.w3.org/2000/svg', 'line');
      leaders.appendChild(label.leader);
    }
    const moved = Math.abs(box.y + h / 2 - y) > 0.5;
    label.leader.style.display = moved ? '' : 'none';
    if (moved) {
      const end = [Math.min(Math.max(x, box.x), box.x + w), Math.min(Math.max(y, box.y), box.y + h)];
      for (const [k, v] of [['x1', x], ['y1', y], ['x2', end[0]], ['y2', end[1]]]) label.leader.setAttribute(k, v);
    }
  }
}

async function main() {
  const response = await fetch('./landmarks-page.json');
  if (!response.ok) throw new Error(`cannot load landmarks-page.json (${response.status})`);
  const config = await response.json();

  const { renderer, scene, camera } = createStage($('view'), 0.001, 100);

  const gltf = await new GLTFLoader().loadAsync(config.glb);
  scene.add(gltf.scene);
  gltf.scene.updateMatrixWorld(true);
  const meshes = [];
  gltf.scene.traverse((o) => { if (o.isMesh) meshes.push(o); });
  if (!meshes.length) throw new Error(`${config.glb} has no mesh`);
  // Every primitive shares the node's frame: the file's coordinates.
  const frame = meshes[0];
  const toWorld = (p) => frame.localToWorld(new THREE.Vector3(...p));
  const toFile = (v) => frame.worldToLocal(v.clone());
  const worldPerUnit = frame.matrixWorld.getMaxScaleOnAxis();

  const box = new THREE.Box3().setFromObject(gltf.scene);
  const diagonal = box.getSize(new THREE.Vector3()).length();

  // The points: name -> { required, inside, position (world) or null }.
  const points = new Map();
  for (const p of config.points)
    points.set(p.name, { required: p.required, inside: p.inside, position: p.position ? toWorld(p.position) : null });
  const names = [...points.keys()];
  let selected = names[0];

  // Frame the face: the box of the points, else of the whole mesh.
  const face = new THREE.Box3();
  for (const p of points.values()) if (p.position) face.expandByPoint(p.position);
  const target = face.isEmpty() ? box : face;
  const centre = target.getCenter(new THREE.Vector3());
  const size = target.getSize(new THREE.Vector3());
  const extent = Math.max(size.y, size.x / camera.aspect, diagonal * 0.05) * (face.isEmpty() ? 0.62 : 1.1);
  camera.position.set(centre.x, centre.y, centre.z + extent / Math.tan((camera.fov * Math.PI) / 360));
  camera.near = Math.max(1e-4, extent * 0.01);
  camera.far = extent * 200 + diagonal * 10;
  camera.updateProjectionMatrix();

  // Markers and their labels.
  const radius = Math.max(size.length(), diagonal * 0.1) * 0.008;
  const sphere = new THREE.SphereGeometry(radius, 16, 12);
  const colours = { surface: 0x4fc3f7, inside: 0xba68c8, selected: 0xff9800 };
  const markers = new Map();
  for (const name of names) {
    const marker = new THREE.Mesh(sphere, new THREE.MeshBasicMaterial({ color: colours.surface, depthTest: false }));
    marker.renderOrder = 1;
    marker.userData.name = name;
    scene.add(marker);
    const label = document.createElement('div');
    label.className = 'label';
    label.dataset.name = name;
    label.textContent = name;
    $('labels').appendChild(label);
    markers.set(name, { marker, label });
  }

  const list = new Map();
  for (const name of names) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.name = name;
    button.addEventListener('click', () => { selected = name; refresh(); });
    $('points').appendChild(button);
    list.set(name, button);
  }

  const format = (v) => `(${v.x.toPrecision(5)}, ${v.y.toPrecision(5)}, ${v.z.toPrecision(5)})`;
  function refresh() {
    const missing = [];
    for (const [name, p] of points) {
      const { marker, label } = markers.get(name);
      marker.visible = p.position !== null;
      if (p.position) marker.position.copy(p.position);
      marker.material.color.setHex(name === selected ? colours.selected : p.inside ? colours.inside : colours.surface);
      label.classList.toggle('selected', name === selected);
      const button = list.get(name);
      button.textContent = `${p.position ? '\u2713' : '\u2013'} ${name}${p.required ? ' *' : ''}`;
      button.classList.toggle('missing', !p.position);
      button.classList.toggle('selected', name === selected);
      if (p.required && !p.position) missing.push(name);
    }
    const p = points.get(selected);
    const source = config.guessed
      ? `Guessed by the import (confidence ${Math.round(100 * config.confidence)}%): check every point.`
      : 'As read from your landmarks file.';
    $('status').textContent = `${source} Selected: ${selected}${p.position ? ' at ' + format(toFile(p.position)) : ', not placed'}. * required`;
    $('missing').textContent = missing.length ? `Missing required: ${missing.join(', ')}` : '';
    $('save').disabled = missing.length > 0;
    document.body.dataset.selected = selected;
    document.body.dataset.missing = missing.join(',');
  }

  // Where a click lands: the surface under the cursor, or for a centre
  // halfway through the stretch of the mesh behind it; an eye's centre an
  // eyeball's radius behind its front, whatever layers (a cornea, an iris)
  // the eye is drawn in.
  const raycaster = new THREE.Raycaster();
  function ray(event) {
    const rect = renderer.domElement.getBoundingClientRect();
    const ndc = new THREE.Vector2(((event.clientX - rect.left) / rect.width) * 2 - 1,
      -((event.clientY - rect.top) / rect.height) * 2 + 1);
    raycaster.setFromCamera(ndc, camera);
  }
  function surfaceAt(event, name) {
    ray(event);
    const hits = raycaster.intersectObjects(meshes, false);
    if (!hits.length) return null;
    const first = hits[0];
    if (!points.get(name).inside) return first.point.clone();
    const next = hits.find((h) => h.distance > first.distance + diagonal * 1e-5);
    let depth = next ? (next.distance - first.distance) / 2 : 0;
    if (name.startsWith('eye_')) depth = config.eyeDepth * worldPerUnit;
    return raycaster.ray.at(first.distance + depth, new THREE.Vector3());
  }
  function markerAt(event) {
    ray(event);
    const visible = [...markers.values()].map((m) => m.marker).filter((m) => m.visible);
    const hits = raycaster.intersectObjects(visible, false);
    return hits.length ? hits[0].object.userData.name : null;
  }

  const nextMissing = () => names.find((n) => !points.get(n).position && points.get(n).required) ??
    names.find((n) => !points.get(n).position);
  let down = null, dragging = null;
  const canvas = renderer.domElement;
  // Registered before the orbit controls, so that dragging a marker turns
  // them off before they see the press.
  canvas.addEventListener('pointerdown', (event) => {
    down = { x: event.clientX, y: event.clientY };
    dragging = markerAt(event);
    if (dragging) {
      selected = dragging;
      controls.enabled = false;
      canvas.setPointerCapture(event.pointerId);
      refresh();
    }
  });
  canvas.addEventListener('pointermove', (event) => {
    if (!dragging) return;
    const p = surfaceAt(event, dragging);
    if (p) { points.get(dragging).position = p; refresh(); }
  });
  canvas.addEventListener('pointerup', (event) => {
    const moved = down ? Math.hypot(event.clientX - down.x, event.clientY - down.y) : Infinity;
    if (dragging) {
      dragging = null;
      controls.enabled = true;
    } else if (moved < 4) {
      const p = surfaceAt(event, selected);
      if (p) {
        points.get(selected).position = p;
        selected = nextMissing() ?? selected;
        refresh();
      }
    }
    down = null;
  });
  const controls = new OrbitControls(camera, canvas);
  controls.target.copy(centre);
  controls.update();

  $('names').addEventListener('change', () => $('labels').classList.toggle('hidden', !$('names').checked));
  $('remove').addEventListener('click', () => { points.get(selected).position = null; refresh(); });
  $('save').addEventListener('click', () => {
    const out = {};
    for (const [name, p] of points) {
      if (!p.position) continue;
      const f = toFile(p.position);
      out[name] = [f.x, f.y, f.z];
    }
    const blob = new Blob([JSON.stringify({ points: out }, null, 1) + '\n'], { type: 'application/json' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = 'landmarks.json';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    $('saved').textContent = 'Saved as landmarks.json (in your downloads): import the mesh again with --landmarks and that file.';
  });

  const draw = () => {
    controls.update();
    renderer.render(scene, camera);
    const rect = canvas.getBoundingClientRect();
    const shownLabels = [];
    for (const { marker, label } of markers.values()) {
      const p = marker.position.clone().project(camera);
      const shown = marker.visible && p.z < 1;
      label.style.display = shown ? '' : 'none';
      if (label.leader) label.leader.style.display = 'none';
      if (!shown) continue;
      // The label's place is its marker's; layOutLabels moves the text.
      const x = ((p.x + 1) / 2) * rect.width, y = ((1 - p.y) / 2) * rect.height;
      label.style.left = `${x}px`;
      label.style.top = `${y}px`;
      shownLabels.push({ label, x, y });
    }
    layOutLabels(shownLabels, $('leaders'));
    requestAnimationFrame(draw);
  };
  refresh();
  draw();
  document.body.dataset.ready = 'true';
}

main().catch((e) => report(e && e.message ? e.message : e));
