// Every load entry point with each of its allocations failing in turn: the
// load reports its failure value, leaves nothing of the file behind and
// nothing allocated, and the same object then loads the file as if nothing
// had happened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/sample_files.h"
#include "storage/scratch_folder.h"
#include "support/neck_model.h"
#include "support/failure_injection.h"

namespace Tavora {
namespace {

using namespace Testing;

// ---- Models ----------------------------------------------------------------

enum class ModelLoad { Playback, PlaybackEx, Editing };

bool LoadModelWith(IAnimator& a, ModelLoad how, const Bytes& image) {
    const int size = static_cast<int>(image.size());
    switch (how) {
        case ModelLoad::Playback: return a.LoadModel(image.data(), size);
        case ModelLoad::PlaybackEx: return a.LoadModelEx(image.data(), size, 0.05f, 2);
        case ModelLoad::Editing: return a.LoadModelExact(image.data(), size);
    }
    return false;
}

// What a loaded model shows: its vertices in the rest pose and bent, its
// neck zones and (for an editing load) its saved image.
struct ModelView {
    std::vector<float> rest, bent;
    bool neckZones = false;
    Bytes saved;
    bool operator==(const ModelView&) const = default;
};

ModelView View(IAnimator& a) {
    ModelView v;
    v.rest.assign(3 * static_cast<size_t>(a.GetVertexCount()), 0.0f);
    a.SetStaticOutput(true);
    a.ComputeVertices(v.rest.data(), 3);
    for (int m = 0; m < a.GetMuscleCount(); ++m) a.GetMuscle(m)->SetContraction(0.4f);
    if (Joint* j = a.GetJoint(1)) j->SetRotation(0.2f, 0.1f, 0.0f);
    v.bent.assign(v.rest.size(), 0.0f);
    a.ComputeVertices(v.bent.data(), 3);
    v.neckZones = a.HasNeckZones();
    v.saved.resize(static_cast<size_t>(a.GetModelSize()));
    if (!v.saved.empty()) a.SaveModel(v.saved.data());
    return v;
}

struct ModelCase {
    const char* name;
    ModelLoad how;
    bool fixedRecord;
    bool neck;  // the neck model (packed) instead of the sample head
};

class ModelLoadFailure : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelLoadFailure, FailsCleanlyAtEveryAllocation) {
    const ModelCase c = GetParam();
    const ModelKit::ModelDesc desc = c.neck ? NeckModel().desc : SampleHead();
    const Bytes image = c.fixedRecord ? ModelKit::FixedRecord(desc) : ModelKit::Packed(desc);
    Owned<IAnimator> reference(IAnimator::Create());
    ASSERT_TRUE(LoadModelWith(*reference, c.how, image));
    const ModelView expected = View(*reference);
    ASSERT_EQ(expected.neckZones, c.neck);

