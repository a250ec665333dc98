#include "import/import_head.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "common/faces_file.h"
#include "common/file_bytes.h"
#include "common/session.h"
#include "common/text_check.h"
#include "common/tool_error.h"
#include "demo/demo_library.h"
#include "import/assimp_reader.h"
#include "import/head_joints.h"
#include "import/head_shape.h"
#include "import/head_rig.h"
#include "import/iqm_attach.h"
#include "import/landmark_mode.h"
#include "import/landmarks.h"
#include "import/preview.h"
#include "tavora/tree.h"

namespace Tavora::Tool::Import {

namespace {

// How a material is shaded: the surface kind nearest in colour (eyeballs
// are eye whites).
Material NearestMaterial(Rgb c) {
    Material best = Material::Skin;
    float bestD = 1e30f;
    for (Material m : {Material::Skin, Material::Lips, Material::Hair, Material::EyeWhite, Material::Iris,
                       Material::Pupil, Material::MouthInside, Material::Teeth}) {
        const Rgb r = MaterialColour(m);
        const float d = (r.r - c.r) * (r.r - c.r) + (r.g - c.g) * (r.g - c.g) + (r.b - c.b) * (r.b - c.b);
        // Strictly less, so of two kinds equally far away the one earlier in the list wins.
        if (d < bestD) {
            bestD = d;
            best = m;
        }
    }
    // Untextured grey and white read as skin.
    if (std::fabs(c.r - c.g) < 0.05f && std::fabs(c.g - c.b) < 0.05f && c.r > 0.5f) return Material::Skin;
    return best;
}

// A material's name as the faces file can hold it: cut to its length limit
// at a whole character; a name that is no text gets a number.
std::string SurfaceName(const SourceMaterial& m, std::size_t index) {
    // The cut counts bytes and can fall inside a multi-byte character, so up to three more bytes
    // are dropped until the name is accepted. A name that was not cut skips the loop, as its
    // length equals the source's, and goes straight to the final check; a refused one at index 3
    // becomes "material 3".
    std::string name = m.name.substr(0, kMaxSurfaceName);
    for (int cut = 0; cut < 3 && !name.empty() && !SurfaceNameOk(name) && name.size() < m.name.size(); ++cut)
        name.pop_back();
    return SurfaceNameOk(name) ? name : "material " + std::to_string(index);
}

// An eyeball the file gives no colour of its own gets an iris and a pupil
// round the direction it looks in at rest (the head's forward, +x): the
// triangles whose middle lies within these angles of it, seen from the
// eye's centre (an iris about 11 mm across on an eyeball of 24 mm).
struct EyePaintRules {
    float irisDegrees = 28, pupilDegrees = 11;
};

Material EyePart(V3 centre, V3 middle, const EyePaintRules& rules = {}) {
    const float cosine = Dot(Normalize(middle - centre), V3{1, 0, 0});
    constexpr float kDegree = 3.14159265f / 180;
    if (cosine >= std::cos(rules.pupilDegrees * kDegree)) return Material::Pupil;
    if (cosine >= std::cos(rules.irisDegrees * kDegree)) return Material::Iris;
    return Material::EyeWhite;
}

// Each triangle keeps the colour of its material in the file, shaded as
// skin (eyeballs as eyes); a material without a colour of its own (an
// unreadable texture, none at all) takes the colour and the shading of the
// surface kind nearest to it, and an eyeball without one is painted white
// with an iris and a pupil.
Topology FacesOf(const SourceMesh& mesh, const Authoring::ModelDesc& model, const Landmarks& l) {
    Topology t;
    t.vertexCount = static_cast<std::uint32_t>(mesh.positions.size());
    std::vector<int> eye(mesh.positions.size(), 0);  // +1 left, -1 right
    for (const auto& set : model.vertexSets)
        if (set.name == "Eye_L" || set.name == "Eye_R")
            for (std::uint32_t v : set.members) eye[v] = set.name == "Eye_L" ? 1 : -1;
    std::map<std::pair<int, Material>, std::uint16_t> surfaces;
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        const auto& tri = mesh.triangles[i];
        const int index = mesh.triangleMaterial[i];
        const SourceMaterial& source = mesh.materials[static_cast<std::size_t>(index)];
        const V3 middle = (mesh.positions[tri[0]] + mesh.positions[tri[1]] + mesh.positions[tri[2]]) * (1.0f / 3);
        const Material m = eye[tri[0]] != 0 ? (source.ownColour ? Material::EyeWhite
                                                                : EyePart(eye[tri[0]] > 0 ? l.eyeLeft : l.eyeRight, middle))
                           : source.ownColour ? Material::Skin
                                              : NearestMaterial(source.colour);
        const auto key = std::make_pair(index, source.ownColour ? Material::Count : m);
        auto found = surfaces.find(key);
        if (found == surfaces.end()) {
            if (t.surfaces.size() >= kMaxSurfaces)
                throw ToolError("the mesh has more than " + std::to_string(kMaxSurfaces) + " materials");
            found = surfaces.emplace(key, static_cast<std::uint16_t>(t.surfaces.size())).first;
            t.surfaces.push_back({source.ownColour ? source.colour : MaterialColour(m),
                                  SurfaceName(source, static_cast<std::size_t>(index))});
        }
        t.triangles.push_back({tri, m, found->second});
    }
    return t;
}

std::string Describe(V3 p) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", static_cast<double>(p.x), static_cast<double>(p.y),
                  static_cast<double>(p.z));
    return text;
}

