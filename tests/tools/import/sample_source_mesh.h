// A small SourceMesh with every part filled in: two triangles of two
// materials, two parts (one name not ASCII), a two-bone skeleton and
// weights, one vertex without any. For the wire format's test and its
// fuzzer's seed.
#pragma once

#include "import/source_mesh.h"

namespace Tavora::Tool::Import::Testing {

inline SourceMesh SampleSourceMesh() {
    SourceMesh m;
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}};
    m.triangleMaterial = {0, 1};
    m.materials = {{"skin", {0.9f, 0.7f, 0.6f}, true}, {"", {0.8f, 0.8f, 0.8f}, false}};
    m.vertexPart = {0, 0, 1, 1};
    m.partNames = {"Head", "Eye\xc3\xa9"};
    m.bones = {{"Neck", -1, {0, 0, -1}}, {"Head", 0, {0, 0, 0.5f}}};
    m.weights = {{{0, 1.0f}}, {{0, 0.5f}, {1, 0.5f}}, {}, {{1, 1.0f}}};
    return m;
}

}  // namespace Tavora::Tool::Import::Testing
