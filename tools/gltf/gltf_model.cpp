/*
 * Builds glTF models on a single buffer, buffer 0, and writes them as .glb files. The adding
 * functions append an entry and return its index, which callers store in other entries, so entries
 * must keep their places. Bulk data is either copied into buffer 0 at once or declared through
 * StreamedViews, which assigns offsets past the buffer's end and asks for the bytes only when they
 * are written. Once a streamed view is declared, buffer 0 must not grow until Materialize has run.
 * WriteGlbFile takes the JSON from tinygltf but lays out the container itself.
 */
#include "gltf/gltf_model.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/atomic_file.h"
#include "common/tool_error.h"

namespace Tavora::Tool::Gltf {

namespace {

constexpr std::size_t kShortIndexVertices = 65536;  // vertices 16-bit indices reach
constexpr double kRoughness = 0.6;                  // every material: a matte skin

}  // namespace

tinygltf::Model NewModel() {
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "tavora";
    model.buffers.resize(1);
    return model;
}

// Reserves the space first and then fills it. With no bytes the copy is skipped, since an empty
// vector may give a null pointer.
int AddView(tinygltf::Model& model, const void* data, std::size_t bytes, int target) {
    const int view = AddBlankView(model, bytes, target);
    if (bytes > 0) std::memcpy(ViewBytes(model, view), data, bytes);
    return view;
}

// The pointer is into the buffer's own storage: adding another view can reallocate it, so use the
// pointer before that.
unsigned char* ViewBytes(tinygltf::Model& model, int view) {
    return model.buffers[0].data.data() + model.bufferViews[static_cast<std::size_t>(view)].byteOffset;
}

// Pads the buffer to a multiple of four, because an accessor's data must be aligned to its
// component size, at most four bytes here. With 10 bytes in the buffer, a view of 6 starts at 12
// and the buffer ends at 18. The new bytes are zero until the caller fills them.
int AddBlankView(tinygltf::Model& model, std::size_t bytes, int target) {
    if (model.buffers.empty()) model.buffers.resize(1);
    auto& buffer = model.buffers[0].data;
    while (buffer.size() % 4 != 0) buffer.push_back(0);
    const std::size_t offset = buffer.size();
    buffer.resize(offset + bytes);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = offset;
    view.byteLength = bytes;
    // Target 0 means no GPU binding hint, as for animation data.
    view.target = target;
    model.bufferViews.push_back(view);
    return static_cast<int>(model.bufferViews.size() - 1);
}

// The accessor starts at the view's first byte, and nothing here compares the two: count,
// component type and type must describe no more bytes than the view holds. Empty bounds are left
// out of the file.
int AddAccessor(tinygltf::Model& model, int view, int componentType, std::size_t count, int type,
                std::vector<double> minValues, std::vector<double> maxValues) {
    tinygltf::Accessor accessor;
    accessor.bufferView = view;
    accessor.componentType = componentType;
    accessor.count = count;
    accessor.type = type;
    accessor.minValues = std::move(minValues);
    accessor.maxValues = std::move(maxValues);
    model.accessors.push_back(accessor);
    return static_cast<int>(model.accessors.size() - 1);
}

void Bounds(const std::vector<V3>& values, std::vector<double>& lo, std::vector<double>& hi) {
    lo.clear();
    hi.clear();
    // No values give empty bounds, which the accessor then omits.
    if (values.empty()) return;
    lo = {values[0].x, values[0].y, values[0].z};
    hi = lo;
    for (const V3& v : values) {
        lo = {std::min<double>(lo[0], v.x), std::min<double>(lo[1], v.y), std::min<double>(lo[2], v.z)};
        hi = {std::max<double>(hi[0], v.x), std::max<double>(hi[1], v.y), std::max<double>(hi[2], v.z)};
    }
}

int AddVec3s(tinygltf::Model& model, const std::vector<V3>& values, bool bounds, int target) {
    std::vector<double> lo, hi;
    if (bounds) Bounds(values, lo, hi);
    // The vectors are written as they lie in memory, so V3 must stay three packed floats to match
    // the accessor declared below.
    const int view = AddView(model, values.data(), values.size() * sizeof(V3), target);
    return AddAccessor(model, view, TINYGLTF_COMPONENT_TYPE_FLOAT, values.size(), TINYGLTF_TYPE_VEC3, lo, hi);
}

// Returns the component type with the view because the accessor made on it must declare the same
// width. Every index must be below vertexCount: the choice of width rests on that count, and 70000
// narrowed to 16 bits would become 4464.
IndexView AddIndexView(tinygltf::Model& model, const std::vector<std::uint32_t>& indices, std::size_t vertexCount,
                       int target) {
    if (vertexCount <= kShortIndexVertices) {
        const std::vector<std::uint16_t> small(indices.begin(), indices.end());
        return {AddView(model, small.data(), small.size() * 2, target), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT};
    }
    return {AddView(model, indices.data(), indices.size() * 4, target), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT};
}

int AddScalars(tinygltf::Model& model, const std::vector<float>& values, bool bounds) {
    std::vector<double> lo, hi;
    // The minimum of an empty range cannot be dereferenced, so empty input goes without bounds.
    if (bounds && !values.empty()) {
        lo = {*std::min_element(values.begin(), values.end())};
        hi = {*std::max_element(values.begin(), values.end())};
    }
    const int view = AddView(model, values.data(), values.size() * 4, 0);
    return AddAccessor(model, view, TINYGLTF_COMPONENT_TYPE_FLOAT, values.size(), TINYGLTF_TYPE_SCALAR, lo, hi);
}

int AddMaterial(tinygltf::Model& model, const std::string& name, Rgb colour) {
    tinygltf::Material m;
    m.name = name;
    const Rgb linear = LinearFromSrgb(colour);  // glTF's factors are linear
    m.pbrMetallicRoughness.baseColorFactor = {linear.r, linear.g, linear.b, 1.0};
    m.pbrMetallicRoughness.metallicFactor = 0.0;
    m.pbrMetallicRoughness.roughnessFactor = kRoughness;
    // Both sides are drawn, so a triangle shows whichever way it is wound.
    m.doubleSided = true;
    model.materials.push_back(m);
    return static_cast<int>(model.materials.size() - 1);
}

// The map orders the groups by material and surface, so their order does not depend on that of the
// triangles. The groups hold pointers into topology.triangles: the topology must outlive them and
// its triangles must not move. Each call adds new materials to the model.
std::vector<TriangleGroup> GroupTriangles(tinygltf::Model& model, const Topology& topology) {
    std::map<std::pair<Material, std::uint16_t>, std::vector<const Triangle*>> groups;
    for (const Triangle& t : topology.triangles) {
        // Indices outside the surface table count as no surface. With three surfaces, triangles of
        // one material with surfaces 7 and 9 end up in the same group.
        const std::uint16_t surface = t.surface < topology.surfaces.size() ? t.surface : kNoSurface;
        groups[{t.material, surface}].push_back(&t);
    }
    std::vector<TriangleGroup> out;
    for (auto& [key, triangles] : groups) {
        // A group exists only once a triangle is put in it, so there is a first one; it gives the
        // name and colour for all.
        const Triangle& first = *triangles.front();
        out.push_back({AddMaterial(model, TriangleSurfaceName(topology, first), TriangleColour(topology, first)),
                       std::move(triangles)});
    }
    return out;
}

void AddScene(tinygltf::Model& model, std::vector<int> nodes) {
    tinygltf::Scene scene;
    scene.nodes = std::move(nodes);
    model.scenes.push_back(scene);
    // The first scene stays the default, however many are added.
    model.defaultScene = 0;
}

// Flattens the group to three indices per triangle, always 32 bits wide: two triangles make 6
// indices in 24 bytes. GlbBytes counts on this width.
int AddTriangleIndices(tinygltf::Model& model, const TriangleGroup& group) {
    std::vector<std::uint32_t> indices;
    for (const Triangle* t : group.triangles) indices.insert(indices.end(), t->v.begin(), t->v.end());
    const int view = AddView(model, indices.data(), indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    return AddAccessor(model, view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, indices.size(), TINYGLTF_TYPE_SCALAR);
}

// glTF has no field of its own for target names; viewers read them from this extras entry by
// convention. The names must be in the order of the mesh's targets, and extras set earlier are
// replaced.
void SetTargetNames(tinygltf::Mesh& mesh, const std::vector<std::string>& names) {
    tinygltf::Value::Array values(names.begin(), names.end());
    tinygltf::Value::Object extras;
    extras["targetNames"] = tinygltf::Value(values);
    mesh.extras = tinygltf::Value(extras);
}

namespace {

// Rounds up to a multiple of four: 13 becomes 16, and 16 stays 16.
constexpr std::size_t Aligned(std::size_t offset) { return (offset + 3) / 4 * 4; }

}  // namespace

// Only records the view. The source runs later, and again on each Write, so whatever it refers to
// must still be alive then. With 10 bytes in the buffer, a first view of 6 bytes gets offset 12
// and the next one offset 20.
int StreamedViews::Add(std::size_t bytes, int target, ViewSource source) {
    if (model_.buffers.empty()) model_.buffers.resize(1);
    // The first view fixes where streaming starts, at the buffer's size at this moment. After
    // Materialize the list is empty, so the next view starts from the grown buffer.
    if (views_.empty()) end_ = model_.buffers[0].data.size();
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = Aligned(end_);
    view.byteLength = bytes;
    view.target = target;
    end_ = view.byteOffset + bytes;
    model_.bufferViews.push_back(view);
    views_.push_back({static_cast<int>(model_.bufferViews.size() - 1), std::move(source)});
    return views_.back().index;
}

// The length buffer 0 will have with the streamed bytes behind it, not counting padding at the
// end.
std::size_t StreamedViews::BufferBytes() const {
    const std::size_t own = model_.buffers.empty() ? 0 : model_.buffers[0].data.size();
    return views_.empty() ? own : end_;
}

// Emits only what follows the buffer's own bytes: for each view the zeros up to its offset, then
// its data, in the order the views were added.
void StreamedViews::Write(const ByteSink& write, const std::string& path) const {
    std::size_t at = model_.buffers.empty() ? 0 : model_.buffers[0].data.size();
    static const char zeros[4] = {0, 0, 0, 0};
    for (const View& v : views_) {
        const tinygltf::BufferView& view = model_.bufferViews[static_cast<std::size_t>(v.index)];
        // The offsets were handed out on the buffer's earlier size; bytes added to it since would
        // overlap them.
        if (view.byteOffset < at) throw FileError(path, "the glTF buffer grew over its streamed views");
        write(zeros, view.byteOffset - at);
        std::size_t written = 0;
        v.source([&](const void* data, std::size_t bytes) {
            // Bytes past the view's length are counted but not passed on, so an overlong source
            // cannot run into the next view and still fails the check below.
            written += bytes;
            if (written <= view.byteLength && bytes > 0) write(data, bytes);
        });
        // By now part of the output has reached the sink, so after a throw the caller must discard
        // it.
        if (written != view.byteLength) throw FileError(path, "a glTF view's source gave the wrong number of bytes");
        at = view.byteOffset + view.byteLength;
    }
}

// Turns the streamed views into ordinary ones by appending their bytes to buffer 0 at the offsets
// already given, so indices and accessors stay valid.
void StreamedViews::Materialize(const std::string& path) {
    if (views_.empty()) return;
    std::vector<unsigned char>& buffer = model_.buffers[0].data;
    buffer.reserve(end_);
    // Write reads the buffer's size once, before the first byte arrives, so growing the buffer
    // from inside the sink does not disturb its offsets.
    Write([&](const void* data, std::size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        buffer.insert(buffer.end(), p, p + bytes);
    }, path);
    // Left in the list, the views would be written a second time behind a buffer that already
    // holds them.
    views_.clear();
}

namespace {

// Lowest byte first on any machine, as .glb requires: 0x4E4F534A comes out as 4A 53 4F 4E, the
// letters JSON.
void PutWord(std::ostream& out, std::uint32_t v) {
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out.write(bytes, 4);
}

// The model's JSON as tinygltf writes it into a .glb, with buffer 0 as
// the binary chunk of bytes bytes.
std::string GlbJson(tinygltf::Model& model, std::size_t bytes, const std::string& path) {
    // tinygltf copies the buffer it puts in a .glb: the JSON is made with the
    // buffer's bytes out of the model, and the buffer's entry set after.
    std::vector<unsigned char> data;
    if (!model.buffers.empty()) data.swap(model.buffers[0].data);
    std::ostringstream text;
    tinygltf::TinyGLTF writer;
    const bool encoded = writer.WriteGltfSceneToStream(&model, text, false, false);
    // Swapped back before the result is looked at, so a failed encoding still leaves the model
    // with its data.
    if (!model.buffers.empty()) data.swap(model.buffers[0].data);
    if (!encoded) throw FileError(path, "cannot encode the glTF file");
    // With exceptions turned off, bad text gives a discarded value, which becomes a FileError
    // naming the path.
    nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded()) throw FileError(path, "cannot encode the glTF file");
    // An entry without a uri refers to the file's binary chunk. Its length includes the streamed
    // bytes, which tinygltf knows nothing of.
    if (!model.buffers.empty()) json["buffers"][0] = nlohmann::json{{"byteLength", bytes}};
    return json.dump();
}

}  // namespace

void WriteGlbFile(tinygltf::Model& model, const std::string& path, const StreamedViews* streamed) {
    // The container (header, JSON chunk, binary chunk) written here, the
    // binary chunk straight from the model's buffer: no copy of it, nor of
    // the file, is made in memory. Checked once every byte is out, so a path
    // that cannot be written is an error, never a silent success, then
    // moved into place.
    const std::vector<unsigned char> empty;
    const std::vector<unsigned char>& bin = model.buffers.empty() ? empty : model.buffers[0].data;
    const std::size_t binBytes = streamed != nullptr ? streamed->BufferBytes() : bin.size();
    std::string json = GlbJson(model, binBytes, path);
    // Chunks must end on a multiple of four, and JSON is padded with spaces: 10 bytes get two, 12
    // get none.
    json.append((4 - json.size() % 4) % 4, ' ');
    const std::size_t binPadding = (4 - binBytes % 4) % 4;
    // A 12-byte header, and 8 bytes before each chunk. 100 bytes of JSON and 10 of binary data
    // make 12 + 8 + 100 + 8 + 10 + 2 = 140. Without binary data that chunk is left out.
    const std::size_t length = 12 + 8 + json.size() + (binBytes == 0 ? 0 : 8 + binBytes + binPadding);
    // The header stores the length in 32 bits.
    if (length > 0xFFFFFFFFu) throw FileError(path, "too large for a .glb (4 GiB)");
    StagedPath staged(path);
    {
        std::ofstream file(staged.Temporary(), std::ios::binary);
        if (!file) throw FileError(path, "cannot create");
        file.write("glTF", 4);
        PutWord(file, 2);
        PutWord(file, static_cast<std::uint32_t>(length));
        PutWord(file, static_cast<std::uint32_t>(json.size()));
        PutWord(file, 0x4E4F534A);  // "JSON"
        file.write(json.data(), static_cast<std::streamsize>(json.size()));
        if (binBytes > 0) {
            // The chunk's length includes the padding, while the buffer's byteLength in the JSON
            // does not; glTF allows this difference of up to three bytes.
            PutWord(file, static_cast<std::uint32_t>(binBytes + binPadding));
            PutWord(file, 0x004E4942);  // "BIN\0"
            // The buffer's own bytes must come first, since the streamed offsets continue from
            // their end.
            file.write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
            if (streamed != nullptr)
                streamed->Write([&](const void* data, std::size_t bytes) {
                    file.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
                }, path);
            file.write("\0\0\0", static_cast<std::streamsize>(binPadding));
        }
        // A failed stream reports position -1, which as an unsigned size cannot equal length, so
        // this catches failed and short writes alike.
        if (static_cast<std::size_t>(file.tellp()) != length) throw FileError(path, "write failed");
        // Closing flushes what is still held in memory, so an error such as a full disk may show
        // only now.
        file.close();
        if (!file) throw FileError(path, "write failed");
    }
    // Reached only after the stream has closed without error; every throw above skips it.
    staged.Commit();
}

}  // namespace Tavora::Tool::Gltf
