/*
 * Exposes the engine host to Python as the class Engine. Construction loads the files, computes a
 * first frame and wraps the host's float buffer in one NumPy array; step() and pose() overwrite
 * that buffer and hand the same array back, while play() copies its frames into a new one. Engine
 * work runs with the GIL released on plain C++ data, and Python objects are made or returned only
 * once it is held again.
 */
#include <filesystem>
#include <memory>
#include <optional>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "common/tool_error.h"
#include "python/bindings.h"
#include "python/engine_host.h"

namespace py = pybind11;

namespace Tavora::Tool::Python {

namespace {

const char* const kEngineDoc = R"(A head model played by the engine.

Engine(model, tree=None, sequence=None) loads a model image (its .faces file
beside it gives the triangles), an expression library and a sequence, binds
every expression of the library and sets up eye tracking for each eye joint
with a turn and a pitch expression, as `tavora play` does.

Every frame is written into one buffer, which `vertices` shows as a
(vertex_count, 3) float32 array without a copy: step() and pose() change it
in place, so copy it (numpy.array(e.vertices)) to keep a frame.

Threads: an Engine may be used from any thread but not from two at once;
step(), pose() and play() release the GIL while the engine works, so other
Python threads run meanwhile, and other Engines may play in parallel. Do not
read `vertices` from another thread during a step.)";

// A Python sequence reaches this as exactly three floats, since pybind11 turns down any other
// length for a std::array. None stays empty, which Step later replaces by the moving target.
std::optional<V3> Point(const std::optional<std::array<float, 3>>& p) {
    if (!p) return std::nullopt;
    return V3{(*p)[0], (*p)[1], (*p)[2]};
}

// An absent path becomes an empty string, which is how EngineHost recognises that no tree or
// sequence was given.
std::string PathText(const std::optional<std::filesystem::path>& p) { return p ? p->string() : std::string(); }

// The engine and the one array that shows its buffer. The array's base
// holds the buffer, so that an array kept after the engine still reads
// memory of its own.
struct PyEngine {
    // Owned here alone; the array below does not keep the host alive, only the buffer.
    std::unique_ptr<EngineHost> host;
    // Made once in MakeEngine and returned again by step() and pose(), so results of earlier calls
    // show the newest frame too.
    py::array_t<float> vertices;
};

PyEngine* MakeEngine(const std::filesystem::path& model, const std::optional<std::filesystem::path>& tree,
                     const std::optional<std::filesystem::path>& sequence) {
    // Declared outside the block so that the finished host outlives the span without the GIL.
    std::unique_ptr<EngineHost> host;
    {
        // Loading uses only C++ strings and files. If it throws, leaving the block takes the GIL
        // back before pybind11 turns the error into a Python exception.
        py::gil_scoped_release release;
        host = std::make_unique<EngineHost>(model.string(), PathText(tree), PathText(sequence));
    }
    // A heap copy of the shared pointer, deleted by the capsule when the last array using it goes.
    // The floats therefore live until both the host and those arrays are gone.
    auto* buffer = new std::shared_ptr<std::vector<float>>(host->SharedBuffer());
    py::capsule owner(buffer, [](void* p) { delete static_cast<std::shared_ptr<std::vector<float>>*>(p); });
    const auto n = static_cast<py::ssize_t>(host->VertexCount());
    // Strides are in bytes: 12 from vertex to vertex and 4 from axis to axis, so y of vertex 2
    // lies at 2 * 12 + 4 = 28, which is float 7 of the buffer. Passing the owner as base matters,
    // because without one pybind11 would copy the data and later steps would not show.
    py::array_t<float> view({n, py::ssize_t(3)}, {py::ssize_t(3 * sizeof(float)), py::ssize_t(sizeof(float))},
                            (*buffer)->data(), owner);
    view.attr("setflags")(py::arg("write") = false);
    // pybind11 takes ownership of the pointer a factory returns and deletes it with the Python
    // object.
    return new PyEngine{std::move(host), std::move(view)};
}

py::array_t<float> Play(PyEngine& e, float fps, const std::optional<std::array<float, 3>>& lookAt) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(fps >= 1 && fps <= 240)) throw ToolError("fps " + std::to_string(fps) + ": must be in [1, 240]");
    EngineHost& host = *e.host;
    // The count must be known before the array is allocated, as Play writes exactly this many
    // frames of 3 floats a vertex into it.
    const std::size_t frames = EngineHost::FramesAt(host.Length(), fps);
    py::array_t<float> out({static_cast<py::ssize_t>(frames), static_cast<py::ssize_t>(host.VertexCount()), py::ssize_t(3)});
    // The raw pointer is fetched while the GIL is held, so that the block below needs no call on a
    // Python object.
    float* data = out.mutable_data();
    const std::optional<V3> point = Point(lookAt);
    {
        py::gil_scoped_release release;
        // This goes through Step, so afterwards `vertices` shows the last frame played.
        host.Play(fps, point, data, frames);
    }
    return out;
}

