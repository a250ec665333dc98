// A sequence of 100 tracks with 1,000 curve clips each: saving it, loading
// it, and applying it at one time onto an animator through a tree whose 100
// expressions each drive one muscle of the model.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/support/buffer_stream.h"
#include "modelkit/modelkit.h"
#include "sequencer/clip_factory.h"
#include "sequencer/track_impl.h"
#include "tavora/tavora.h"

namespace {

constexpr int kTracks = 100;
// With kTracks this gives 100,000 clips in a sequence, every one built the same way apart from its
// name and start.
constexpr int kClipsPerTrack = 1000;
// Clip j runs from j * 100 to j * 100 + 90, so clips on one track never overlap and a gap of 10
// follows each one.
constexpr unsigned kSpacing = 100;  // each clip lasts 90 of these

// This name is what joins a clip to its expression in the tree, so BuildSequence and
// BM_SequenceApply must both take it from here.
std::string ExpressionName(int i) { return "expr" + std::to_string(i); }

// The caller owns the returned sequencer and must release it. All clips on track i name the same
// expression, i.
Tavora::ISequencer* BuildSequence() {
    Tavora::ISequencer* s = Tavora::ISequencer::Create();
    const float xs[4] = {0.0f, 0.3f, 0.7f, 1.0f};
    const float ys[4] = {0.0f, 80.0f, 40.0f, 100.0f};
    for (int i = 0; i < kTracks; ++i) {
        Tavora::Track* track = Tavora::Track::Create();
        track->SetName(("track" + std::to_string(i)).c_str());
        for (int j = 0; j < kClipsPerTrack; ++j) {
            Tavora::IClip* clip = Tavora::CreateClip(Tavora::CurveClipKind, ExpressionName(i).c_str());
            clip->SetPoints(4, xs, ys);
            clip->SetStart(static_cast<unsigned>(j) * kSpacing);
            clip->SetDuration(90);
            track->AddClip(clip);
        }
        s->InsertTrackAt(track, i);
    }
    return s;
}

std::vector<unsigned char> SavedSequence() {
    Tavora::ISequencer* s = BuildSequence();
    Tavora::Testing::BufferStream stream;
    s->SaveToStream(&stream, nullptr, nullptr, nullptr);
    s->Release();
    return stream.Bytes();
}

void BM_SequenceSave(benchmark::State& state) {
    Tavora::ISequencer* s = BuildSequence();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new stream for each pass keeps the size read below that of one save, not a running
        // total.
        Tavora::Testing::BufferStream stream;
        if (!s->SaveToStream(&stream, nullptr, nullptr, nullptr)) state.SkipWithError("save failed");
        bytes = stream.Bytes().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    s->Release();
}
BENCHMARK(BM_SequenceSave)->Unit(benchmark::kMillisecond);

void BM_SequenceLoad(benchmark::State& state) {
    // Built and saved ahead of the loop, so that only LoadBuffer is timed.
    const std::vector<unsigned char> bytes = SavedSequence();
    // One sequencer serves all passes: from the second pass on, the load goes into one that has
    // already been loaded.
    Tavora::ISequencer* s = Tavora::ISequencer::Create();
    for (auto _ : state) {
        if (!s->LoadBuffer(bytes.data(), static_cast<int>(bytes.size()))) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    s->Release();
}
BENCHMARK(BM_SequenceLoad)->Unit(benchmark::kMillisecond);

// One frame's Apply: every track has a clip running at the chosen times, each
// bound to its own expression.
void BM_SequenceApply(benchmark::State& state) {
    Tavora::ModelKit::ModelDesc model = Tavora::ModelKit::SmallestModel();
    // Leaves exactly the muscles m0 to m99, which the tree items below refer to by name.
    model.muscles.clear();
    for (int i = 0; i < kTracks; ++i) model.muscles.push_back({"m" + std::to_string(i)});
    const std::vector<unsigned char> image = Tavora::ModelKit::Packed(model);
    Tavora::IAnimator* animator = Tavora::IAnimator::Create();
    animator->LoadModelExact(image.data(), static_cast<int>(image.size()));

    Tavora::IMMTree* tree = Tavora::IMMTree::Create();
    Tavora::IMMItem* root = tree->CreateItem("face", Tavora::PrivateExpression, 0);
    tree->AddChild(nullptr, root, 0, nullptr);
    // Drops this function's own reference only after the tree has the item, since root is still
    // used as the parent below.
    root->DropRef();
    for (int i = 0; i < kTracks; ++i) {
        Tavora::IMMItem* e = tree->CreateItem(ExpressionName(i).c_str(), Tavora::SharedExpression, 0);
        tree->AddChild(root, e, i, nullptr);
        e->DropRef();
        Tavora::IMMItem* m = tree->CreateItem(("m" + std::to_string(i)).c_str(), Tavora::MuscleItem, 0);
        tree->AddChild(e, m, 0, nullptr);
        m->DropRef();
        // An unbound expression moves nothing, so without this the benchmark would time an Apply
        // that drives no muscle.
        animator->BindExpression(tree->FindExpression(ExpressionName(i).c_str()));
    }
    Tavora::ISequencer* s = BuildSequence();
    s->SetTree(tree);

    unsigned frame = 0;
    for (auto _ : state) {
        // Jumps about the sequence and lands in the middle of a clip, never in a gap. For frame 1,
        // 7919 rounds down to 7900, and adding 45 gives 7945, inside clip 79 (7900 to 7990). The
        // largest result is 99,945, in the last clip.
        const unsigned t = (frame++ * 7919u) % (kClipsPerTrack * kSpacing) / kSpacing * kSpacing + 45;
        animator->ResetFrame();
        s->Apply(animator, t);
    }
    // One item is one track's running clip applied once.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTracks);
    // The sequencer goes first because it holds pointers into the tree.
    s->Release();
    tree->Release();
    animator->Release();
}
BENCHMARK(BM_SequenceApply)->Unit(benchmark::kMicrosecond);

}  // namespace
