// Feeds arbitrary bytes to the tree loader, once into an empty tree and once
// merged under an item of a tree that already holds items of the names the
// seeds use. A tree that loads is saved; the saved bytes must load again and
// save to the same bytes. Every tree is released to nothing, so the leak
// checker sees any count the loader got wrong.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "tavora/tavora.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void Quiet(const char*, const char*) {}

std::vector<unsigned char> Save(Tavora::IMMTree* tree) {
    std::vector<unsigned char> bytes;
    struct Sink final : Tavora::IDataStream {
        std::vector<unsigned char>* out;
        int64_t position = 0;
        int Write(const void* buffer, int size, int count) override {
            const std::size_t n = static_cast<std::size_t>(size) * static_cast<std::size_t>(count);
            if (out->size() < position + n) out->resize(position + n);
            std::copy(static_cast<const unsigned char*>(buffer), static_cast<const unsigned char*>(buffer) + n,
                      out->begin() + position);
            position += static_cast<int64_t>(n);
            return count;
        }
        int Read(void*, int, int) override { return 0; }
        bool Seek(int64_t offset, int origin) override {
            position = origin == 0 ? offset : position + offset;
            return position >= 0;
        }
        int64_t Tell() override { return position; }
        int64_t GetSize() override { return static_cast<int64_t>(out->size()); }
        const char* GetName() override { return ""; }
        void Close() override {}
        bool CloseAndDelete() override { return false; }
    } sink;
    sink.out = &bytes;
    const int written = tree->SaveToStream(&sink, nullptr, nullptr, nullptr, nullptr);
    Check(written == static_cast<int>(bytes.size()));
    return bytes;
}

// Pins would keep items alive past the tree; the fuzzer wants to see leaks
// of the loader's own making only.
void Unpin(Tavora::IMMTree* tree) {
    tree->ForEach(nullptr, [](Tavora::IMMTree*, Tavora::IMMItem* item, Tavora::IMMItem*, void*) {
        item->SetPinned(false);
        return 0;
    }, nullptr, nullptr);
}

void RoundTrip(Tavora::IMMTree* tree) {
    const std::vector<unsigned char> saved = Save(tree);
    Tavora::IMMTree* again = Tavora::IMMTree::Create();
    Check(again->LoadBuffer(saved.data(), static_cast<int>(saved.size())));
    Check(Save(again) == saved);
    Unpin(again);
    again->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Tavora::Platform::SetErrorHook(&Quiet);
    const int n = static_cast<int>(size);

    Tavora::IMMTree* fresh = Tavora::IMMTree::Create();
    if (fresh->LoadBuffer(data, n)) RoundTrip(fresh);
    Unpin(fresh);
    fresh->Release();

    Tavora::IMMTree* merged = Tavora::IMMTree::Create();
    Tavora::IMMItem* root = merged->CreateItem("root", Tavora::SharedExpression, 0);
    merged->AddChild(nullptr, root, 0, nullptr);
    root->DropRef();
    for (const char* name : {"A", "B", "smile"}) {
        Tavora::IMMItem* item = merged->CreateItem(name, Tavora::SharedExpression, 0);
        merged->AddChild(root, item, 0, nullptr);
        item->DropRef();
        Tavora::IMMItem* muscle = merged->CreateItem("M", Tavora::MuscleItem, 0);
        merged->AddChild(item, muscle, 0, nullptr);
        muscle->DropRef();
    }
    if (merged->LoadFromMemory(merged->FindItem("A", Tavora::SharedExpression), data, n, nullptr, nullptr, -1))
        Save(merged);
    Unpin(merged);
    merged->Release();
    return 0;
}
