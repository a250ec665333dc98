// tavora info: what each file is, and a summary of its content.
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "common/faces_file.h"
#include "common/file_bytes.h"
#include "common/file_kinds.h"
#include "common/names.h"
#include "common/text_check.h"
#include "common/tool_error.h"
#include "tavora/tavora.h"

namespace Tavora::Tool {

namespace {

using nlohmann::json;

// Collects the summary as JSON, which RunInfo either prints directly or hands to PrintText. A key
// renamed here must be renamed there too.
json ModelInfo(const std::string& path, const std::vector<unsigned char>& bytes) {
    const Authoring::ModelInspection inspection = Authoring::InspectModelImage(bytes.data(), bytes.size());
    // The summary is read only when the inspection reports no error.
    if (inspection.error) ThrowRefused(path, "model image", *inspection.error);
    const Authoring::ModelSummary& model = inspection.summary;
    json j;
    j["vertices"] = model.vertices;
    j["skinVertices"] = model.skinVertices;
    j["staticVertices"] = model.staticVertices;
    j["influences"] = model.influences;
    j["flags"] = model.flags;
    j["muscles"] = model.muscles;
    j["joints"] = json::array();
    for (const auto& joint : model.joints)
        j["joints"].push_back({{"name", joint.name}, {"parent", joint.parent ? json(*joint.parent) : json(nullptr)},
                               {"tag", joint.tag}});
    j["vertexSets"] = json::array();
    for (const auto& set : model.vertexSets) j["vertexSets"].push_back({{"name", set.name}, {"members", set.members}});
    // Counts the sets Neck_Upper_0, Neck_Upper_1 and so on, and stops at the first number that is
    // absent: with 0, 1 and 3 present the result is 2.
    int lines = 0;
    auto has = [&](const std::string& name) {
        for (const auto& set : model.vertexSets)
            if (SameName(set.name.c_str(), name.c_str())) return true;
        return false;
    };
    while (has("Neck_Upper_" + std::to_string(lines))) ++lines;
    j["neckLines"] = lines;
    j["neckZones"] = model.neckZones;
    return j;
}

// State that VisitExpression carries from call to call. The pointers in seen belong to the tree
// and are good only until it is released; expressions holds copies and outlasts it.
struct TreeWalk {
    json expressions = json::array();
    std::vector<IMMItem*> seen;
};

const char* ItemKindName(int kind) {
    switch (kind) {
        case SharedExpression: return "expression";
        case PrivateExpression: return "private expression";
        case MuscleItem: return "muscle";
        case JointItem: return "joint";
        case CustomItem: return "custom";
        default: return "?";
    }
}

// Callback for IMMTree::ForEach; user is the TreeWalk. It returns 0 both for items it skips and
// for items it records, and its results go into the walk.
int VisitExpression(IMMTree*, IMMItem* item, IMMItem*, void* user) {
    auto* walk = static_cast<TreeWalk*>(user);
    const int kind = item->GetItemKind();
    if (kind != SharedExpression && kind != PrivateExpression) return 0;
    // An item met a second time is recorded once only. The comparison is by address, so two
    // separate items with the same name both appear.
    for (IMMItem* s : walk->seen)
        if (s == item) return 0;
    walk->seen.push_back(item);
    json e;
    e["name"] = dynamic_cast<TargetLink*>(item)->GetName();
    e["links"] = json::array();
    for (int i = 0; i < item->GetChildCount(); ++i) {
        IMMItem* child = item->GetChild(i);
        TargetLink* link = dynamic_cast<TargetLink*>(child);
        json l{{"target", link->GetName()}, {"kind", ItemKindName(child->GetItemKind())}};
        // For a joint the link's GetKind value is reported as the angle; other targets get no such
        // key, and PrintText tests for it.
        if (child->GetItemKind() == JointItem) l["angle"] = link->GetKind();
        // A link without a curve gets neither "points" nor "at1".
        if (const LinkCurve* curve = item->GetLinkCurve(i)) {
            l["points"] = curve->count;
            // The y value of the curve's last point, or 0 when the curve has no points.
            l["at1"] = curve->count > 0 ? curve->y[curve->count - 1] : 0.0f;
        }
        e["links"].push_back(l);
    }
    walk->expressions.push_back(e);
    return 0;
}

// Loads the tree into the engine, walks it once and copies what it finds into JSON, so nothing in
// the result points into the tree.
json TreeInfo(const std::string& path, const std::vector<unsigned char>& bytes) {
    CheckTreeFile(path, bytes);
    IMMTree* tree = IMMTree::Create();
    if (tree == nullptr) throw ToolError("out of memory");
    if (tree->LoadFromMemory(nullptr, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, 0) == nullptr) {
        // The tree is released by hand on this path as well, because the throw skips the release
        // at the end.
        tree->Release();
        throw FileError(path, "the engine refused the tree file");
    }
    TreeWalk walk;
    tree->ForEach(nullptr, VisitExpression, &walk, nullptr);
    json j;
    IMMItem* root = tree->GetRoot();
    // A tree without a root gives null, which PrintText shows as "-".
    j["root"] = root ? json(dynamic_cast<TargetLink*>(root)->GetName()) : json(nullptr);
    j["expressions"] = walk.expressions;
    tree->Release();
    return j;
}

const char* ClipKindName(int kind) {
    switch (kind) {
        case CurveClipKind: return "curve";
        case TextClipKind: return "text";
        case SegmentClipKind: return "segments";
        default: return "?";
    }
}

// Follows the same pattern as TreeInfo: check the bytes, load them, copy everything into JSON and
// release the engine object.
json SequenceInfo(const std::string& path, const std::vector<unsigned char>& bytes) {
    CheckSequenceFile(path, bytes);
    ISequencer* sequencer = ISequencer::Create();
    if (sequencer == nullptr) throw ToolError("the engine has no sequencer");
    if (!sequencer->LoadBuffer(bytes.data(), static_cast<int>(bytes.size()))) {
        sequencer->Release();
        throw FileError(path, "the engine refused the sequence file");
    }
    json j;
    j["length"] = sequencer->GetLength();
    j["tracks"] = json::array();
    for (int i = 0; i < sequencer->GetTrackCount(); ++i) {
        ITrack* track = sequencer->GetTrack(i);
        // The lowest bit of the flags means enabled. A null name becomes an empty string, since a
        // JSON string cannot be built from a null pointer.
        json t{{"name", track->GetName() ? track->GetName() : ""}, {"enabled", (track->GetFlags() & 1) != 0}};
        t["clips"] = json::array();
        // The lambda captures nothing, so the track's clip array travels as the first user
        // pointer. That array must stay where it is during the walk, so t gets no new keys until
        // ForEach has returned.
        track->ForEach(
            [](IClip* clip, void* a, void*) {
                json c{{"kind", ClipKindName(clip->GetKind())},
                       {"name", clip->GetName() ? clip->GetName() : ""},
                       {"start", clip->GetStart()},
                       {"end", clip->GetEnd()}};
                if (clip->GetKind() == TextClipKind && clip->GetText()) c["text"] = clip->GetText();
                // Segments are found by the clip's type, not by its kind number.
                if (auto* segments = dynamic_cast<ISegmentClip*>(clip)) {
                    json codes = json::array();
                    // There is no count to ask for: the codes end at the first null.
                    for (int s = 0; segments->GetSegmentCode(s) != nullptr; ++s) codes.push_back(segments->GetSegmentCode(s));
                    c["segments"] = codes;
                }
                static_cast<json*>(a)->push_back(c);
                return 0;
            },
            &t["clips"], nullptr);
        // push_back copies t, so this has to wait until the clips have been added.
        j["tracks"].push_back(t);
    }
    sequencer->Release();
    return j;
}

// Reads the file once, picks its kind from the content, not from the extension, and lets the
// matching function describe it. Unreadable or unknown files end in an exception.
json FileInfo(const std::string& path) {
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    // The engine's load calls take the size as an int, so anything above its largest value is
    // turned away before the casts.
    if (bytes.size() > 0x7FFFFFFF) throw FileError(path, "too large for the engine (2 GiB at most)");
    const FileKind kind = DetectKind(bytes);
    json j;
    switch (kind) {
        case FileKind::PackedModel:
        case FileKind::FixedModel: j = ModelInfo(path, bytes); break;
        case FileKind::Tree: j = TreeInfo(path, bytes); break;
        case FileKind::Sequence: j = SequenceInfo(path, bytes); break;
        case FileKind::Faces: {
            const Topology t = DecodeFaces(bytes, path);
            j["vertices"] = t.vertexCount;
            j["triangles"] = t.triangles.size();
            j["surfaces"] = json::array();
            for (const Surface& surface : t.surfaces) {
                // Room for "#", six hex digits and the closing NUL.
                char hex[8];
                // Channels are scaled from 0..1 to 0..255 and rounded: 0.5 gives 127.5, which
                // rounds to 128 and prints as 80.
                std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<unsigned>(std::lround(255 * surface.colour.r)),
                              static_cast<unsigned>(std::lround(255 * surface.colour.g)),
                              static_cast<unsigned>(std::lround(255 * surface.colour.b)));
                j["surfaces"].push_back({{"name", surface.name}, {"colour", hex}});
            }
            break;
        }
        case FileKind::Unknown:
            throw FileError(path, "not a file of the engine (" + std::to_string(bytes.size()) +
                                      " bytes; no known magic at byte offset 0)");
    }
    // These keys are set after the switch because several cases assign j as a whole, which would
    // wipe out anything set earlier.
    j["file"] = path;
    j["kind"] = KindName(kind);
    j["bytes"] = bytes.size();
    return j;
}

// A string of the summary as it is safe to print: names come from files.
std::string Shown(const json& value) { return Printable(value.get<std::string>()); }

// Joins strings with commas. Without a key the items themselves must be strings; with one, each
// item must be an object that has that key.
std::string Names(const json& list, const char* key = nullptr) {
    std::string s;
    for (const json& item : list) {
        if (!s.empty()) s += ", ";
        s += Shown(key ? item[key] : item);
    }
    return s;
}

// Tells the kinds apart by a key that only one of them has: "muscles", "expressions", "tracks" or
// "triangles". "vertices" would not do, because models and faces files both have it.
void PrintText(const json& j) {
    std::printf("%s: %s, %zu bytes\n", Shown(j["file"]).c_str(), Shown(j["kind"]).c_str(),
                j["bytes"].get<std::size_t>());
    if (j.contains("muscles")) {
        std::printf("  vertices %d (skin %zu, static %zu), influences %zu, flags 0x%X\n", j["vertices"].get<int>(),
                    j["skinVertices"].get<std::size_t>(), j["staticVertices"].get<std::size_t>(),
                    j["influences"].get<std::size_t>(), j["flags"].get<unsigned>());
        std::printf("  muscles (%zu): %s\n", j["muscles"].size(), Names(j["muscles"]).c_str());
        std::printf("  joints (%zu):\n", j["joints"].size());
        for (const json& joint : j["joints"])
            std::printf("    %s  parent %s  tag %d\n", Shown(joint["name"]).c_str(),
                        joint["parent"].is_null() ? "-" : Shown(joint["parent"]).c_str(),
                        joint["tag"].get<int>());
        std::printf("  vertex sets (%zu): %s\n", j["vertexSets"].size(), Names(j["vertexSets"], "name").c_str());
        std::printf("  neck zones: %s, %d lines\n", j["neckZones"].get<bool>() ? "yes" : "no", j["neckLines"].get<int>());
    } else if (j.contains("expressions")) {
        std::printf("  root %s, %zu expressions\n", j["root"].is_null() ? "-" : Shown(j["root"]).c_str(),
                    j["expressions"].size());
        for (const json& e : j["expressions"]) {
            std::string links;
            for (const json& l : e["links"]) {
                if (!links.empty()) links += ", ";
                links += Shown(l["target"]) + " (" + Shown(l["kind"]) +
                         (l.contains("angle") ? " angle " + std::to_string(l["angle"].get<int>()) : "") + ")";
            }
            std::printf("    %s -> %s\n", Shown(e["name"]).c_str(), links.c_str());
        }
    } else if (j.contains("tracks")) {
        std::printf("  length %u, %zu tracks\n", j["length"].get<unsigned>(), j["tracks"].size());
        for (const json& t : j["tracks"]) {
            std::printf("    track %s%s: %zu clips\n", Shown(t["name"]).c_str(),
                        t["enabled"].get<bool>() ? "" : " (disabled)", t["clips"].size());
            for (const json& c : t["clips"]) {
                // The fixed widths line the clips up in columns; "segments", the longest kind
                // name, fills its 8 characters exactly.
                std::printf("      %-8s %-14s %6u .. %6u", Shown(c["kind"]).c_str(),
                            Shown(c["name"]).c_str(), c["start"].get<unsigned>(), c["end"].get<unsigned>());
                if (c.contains("text")) std::printf("  \"%s\"", Shown(c["text"]).c_str());
                if (c.contains("segments")) std::printf("  %zu segments: %s", c["segments"].size(), Names(c["segments"]).c_str());
                std::printf("\n");
            }
        }
    } else if (j.contains("triangles")) {
        std::printf("  %zu triangles over %u vertices", j["triangles"].get<std::size_t>(), j["vertices"].get<unsigned>());
        // The list of colours is left out when the file names no surfaces, and the line still gets
        // its newline below.
        if (!j["surfaces"].empty()) {
            std::string list;
            for (const json& surface : j["surfaces"])
                list += (list.empty() ? "" : ", ") + Shown(surface["name"]) + " " +
                        Shown(surface["colour"]);
            std::printf("; %zu colours of its own: %s", j["surfaces"].size(), list.c_str());
        }
        std::printf("\n");
    }
}

struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
};

