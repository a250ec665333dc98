// Every save entry point with each of its allocations failing in turn: the
// save reports its failure value, leaks nothing, changes nothing of what it
// saves (nor the file a failed save was to replace), and the next save
// writes the same bytes as one that never failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/sample_files.h"
#include "storage/scratch_folder.h"
#include "support/failure_injection.h"

namespace Tavora {
namespace {

using namespace Testing;

const std::string kOldFile = "the file as it was";

// The loaded sample, ready to save.
Owned<IAnimator> LoadedHead() {
    Owned<IAnimator> a(IAnimator::Create());
    const Bytes image = ModelKit::Packed(SampleHead());
    EXPECT_TRUE(a->LoadModelExact(image.data(), static_cast<int>(image.size())));
    return a;
}

Owned<IMMTree> LoadedLibrary() {
    Owned<IMMTree> tree(IMMTree::Create());
    const Bytes file = SampleLibrary();
    EXPECT_TRUE(tree->LoadBuffer(file.data(), static_cast<int>(file.size())));
    return tree;
}

Owned<ISequencer> LoadedSequence() {
    Owned<ISequencer> s(ISequencer::Create());
    const Bytes file = SampleSequence();
    EXPECT_TRUE(s->LoadBuffer(file.data(), static_cast<int>(file.size())));
    return s;
}

// The model's image goes into the host's buffer: nothing to allocate, so
// nothing that can fail for memory.
TEST(SaveFailure, ModelImageAllocatesNothing) {
    Owned<IAnimator> a = LoadedHead();
    Bytes buffer(static_cast<size_t>(a->GetModelSize()));
    EXPECT_EQ(AllocationsOf([&] { EXPECT_TRUE(a->SaveModel(buffer.data())); }), 0);
}

// For a save into a stream: the bytes a good save writes. For a save into
// a file: the file holds them after a good save and is left as it was
// after a failed one, with nothing written beside it.
template <class Make, class ToStream, class ToFile>
void ExpectCleanSaveFailures(Make make, ToStream toStream, ToFile toFile) {
    Bytes expected;
    {
        BufferStream stream;
        auto reference = make();
        ASSERT_TRUE(toStream(*reference, stream));
        expected = stream.Bytes();
    }
    // The stream's own growth fails too: a host's stream may run out of
    // memory as well.
    BufferStream stream;
    FailEachAllocation(make, [&](auto& subject) { return toStream(subject, stream); },
                       [&](auto& subject, bool saved, long k) {
                           if (saved) EXPECT_EQ(stream.Bytes(), expected) << "a save that survived allocation " << k;
                           BufferStream again;
                           ASSERT_TRUE(toStream(subject, again)) << k;
                           EXPECT_EQ(again.Bytes(), expected) << k;
                           stream = BufferStream();
                       });

    ScratchFolder folder;
    const std::string path = folder / "saved";
    const std::string wanted(expected.begin(), expected.end());
    auto makeWithOldFile = [&] {
        folder.WriteFile("saved", kOldFile);
        return make();
    };
    FailEachAllocation(makeWithOldFile, [&](auto& subject) { return toFile(subject, path); },
                       [&](auto& subject, bool saved, long k) {
                           EXPECT_EQ(folder.ReadFile("saved"), saved ? wanted : kOldFile) << k;
                           EXPECT_FALSE(folder.Exists("saved.saving")) << k;
                           ASSERT_TRUE(toFile(subject, path)) << k;
                           EXPECT_EQ(folder.ReadFile("saved"), wanted) << k;
                       });
}

TEST(SaveFailure, TreeFile) {
    ExpectCleanSaveFailures(
        LoadedLibrary,
        [](IMMTree& tree, BufferStream& stream) {
            return tree.SaveToStream(&stream, nullptr, nullptr, nullptr, nullptr) > 0;
        },
        [](IMMTree& tree, const std::string& path) {
            return tree.SaveToFile(path.c_str(), nullptr, nullptr, nullptr, nullptr) > 0;
        });
}

TEST(SaveFailure, SequenceFile) {
    ExpectCleanSaveFailures(
        LoadedSequence,
        [](ISequencer& s, BufferStream& stream) { return s.SaveToStream(&stream, nullptr, nullptr, nullptr); },
        [](ISequencer& s, const std::string& path) { return s.SaveToFile(path.c_str(), nullptr, nullptr, nullptr); });
}

}  // namespace
}  // namespace Tavora
