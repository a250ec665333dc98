// The per-frame path: ComputeVertices alone, and a whole frame from
// ResetFrame to ComputeVertices.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "animator/animator.h"
#include "core/channel_refs.h"
#include "core/expression_impl.h"
#include "core/target_link_base.h"
#include "modelkit/modelkit.h"
#include "support/released.h"
#include "tavora/tavora.h"

namespace {

using namespace Tavora;

using AnimatorPtr = Testing::Owned<IAnimator>;

// A playback model on a sphere: 40 muscles spread over two joints, so that a
// vertex's influences fall into two joint groups. With mixed counts, vertex
// i has 1 + i % influences of them instead.
AnimatorPtr LoadHead(int vertices, int influences, bool mixed = false) {
    AnimatorPtr a(IAnimator::Create());
    ModelKit::ModelDesc head = ModelKit::SyntheticHead(vertices, influences, 40, 2);
    if (mixed)
        for (size_t i = 0; i < head.skinVertices.size(); ++i)
            head.skinVertices[i].influences.resize(1 + i % static_cast<size_t>(influences));
    const std::vector<unsigned char> image = ModelKit::Packed(head);
    if (!a->LoadModel(image.data(), static_cast<int>(image.size()))) return nullptr;
    for (int m = 0; m < a->GetMuscleCount(); ++m) a->GetMuscle(m)->SetContraction(0.02f * static_cast<float>(m % 9));
    a->GetJoint(1)->SetRotation(0.1f, -0.05f, 0.02f);
    return a;
}

// ComputeVertices alone, frame after frame.
void ComputeVerticesLoop(benchmark::State& state, int vertices, int influences, bool mixed) {
    auto a = LoadHead(vertices, influences, mixed);
    if (!a) {
        state.SkipWithError("model did not load");
        return;
    }
    std::vector<float> out(3 * static_cast<size_t>(a->GetVertexCount()));
    for (auto _ : state) {
        a->ComputeVertices(out.data(), 3);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * vertices);
}

void BM_ComputeVertices(benchmark::State& state) {
    ComputeVerticesLoop(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
}
BENCHMARK(BM_ComputeVertices)->ArgsProduct({{10000, 50000}, {1, 2, 4, 8}})->Unit(benchmark::kMicrosecond);

// The floor under BM_ComputeVertices: a pass over the same model that reads
// every byte the vertex loop reads from the skin layout and writes three
// floats per vertex, with no arithmetic to speak of. The small per-frame
// tables (worlds, pulls, damping products) stay in cache and are left out.
void BM_TouchBytes(benchmark::State& state) {
    const int vertices = 50000;
    auto a = LoadHead(vertices, static_cast<int>(state.range(0)));
    if (!a) {
        state.SkipWithError("model did not load");
        return;
    }
    const SkinBatches& b = static_cast<Animator*>(a.get())->Skin().Batches();
    std::vector<float> out(3 * static_cast<size_t>(a->GetVertexCount()));
    // XOR-folds a pool 64 bytes at a time into four accumulators: no chain
    // of additions to wait for, so the pass runs as fast as memory allows.
    using U4 = std::uint64_t __attribute__((vector_size(16)));
    auto fold = [](const void* bytes, size_t size) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        U4 acc[4] = {};
        size_t k = 0;
        for (; k + 64 <= size; k += 64)
            for (int j = 0; j < 4; ++j) {
                U4 v;
                std::memcpy(&v, p + k + 16 * j, sizeof v);
                acc[j] ^= v;
            }
        for (; k + 16 <= size; k += 16) {
            U4 v;
            std::memcpy(&v, p + k, sizeof v);
            acc[0] ^= v;
        }
        return acc[0] ^ acc[1] ^ acc[2] ^ acc[3];
    };
    for (auto _ : state) {
        const U4 x = fold(b.floats.data(), 4 * b.floats.size()) ^ fold(b.ints.data(), 4 * b.ints.size()) ^
                     fold(b.shorts.data(), 2 * b.shorts.size());
        std::fill(out.begin(), out.end(), static_cast<float>((x[0] ^ x[1]) & 0xFF));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * vertices);
    state.counters["bytes_per_vertex"] =
        static_cast<double>(4 * b.floats.size() + 4 * b.ints.size() + 2 * b.shorts.size()) / vertices + 12;
}
BENCHMARK(BM_TouchBytes)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

// Influence counts 1 .. 8 in one model: every kernel runs in each frame.
void BM_ComputeVerticesMixed(benchmark::State& state) {
    ComputeVerticesLoop(state, static_cast<int>(state.range(0)), 8, true);
}
BENCHMARK(BM_ComputeVerticesMixed)->Arg(50000)->Unit(benchmark::kMicrosecond);

// A link of the benchmark's own, standing in for an item of the tree.
class Link : public TargetLinkBase {
public:
    Link(int kind, const char* name) {
        kind_ = kind;
        if (kind == TargetMuscle)
            muscleRef_ = MuscleRefImpl::Create(name);
        else
            jointRef_ = JointRefImpl::Create(name);
    }
    ~Link() override {
        if (muscleRef_) muscleRef_->Destroy();
        if (jointRef_) jointRef_->Destroy();
    }
};

void BM_Frame(benchmark::State& state) {
    const int vertices = static_cast<int>(state.range(0));
    auto a = LoadHead(vertices, 4);
    if (!a) {
        state.SkipWithError("model did not load");
        return;
    }
    std::vector<std::unique_ptr<Link>> links;
    std::vector<Expression*> expressions;
    const float xs[] = {-1, 0, 1}, ys[] = {-0.4f, 0, 0.4f};
    for (int e = 0; e < 12; ++e) {
        Expression* expression = CreateExpression(("expression_" + std::to_string(e)).c_str());
        for (int k = 0; k < 3; ++k) {
            links.push_back(std::make_unique<Link>(TargetMuscle, ("muscle_" + std::to_string(3 * e + k)).c_str()));
            expression->AddLink(links.back().get());
            expression->SetLinkKeys(k, xs, ys, 3);
        }
        links.push_back(std::make_unique<Link>(1 + e % 3, ("joint_" + std::to_string(e % 2)).c_str()));
        expression->AddLink(links.back().get());
        expression->SetLinkKeys(3, xs, ys, 3);
        a->BindExpression(expression);
        expressions.push_back(expression);
    }
    std::vector<float> out(3 * static_cast<size_t>(a->GetVertexCount()));
    float t = 0.0f;
    for (auto _ : state) {
        a->ResetFrame();
        for (size_t e = 0; e < expressions.size(); ++e) a->ApplyExpression(expressions[e], t - 0.05f * static_cast<float>(e));
        a->UpdateChannels();
        a->ComputeVertices(out.data(), 3);
        benchmark::DoNotOptimize(out.data());
        t = t > 0.9f ? -0.9f : t + 0.01f;
    }
    state.SetItemsProcessed(state.iterations() * vertices);
    a->UnbindAll();
    for (Expression* e : expressions) e->Release();
}
BENCHMARK(BM_Frame)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace
