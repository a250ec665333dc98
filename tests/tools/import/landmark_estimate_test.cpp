// The landmarks guessed for a mesh without a landmark file, against the
// true ones: the demo head's from its generator (written out as a GLB and
// read again, as a user would bring it) and Mr. Fixit's placed by hand.
// The estimate was worked out on the demo head only; Mr. Fixit is the
// check on a head it was not fitted to.
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/file_bytes.h"
#include "common/session.h"
#include "demo_glb.h"
#include "import/assimp_reader.h"
#include "import/landmarks.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::ScratchFolder;

const std::string kMrFixit = "/usr/share/assimp/models/IQM/mrfixit.iqm";  // package assimp-testmodels
const std::string kHere = std::filesystem::path(__FILE__).parent_path().string();

struct PointErrors {
    float mean = 0, largest = 0;
    std::string worst;
};

// The distance of each required point from its true place, in cm.
PointErrors Compare(const Import::Landmarks& guess, const Import::Landmarks& truth, const char* what) {
    PointErrors e;
    int n = 0;
    for (const Import::LandmarkField& f : Import::LandmarkFields()) {
        if (!f.required) continue;
        const float d = Length(guess.*f.member - truth.*f.member);
        std::printf("%s %-20s %5.2f cm\n", what, f.name, static_cast<double>(d));
        e.mean += d;
        ++n;
        if (d > e.largest) {
            e.largest = d;
            e.worst = f.name;
        }
    }
    e.mean /= static_cast<float>(n);
    std::printf("%s: mean %.2f cm, largest %.2f cm (%s)\n", what, static_cast<double>(e.mean),
                static_cast<double>(e.largest), e.worst.c_str());
    return e;
}

// The demo head at rest as a GLB (metres, y up, the face along +z), the
// same scene as Collada written by Assimp's own exporter, and an OBJ of one
// piece (millimetres, z up, the face along -x).
struct DemoFiles {
    std::string glb, dae, obj;
};

// The GLB's scene written by Assimp in another format, as a modelling tool
// would hand it over.
std::string Convert(const std::string& glb, const std::string& format, const std::string& to) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(glb, 0);
    EXPECT_NE(scene, nullptr) << importer.GetErrorString();
    if (scene == nullptr) return to;
    Assimp::Exporter exporter;
    EXPECT_EQ(exporter.Export(scene, format, to), AI_SUCCESS) << format << ": " << exporter.GetErrorString();
    return to;
}

DemoFiles WriteDemoMeshes(const ScratchFolder& folder) {
    Session session;
    const std::vector<V3> rest = Testing::WriteDemoGlb(session, folder);
    std::string obj;
    char line[120];
    for (V3 p : rest) {
        std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", -10.0 * p.x, -10.0 * p.y, 10.0 * p.z);
        obj += line;
    }
    for (const Triangle& t : session.Faces()->triangles) {
        std::snprintf(line, sizeof line, "f %u %u %u\n", t.v[0] + 1, t.v[1] + 1, t.v[2] + 1);
        obj += line;
    }
    WriteFileBytes(folder / "demo.obj", std::vector<unsigned char>(obj.begin(), obj.end()));
    const std::string glb = folder / "demo.glb";
    return {glb, Convert(glb, "collada", folder / "demo.dae"), folder / "demo.obj"};
}

