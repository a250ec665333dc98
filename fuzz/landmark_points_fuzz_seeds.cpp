// Writes the seed corpus of landmark_points_fuzz into the folder given: a
// file with the required points, one with every point, and the faults a
// reader meets (a point missing, unknown, malformed, out of reach or far
// beyond a float, the eyes at one place), and documents at and past the
// nesting limit.
#include <string>

#include "seed_files.h"

namespace {

const std::string kRequired =
    R"("mouth_corner_left": [1, -2, 3], "mouth_corner_right": [-1, -2, 3], "upper_lip": [0, -1.5, 4],)"
    R"( "lower_lip": [0, -2.5, 4], "chin": [0, -4, 3], "nose_tip": [0, 0, 5], "eye_left": [3, 2, 2],)"
    R"( "eye_right": [-3, 2, 2], "jaw_pivot": [0, -1, -3], "neck_base": [0, -8, -4])";

std::string Points(const std::string& more) { return "{\"points\": {" + kRequired + more + "}}"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    WriteSeed(folder, "required.json", Points(""));
    WriteSeed(folder, "bare.json", "{" + kRequired + "}");
    WriteSeed(folder, "all.json",
              Points(R"(, "eye_left_inner": [3.5, 1, 2.5], "eye_left_outer": [3, 3, 2.2], "eye_right_inner": [-3.5, 1, 2.5],)"
                     R"( "eye_right_outer": [-3, 3, 2.2], "lid_upper_left": [3, 2.5, 3], "lid_lower_left": [3, 1.5, 3],)"
                     R"( "lid_upper_right": [-3, 2.5, 3], "lid_lower_right": [-3, 1.5, 3], "brow_inner_left": [2, 4, 4],)"
                     R"( "brow_middle_left": [3, 4.5, 4], "brow_outer_left": [4, 4, 3], "brow_inner_right": [-2, 4, 4],)"
                     R"( "brow_middle_right": [-3, 4.5, 4], "brow_outer_right": [-4, 4, 3])"));
    WriteSeed(folder, "edge.json", Points(R"(, "brow_outer_left": [13.46, -13.46, 13.46])"));
    WriteSeed(folder, "outside.json", Points(R"(, "brow_outer_left": [14, 0, 0])"));
    WriteSeed(folder, "beyond-float.json", Points(R"(, "brow_outer_left": [1e39, 0, -1e300])"));
    WriteSeed(folder, "malformed.json", Points(R"(, "brow_outer_left": [1, 2], "lid_upper_left": [1, "2", 3])"));
    WriteSeed(folder, "unknown.json", Points(R"(, "ear": [1, 2, 3])"));
    WriteSeed(folder, "missing.json", R"({"points": {"nose_tip": [0, 0, 5]}})");
    WriteSeed(folder, "eyes-together.json", Points(R"(, "eye_right": [3, 2, 2])"));
    WriteSeed(folder, "not-object.json", R"({"points": [1, 2, 3]})");
    WriteNestedSeeds(folder, "points");
    return 0;
}
