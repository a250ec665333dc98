// The pieces the demo head is built from, shared by the files that build
// its geometry (demo_head.cpp, demo_head_pieces.cpp) and its rig
// (demo_rig.cpp). Units are centimetres; x points out of the face, y to
// the head's left, z up.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "demo/demo_head.h"
#include "rigkit/muscle_builder.h"

namespace Tavora::Tool::DemoParts {

inline constexpr float kPi = 3.14159265f;
inline constexpr int kColumns = 160;     // around the head, the neck and the shoulders
inline constexpr int kRows = 72;         // pole to pole on the head
inline constexpr int kNeckRings = 10;    // neck tube: ring 0 on the shoulders, the last inside the head
inline constexpr int kShoulderRows = 14;
inline constexpr int kNeckLines = 10;
inline constexpr float kMouthHalfWidth = 2.45f;

inline const V3 kNeckRootPivot{-2.6f, 0, -14.4f};
inline const V3 kHeadPivot{-2.6f, 0, -6.0f};
inline const V3 kJawPivot{-0.5f, 0, 0.5f};
inline const V3 kEyeCentre{6.95f, 3.2f, 2.6f};  // left eye; the right one mirrors y
inline constexpr float kEyeRadius = 1.25f;
inline constexpr float kLidRadius = 1.38f;
inline constexpr float kLidEdge = 15.0f * kPi / 180;      // upper lid edge, above the eye's horizon: on the iris's top
inline constexpr float kLowerLidEdge = -21.0f * kPi / 180;  // lower lid edge: just below the iris
inline constexpr float kLidTop = 88.0f * kPi / 180;
inline constexpr float kCornerEdge = 6.0f * kPi / 180;  // both lids' edges at the eye's corners
inline constexpr float kLidDrop = 1.2f;  // lengths of the lid muscles
inline constexpr float kLidPush = 0.5f;

enum class Owner { None, Neck, Head, Jaw, LeftEye, RightEye };

struct FaceMuscle {
    std::string name;
    V3 origin, insertion;
    Owner owner;
    float reach;         // falloff radius around the muscle's line
    int side;            // +1 left half only, -1 right half only, 0 both
    int jawSide;         // +1 jaw-side vertices only, -1 head-side only, 0 both
    bool lid = false;    // moves the eyelid of its side instead of the face
    int lidAxis = 0;     // lid muscles: 0 pulls the lid down, 1 pushes it forward
};

inline V3 Mirror(V3 p) { return {p.x, -p.y, p.z}; }


struct Builder {
    std::vector<V3> positions;
    std::vector<bool> isStatic;
    std::vector<float> jawShare;  // 0 follows the head, 1 the jaw
    std::vector<int> lidOf;       // 0 none, +1 left upper lid, -1 right upper lid
    std::vector<int> lidSide;     // 0 none, +1 a left lid (upper or lower), -1 a right one
    std::vector<std::array<float, 2>> lidParam;  // down, forward
    std::vector<Owner> rigid;     // the joint a vertex follows alone, or None for the face blend
    std::vector<bool> face;       // front of the head, where facial muscles act
    Topology topology;

    std::uint32_t Add(V3 p, Owner owner) {
        positions.push_back(p);
        isStatic.push_back(false);
        jawShare.push_back(owner == Owner::Jaw ? 1.0f : 0.0f);
        lidOf.push_back(0);
        lidSide.push_back(0);
        lidParam.push_back({0, 0});
        rigid.push_back(owner);
        face.push_back(false);
        return static_cast<std::uint32_t>(positions.size() - 1);
    }
    void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c, Material m) { topology.triangles.push_back({{a, b, c}, m}); }
    void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, Material m) {
        Tri(a, b, c, m);
        Tri(a, c, d, m);
    }
};


// The expressive muscles, left ones first in each pair.
std::vector<FaceMuscle> FaceMuscles();

// Behind the lips: a pouch from the upper lip to the lower one.
void BuildMouth(Builder& b, const std::vector<std::uint32_t>& upperSeam, const std::vector<std::uint32_t>& lowerSeam);
// An eyeball on its joint, with an upper lid that blinks and a lower lid.
void BuildEye(Builder& b, V3 centre, Owner owner, int side);
// The neck tube with its neck-zone sets, and the static shoulders.
void BuildNeckAndShoulders(Builder& b, std::vector<Authoring::VertexSetDesc>& sets);
// The muscles of a layout placed on a head: place() moves a point of the
// demo head onto it, scale its lengths; head and jaw are the joints that
// carry them.
std::vector<RigKit::MusclePlacement> PlaceFaceMuscles(const std::vector<FaceMuscle>& face,
                                                    const std::function<V3(V3)>& place, float scale, int head,
                                                    int jaw);
// The rig: muscles, influences, joints and vertex sets after `sets`.
Authoring::ModelDesc Rig(const Builder& b, const std::vector<FaceMuscle>& face, std::vector<Authoring::VertexSetDesc> sets);

}  // namespace Tavora::Tool::DemoParts