// On the demo head in either file, the required points land within a
// centimetre of the generator's, sure enough to say so; facing the
// wrong way, the same mesh gives a guess that says it is unsure.
TEST(LandmarkEstimate, FindsTheDemoHeadsPointsAndDoubtsAWrongFacing) {
    ScratchFolder folder;
    const DemoFiles files = WriteDemoMeshes(folder);
    const V3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    const struct {
        const char* what;
        std::string file;
        Import::Orientation orientation;
    } cases[] = {
        {"GLB", files.glb, Import::MakeOrientation(y, z, 100)},
        {"Collada", files.dae, Import::MakeOrientation(y, z, 100)},
        {"OBJ", files.obj, Import::MakeOrientation(z, x * -1.0f, 0.1f)},
    };
    float sure = 1;
    for (const auto& c : cases) {
        const Import::Estimate e = Import::EstimateLandmarks(Import::ReadSourceMesh(c.file, c.orientation));
        std::printf("%s: confidence %.2f: %s\n", c.what, static_cast<double>(e.confidence), e.basis.c_str());
        const PointErrors errors = Compare(e.landmarks, Import::DemoLandmarks(), c.what);
        EXPECT_LT(errors.largest, 1.0f) << c.what << ": " << errors.worst;
        EXPECT_LT(errors.mean, 0.4f) << c.what;
        EXPECT_GT(e.confidence, 0.75f) << c.what << ": " << e.basis;
        sure = std::min(sure, e.confidence);
    }
    const struct {
        const char* what;
        Import::Orientation orientation;
    } wrong[] = {
        {"facing backwards", Import::MakeOrientation(y, z * -1.0f, 100)},
        {"facing sideways", Import::MakeOrientation(y, x, 100)},
        {"upside down", Import::MakeOrientation(y * -1.0f, z, 100)},
    };
    for (const auto& c : wrong) {
        const Import::Estimate e = Import::EstimateLandmarks(Import::ReadSourceMesh(files.glb, c.orientation));
        std::printf("%s: confidence %.2f: %s\n", c.what, static_cast<double>(e.confidence), e.basis.c_str());
        EXPECT_LT(e.confidence, 0.5f * sure) << c.what << ": " << e.basis;
    }
}

// Mr. Fixit, a game character's whole body with its head as part of one
// piece, lips in front of its nose, ears wider than his head: the guess is
// a few centimetres off (his eyes lie behind goggles), and his jaw, which
// stands out in front of his brow, tells his face from the back of his
// head, so the guess is sure enough to import.
TEST(LandmarkEstimate, MrFixitIsGuessedRoughlyAndSaysSo) {
    ASSERT_TRUE(std::filesystem::exists(kMrFixit)) << kMrFixit << " is missing (Debian package assimp-testmodels)";
    const Import::Orientation o = Import::MakeOrientation({0, 1, 0}, {1, 0, 0}, 23);
    const Import::SourceMesh mesh = Import::ReadSourceMesh(kMrFixit, o);
    const Import::Estimate e = Import::EstimateLandmarks(mesh);
    std::printf("confidence %.2f: %s\n", static_cast<double>(e.confidence), e.basis.c_str());
    const PointErrors errors = Compare(e.landmarks, Import::LoadLandmarks(kHere + "/mrfixit-landmarks.json", o, mesh), "Mr. Fixit");
    EXPECT_LT(errors.mean, 2.5f);
    EXPECT_LT(errors.largest, 4.0f) << errors.worst;
    EXPECT_GE(e.confidence, 0.5f) << e.basis;
}

// Upside down, Mr. Fixit's body is a head on a short stalk; the guess must
// not take it for one, whatever the demo head's own neck is like.
TEST(LandmarkEstimate, MrFixitUpsideDownIsNotTakenForAHead) {
    ASSERT_TRUE(std::filesystem::exists(kMrFixit)) << kMrFixit << " is missing (Debian package assimp-testmodels)";
    for (const V3 forward : {V3{1, 0, 0}, V3{-1, 0, 0}, V3{0, 0, 1}, V3{0, 0, -1}}) {
        const Import::Orientation o = Import::MakeOrientation({0, -1, 0}, forward, 23);
        const Import::Estimate e = Import::EstimateLandmarks(Import::ReadSourceMesh(kMrFixit, o));
        EXPECT_LT(e.confidence, 0.5f) << forward.x << " " << forward.z << ": " << e.basis;
    }
}

}  // namespace
}  // namespace Tavora::Tool
