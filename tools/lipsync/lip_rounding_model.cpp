// The lip-rounding model's coefficients, as script/fit-lip-rounding prints
// them from festival's development sentences.
#include "lipsync/lip_rounding.h"

namespace Tavora::Tool {

const RoundingModel& BuiltinRoundingModel() {
    static const RoundingModel fitted = [] {
        RoundingModel model;
        // 208 vowels of confusable pairs, 64 rounded; 173 classified right
        model.centre = {0.21552, -0.25532, -0.087136, -0.25665, -0.099856, -0.061453, -0.021597, 0.018929, 0.034497, -0.006713, 0.015108, -0.034372};
        model.scale = {0.38347, 0.43276, 0.47705, 0.34968, 0.25331, 0.28943, 0.19889, 0.21931, 0.16769, 0.14846, 0.1221, 0.14918};
        model.weights = {0.78926, 0.82173, -0.26558, 0.032259, 0.57159, -0.23656, 0.57114, -0.82511, -0.29496, -0.45893, -0.30782, 0.050453};
        model.bias = -1.2542;
        return model;
    }();
    return fitted;
}

}  // namespace Tavora::Tool