// Goes through all the files even when some fail, and reports failure at the end. Only a ToolError
// is held back this way; any other exception stops the loop.
void RunInfo(const InfoOptions& o) {
    json all = json::array();
    // Only the first message is kept, and its text is used only when a single file was given.
    std::string firstError;
    for (const std::string& file : o.files) {
        try {
            json j = FileInfo(file);
            if (o.json)
                all.push_back(j);
            else
                PrintText(j);
        } catch (const ToolError& e) {
            if (firstError.empty()) firstError = e.what();
            // With several files each error is printed at once, next to the output of the others.
            // With one file it is left to the final throw, so it is not reported twice.
            if (o.files.size() > 1) std::fprintf(stderr, "tavora: %s\n", Printable(e.what()).c_str());
        }
    }
    // Bytes that are not UTF-8 (names are bytes in the files) print as U+FFFD.
    if (o.json) std::printf("%s\n", PrintableJson(all.dump(2, ' ', false, json::error_handler_t::replace)).c_str());
    if (!firstError.empty()) {
        // The separate messages are already on stderr, so this one only sums up.
        if (o.files.size() > 1) throw ToolError(std::to_string(o.files.size()) + " files given, not all could be read");
        throw ToolError(firstError);
    }
}

}  // namespace

void AddInfoCommand(CLI::App& app, Runner& run) {
    auto o = std::make_shared<InfoOptions>();
    CLI::App* info = app.add_subcommand("info", "Say what each file is and summarise it");
    info->add_option("files", o->files, "Model images, tree files, sequence files or faces files")->required();
    info->add_flag("--json", o->json, "Print JSON");
    // Stores the work for later; the shared pointer keeps the options alive until run is called.
    info->callback([&run, o] { run = [o] { RunInfo(*o); }; });
}

}  // namespace Tavora::Tool
