// A text clip: a text the sequencer reports while the clip runs.
#pragma once

#include "sequencer/clip_base.h"

namespace Tavora {

// Only the attachment bit of its flags is stored in the file.
class TextClip final : public ClipBase<IClip> {
public:
    TextClip() : ClipBase(TextClipKind) {}

    const char* GetText() override { return text_.Get(); }
    void SetText(const char* text) override { Guard([&] { text_.Set(text); }); }

private:
    void CopyContent(IClip* source) override { text_.Set(source->GetText()); }
    bool WriteBody(IDataStream* stream) override;
    void ReleaseContent() override { text_.Set(nullptr); }

    OwnedString text_;
};

}  // namespace Tavora
