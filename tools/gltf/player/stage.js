// What both pages draw with: the renderer in the view element, the scene
// with its lights and a camera; and the page's errors, shown in the message
// element and kept in the body's data-errors for the tests. A page that
// must answer quickly between draws passes keep: false (it never reads its
// canvas back, so no drawing buffer is kept between frames) and
// antialias: false: with a software renderer both are paid for on the
// page's main thread, every frame.
import * as THREE from 'three';

export function createStage(view, near, far, { keep = true, antialias = true } = {}) {
  const renderer = new THREE.WebGLRenderer({ antialias, preserveDrawingBuffer: keep });
  renderer.setPixelRatio(window.devicePixelRatio);
  renderer.setSize(view.clientWidth, view.clientHeight);
  view.appendChild(renderer.domElement);
  const scene = new THREE.Scene();
  scene.background = new THREE.Color(0x1d2128);
  scene.add(new THREE.HemisphereLight(0xffffff, 0x404048, 1.6));
  const key = new THREE.DirectionalLight(0xffffff, 2.2);
  key.position.set(0.6, 0.8, 1.4);
  scene.add(key);
  const camera = new THREE.PerspectiveCamera(28, view.clientWidth / view.clientHeight, near, far);
  addEventListener('resize', () => {
    camera.aspect = view.clientWidth / view.clientHeight;
    camera.updateProjectionMatrix();
    renderer.setSize(view.clientWidth, view.clientHeight);
  });
  return { renderer, scene, camera };
}

// Returns report(text) and the list of what was reported.
export function reportErrors(message) {
  const errors = [];
  const report = (text) => {
    errors.push(String(text));
    document.body.dataset.errors = errors.join(' | ');
    message.textContent = String(text);
  };
  window.addEventListener('error', (e) => report(e.message));
  window.addEventListener('unhandledrejection', (e) => report(e.reason && e.reason.message ? e.reason.message : e.reason));
  return { report, errors };
}