// The values are copied out, so the returned dict keeps its state when the engine steps on.
py::dict Joint(PyEngine& e, const std::string& name) {
    const JointState s = e.host->Joint(name);
    py::array_t<float> world({py::ssize_t(4), py::ssize_t(4)});
    std::copy(s.world, s.world + 16, world.mutable_data());
    py::dict d;
    d["name"] = s.name;
    d["angles"] = py::make_tuple(s.angles[0], s.angles[1], s.angles[2]);
    d["world"] = world;
    return d;
}

}  // namespace

void BindEngine(py::module_& m) {
    py::class_<PyEngine>(m, "Engine", kEngineDoc)
        .def(py::init(&MakeEngine), py::arg("model"), py::arg("tree") = py::none(), py::arg("sequence") = py::none())
        .def_property_readonly("vertex_count", [](PyEngine& e) { return e.host->VertexCount(); }, "Vertices of the model.")
        .def_property_readonly(
            "length", [](PyEngine& e) { return e.host->Length(); },
            "The sequence's length in its own units (milliseconds for the tool's), 0 without one.")
        .def_property_readonly("eye_count", [](PyEngine& e) { return e.host->EyeCount(); }, "Eyes the engine aims.")
        .def_readonly("vertices", &PyEngine::vertices,
                      "The host buffer as a read-only (vertex_count, 3) float32 array, always the same array: the "
                      "last frame, changed in place by every step.")
        .def_property_readonly(
            "expression_names", [](PyEngine& e) { return e.host->ExpressionNames(); }, "The library's expressions in tree order.")
        .def_property_readonly("joint_names", [](PyEngine& e) { return e.host->JointNames(); }, "The model's joints in order.")
        .def(
            "step",
            [](PyEngine& e, std::uint32_t t, std::optional<std::array<float, 3>> lookAt) {
                {
                    // The inner block must end before the return: copying the array handle changes
                    // a Python reference count, which needs the GIL.
                    py::gil_scoped_release release;
                    e.host->Step(t, Point(lookAt));
                }
                return e.vertices;
            },
            py::arg("t"), py::arg("look_at") = py::none(),
            "Computes the frame of the sequence at time t with the eyes on look_at (x, y, z in the model's space; "
            "None: the wandering target of `tavora play`) and returns `vertices`.")
        .def(
            "pose",
            [](PyEngine& e, const std::vector<std::pair<std::string, float>>& expressions) {
                {
                    // The pairs are already C++ strings and floats here, so nothing in this block
                    // reads a Python object.
                    py::gil_scoped_release release;
                    e.host->Pose(expressions);
                }
                // The same array each time: after a = e.pose(x) and b = e.pose(y), both a and b
                // show y.
                return e.vertices;
            },
            py::arg("expressions"),
            "Computes one pose from (name, value) pairs, each value in [-1, 1], and returns `vertices`.")
        .def("play", &Play, py::arg("fps") = 30.0f, py::arg("look_at") = py::none(),
             "Every frame of the sequence at fps, timed as `tavora play` times them, as a new "
             "(frames, vertex_count, 3) float32 array.")
        .def(
            "segment_at", [](PyEngine& e, std::uint32_t t) { return e.host->SegmentAt(t); }, py::arg("t"),
            "The viseme the sequence holds at t, or ''.")
        .def("joint", &Joint, py::arg("name"),
             "The joint's state after the last frame: {'name', 'angles' (a1 about Z, a2 about Y, a3 about X, "
             "radians), 'world' (4 x 4, row-major, points as row vectors)}. The name ignores letter case.");
}

}  // namespace Tavora::Tool::Python
