// Frames of the demo head (16,528 vertices, neck zones): one animator on
// one thread, and several animators side by side, each with its own head on
// a thread of its own.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "demo/demo_head.h"
#include "authoring/model_desc.h"
#include "tavora/tavora.h"

namespace {

using namespace Tavora;

struct ReleaseAnimator {
    void operator()(IAnimator* a) const { a->Release(); }
};

const std::vector<unsigned char>& DemoImage() {
    static const std::vector<unsigned char> image = Authoring::EncodeModel(Tool::BuildDemoHead().model);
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

// range(0) animators, each with its own head, one per thread, every one
// computing frame after frame for the whole measurement; items_per_second is
// the total frame rate. The main thread's frames are the iterations; each
// other thread counts its own frames, and the frames counted between the
// start and the end of the timed loop are added to them.
//
// The threads run independently, as independent animators in a host do:
// no thread waits for another during the measurement. Rounds of frames
// ended by a barrier would measure something else, N times the slowest
// thread's rate, plus each round's sleep and wake-up: on a virtual machine
// the cores run at different speeds (other guests, shared caches), and a
// woken thread may resume on another core, so such rounds lose a third of
// the rate at eight threads while the animators themselves scale. Each head
// is loaded on the thread that animates it, as a host would.
void BM_Animators(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    // One counter per cache line, written only by its thread.
    struct alignas(64) Counter {
        std::atomic<std::int64_t> frames{0};
    };
    std::vector<Counter> counters(static_cast<std::size_t>(threads));
    std::atomic<int> ready{0};
    std::atomic<bool> failed{false}, stop{false};
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back([&, t] {
            Head head;
            if (!head.Loaded()) failed.store(true);
            ready.fetch_add(1);
            std::atomic<std::int64_t>& frames = counters[static_cast<std::size_t>(t)].frames;
            while (head.Loaded() && !stop.load(std::memory_order_relaxed)) {
                head.Frame();
                frames.store(frames.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            }
        });
    Head head;
    while (ready.load() < threads - 1) std::this_thread::yield();
    std::int64_t others = 0;
    if (!head.Loaded() || failed.load()) {
        state.SkipWithError("the demo head did not load");
    } else {
        // Every thread past its first frames before the measurement starts.
        for (int f = 0; f < 10; ++f) head.Frame();
        for (std::size_t t = 1; t < counters.size(); ++t)
            while (counters[t].frames.load() < 10) std::this_thread::yield();
        for (const Counter& c : counters) others -= c.frames.load();
        for (auto _ : state) head.Frame();
        for (const Counter& c : counters) others += c.frames.load();
    }
    stop.store(true);
    for (std::thread& w : workers) w.join();
    state.SetItemsProcessed(state.iterations() + others);
}
BENCHMARK(BM_Animators)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
