// Feeds arbitrary bytes to the file entry points of the tree and the
// sequencer: the input is written to a file once per run, then loaded by
// LoadFile and by LoadFromFile into a tree or sequencer that holds items or
// tracks already. Each load from the file must give what the same load from
// memory gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/platform.h"
#include "support/buffer_stream.h"
#include "tavora/tavora.h"

namespace {

// Compares loading from disk with loading the same bytes from memory, for a sequencer, an empty
// tree and a tree that already has items. Each input is first written to the scratch file; every
// pair of loads must then agree on success, and the track or child counts are compared where items
// are merged. A disagreement aborts, which the fuzzer reports as a crash. Trees are unpinned
// before their release.
void Check(bool condition) {
    if (!condition) std::abort();
}

void Quiet(const char*, const char*) {}

// One scratch file for the whole run, removed at exit.
const std::string& ScratchPath() {
    // The lambda runs once, on the first call, so later inputs reuse the same name.
    static const std::string path = [] {
        std::string name = (std::filesystem::temp_directory_path() / "tavora-file-fuzz-XXXXXX").string();
        const int fd = mkstemp(name.data());
        Check(fd >= 0);
        // Only the name that mkstemp reserved is needed; WriteScratch opens the file anew for each
        // input.
        close(fd);
        // A captureless exit handler can reach only static data. Because this string is built
        // before the handler is registered, it is destroyed after the handler has run.
        static std::string kept = name;
        std::atexit([] { std::remove(kept.c_str()); });
        return kept;
    }();
    return path;
}

bool WriteScratch(const std::uint8_t* data, std::size_t size) {
    // Mode "wb" empties the file, so a short input keeps no tail of a longer one before it.
    std::FILE* f = std::fopen(ScratchPath().c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose comes first so that the file is closed even after a short write, and its result
    // catches bytes that fail to flush.
    return std::fclose(f) == 0 && ok;
}

int Tracks(Tavora::ISequencer* s) { return s->GetTrackCount(); }

Tavora::IMMTree* TreeWithItems() {
    Tavora::IMMTree* tree = Tavora::IMMTree::Create();
    Tavora::IMMItem* root = tree->CreateItem("root", Tavora::SharedExpression, 0);
    tree->AddChild(nullptr, root, 0, nullptr);
    // The creating reference is given up once the tree holds the item; root is still used below as
    // the parent of smile.
    root->DropRef();
    Tavora::IMMItem* smile = tree->CreateItem("smile", Tavora::SharedExpression, 0);
    tree->AddChild(root, smile, 0, nullptr);
    smile->DropRef();
    return tree;
}

int Children(Tavora::IMMTree* tree) {
    Tavora::IMMItem* root = tree->GetRoot();
    // -1 keeps a tree without a root apart from a root without children.
    return root != nullptr ? root->GetChildCount() : -1;
}

void Unpin(Tavora::IMMTree* tree) {
    tree->ForEach(nullptr, [](Tavora::IMMTree*, Tavora::IMMItem* item, Tavora::IMMItem*, void*) {
        item->SetPinned(false);
        return 0;
    }, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The loaders take the length as an int, so anything larger would not survive the cast below.
    if (size > static_cast<std::size_t>(INT32_MAX)) return 0;
    Tavora::Platform::SetErrorHook(&Quiet);
    if (!WriteScratch(data, size)) return 0;
    const char* path = ScratchPath().c_str();
    const int n = static_cast<int>(size);

    Tavora::ISequencer* fromFile = Tavora::ISequencer::Create();
    Tavora::ISequencer* fromMemory = Tavora::ISequencer::Create();
    const bool loaded = fromFile->LoadFile(path);
    // An empty input skips LoadBuffer, and LoadFile must then report failure.
    Check(loaded == (n > 0 && fromMemory->LoadBuffer(data, n)));
    Check(Tracks(fromFile) == Tracks(fromMemory));
    if (loaded && Tracks(fromFile) > 0) {
        Tavora::ITrack* anchor = fromFile->GetTrack(0);
        Tavora::ITrack* memoryAnchor = fromMemory->GetTrack(0);
        Check(fromFile->LoadFromFile(anchor, path, nullptr, nullptr) ==
              fromMemory->LoadFromMemory(memoryAnchor, data, n, nullptr, nullptr));
        // Compared even when both merges fail, so a failed load must leave the same number of
        // tracks either way.
        Check(Tracks(fromFile) == Tracks(fromMemory));
    }
    fromMemory->Release();
    fromFile->Release();

    Tavora::IMMTree* treeFromFile = Tavora::IMMTree::Create();
    Tavora::IMMTree* treeFromMemory = Tavora::IMMTree::Create();
    // Unlike the sequencer, the tree gets a zero length passed on to LoadBuffer as well.
    Check(treeFromFile->LoadFile(path) == treeFromMemory->LoadBuffer(data, n));
    Unpin(treeFromFile);
    Unpin(treeFromMemory);
    treeFromFile->Release();
    treeFromMemory->Release();

    Tavora::IMMTree* merged = TreeWithItems();
    Tavora::IMMTree* mergedInMemory = TreeWithItems();
    const bool intoFile = merged->LoadFromFile(merged->GetRoot(), path, nullptr, nullptr, -1) != nullptr;
    const bool intoMemory =
        mergedInMemory->LoadFromMemory(mergedInMemory->GetRoot(), data, n, nullptr, nullptr, -1) != nullptr;
    Check(intoFile == intoMemory);
    Check(Children(merged) == Children(mergedInMemory));
    Unpin(merged);
    Unpin(mergedInMemory);
    merged->Release();
    mergedInMemory->Release();
    return 0;
}