// The mesh as read with `from`, as it would be read with `to`.
void Reorient(SourceMesh& mesh, const Orientation& from, const Orientation& to) {
    for (V3& p : mesh.positions) p = ToHeadFrame(to, FromHeadFrame(from, p));
    for (SourceBone& b : mesh.bones) b.pivot = ToHeadFrame(to, FromHeadFrame(from, b.pivot));
}

// A mesh too flat or thin to be a head guesses nothing: confidence 0.
Estimate TryEstimate(const SourceMesh& mesh) {
    try {
        return EstimateLandmarks(mesh);
    } catch (const ToolError& e) {
        Estimate none;
        none.basis = e.what();
        return none;
    }
}

std::string Percent(float share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(100 * share));
    return text;
}

std::string AxesText(const Orientation& o) { return "--up " + AxisName(o.up) + " --forward " + AxisName(o.forward); }

struct Reading {
    Orientation orientation;
    Estimate estimate;
};

// The right-angle orientation (of 24) whose guess is the surest.
Reading BestOrientation(const SourceMesh& mesh, const Orientation& given) {
    const V3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    Reading best{given, {}};
    best.estimate.confidence = -1;
    for (V3 up : axes)
        for (V3 forward : axes) {
            if (std::fabs(Dot(up, forward)) > 0.5f) continue;
            const Orientation o{up, forward, given.scale};
            SourceMesh turned = mesh;
            Reorient(turned, given, o);
            Estimate e = TryEstimate(turned);
            if (e.confidence > best.estimate.confidence) best = {o, std::move(e)};
        }
    return best;
}

// The head's height: from the top of the mesh down to the neck (to the
// bottom of the mesh when it has none).
float HeadHeight(const SourceMesh& mesh) {
    if (mesh.positions.empty()) return 0;
    float lo = mesh.positions[0].z, hi = lo;
    for (V3 p : mesh.positions) {
        lo = std::min(lo, p.z);
        hi = std::max(hi, p.z);
    }
    const NeckCut cut = FindNeck(mesh);
    return hi - (cut.found ? cut.neckZ : lo);
}

// The refusal: what the guess rests on and the settings to try.
[[noreturn]] void Refuse(const Estimate& given, const Reading& best, const ImportOptions& o, float below) {
    throw ImportRefused(o.mesh + " does not look like a head, nothing written: the guess of its landmarks is " +
                        Percent(given.confidence) + " sure, below the " + Percent(below) + " an import needs (" +
                        given.basis + "); the surest of the 24 right-angle orientations, " +
                        AxesText(best.orientation) + ", gives " + Percent(std::max(0.0f, best.estimate.confidence)) +
                        "; try other --up, --forward or --scale, give the points with --landmarks FILE, or rig it "
                        "anyway with --force (its landmark page then places the points by hand)");
}

