// The tool's pipelines as the Python package calls them: the same library
// functions the commands run, with the same checks, handing back in memory
// what the commands write (the sound, the cues JSON, the sequence file's
// bytes, the imported head's files). Each throws a ToolError with the
// command's message for the input at fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/vec.h"
#include "gltf/gltf_options.h"
#include "import/import_head.h"
#include "lipsync/lipsync.h"

namespace Tavora::Tool::Python {

using Bytes = std::vector<unsigned char>;

// What `tavora say` writes besides the pictures: speech.wav's samples,
// speech.cues.json and speech.sequence.
struct SaidSpeech {
    std::vector<std::int16_t> samples;
    int sampleRate = 0;
    std::string cuesJson;
    Bytes sequence;
    std::vector<std::string> dropped;  // gestures the tree lacks, left out
};

struct SayRequest {
    std::string text, voice = "en-us", visemes, tree;  // tree "": the demo head's
    int rate = 175;
    std::uint32_t seed = 0;
    std::size_t maxChars = 0;  // 0: the command's default
};
SaidSpeech Say(const SayRequest& request);

// What `tavora lipsync --cues X.json --out Y.sequence` writes.
struct LipsyncOutput {
    std::string cuesJson;  // with the stretches' methods
    Bytes sequence;
    double seconds = 0;
    std::string method;  // the main method's key
    std::vector<std::string> notes;
};

struct LipsyncRequest {
    std::string audio;  // a file; or "" with samples
    std::vector<float> samples;  // mono, in [-1, 1]
    int sampleRate = 0;
    std::string text, voice = "en-us", visemes, tree, acousticModel;
    bool recognize = true;
    std::uint32_t seed = 0;
    std::size_t maxChars = 0;
};
LipsyncOutput RunLipsync(const LipsyncRequest& request);

// What `tavora import` writes as the head's files, and its report.
struct ImportOutput {
    Bytes model, faces, tree;
    std::vector<std::string> report;
    std::string up, forward;
    float scale = 1, confidence = 1;
    bool guessedLandmarks = false;
};
// With options.out empty, nothing stays on disk.
ImportOutput ImportToMemory(const Import::ImportOptions& options);

// `tavora play --out X.glb`: the lines it prints.
std::string PlayToGlb(const std::string& model, const std::string& tree, const std::string& sequence, float fps,
                      std::optional<V3> lookAt, const GltfOptions& gltf, const std::string& out);

}  // namespace Tavora::Tool::Python
