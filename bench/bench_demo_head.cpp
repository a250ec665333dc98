// Frames of the demo head (16,528 vertices, neck zones): one animator on
// one thread, and several animators side by side, each with its own head on
// a thread of its own.
#include <benchmark/benchmark.h>

#include <atomic>
#include <barrier>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "demo_head.h"
#include "modelkit.h"
#include "tavora/tavora.h"

namespace {

using namespace Tavora;

struct ReleaseAnimator {
    void operator()(IAnimator* a) const { a->Release(); }
};

const std::vector<unsigned char>& DemoImage() {
    static const std::vector<unsigned char> image = ModelKit::Packed(Tool::BuildDemoHead().model);
    return image;
}

// One animator with the demo head and its output buffer.
class Head {
public:
    Head() : animator_(IAnimator::Create()) {
        const std::vector<unsigned char>& image = DemoImage();
        loaded_ = animator_->LoadModel(image.data(), static_cast<int>(image.size()));
        out_.resize(3 * static_cast<size_t>(animator_->GetVertexCount()));
    }
    bool Loaded() const { return loaded_; }
    int Vertices() { return animator_->GetVertexCount(); }

    // One frame: a new pose (every muscle contracted, every joint turned,
    // changing from frame to frame) and the vertices for it.
    void Frame() {
        phase_ = phase_ > 6.0f ? 0.0f : phase_ + 0.05f;
        for (int m = 0; m < animator_->GetMuscleCount(); ++m)
            animator_->GetMuscle(m)->SetContraction(0.3f + 0.3f * std::sin(phase_ + 0.4f * static_cast<float>(m)));
        for (int j = 0; j < animator_->GetJointCount(); ++j)
            animator_->GetJoint(j)->SetRotation(0.1f * std::sin(phase_ + static_cast<float>(j)), 0.05f * std::cos(phase_),
                                                0.02f);
        animator_->ComputeVertices(out_.data(), 3);
        benchmark::DoNotOptimize(out_.data());
    }

private:
    std::unique_ptr<IAnimator, ReleaseAnimator> animator_;
    std::vector<float> out_;
    bool loaded_ = false;
    float phase_ = 0.0f;
};

void BM_DemoHeadFrame(benchmark::State& state) {
    Head head;
    if (!head.Loaded()) {
        state.SkipWithError("the demo head did not load");
        return;
    }
    for (auto _ : state) head.Frame();
    state.SetItemsProcessed(state.iterations() * head.Vertices());
}
BENCHMARK(BM_DemoHeadFrame)->Unit(benchmark::kMicrosecond);

// range(0) animators, one per thread, each computing its own frames; an
// iteration is a round of kRound frames on every thread, so items_per_second
// is the total frame rate. Nothing on the frame path is shared.
void BM_Animators(benchmark::State& state) {
    constexpr int kRound = 20;
    const int threads = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Head>> heads;
    for (int t = 0; t < threads; ++t) {
        heads.push_back(std::make_unique<Head>());
        if (!heads.back()->Loaded()) {
            state.SkipWithError("the demo head did not load");
            return;
        }
    }
    std::barrier sync(threads);
    std::atomic<bool> stop{false};
    auto round = [&](Head& head) {
        for (int f = 0; f < kRound; ++f) head.Frame();
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (;;) {
                sync.arrive_and_wait();  // a round starts, or the run ends
                if (stop.load()) return;
                round(*heads[static_cast<size_t>(t)]);
                sync.arrive_and_wait();
            }
        });
    for (auto _ : state) {
        sync.arrive_and_wait();
        round(*heads[0]);
        sync.arrive_and_wait();
    }
    stop.store(true);
    sync.arrive_and_wait();
    for (std::thread& w : workers) w.join();
    state.SetItemsProcessed(state.iterations() * threads * kRound);
}
BENCHMARK(BM_Animators)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
