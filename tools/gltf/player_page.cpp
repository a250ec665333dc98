#include "player_page.h"

#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "file_bytes.h"
#include "player_assets.h"
#include "tool_error.h"

namespace Tavora::Tool {

namespace {

int VisitClip(IClip* clip, void* a, void*) {
    auto& captions = *static_cast<PlayerCaptions*>(a);
    const double start = clip->GetStart() / 1000.0, end = clip->GetEnd() / 1000.0;
    if (clip->GetKind() == 2 && clip->GetText() != nullptr && clip->GetText()[0] != 0)
        captions.sentence.push_back({start, end, clip->GetText()});
    auto* segments = dynamic_cast<ISegmentClip*>(clip);
    if (segments == nullptr) return 0;
    for (int i = 0; segments->GetSegmentCode(i) != nullptr; ++i) {
        std::int32_t s = 0, e = 0;
        if (!segments->GetSegmentRange(i, &s, &e)) break;
        const std::string code = segments->GetSegmentCode(i);
        if (code.empty() || code == "SIL") continue;
        captions.visemes.push_back({start + s / 1000.0, start + e / 1000.0, code});
    }
    return 0;
}

int VisitTrack(ITrack* track, void* a, void*) {
    track->ForEach(VisitClip, a, nullptr);
    return 0;
}

nlohmann::json Json(const std::vector<Caption>& list) {
    nlohmann::json out = nlohmann::json::array();
    for (const Caption& c : list) out.push_back({{"start", c.start}, {"end", c.end}, {"text", c.text}});
    return out;
}

}  // namespace

PlayerCaptions CaptionsFromSequence(ISequencer* sequencer) {
    PlayerCaptions captions;
    if (sequencer == nullptr) return captions;
    sequencer->ForEachTrack(VisitTrack, &captions, nullptr);
    captions.duration = sequencer->GetLength() / 1000.0;
    return captions;
}

std::string WritePlayerPage(const std::string& folder, const std::string& glbName, const std::string& audioName,
                            const PlayerCaptions& captions) {
    const std::vector<PlayerAsset>& assets = PlayerAssets();
    if (assets.empty()) return "no player page: the tool was built without three.js (script/demo installs it)";
    const std::filesystem::path dir(folder);
    for (const PlayerAsset& asset : assets) {
        const std::filesystem::path path = dir / asset.path;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) throw FileError(path.parent_path().string(), "cannot create the folder: " + error.message());
        WriteFileBytes(path.string(), std::vector<unsigned char>(asset.data, asset.data + asset.size));
    }
    nlohmann::json config = {{"glb", glbName},
                             {"audio", audioName.empty() ? nlohmann::json(nullptr) : nlohmann::json(audioName)},
                             {"duration", captions.duration},
                             {"sentence", Json(captions.sentence)},
                             {"visemes", Json(captions.visemes)}};
    const std::string text = config.dump(1) + "\n";
    WriteFileBytes((dir / "player.json").string(), std::vector<unsigned char>(text.begin(), text.end()));
    const std::string page = (dir / "index.html").string();
    return "wrote " + page + "; to watch it: python3 -m http.server 8000 --directory " + folder +
           " and open http://localhost:8000/";
}

}  // namespace Tavora::Tool
