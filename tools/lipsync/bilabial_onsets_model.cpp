// The bilabial-onset model's coefficients, as script/fit-bilabial-onsets
// prints them from the development data.
#include "lipsync/bilabial_onsets.h"

namespace Tavora::Tool {

const OnsetModel& BuiltinOnsetModel() {
    static const OnsetModel fitted = [] {
        OnsetModel model;
        // 228 onsets heard as consonants a bilabial may be taken for, 44 closed; 195 classified right
        model.centre = {-0.83384, -0.19742, 0.0015982, 0.062325, 0.10945, 0.016224, 0.33305, 0.028369, 0.065333, 0.1324, 0.54082, 4.1188};
        model.scale = {0.7142, 0.82461, 0.38416, 0.31306, 0.23383, 0.20201, 0.61759, 0.65061, 0.3635, 0.088715, 0.23285, 3.3472};
        model.weights = {1.1172, 1.0248, -0.055498, 0.60146, 0.078086, 0.56409, 0.8676, -0.52502, -0.46536, -1.2699, -2.3915, 0.70419};
        model.bias = -2.2608;
        return model;
    }();
    return fitted;
}

}  // namespace Tavora::Tool