// The mesh as read with the options' axes, and what was read.
SourceMesh ReadMesh(const ImportOptions& o, const Orientation& orientation, ImportedHead& out) {
    SourceMesh mesh = ReadSourceMesh(o.mesh, orientation);
    const std::string attached = AttachIqmSkeleton(mesh, o.mesh, orientation);
    out.report.push_back("read " + o.mesh + ": " + std::to_string(mesh.positions.size()) + " vertices, " +
                         std::to_string(mesh.triangles.size()) + " triangles, " + std::to_string(mesh.partNames.size()) +
                         " parts, " + std::to_string(mesh.materials.size()) + " materials, " +
                         (mesh.bones.empty() ? std::string("no skeleton")
                                             : std::to_string(mesh.bones.size()) + " joints in its skeleton"));
    if (!attached.empty()) out.report.push_back(attached);
    return mesh;
}

// Without landmarks, a guess with the given axes that is not sure of a
// head tries every right-angle orientation before giving up.
void ChooseOrientation(const ImportOptions& o, const ImportRules& rules, SourceMesh& mesh, Orientation& orientation,
                       ImportedHead& out) {
    if (!o.landmarks.empty()) return;
    const Estimate given = TryEstimate(mesh);
    if (given.confidence >= rules.refuseBelow) return;
    const Reading best = BestOrientation(mesh, orientation);
    if (best.estimate.confidence < rules.refuseBelow) {
        if (!o.force) Refuse(given, best, o, rules.refuseBelow);
        return;
    }
    Reorient(mesh, orientation, best.orientation);
    out.report.push_back("axes: " + AxesText(best.orientation) + " (the guess is " + Percent(best.estimate.confidence) +
                         " sure with them, " + Percent(given.confidence) + " with " + AxesText(orientation) + ")");
    orientation = best.orientation;
}

// A head far from a human head's size is taken to be in other units.
void GuessScale(const ImportOptions& o, const ImportRules& rules, SourceMesh& mesh, Orientation& orientation,
                ImportedHead& out) {
    const float height = HeadHeight(mesh);
    if (o.scaleGiven || !(height > 0) || (height >= rules.plausibleLow && height <= rules.plausibleHigh)) return;
    const Orientation scaled{orientation.up, orientation.forward, orientation.scale * rules.headHeight / height};
    Reorient(mesh, orientation, scaled);
    char text[160];
    std::snprintf(text, sizeof text, "scale: --scale %.3g (the head %.3g units tall, taken as %.3g cm)",
                  static_cast<double>(scaled.scale), static_cast<double>(height / orientation.scale),
                  static_cast<double>(rules.headHeight));
    out.report.push_back(text);
    orientation = scaled;
}

// The landmarks from the file given, else guessed.
Landmarks PlaceLandmarks(const ImportOptions& o, const Orientation& orientation, const SourceMesh& mesh,
                         ImportedHead& out) {
    Landmarks landmarks;
    if (!o.landmarks.empty()) {
        landmarks = LoadLandmarks(o.landmarks, orientation, mesh);
        out.report.push_back("landmarks: read from " + o.landmarks);
    } else {
        const Estimate e = EstimateLandmarks(mesh);
        landmarks = e.landmarks;
        out.report.push_back("landmarks: guessed (confidence " + Percent(e.confidence) + "): " + e.basis);
        out.confidence = e.confidence;
        out.guessedLandmarks = true;
    }
    out.report.push_back("  eyes at " + Describe(landmarks.eyeLeft) + " and " + Describe(landmarks.eyeRight) +
                         ", nose tip " + Describe(landmarks.noseTip) + ", mouth corners " + Describe(landmarks.mouthLeft) +
                         " and " + Describe(landmarks.mouthRight) + " (cm; x forward, y left, z up)");
    return landmarks;
}

