// Loading a head of 50,000 skin vertices with four influences each, 40
// muscles and 6 joints, through each of the three loads.
#include <benchmark/benchmark.h>

#include <vector>

#include "modelkit/modelkit.h"
#include "tavora/tavora.h"

namespace {

// Times three ways of loading one packed model image into an animator. The image is built on first
// use and then shared by all the registered cases, and since it is fetched before the timed loop,
// generating it is not measured.
const std::vector<unsigned char>& HeadImage() {
    static const std::vector<unsigned char> image = Tavora::ModelKit::Packed(Tavora::ModelKit::SyntheticHead(50000, 4, 40, 6));
    return image;
}

enum class Load { Playback, PlaybackLimited, Exact };

void BM_LoadModel(benchmark::State& state, Load load) {
    const std::vector<unsigned char>& image = HeadImage();
    const int size = static_cast<int>(image.size());
    // One animator serves the whole run, so from the second iteration on a load meets an animator
    // that has already been through one.
    Tavora::IAnimator* animator = Tavora::IAnimator::Create();
    for (auto _ : state) {
        bool loaded = false;
        switch (load) {
            case Load::Playback: loaded = animator->LoadModel(image.data(), size); break;
            case Load::PlaybackLimited: loaded = animator->LoadModelEx(image.data(), size, 1e-3f, 2); break;
            case Load::Exact: loaded = animator->LoadModelExact(image.data(), size); break;
        }
        if (!loaded) state.SkipWithError("the generated head did not load");
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
    // Read before Release, while the animator still exists.
    state.counters["vertices"] = animator->GetVertexCount();
    animator->Release();
}

// The second argument only labels the case, reported as BM_LoadModel/LoadModel; the third is what
// the switch receives.
BENCHMARK_CAPTURE(BM_LoadModel, LoadModel, Load::Playback)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadModel, LoadModelEx_limit2, Load::PlaybackLimited)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadModel, LoadModelExact, Load::Exact)->Unit(benchmark::kMillisecond);

}  // namespace
