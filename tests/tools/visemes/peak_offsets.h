// Measures where the engine puts each viseme's peak: the sequence is
// loaded as a host would and its curves read at the frames of a video.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tavora/tavora.h"
#include "visemes/speech_sequence.h"

namespace Tavora::Tool::Testing {

// The values of the curves active at t (milliseconds), by clip name.
inline std::map<std::string, float> CurvesAt(ISequencer* sequencer, std::uint32_t t) {
    std::map<std::string, float> values;
    sequencer->EnumCurveValues(
        t,
        [](ISequencer*, const char* name, float v, int, int32_t, void* user) {
            (*static_cast<std::map<std::string, float>*>(user))[name] += v;
            return 0;
        },
        &values);
    return values;
}

// For every span but silences: seconds from its centre to the frame (at
// fps) where the engine gives its viseme the most weight, looking between
// the centres of its neighbours (where no other span has its viseme).
// Frames within 1% of the best weight count as the peak (a held viseme is
// flat, and the curve through the keys wobbles by less than that), and of
// them the one nearest the centre is taken. The built-in map's expressions
// are named by the codes.
inline std::vector<double> PeakOffsets(const std::vector<VisemeSpan>& spans, const Authoring::SequenceDesc& desc, double fps) {
    const std::vector<unsigned char> bytes = Authoring::EncodeSequence(desc);
    ISequencer* sequencer = ISequencer::Create();
    std::vector<double> offsets;
    if (!sequencer->LoadBuffer(bytes.data(), static_cast<int>(bytes.size()))) {
        sequencer->Release();
        return offsets;
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const VisemeSpan& span = spans[i];
        if (span.viseme == kSilence) continue;
        const double from = i > 0 ? spans[i - 1].Centre() : 0.0;
        const double to = i + 1 < spans.size() ? spans[i + 1].Centre() : span.end;
        double best = -1, bestAt = 1e9;
        std::vector<std::pair<double, float>> values;
        for (int f = static_cast<int>(std::ceil(from * fps)); f <= to * fps; ++f) {
            const double t = f / fps;
            if (t * 1000 >= desc.length) continue;
            const float v = CurvesAt(sequencer, static_cast<std::uint32_t>(std::lround(t * 1000)))[span.viseme];
            values.emplace_back(t, v);
            best = std::max(best, static_cast<double>(v));
        }
        for (const auto& [t, v] : values)
            if (v >= best - 0.01 && std::abs(t - span.Centre()) < std::abs(bestAt - span.Centre())) bestAt = t;
        offsets.push_back(std::abs(bestAt - span.Centre()));
    }
    sequencer->Release();
    return offsets;
}

}  // namespace Tavora::Tool::Testing