    FailEachAllocation([] { return Owned<IAnimator>(IAnimator::Create()); },
                       [&](IAnimator& a) { return LoadModelWith(a, c.how, image); },
                       [&](IAnimator& a, bool loaded, long k) {
                           if (loaded) {
                               EXPECT_TRUE(View(a) == expected) << "a load that survived allocation " << k;
                           } else {
                               EXPECT_EQ(a.GetVertexCount(), 0) << k;
                               EXPECT_EQ(a.GetMuscleCount(), 0) << k;
                           }
                           ASSERT_TRUE(LoadModelWith(a, c.how, image)) << k;
                           EXPECT_TRUE(View(a) == expected) << k;
                       });
}

INSTANTIATE_TEST_SUITE_P(EveryLoad, ModelLoadFailure,
                         ::testing::Values(ModelCase{"Packed", ModelLoad::Playback, false, false},
                                           ModelCase{"PackedEx", ModelLoad::PlaybackEx, false, false},
                                           ModelCase{"PackedExact", ModelLoad::Editing, false, false},
                                           ModelCase{"Fixed", ModelLoad::Playback, true, false},
                                           ModelCase{"FixedExact", ModelLoad::Editing, true, false},
                                           ModelCase{"Neck", ModelLoad::Playback, false, true},
                                           ModelCase{"NeckExact", ModelLoad::Editing, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Trees and sequences ---------------------------------------------------

// Fails each allocation of load on fresh subjects from make. A load that
// still succeeds must have read everything; one that fails is judged by
// failedClean(subject, bytes saved before the load, k); either way the
// subject then loads the file to the bytes a fresh one saves.
template <class Make, class Load, class Save, class FailedClean>
void ExpectCleanLoadFailures(Make make, Load load, Save save, FailedClean failedClean) {
    const Bytes before = save(*make());
    Bytes expected;
    {
        auto reference = make();
        ASSERT_TRUE(load(*reference));
        expected = save(*reference);
    }
    FailEachAllocation(make, load, [&](auto& subject, bool loaded, long k) {
        if (loaded) {
            EXPECT_EQ(save(subject), expected) << "a load that survived allocation " << k;
            return;
        }
        failedClean(subject, before, k);
        ASSERT_TRUE(load(subject)) << k;
        EXPECT_EQ(save(subject), expected) << k;
    });
}

Bytes SaveTree(IMMTree& tree) {
    BufferStream stream;
    tree.SaveToStream(&stream, nullptr, nullptr, nullptr, nullptr);
    return stream.Bytes();
}

// A tree of the caller's with content of its own: a private root holding
// one shared expression, under which a merging load puts the file.
Owned<IMMTree> HostTree() {
    Owned<IMMTree> tree(IMMTree::Create());
    IMMItem* root = AddItem(tree.get(), nullptr, "Host", PrivateExpression);
    AddItem(tree.get(), AddItem(tree.get(), root, "Own", SharedExpression), "muscle_3", MuscleItem);
    return tree;
}

enum class TreeLoad { Buffer, Memory, Stream, File, FromFile, MergeMemory };

class TreeLoadFailure : public ::testing::TestWithParam<TreeLoad> {};

TEST_P(TreeLoadFailure, FailsCleanlyAtEveryAllocation) {
    const TreeLoad how = GetParam();
    const Bytes file = SampleLibrary();
    ScratchFolder folder;
    const std::string path = folder / "library.tree";
    folder.WriteFile("library.tree", std::string(file.begin(), file.end()));
    const bool merge = how == TreeLoad::MergeMemory;

    // The load, reported as true or false; under the host tree's root for
    // the merge. The stream is made once: only the load may allocate.
    BufferStream stream(file);
    auto load = [&](IMMTree& tree) {
        const int size = static_cast<int>(file.size());
        IMMItem* parent = merge ? tree.GetRoot() : nullptr;
        switch (how) {
            case TreeLoad::Buffer: return tree.LoadBuffer(file.data(), size);
            case TreeLoad::Memory: return tree.LoadFromMemory(nullptr, file.data(), size, nullptr, nullptr, -1) != nullptr;
            case TreeLoad::Stream:
                stream.Rewind();
                return tree.LoadFromStream(nullptr, &stream, nullptr, nullptr, -1) != nullptr;
            case TreeLoad::File: return tree.LoadFile(path.c_str());
            case TreeLoad::FromFile: return tree.LoadFromFile(nullptr, path.c_str(), nullptr, nullptr, -1) != nullptr;
            case TreeLoad::MergeMemory:
                return tree.LoadFromMemory(parent, file.data(), size, nullptr, nullptr, 0) != nullptr;
        }
        return false;
    };
    auto make = [&] { return merge ? HostTree() : Owned<IMMTree>(IMMTree::Create()); };
    ExpectCleanLoadFailures(make, load, SaveTree, [&](IMMTree& tree, const Bytes& before, long k) {
        EXPECT_EQ(SaveTree(tree), before) << "the failed load left part of the file, at allocation " << k;
        // Nor may an item of the file stay filed by name.
        EXPECT_EQ(tree.FindExpression("Smile"), nullptr) << k;
    });
}

INSTANTIATE_TEST_SUITE_P(EveryLoad, TreeLoadFailure,
                         ::testing::Values(TreeLoad::Buffer, TreeLoad::Memory, TreeLoad::Stream, TreeLoad::File,
                                           TreeLoad::FromFile, TreeLoad::MergeMemory));

// ---- Sequences -------------------------------------------------------------

Bytes SaveSequence(ISequencer& s) {
    BufferStream stream;
    s.SaveToStream(&stream, nullptr, nullptr, nullptr);
    return stream.Bytes();
}

enum class SequenceLoad { Buffer, Memory, Stream, File, FromFile, MergeMemory };

class SequenceLoadFailure : public ::testing::TestWithParam<SequenceLoad> {};

TEST_P(SequenceLoadFailure, FailsCleanlyAtEveryAllocation) {
    const SequenceLoad how = GetParam();
    const Bytes file = SampleSequence();
    const Bytes library = SampleLibrary();
    ScratchFolder folder;
    const std::string path = folder / "talk.sequence";
    folder.WriteFile("talk.sequence", std::string(file.begin(), file.end()));
    const bool merge = how == SequenceLoad::MergeMemory;

    // Sequencers bound to a tree of the library, so that a load binds its
    // clips too; a merge goes before a track of the sequencer's own.
    Owned<IMMTree> tree(IMMTree::Create());
    ASSERT_TRUE(tree->LoadBuffer(library.data(), static_cast<int>(library.size())));
    auto make = [&] {
        Owned<ISequencer> s(ISequencer::Create());
        s->Bind(tree.get());
        if (merge) {
            Track* own = Track::Create();
            own->SetName("own");
            own->AddClip(SampleCurve("Turn", 0, 200, 10.0f));
            s->InsertTrackAfter(own, nullptr);
        }
        return s;
    };
    BufferStream stream(file);
    auto load = [&](ISequencer& s) {
        const int size = static_cast<int>(file.size());
        switch (how) {
            case SequenceLoad::Buffer: return s.LoadBuffer(file.data(), size);
            case SequenceLoad::Memory: return s.LoadFromMemory(nullptr, file.data(), size, nullptr, nullptr);
            case SequenceLoad::Stream:
                stream.Rewind();
                return s.LoadFromStream(nullptr, &stream, nullptr, nullptr);
            case SequenceLoad::File: return s.LoadFile(path.c_str());
            case SequenceLoad::FromFile: return s.LoadFromFile(nullptr, path.c_str(), nullptr, nullptr);
            case SequenceLoad::MergeMemory: return s.LoadFromMemory(s.GetTrack(0), file.data(), size, nullptr, nullptr);
        }
        return false;
    };
    // A failed replacing load keeps the header's length and attachment,
    // but no track.
    ExpectCleanLoadFailures(make, load, SaveSequence, [&](ISequencer& s, const Bytes& before, long k) {
        if (merge)
            EXPECT_EQ(SaveSequence(s), before) << "the failed merge changed the sequence, at allocation " << k;
        else
            EXPECT_EQ(s.GetTrackCount(), 0) << "the failed load left tracks behind, at allocation " << k;
    });
}

INSTANTIATE_TEST_SUITE_P(EveryLoad, SequenceLoadFailure,
                         ::testing::Values(SequenceLoad::Buffer, SequenceLoad::Memory, SequenceLoad::Stream,
                                           SequenceLoad::File, SequenceLoad::FromFile, SequenceLoad::MergeMemory));

}  // namespace
}  // namespace Tavora
