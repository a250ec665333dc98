/*
 * Binds the tool's speech, lip-sync, import, demo and GLB export pipelines as Python functions.
 * Each wrapper packs its arguments into C++ values, runs the pipeline and turns the result into a
 * dict or a string. Speech, lip-sync and export run through ProgressRelay with the caller's
 * progress object, while import and the demo files simply release the GIL around the work.
 */
#include <filesystem>
#include <optional>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "python/bindings.h"
#include "demo/demo_files.h"
#include "python/pipelines.h"
#include "python/progress_relay.h"
#include "visemes/viseme_map.h"

namespace py = pybind11;

namespace Tavora::Tool::Python {

namespace {

using OptionalPath = std::optional<std::filesystem::path>;

// The requests carry plain strings, so a path that was not given travels as an empty one.
std::string Text(const OptionalPath& p) { return p ? p->string() : std::string(); }
// The bytes object takes its own copy, so the vector may be freed afterwards.
py::bytes AsBytes(const Bytes& b) { return py::bytes(reinterpret_cast<const char*>(b.data()), b.size()); }

py::dict SayBinding(const std::string& text, const std::string& voice, int rate, const OptionalPath& visemes,
             const OptionalPath& tree, std::uint32_t seed, std::size_t maxChars, const py::object& progress) {
    // Filled by position: text, voice, visemes and tree are all strings, so swapping two of them
    // would still compile.
    SayRequest r{text, voice, Text(visemes), Text(tree), rate, seed, maxChars};
    // Capturing r by reference is enough, because Run hands back the finished result while r is
    // still in scope.
    SaidSpeech s = ProgressRelay(progress).Run([&] { return Python::Say(r); });
    // No base object is passed, so the array copies the samples and does not depend on s.
    py::array_t<std::int16_t> audio(static_cast<py::ssize_t>(s.samples.size()), s.samples.data());
    py::dict d;
    d["audio"] = audio;
    d["sample_rate"] = s.sampleRate;
    d["cues_json"] = s.cuesJson;
    d["sequence"] = AsBytes(s.sequence);
    d["dropped"] = s.dropped;
    return d;
}

// The common end of both lip-sync bindings, so that a file and an array of samples give a dict
// with the same keys.
py::dict Lipsync(LipsyncRequest& r, const py::object& progress) {
    const LipsyncOutput o = ProgressRelay(progress).Run([&] { return RunLipsync(r); });
    py::dict d;
    d["cues_json"] = o.cuesJson;
    d["sequence"] = AsBytes(o.sequence);
    d["seconds"] = o.seconds;
    d["method"] = o.method;
    d["notes"] = o.notes;
    return d;
}

// Sets the audio path and leaves the request's samples and sample rate at their defaults;
// LipsyncSamples does the opposite.
py::dict LipsyncFile(const std::filesystem::path& audio, const std::string& text, const std::string& voice,
                     const OptionalPath& visemes, const OptionalPath& tree, const OptionalPath& acousticModel,
                     bool recognize, std::uint32_t seed, std::size_t maxChars, const py::object& progress) {
    LipsyncRequest r;
    r.audio = audio.string();
    r.text = text, r.voice = voice, r.visemes = Text(visemes), r.tree = Text(tree), r.acousticModel = Text(acousticModel);
    r.recognize = recognize, r.seed = seed, r.maxChars = maxChars;
    return Lipsync(r, progress);
}

// The array flags make pybind11 convert other element types and layouts to packed floats first.
// That is a cast without scaling: an int16 sample of 16384 arrives as 16384.0, not 0.5, so callers
// must scale integer audio themselves.
py::dict LipsyncSamples(py::array_t<float, py::array::c_style | py::array::forcecast> samples, int sampleRate,
                        const std::string& text, const std::string& voice, const OptionalPath& visemes,
                        const OptionalPath& tree, const OptionalPath& acousticModel, bool recognize, std::uint32_t seed,
                        std::size_t maxChars, const py::object& progress) {
    // Without this check an array of shape (n, 2) would be read below as 2n samples of a single
    // channel, since size() counts all elements.
    if (samples.ndim() != 1) throw ToolError("the audio must be one channel: an array of one dimension");
    LipsyncRequest r;
    // The request gets its own copy, so the pipeline does not depend on the NumPy memory. The
    // plain pointer range is valid only because the array is packed.
    r.samples.assign(samples.data(), samples.data() + samples.size());
    r.sampleRate = sampleRate;
    r.text = text, r.voice = voice, r.visemes = Text(visemes), r.tree = Text(tree), r.acousticModel = Text(acousticModel);
    r.recognize = recognize, r.seed = seed, r.maxChars = maxChars;
    return Lipsync(r, progress);
}

py::dict ImportHead(const std::filesystem::path& mesh, const OptionalPath& landmarks, const OptionalPath& joints,
                    std::optional<float> scale, const std::string& up, const std::string& forward, bool force,
                    const OptionalPath& out) {
    Import::ImportOptions o;
    o.mesh = mesh.string(), o.landmarks = Text(landmarks), o.joints = Text(joints), o.out = Text(out);
    // Kept apart from the value, so that an explicit scale of 1.0 can be told from none, which
    // also stores 1.0.
    o.scaleGiven = scale.has_value();
    o.scale = scale.value_or(1.0f);
    o.up = up, o.forward = forward, o.force = force;
    // Declared outside the block: it is filled without the GIL and read after the GIL is back,
    // when the dict is built.
    ImportOutput h;
    {
        py::gil_scoped_release release;
        h = ImportToMemory(o);
    }
    py::dict d;
    d["model"] = AsBytes(h.model);
    d["faces"] = AsBytes(h.faces);
    d["tree"] = AsBytes(h.tree);
    d["report"] = h.report;
    d["up"] = h.up;
    d["forward"] = h.forward;
    d["scale"] = h.scale;
    d["confidence"] = h.confidence;
    d["guessed_landmarks"] = h.guessedLandmarks;
    return d;
}

// Unlike the other pipelines this one returns no dict, only the string that PlayToGlb gives back.
std::string PlayGlb(const std::filesystem::path& model, const std::filesystem::path& tree,
                    const std::filesystem::path& sequence, const std::filesystem::path& out, float fps,
                    std::optional<std::array<float, 3>> lookAt, const std::string& kind, bool compress,
                    const py::object& progress) {
    // Stays empty for None. The argument has no default in the binding, so a caller must pass None
    // explicitly.
    std::optional<V3> point;
    if (lookAt) point = V3{(*lookAt)[0], (*lookAt)[1], (*lookAt)[2]};
    GltfOptions gltf{kind, compress};
    return ProgressRelay(progress).Run(
        [&] { return PlayToGlb(model.string(), tree.string(), sequence.string(), fps, point, gltf, out.string()); });
}

py::dict DemoFiles(const std::filesystem::path& folder) {
    DemoPaths p;
    {
        // Only C++ strings are used while the files are written, so other Python threads can run
        // meanwhile.
        py::gil_scoped_release release;
        p = WriteDemoFiles(folder.string());
    }
    py::dict d;
    d["model"] = p.model;
    d["faces"] = p.faces;
    d["tree"] = p.tree;
    d["sequence"] = p.sequence;
    return d;
}

}  // namespace

void BindPipelines(py::module_& m) {
    // Built once when the module is set up, in the order of kVisemeCodes. It is a Python copy, so
    // changing the list does not touch the C++ table.
    py::list visemes;
    for (const char* code : kVisemeCodes) visemes.append(code);
    m.attr("VISEMES") = visemes;
    // Only progress has a default in this and the other pipelines that take it; every other
    // argument must be passed, even if as None.
    m.def("say", &SayBinding, py::arg("text"), py::arg("voice"), py::arg("rate"), py::arg("visemes"), py::arg("tree"),
          py::arg("seed"), py::arg("max_chars"), py::arg("progress") = py::none(), "tavora say's speech, cues and sequence (see tavora.say).");
    m.def("lipsync_file", &LipsyncFile, py::arg("audio"), py::arg("text"), py::arg("voice"), py::arg("visemes"),
          py::arg("tree"), py::arg("acoustic_model"), py::arg("recognize"), py::arg("seed"), py::arg("max_chars"),
          py::arg("progress") = py::none(), "tavora lipsync on a file (see tavora.lipsync).");
    m.def("lipsync_samples", &LipsyncSamples, py::arg("samples"), py::arg("sample_rate"), py::arg("text"),
          py::arg("voice"), py::arg("visemes"), py::arg("tree"), py::arg("acoustic_model"), py::arg("recognize"),
          py::arg("seed"), py::arg("max_chars"), py::arg("progress") = py::none(), "tavora lipsync on samples in [-1, 1] (see tavora.lipsync).");
    m.def("import_head", &ImportHead, py::arg("mesh"), py::arg("landmarks"), py::arg("joints"), py::arg("scale"),
          py::arg("up"), py::arg("forward"), py::arg("force"), py::arg("out"),
          "tavora import's head files and report (see tavora.import_head).");
    m.def("write_demo_files", &DemoFiles, py::arg("folder"),
          "Writes the demo head's model, faces, tree and sequence into folder (made when missing); returns their "
          "paths by kind.");
    m.def("play_glb", &PlayGlb, py::arg("model"), py::arg("tree"), py::arg("sequence"), py::arg("out"), py::arg("fps"),
          py::arg("look_at"), py::arg("kind"), py::arg("compress"), py::arg("progress") = py::none(), "tavora play --out X.glb (see tavora.play).");
}

}  // namespace Tavora::Tool::Python
