// A yardstick for BM_ComputeVertices: plain linear-blend skinning of
// positions, as a skeletal runtime does it, over the same vertex counts and
// influence counts. Each vertex has n joints out of 64 and n weights that
// sum to one; its position is the weighted sum of the joint matrices applied
// to the rest position. The loop is written straightforwardly with
// four-float vectors, one vertex at a time, in the build's own flags: it has
// no damping, no muscles and no batching, so it shows what a vertex costs
// with joints alone.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int kJoints = 64;

// Four floats, the width every SIMD unit has; the compiler's generic vector
// type, so that the loop is the same on every target.
typedef float Float4 __attribute__((vector_size(16)));

// An affine matrix as four columns of four floats: x axis, y axis, z axis,
// translation, each with a 0 in its last lane. A skinning runtime keeps its
// joint palette so, one vector load per column.
struct Affine {
    Float4 column[4];
};

struct SkinnedMesh {
    int influences = 0;
    std::vector<float> rest;             // x y z per vertex
    std::vector<std::uint16_t> joints;   // influences per vertex
    std::vector<float> weights;          // influences per vertex, summing to 1
};

// A fixed pseudo-random sequence, so that every run skins the same mesh.
struct Lcg {
    std::uint32_t state = 12345u;
    std::uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float Unit() { return static_cast<float>(Next() & 0xFFFF) / 65535.0f; }
};

SkinnedMesh MakeMesh(int vertices, int influences) {
    SkinnedMesh mesh;
    mesh.influences = influences;
    const auto n = static_cast<std::size_t>(vertices);
    const auto k = static_cast<std::size_t>(influences);
    mesh.rest.resize(3 * n);
    mesh.joints.resize(k * n);
    mesh.weights.resize(k * n);
    Lcg random;
    for (std::size_t v = 0; v < n; ++v) {
        for (std::size_t c = 0; c < 3; ++c) mesh.rest[3 * v + c] = 2.0f * random.Unit() - 1.0f;
        float sum = 0.0f;
        for (std::size_t i = 0; i < k; ++i) {
            mesh.joints[k * v + i] = static_cast<std::uint16_t>(random.Next() % kJoints);
            mesh.weights[k * v + i] = 0.1f + random.Unit();
            sum += mesh.weights[k * v + i];
        }
        for (std::size_t i = 0; i < k; ++i) mesh.weights[k * v + i] /= sum;
    }
    return mesh;
}

std::vector<Affine> MakePalette() {
    std::vector<Affine> palette(kJoints);
    Lcg random;
    for (Affine& a : palette)
        for (Float4& c : a.column) c = Float4{2.0f * random.Unit() - 1.0f, 2.0f * random.Unit() - 1.0f,
                                              2.0f * random.Unit() - 1.0f, 0.0f};
    return palette;
}

// Blends the vertex's N joint matrices by its weights, column by column,
// then applies the blend to the rest position. One joint needs no blend.
template <int N>
void Skin(const SkinnedMesh& mesh, const Affine* palette, float* out) {
    const std::size_t vertices = mesh.rest.size() / 3;
    const float* rest = mesh.rest.data();
    const std::uint16_t* joints = mesh.joints.data();
    const float* weights = mesh.weights.data();
    for (std::size_t v = 0; v < vertices; ++v, rest += 3, joints += N, weights += N, out += 3) {
        // Unrolled whole, so that the four columns stay in registers.
        Float4 c[4];
        const Affine& first = palette[joints[0]];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) c[k] = N == 1 ? first.column[k] : first.column[k] * weights[0];
#pragma GCC unroll 8
        for (int i = 1; i < N; ++i) {
            const Affine& a = palette[joints[i]];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) c[k] += a.column[k] * weights[i];
        }
        const Float4 p = c[0] * rest[0] + c[1] * rest[1] + c[2] * rest[2] + c[3];
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
    }
}

using SkinFunction = void (*)(const SkinnedMesh&, const Affine*, float*);

SkinFunction SkinFor(int influences) {
    switch (influences) {
        case 1: return Skin<1>;
        case 2: return Skin<2>;
        case 4: return Skin<4>;
        default: return Skin<8>;
    }
}

void BM_ReferenceSkinning(benchmark::State& state) {
    const int vertices = static_cast<int>(state.range(0));
    const SkinnedMesh mesh = MakeMesh(vertices, static_cast<int>(state.range(1)));
    const std::vector<Affine> palette = MakePalette();
    const SkinFunction skin = SkinFor(mesh.influences);
    std::vector<float> out(3 * static_cast<std::size_t>(vertices));
    for (auto _ : state) {
        skin(mesh, palette.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * vertices);
}
BENCHMARK(BM_ReferenceSkinning)->ArgsProduct({{10000, 50000}, {1, 2, 4, 8}})->Unit(benchmark::kMicrosecond);

}  // namespace
