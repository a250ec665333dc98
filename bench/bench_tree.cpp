// Building, saving and loading an expression library of 10,001 items: a
// root over 500 base expressions of 18 channel items each and 500 composite
// expressions that share three base expressions each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/buffer_stream.h"
#include "tavora/tavora.h"

namespace {

// Saves go to a stream in memory, so that the figures leave the disk out.
using Tavora::Testing::BufferStream;

// The total is 1 root + 500 bases + 500 * 18 channels + 500 composites = 10,001. The links from
// composites to bases add no items.
constexpr int kBase = 500;
constexpr int kComposite = 500;
constexpr int kLeavesPerBase = 18;

// Appends the item after the parent's present children, or at index 0 of the top level when parent
// is null. The returned pointer carries no reference of its own, since DropRef has given it up, so
// it is good only while the tree keeps the item.
Tavora::IMMItem* Add(Tavora::IMMTree* tree, Tavora::IMMItem* parent, const std::string& name, int kind, int extra = 0) {
    Tavora::IMMItem* item = tree->CreateItem(name.c_str(), kind, extra);
    tree->AddChild(parent, item, parent != nullptr ? parent->GetChildCount() : 0, nullptr);
    item->DropRef();
    return item;
}

Tavora::IMMTree* BuildLibrary() {
    Tavora::IMMTree* tree = Tavora::IMMTree::Create();
    Tavora::IMMItem* root = Add(tree, nullptr, "library", Tavora::PrivateExpression);
    std::vector<Tavora::IMMItem*> base;
    for (int e = 0; e < kBase; ++e) {
        Tavora::IMMItem* expression = Add(tree, root, "base" + std::to_string(e), Tavora::SharedExpression);
        for (int l = 0; l < kLeavesPerBase; ++l) {
            // Numbered across the whole library so that no two channels share a name: base 1
            // starts at channel18, and the last is channel8999.
            const std::string name = "channel" + std::to_string(e * kLeavesPerBase + l);
            switch (l % 3) {
                case 0: Add(tree, expression, name, Tavora::MuscleItem); break;
                // In this case l % 3 is 1, so the extra argument is 2 for every joint item.
                case 1: Add(tree, expression, name, Tavora::JointItem, 1 + l % 3); break;
                default: Add(tree, expression, name, Tavora::CustomItem); break;
            }
        }
        base.push_back(expression);
    }
    for (int e = 0; e < kComposite; ++e) {
        Tavora::IMMItem* composite = Add(tree, root, "composite" + std::to_string(e), Tavora::SharedExpression);
        // Links existing base items under a second parent, with no CreateItem and so no DropRef.
        // Composite 1 takes bases 7, 138 and 269. As 7 and 500 have no common factor, each k
        // reaches every base once, so each base ends up under the root and three composites.
        for (int k = 0; k < 3; ++k)
            tree->AddChild(composite, base[static_cast<std::size_t>((e * 7 + k * 131) % kBase)], k, nullptr);
    }
    return tree;
}

// An item reached through several parents may be visited more than once, so the pointers are
// sorted to bring equal ones together and unique then leaves one of each.
int CountItems(Tavora::IMMTree* tree) {
    std::vector<Tavora::IMMItem*> seen;
    tree->ForEach(nullptr, [](Tavora::IMMTree*, Tavora::IMMItem* item, Tavora::IMMItem*, void* user) {
        static_cast<std::vector<Tavora::IMMItem*>*>(user)->push_back(item);
        return 0;
    }, &seen, nullptr);
    std::sort(seen.begin(), seen.end());
    return static_cast<int>(std::unique(seen.begin(), seen.end()) - seen.begin());
}

// Counting is paused out of the timing, but Release is not: the figure covers building the library
// and tearing it down.
void BM_TreeBuild(benchmark::State& state) {
    int items = 0;
    for (auto _ : state) {
        Tavora::IMMTree* tree = BuildLibrary();
        state.PauseTiming();
        items = CountItems(tree);
        state.ResumeTiming();
        tree->Release();
    }
    state.counters["items"] = items;
}

void BM_TreeSave(benchmark::State& state) {
    Tavora::IMMTree* tree = BuildLibrary();
    BufferStream stream;
    int written = 0;
    for (auto _ : state) {
        // Starts each save on an empty stream, so the stream holds one save and does not grow with
        // the iterations.
        stream = BufferStream();
        // The return value serves as both the byte count and the success flag, with 0 meaning
        // failure.
        written = tree->SaveToStream(&stream, nullptr, nullptr, nullptr, nullptr);
        if (written == 0) state.SkipWithError("the save failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written);
    state.counters["bytes"] = written;
    tree->Release();
}

// The bytes are a reference into stream, which therefore has to live until the loop ends; the
// source tree can go as soon as it is saved. The items counter is taken from the loaded tree and
// can be compared with the one from BM_TreeBuild to see that shared items stayed shared.
void BM_TreeLoad(benchmark::State& state) {
    Tavora::IMMTree* source = BuildLibrary();
    BufferStream stream;
    source->SaveToStream(&stream, nullptr, nullptr, nullptr, nullptr);
    source->Release();
    const std::vector<unsigned char>& bytes = stream.Bytes();
    Tavora::IMMTree* tree = Tavora::IMMTree::Create();
    for (auto _ : state) {
        if (!tree->LoadBuffer(bytes.data(), static_cast<int>(bytes.size()))) state.SkipWithError("the load failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["items"] = CountItems(tree);
    tree->Release();
}

BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeLoad)->Unit(benchmark::kMillisecond);

}  // namespace
