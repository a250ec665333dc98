/*
 * Turns a sequence into timed captions and writes the files a browser needs to show a rig or a
 * landmark mesh. CaptionsFromSequence walks tracks and clips through callbacks that fill one
 * PlayerCaptions, which WritePlayerPage then stores in player.json. Both page writers call
 * WriteAssets first and write their JSON only when it had assets to write; otherwise they return a
 * message saying so. The .glb and audio are not written here, only named.
 */
#include "gltf/player_page.h"

#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/file_bytes.h"
#include "common/tool_error.h"
#include "gltf/player_assets.h"

namespace Tavora::Tool {

namespace {

// Seconds of a time in milliseconds: the times are summed in whole
// milliseconds and divided once, so that player.json holds 0.88, not the
// 0.8799999999999999 of adding 0.3 and 0.58.
double Seconds(std::int64_t ms) { return static_cast<double>(ms) / 1000.0; }

// The pointer a is the PlayerCaptions that CaptionsFromSequence hands to ForEachTrack, so its type
// must change in both places together. One clip can feed both lists, its own text as a sentence
// and its segments as visemes.
int VisitClip(IClip* clip, void* a, void*) {
    auto& captions = *static_cast<PlayerCaptions*>(a);
    const std::int64_t start = clip->GetStart();
    if (clip->GetKind() == 2 && clip->GetText() != nullptr && clip->GetText()[0] != 0)
        captions.sentence.push_back({Seconds(start), Seconds(clip->GetEnd()), clip->GetText()});
    // A clip without segments gives null here and adds no visemes.
    auto* segments = dynamic_cast<ISegmentClip*>(clip);
    if (segments == nullptr) return 0;
    // The segments come without a count: the loop ends at the first null code, or earlier at a
    // range that cannot be had.
    for (int i = 0; segments->GetSegmentCode(i) != nullptr; ++i) {
        std::int32_t s = 0, e = 0;
        if (!segments->GetSegmentRange(i, &s, &e)) break;
        const std::string code = segments->GetSegmentCode(i);
        // Silence is left out, so the viseme list can have gaps between one entry's end and the
        // next one's start.
        if (code.empty() || code == "SIL") continue;
        // Segment ranges count from the clip's start: in a clip at 300 ms, a segment from 0 to 580
        // becomes 0.3 to 0.88.
        captions.visemes.push_back({Seconds(start + s), Seconds(start + e), code});
    }
    return 0;
}

int VisitTrack(ITrack* track, void* a, void*) {
    track->ForEach(VisitClip, a, nullptr);
    return 0;
}

nlohmann::json Json(const std::vector<Caption>& list) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    nlohmann::json out = nlohmann::json::array();
    for (const Caption& c : list) out.push_back({{"start", c.start}, {"end", c.end}, {"text", c.text}});
    return out;
}

}  // namespace

PlayerCaptions CaptionsFromSequence(ISequencer* sequencer) {
    PlayerCaptions captions;
    if (sequencer == nullptr) return captions;
    sequencer->ForEachTrack(VisitTrack, &captions, nullptr);
    // The length is the whole sequence's, whatever the end of the last caption.
    captions.duration = Seconds(sequencer->GetLength());
    return captions;
}

namespace {

// The pages' own files; three.js and its add-ons serve both.
bool OwnFileOfOtherPage(const std::string& path, bool landmarks) {
    const bool playerFile = path == "index.html" || path == "player.js";
    const bool landmarkFile = path == "landmarks.html" || path == "landmarks.js";
    return landmarks ? playerFile : landmarkFile;
}

// Writes the page's assets; false when the tool has none. Files in a
// subfolder (three/) are written into a staged folder that replaces the
// old one whole, so nothing goes through a link planted at its name.
bool WriteAssets(const std::filesystem::path& dir, bool landmarks) {
    const std::vector<PlayerAsset>& assets = PlayerAssets();
    if (assets.empty()) return false;
    std::map<std::string, std::unique_ptr<StagedPath>> folders;
    for (const PlayerAsset& asset : assets) {
        if (OwnFileOfOtherPage(asset.path, landmarks)) continue;
        const std::filesystem::path relative(asset.path);
        std::filesystem::path path = dir / relative;
        if (relative.has_parent_path()) {
            // For three/addons/a.js the top is three, and the file lands at addons/a.js inside
            // that folder's staged copy.
            const std::string top = relative.begin()->string();
            // A new name gets a null pointer from the map, so the first file of a folder creates
            // its staging and later files share it.
            auto& staged = folders[top];
            if (!staged) staged = std::make_unique<StagedPath>((dir / top).string());
            path = std::filesystem::path(staged->Temporary()) / relative.lexically_relative(top);
            std::error_code error;
            std::filesystem::create_directories(path.parent_path(), error);
            if (error) throw FileError(path.parent_path().string(), "cannot create the folder: " + error.message());
        }
        WriteFileBytes(path.string(), std::vector<unsigned char>(asset.data, asset.data + asset.size));
    }
    // Commits wait until every asset is written: if a write above throws, no staged folder has
    // been committed yet. Files without a subfolder have by then gone straight into dir.
    for (auto& [top, staged] : folders) staged->Commit();
    return true;
}

void WriteJson(const std::filesystem::path& path, const nlohmann::json& value) {
    const std::string text = value.dump(1) + "\n";
    WriteFileBytes(path.string(), std::vector<unsigned char>(text.begin(), text.end()));
}

std::string HowToOpen(const std::string& folder, const std::string& page) {
    return "python3 -m http.server 8000 --directory " + folder + " and open http://localhost:8000/" + page;
}

}  // namespace

std::string WritePlayerPage(const std::string& folder, const std::string& glbName, const std::string& audioName,
                            const PlayerCaptions& captions) {
    const std::filesystem::path dir(folder);
    if (!WriteAssets(dir, false)) return "no player page: the tool was built without three.js (script/demo installs it)";
    // A rig without audio is stored as null, not as an empty string.
    WriteJson(dir / "player.json", {{"glb", glbName},
                                    {"audio", audioName.empty() ? nlohmann::json(nullptr) : nlohmann::json(audioName)},
                                    {"duration", captions.duration},
                                    {"sentence", Json(captions.sentence)},
                                    {"visemes", Json(captions.visemes)}});
    // With no page name the address ends in a slash, for which Python's server sends index.html.
    return "wrote " + (dir / "index.html").string() + "; to watch it: " + HowToOpen(folder, "");
}

std::string WriteLandmarkPage(const std::string& folder, const LandmarkPage& page) {
    const std::filesystem::path dir(folder);
    if (!WriteAssets(dir, true)) return "no landmark page: the tool was built without three.js (script/demo installs it)";
    nlohmann::json points = nlohmann::json::array();
    // Each position becomes an array of three numbers in x, y, z order.
    for (const PagePoint& p : page.points)
        points.push_back({{"name", p.name},
                          {"required", p.required},
                          {"inside", p.inside},
                          {"position", {p.position.x, p.position.y, p.position.z}}});
    WriteJson(dir / "landmarks-page.json", {{"glb", page.glb},
                                            {"guessed", page.guessed},
                                            {"confidence", page.confidence},
                                            {"eyeDepth", page.eyeDepth},
                                            {"points", points}});
    return "wrote " + (dir / "landmarks.html").string() + "; to check or place the landmarks: " +
           HowToOpen(folder, "landmarks.html") + ", save landmarks.json and import again with --landmarks";
}

}  // namespace Tavora::Tool
