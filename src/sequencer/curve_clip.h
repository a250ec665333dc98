// A curve clip: a spline over the clip's span whose value, in percent,
// drives the shared expression item the clip is bound to.
#pragma once

#include "math/spline_cub.h"
#include "sequencer/clip_base.h"

namespace Tavora {

class CurveClip final : public ClipBase<IClip> {
public:
    CurveClip() : ClipBase(CurveClipKind) {}

    void SetBoundItem(IMMItem* item) override { item_ = item; }
    IMMItem* GetBoundItem() override { return item_; }
    float ValueAt(std::uint32_t t) override;
    float ValueAtPosition(float x) override { return spline_.Evaluate(x); }
    bool SetPoints(int n, const float* xs, const float* ys) override;
    int GetPoints(float* xs, float* ys) override;
    void Bind(IMMTree* tree) override;

    // Builds the curve from points read from a file: no points leave it as
    // it is; fewer than three are reported by the spline and leave it empty.
    void LoadPoints(int n, const float* xs, const float* ys);

private:
    void CopyContent(IClip* source) override;
    bool WriteBody(IDataStream* stream) override;
    void ReleaseContent() override;
    std::int32_t SavedFlags() override { return GetFlags(); }
    bool CanWrite() override { return spline_.Count() > 0; }

    SplineCub spline_;
    IMMItem* item_ = nullptr;  // borrowed from the bound tree
};

}  // namespace Tavora
