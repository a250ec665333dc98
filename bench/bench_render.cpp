// Drawing frames: the demo head drawn at 512 pixels and written as PNG
// files, by the tool's frame pipeline with 1, 2, 4 ... workers. The frames
// come from the engine once, before timing; items_per_second is frames
// drawn and written per second of wall time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/performance.h"
#include "demo/demo_head.h"
#include "authoring/model_desc.h"
#include "render/frame_pipeline.h"
#include "tavora/tavora.h"

namespace {

using namespace Tavora;
using namespace Tavora::Tool;

struct DrawingInput {
    DemoHead head = BuildDemoHead();
    std::vector<std::vector<V3>> frames;  // a few poses, drawn in turn
};

const DrawingInput& Input() {
    static const DrawingInput input = [] {
        DrawingInput in;
        const std::vector<unsigned char> image = Authoring::EncodeModel(in.head.model);
        IAnimator* animator = IAnimator::Create();
        if (animator->LoadModel(image.data(), static_cast<int>(image.size()))) {
            animator->SetStaticOutput(true);
            std::vector<float> out(3 * static_cast<std::size_t>(animator->GetVertexCount()));
            for (int f = 0; f < 8; ++f) {
                for (int m = 0; m < animator->GetMuscleCount(); ++m)
                    animator->GetMuscle(m)->SetContraction(0.4f * std::sin(0.7f * static_cast<float>(f + m)));
                animator->ComputeVertices(out.data(), 3);
                std::vector<V3> v(out.size() / 3);
                for (std::size_t i = 0; i < v.size(); ++i) v[i] = {out[3 * i], out[3 * i + 1], out[3 * i + 2]};
                in.frames.push_back(std::move(v));
            }
        }
        animator->Release();
        return in;
    }();
    return input;
}

void BM_DrawFrames(benchmark::State& state) {
    const DrawingInput& input = Input();
    if (input.frames.empty()) {
        state.SkipWithError("the demo head did not load");
        return;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tavora-bench-frames-" + std::to_string(::getpid()));
    constexpr std::size_t kFrames = 32;
    for (auto _ : state) {
        FramePipelineOptions options;
        options.folder = folder.string();
        options.faces = &input.head.topology;
        options.camera.width = options.camera.height = 512;  // the default camera frames the demo head
        options.workers = static_cast<int>(state.range(0));
        FramePipeline pipeline(options);
        for (std::size_t i = 0; i < kFrames; ++i) pipeline.Submit(i, input.frames[i % input.frames.size()]);
        pipeline.Finish();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_DrawFrames)
    ->ArgName("workers")
    ->RangeMultiplier(2)
    ->Range(1, 16)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
