// The bilabial-onset model's coefficients, as script/fit-bilabial-onsets
// prints them from the development data.
#include "lipsync/bilabial_onsets.h"

namespace Tavora::Tool {

const OnsetModel& BuiltinOnsetModel() {
    // 269 onsets heard as consonants a bilabial may be taken for, 48 closed; 235 classified right
    static const OnsetModel fitted{
        {-0.87997, -0.18689, -0.078057, 0.080404, 0.080023, -0.019381, 0.31882, 0.057429, 0.09515, 0.149, 0.53037, 4.4821},
        {0.75301, 0.79251, 0.44701, 0.32631, 0.24239, 0.25041, 0.65846, 0.64052, 0.37448, 0.10497, 0.23975, 3.828},
        {0.78657, 0.60105, -0.23484, 0.13071, 0.035223, 0.29519, 0.47408, -0.47611, -0.66985, -1.8957, -2.1442, 0.27156},
        -2.351};
    return fitted;
}

}  // namespace Tavora::Tool
