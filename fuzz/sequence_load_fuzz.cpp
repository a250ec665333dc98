// Feeds arbitrary bytes to the sequence loader, once into an empty sequencer
// and once merged before a track of a sequencer that already holds tracks.
// A sequence that loads is played at a few times through a tree and an
// animator, then saved; when it saves (a curve without points cannot), the
// saved bytes must load again and save to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "support/buffer_stream.h"
#include "tavora/tavora.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void Quiet(const char*, const char*) {}

bool Save(Tavora::ISequencer* s, std::vector<unsigned char>& bytes) {
    Tavora::Testing::BufferStream stream;
    if (!s->SaveToStream(&stream, nullptr, nullptr, nullptr)) return false;
    bytes = stream.Bytes();
    return true;
}

void Play(Tavora::ISequencer* s, Tavora::IAnimator* animator) {
    const std::uint32_t length = s->GetLength();
    for (std::uint32_t t : {0u, 1u, length / 2, length - 1}) {
        s->Apply(animator, t);
        s->EnumActiveTexts(t, [](Tavora::ISequencer*, const char*, std::uint32_t, std::uint32_t, int, std::int32_t,
                                 void*) { return 0; }, nullptr);
        s->EnumCurveValues(t, [](Tavora::ISequencer*, const char*, float, int, std::int32_t, void*) { return 0; },
                           nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Tavora::Platform::SetErrorHook(&Quiet);
    const int n = static_cast<int>(size);

    Tavora::IMMTree* tree = Tavora::IMMTree::Create();
    Tavora::IMMItem* root = tree->CreateItem("smile", Tavora::SharedExpression, 0);
    tree->AddChild(nullptr, root, 0, nullptr);
    root->DropRef();
    Tavora::IAnimator* animator = Tavora::IAnimator::Create();

    Tavora::ISequencer* fresh = Tavora::ISequencer::Create();
    fresh->SetTree(tree);
    if (fresh->LoadBuffer(data, n)) {
        Play(fresh, animator);
        std::vector<unsigned char> saved, again;
        if (Save(fresh, saved)) {
            Tavora::ISequencer* reloaded = Tavora::ISequencer::Create();
            Check(reloaded->LoadBuffer(saved.data(), static_cast<int>(saved.size())));
            Check(Save(reloaded, again) && again == saved);
            reloaded->Release();
        }
    }

    // Merging needs an anchor: the loaded file itself when it had tracks.
    if (fresh->GetTrackCount() > 0) {
        const int before = fresh->GetTrackCount();
        Tavora::ITrack* anchor = fresh->GetTrack(before - 1);
        if (fresh->LoadFromMemory(anchor, data, n, nullptr, nullptr)) Check(fresh->GetTrackCount() == 2 * before);
        Play(fresh, animator);
    }
    fresh->Release();
    animator->Release();
    tree->Release();
    return 0;
}
