// How a frame of the live stream poses the rig: the viseme targets (the
// built-in map plays each viseme with the expression of its code), Blink,
// the pair correctives "A.B" as the product of their two targets, and the
// head joint turned by the frame's head channels.
import * as THREE from 'three';

// Radians of the head joint at a channel's full weight, as the expression
// library turns it (HeadTurn, HeadNod, HeadTilt), about the rig's up, left
// and forward axes (glTF +Y, +X, +Z): a nod of positive weight bows the head.
export const kHeadRange = { turn: 0.6, nod: 0.3, tilt: 0.25 };

// The joint that carries the head: the skin's joint named Head, or else
// the first whose name holds "head"; null when there is none.
function findHead(root) {
  const joints = [];
  root.traverse((o) => { if (o.isSkinnedMesh) joints.push(...o.skeleton.bones); });
  const named = (test) => joints.find((j) => test(j.name.toLowerCase()));
  return named((n) => n === 'head') || named((n) => n.includes('head')) || null;
}

// Sets a joint's rotation to rest followed by a turn about axes of the
// rig's root (the model's frame), whatever the joint's own rest frame.
function headPose(joint) {
  const rest = joint.quaternion.clone();
  const turn = new THREE.Quaternion(), toParent = new THREE.Quaternion(), euler = new THREE.Euler(0, 0, 0, 'YXZ');
  const relative = new THREE.Euler(0, 0, 0, 'YXZ'), inverse = new THREE.Quaternion();
  return {
    set(head) {
      euler.set(kHeadRange.nod * head.nod, kHeadRange.turn * head.turn, kHeadRange.tilt * head.tilt, 'YXZ');
      turn.setFromEuler(euler);
      // The parent's frame: the turn in model axes, brought into it.
      if (joint.parent) joint.parent.getWorldQuaternion(toParent); else toParent.identity();
      turn.premultiply(toParent.clone().invert()).multiply(toParent);
      joint.quaternion.copy(turn).multiply(rest);
    },
    // The joint's turn from rest, as radians about the model's axes
    // (nod, turn, tilt): read back from the joint itself.
    read() {
      if (joint.parent) joint.parent.getWorldQuaternion(toParent); else toParent.identity();
      inverse.copy(rest).invert();
      const q = joint.quaternion.clone().multiply(inverse).premultiply(toParent).multiply(toParent.clone().invert());
      relative.setFromQuaternion(q, 'YXZ');
      return { nod: relative.x, turn: relative.y, tilt: relative.z };
    },
  };
}

const headChannels = (frame) => {
  const head = frame.head || {};
  const channel = (key) => { const v = Number(head[key]); return Number.isFinite(v) ? Math.max(-1, Math.min(1, v)) : 0; };
  return { turn: channel('turn'), nod: channel('nod'), tilt: channel('tilt') };
};

// The rig's controls: names (of its morph targets), apply(frame) and
// head() (the head joint's turn now, null without a head joint).
export function rigControls(root) {
  const meshes = [];
  root.traverse((o) => { if (o.morphTargetDictionary && o.morphTargetInfluences) meshes.push(o); });
  const names = new Set(meshes.flatMap((m) => Object.keys(m.morphTargetDictionary)));
  const joint = findHead(root);
  const pose = joint ? headPose(joint) : null;
  const apply = (frame) => {
    const values = { ...frame.visemes, Blink: Math.max(0, Math.min(1, Number(frame.blink) || 0)) };
    for (const m of meshes) {
      const dict = m.morphTargetDictionary, inf = m.morphTargetInfluences;
      for (const [name, k] of Object.entries(dict)) {
        const pair = name.split('.');
        inf[k] = pair.length === 2 ? (values[pair[0]] || 0) * (values[pair[1]] || 0) : (values[name] || 0);
      }
    }
    if (pose) pose.set(headChannels(frame));
  };
  return { names, apply, head: () => (pose ? pose.read() : null), hasHead: Boolean(joint) };
}