// The joints, the rig and the faces on the mesh as placed.
void RigHead(const SourceMesh& mesh, HeadJoints& joints, ImportedHead& out) {
    const Landmarks& landmarks = out.landmarks;
    CompleteHeadJoints(joints, landmarks);
    std::string found, built;
    for (const std::string& f : joints.found) found += (found.empty() ? "" : ", ") + f;
    for (const std::string& b : joints.built) built += (built.empty() ? "" : ", ") + b;
    if (!found.empty()) out.report.push_back("joints found: " + found);
    if (!built.empty()) out.report.push_back("joints built from the landmarks: " + built);
    const HeadRig rig = PlaceHeadRig(mesh, landmarks, joints);
    out.model = RigKit::BuildRig(rig.input);
    out.topology = FacesOf(mesh, out.model, landmarks);
    out.positions = mesh.positions;
    auto name = [&](int joint) { return joints.joints[static_cast<std::size_t>(joint)].name; };
    out.joints = {name(joints.head), name(joints.jaw), name(joints.leftEye), name(joints.rightEye)};
    out.report.push_back("rig: " + std::to_string(out.model.muscles.size()) + " muscles, " +
                         std::to_string(out.model.joints.size()) + " joints, " + std::to_string(rig.lidVertices) +
                         " lid vertices, " + std::to_string(rig.eyeParts) + " eyeballs, " +
                         std::to_string(rig.staticVertices) + " static vertices below the shoulders, " +
                         (rig.neckLines > 0 ? "neck zones on " + std::to_string(rig.neckLines) + " lines"
                                            : std::string("no neck zones (no neck found between the shoulders and the chin)")));
}

}  // namespace

ImportedHead ImportHead(const ImportOptions& o) {
    const ImportRules& rules = kImportRules;
    Orientation orientation = MakeOrientation(ParseAxis(o.up, "--up"), ParseAxis(o.forward, "--forward"), o.scale);
    ImportedHead out;
    SourceMesh mesh = ReadMesh(o, orientation, out);
    FindSkeletonJoints(mesh, o.joints);  // a skeleton's faults come before any guess
    ChooseOrientation(o, rules, mesh, orientation, out);
    GuessScale(o, rules, mesh, orientation, out);
    out.up = AxisName(orientation.up);
    out.forward = AxisName(orientation.forward);
    out.scale = orientation.scale;
    HeadJoints joints = FindSkeletonJoints(mesh, o.joints);
    out.landmarks = PlaceLandmarks(o, orientation, mesh, out);
    RigHead(mesh, joints, out);
    return out;
}

void WriteImportedHead(const ImportedHead& head, const std::string& folder, ImportPaths& paths) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw FileError(folder, "cannot create the folder: " + error.message());
    const std::filesystem::path dir(folder);
    paths = {(dir / "head.model").string(), (dir / "head.faces").string(), (dir / "head.tree").string()};
    WriteFileBytes(paths.model, Authoring::EncodeModel(head.model));
    WriteFileBytes(paths.faces, EncodeFaces(head.topology));
    IMMTree* tree = IMMTree::Create();
    if (tree == nullptr) throw ToolError("out of memory");
    const bool built = BuildExpressionLibrary(*tree, "Head", head.joints);
    const int written = built ? tree->SaveToFile(paths.tree.c_str(), nullptr, nullptr, nullptr, nullptr) : 0;
    tree->Release();
    if (!built) throw ToolError("the engine refused an item of the expression library");
    if (written == 0) throw FileError(paths.tree, "cannot write the tree file");
}

void RunImport(const ImportOptions& o) {
    const ImportedHead head = ImportHead(o);
    ImportPaths paths;
    WriteImportedHead(head, o.out, paths);
    Session session;
    session.LoadModel(paths.model);
    session.LoadTree(paths.tree);
    session.Prepare();
    const std::string preview = (std::filesystem::path(o.out) / "preview.png").string();
    const Camera camera = FaceCamera(head.landmarks, 384);
    std::vector<Image> images = RenderPoses(session, PreviewPoses(), camera);
    images.insert(images.begin(), RenderLandmarks(session, head.landmarks, camera));
    WritePng(preview, ContactSheet(images, 4, 1, {"landmarks", "rest", "aa", "PP", "ou", "Smile", "Blink"}));
    // The report names the mesh's joints: shown as it is safe to print.
    for (const std::string& line : head.report) std::printf("%s\n", Printable(line).c_str());
    std::printf("wrote %s\n      %s\n      %s\n      %s (landmarks, rest, aa, PP, ou, Smile, Blink)\n", paths.model.c_str(),
                paths.faces.c_str(), paths.tree.c_str(), preview.c_str());
    // The landmark page maps back into the file with the axes and scale used.
    ImportOptions used = o;
    used.up = head.up;
    used.forward = head.forward;
    used.scale = head.scale;
    std::printf("%s\n", WriteLandmarkMode(head, used, o.out).c_str());
    std::printf("next: tavora say \"Hello.\" --model %s --tree %s --out DIR\n", paths.model.c_str(), paths.tree.c_str());
}

}  // namespace Tavora::Tool::Import
