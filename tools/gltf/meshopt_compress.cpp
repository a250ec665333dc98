// The model's structure is read from the tinygltf model and its data from
// buffer 0. The JSON of the output is tinygltf's own serialisation of the
// model (without its buffers), edited where the compression changes it:
// quantized accessors, encoded views and the two buffers.
#include "gltf/meshopt_compress.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include <nlohmann/json.hpp>

#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

using Json = nlohmann::json;
using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t kGlbMagic = 0x46546C67u;  // "glTF"
constexpr std::uint32_t kGlbVersion = 2;
constexpr std::uint32_t kJsonChunk = 0x4E4F534Au, kBinChunk = 0x004E4942u;
constexpr std::size_t kGlbHeaderBytes = 12, kChunkHeaderBytes = 8;
constexpr std::size_t kAlignment = 4;           // chunks and views start on 4-byte boundaries
constexpr std::size_t kMaxVertexStride = 256;   // the vertex codec's limit
constexpr int kOctahedralBits = 8;              // a normal as four signed bytes
constexpr std::size_t kOctahedralStride = 4;
constexpr int kWeightTotal = 255;               // a vertex's four weight bytes sum to this
constexpr int kModeTriangles = 4;

// How one view is read, from the accessors that use it.
struct Use {
    // None is a view that ViewUses did not reach and Keep one it reached more than once; both are
    // copied unencoded. Sequence covers index data that is not a triangle list, Values covers
    // sparse values and animation data.
    enum Kind { None, Attribute, Triangles, Sequence, Values, Keep } kind = None;
    int accessor = -1;
    std::string attribute;
};

enum class Filter { None, Octahedral, Exponential };

// Every view's bytes and use, and what quantization made of them.
struct Views {
    std::vector<Bytes> data;
    std::vector<Use> uses;
    std::vector<Filter> filters;
    std::vector<std::size_t> byteStride;  // 0: elements packed
    // Starts as the model's own types and is updated by Quantize, while the model keeps the old
    // ones, so later steps must read the type here.
    std::vector<int> componentType;       // per accessor
};

void PutU32(Bytes& b, std::uint32_t v) {
    unsigned char c[4];
    std::memcpy(c, &v, 4);
    b.insert(b.end(), c, c + 4);
}

void Align(Bytes& b) {
    while (b.size() % kAlignment != 0) b.push_back(0);
}

// Walks sparse accessors, primitives and animations, and notes for each view who reads it. Views
// reached by none of these, such as inverse bind matrices or morph targets stored without sparse
// data, stay None and are copied as they are.
std::vector<Use> ViewUses(const tinygltf::Model& model) {
    std::vector<Use> uses(model.bufferViews.size());
    // Each call claims a view. A second claim turns it into Keep even when it comes from the same
    // accessor: a time track shared by two samplers is claimed twice, so it is stored unencoded.
    auto use = [&](int view, Use::Kind kind, int accessor, const std::string& attribute = "") {
        if (view < 0) return;
        Use& u = uses.at(view);
        // A view read two ways stays as it is.
        u = u.kind == Use::None ? Use{kind, accessor, attribute} : Use{Use::Keep, -1, ""};
    };
    for (std::size_t a = 0; a < model.accessors.size(); ++a) {
        const tinygltf::Accessor& acc = model.accessors[a];
        if (acc.sparse.isSparse) {
            use(acc.sparse.indices.bufferView, Use::Sequence, static_cast<int>(a));
            use(acc.sparse.values.bufferView, Use::Values, static_cast<int>(a));
        }
    }
    for (const tinygltf::Mesh& mesh : model.meshes)
        for (const tinygltf::Primitive& primitive : mesh.primitives) {
            for (const auto& [name, a] : primitive.attributes)
                use(model.accessors.at(a).bufferView, Use::Attribute, a, name);
            if (primitive.indices >= 0)
                use(model.accessors.at(primitive.indices).bufferView,
                    primitive.mode == kModeTriangles ? Use::Triangles : Use::Sequence, primitive.indices);
        }
    for (const tinygltf::Animation& animation : model.animations) {
        if (animation.channels.empty()) continue;  // tinygltf leaves such an animation out of the file
        for (const tinygltf::AnimationSampler& sampler : animation.samplers) {
            use(model.accessors.at(sampler.input).bufferView, Use::Values, sampler.input);
            use(model.accessors.at(sampler.output).bufferView, Use::Values, sampler.output);
        }
    }
    return uses;
}

Views ReadViews(const tinygltf::Model& model, const Bytes& bin, const std::string& path) {
    Views views;
    views.uses = ViewUses(model);
    views.filters.assign(model.bufferViews.size(), Filter::None);
    for (const tinygltf::BufferView& view : model.bufferViews) {
        // Comparing the offset first keeps the subtraction from wrapping. With 16 bytes of data, a
        // view at 12 of length 8 fails because 8 exceeds the 4 left.
        if (view.buffer != 0 || view.byteOffset > bin.size() || view.byteLength > bin.size() - view.byteOffset)
            throw FileError(path, "a buffer view outside the model's buffer");
        const auto begin = bin.begin() + static_cast<std::ptrdiff_t>(view.byteOffset);
        views.data.emplace_back(begin, begin + static_cast<std::ptrdiff_t>(view.byteLength));
        // tinygltf writes a stride only from 4 bytes on.
        views.byteStride.push_back(view.byteStride >= 4 ? view.byteStride : 0);
    }
    for (const tinygltf::Accessor& acc : model.accessors) views.componentType.push_back(acc.componentType);
    return views;
}

// The model's JSON as tinygltf writes it, without the buffers.
Json ModelJson(const tinygltf::Model& model, const std::string& path) {
    // The buffers must be emptied beforehand, since tinygltf would otherwise embed their bytes as
    // base64 text. Views and accessors keep their indices, which lets later steps address the JSON
    // with the model's numbers.
    std::ostringstream text;
    tinygltf::TinyGLTF writer;
    if (!writer.WriteGltfSceneToStream(&model, text, false, false)) throw FileError(path, "cannot write the glTF file");
    return Json::parse(text.str());
}

std::vector<float> Floats(const Bytes& data, std::size_t need, const std::string& path) {
    std::vector<float> f(data.size() / 4);
    if (f.size() < need) throw FileError(path, "a buffer view shorter than its accessor");
    std::memcpy(f.data(), data.data(), f.size() * 4);
    return f;
}

// Normals as octahedral bytes (the fourth byte unused).
void QuantizeNormals(Bytes& data, std::size_t count, const std::string& path) {
    const std::vector<float> f = Floats(data, 3 * count, path);
    // The octahedral encoder takes four floats per vector, so each normal is widened with a zero.
    // A packed view shrinks from 12 to 4 bytes a normal.
    std::vector<float> four(count * 4, 0.0f);
    for (std::size_t i = 0; i < count; ++i) std::copy_n(&f[3 * i], 3, &four[4 * i]);
    data.assign(count * kOctahedralStride, 0);
    meshopt_encodeFilterOct(data.data(), count, kOctahedralStride, kOctahedralBits, four.data());
}

// Skin weights as normalised bytes whose four sum to kWeightTotal: the
// rounding error goes to the largest.
void QuantizeWeights(Bytes& data, std::size_t count, const std::string& path) {
    const std::vector<float> f = Floats(data, 4 * count, path);
    data.assign(count * 4, 0);
    for (std::size_t i = 0; i < count; ++i) {
        // most starts below zero so that even a zero weight can claim largest; a vertex of four
        // zeros therefore ends as 255, 0, 0, 0.
        int sum = 0, largest = 0, most = -1;
        for (int k = 0; k < 4; ++k) {
            const int q =
                static_cast<int>(std::lround(std::clamp(f[4 * i + k], 0.0f, 1.0f) * static_cast<float>(kWeightTotal)));
            data[4 * i + k] = static_cast<unsigned char>(q);
            sum += q;
            if (q > most) {
                most = q;
                largest = k;
            }
        }
        // Weights 0.5 and 0.5 both round to 128, a sum of 256, and the first, which wins ties,
        // drops to 127. The input has to sum to about 1, because the corrected weight must still
        // fit in one byte.
        data[4 * i + largest] = static_cast<unsigned char>(data[4 * i + largest] + kWeightTotal - sum);
    }
}

// Float attributes quantized or filtered, sparse values filtered; the
// accessors and views that change, changed in the JSON.
void Quantize(const tinygltf::Model& model, Views& views, Json& gltf, const std::string& path) {
    Json& jsonViews = gltf["bufferViews"];
    Json& accessors = gltf["accessors"];
    for (std::size_t v = 0; v < views.data.size(); ++v) {
        const Use& u = views.uses[v];
        // Of the Values views only sparse ones are filtered; dense animation data keeps
        // Filter::None and passes through the codec without loss.
        if (u.kind == Use::Values && model.accessors[u.accessor].sparse.isSparse) views.filters[v] = Filter::Exponential;
        if (u.kind != Use::Attribute || views.componentType[u.accessor] != TINYGLTF_COMPONENT_TYPE_FLOAT) continue;
        Json& acc = accessors[u.accessor];
        const std::size_t count = model.accessors[u.accessor].count;
        if (u.attribute == "NORMAL") {
            QuantizeNormals(views.data[v], count, path);
            views.componentType[u.accessor] = TINYGLTF_COMPONENT_TYPE_BYTE;
            // A VEC3 of bytes is 3 bytes long, but vertex data needs 4-byte steps and the encoder
            // wrote 4, so the stride is stated. Weights already fill four bytes and need none.
            views.byteStride[v] = kOctahedralStride;
            jsonViews[v]["byteStride"] = kOctahedralStride;
            views.filters[v] = Filter::Octahedral;
        } else if (u.attribute == "WEIGHTS_0") {
            QuantizeWeights(views.data[v], count, path);
            views.componentType[u.accessor] = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
        } else {
            // Positions and other float attributes stay float in the JSON; their precision is
            // reduced later, when EncodeView applies the filter.
            views.filters[v] = Filter::Exponential;
        }
        if (views.componentType[u.accessor] != TINYGLTF_COMPONENT_TYPE_FLOAT) {
            acc["componentType"] = views.componentType[u.accessor];
            acc["normalized"] = true;
        }
        jsonViews[v]["byteLength"] = views.data[v].size();
    }
}

// How a view is encoded: the codec's mode and the element size, or no
// mode for a view that stays as it is.
struct Encoding {
    std::string mode;
    std::size_t stride = 0;
};

// Chooses mode and element size from the view's use and quantized type, then clears the mode if
// the view does not suit the codec. A packed float VEC3 gives 12 bytes an element, a quantized
// normal its stride of 4.
Encoding PlanView(const tinygltf::Model& model, const Views& views, std::size_t v) {
    const Use& u = views.uses[v];
    const std::size_t size = views.data[v].size();
    Encoding e;
    if (u.kind == Use::Attribute || u.kind == Use::Values) {
        // Sparse values, animation data and attributes: whole elements.
        const tinygltf::Accessor& acc = model.accessors[u.accessor];
        e.stride = views.byteStride[v] != 0 ? views.byteStride[v]
                                            : static_cast<std::size_t>(tinygltf::GetNumComponentsInType(acc.type) *
                                                                       tinygltf::GetComponentSizeInBytes(
                                                                           views.componentType[u.accessor]));
        e.mode = "ATTRIBUTES";
    } else if (u.kind == Use::Triangles || u.kind == Use::Sequence) {
        const tinygltf::Accessor& acc = model.accessors[u.accessor];
        // A sparse accessor's componentType describes its values, so its index view takes the type
        // of the sparse indices.
        const int componentType = acc.sparse.isSparse && u.kind == Use::Sequence ? acc.sparse.indices.componentType
                                                                                  : views.componentType[u.accessor];
        e.stride = static_cast<std::size_t>(tinygltf::GetComponentSizeInBytes(componentType));
        e.mode = u.kind == Use::Triangles ? "TRIANGLES" : "INDICES";
    }
    const bool attributes = e.mode == "ATTRIBUTES";
    // The zero test comes first because a modulo by the stride follows; None and Keep views end
    // here with stride 0. Also turned away are vertex strides that are not multiples of 4 or
    // exceed 256, partial elements, incomplete triangles and one-byte indices. A packed 16-bit
    // SCALAR attribute, stride 2, is thus copied unencoded.
    if (e.stride == 0 || e.stride % (attributes ? kAlignment : 1) != 0 || e.stride > kMaxVertexStride ||
        size % e.stride != 0 || (e.mode == "TRIANGLES" && (size / e.stride) % 3 != 0) || (!attributes && e.stride == 1))
        e.mode.clear();
    return e;
}

// Widens indices to the 32-bit form the encoders take. A stride other than 2 is read as 4, which
// holds because PlanView rejects one-byte indices.
std::vector<unsigned int> ReadIndices(const Bytes& source, std::size_t stride, std::size_t count) {
    std::vector<unsigned int> indices(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (stride == 2) {
            std::uint16_t s;
            std::memcpy(&s, source.data() + 2 * i, 2);
            indices[i] = s;
        } else {
            std::memcpy(&indices[i], source.data() + 4 * i, 4);
        }
    }
    return indices;
}

// The view's bytes through its filter and codec.
Bytes EncodeView(const Bytes& data, const Encoding& e, Filter filter, const CompressionRules& rules,
                 const std::string& path) {
    const std::size_t count = data.size() / e.stride;
    Bytes source = data, encoded;
    // The exponential filter runs here, on a copy, whereas the octahedral bytes were already made
    // by QuantizeNormals. The floats are copied out first because the filter writes its result
    // over source.
    if (filter == Filter::Exponential) {
        std::vector<float> f(source.size() / 4);
        std::memcpy(f.data(), source.data(), source.size());
        meshopt_encodeFilterExp(source.data(), count, e.stride, rules.exponentialBits, f.data());
    }
    std::size_t size = 0;
    if (e.mode == "ATTRIBUTES") {
        encoded.resize(meshopt_encodeVertexBufferBound(count, e.stride));
        size = meshopt_encodeVertexBuffer(encoded.data(), encoded.size(), source.data(), count, e.stride);
    } else {
        const std::vector<unsigned int> indices = ReadIndices(source, e.stride, count);
        const std::size_t vertices = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end()) + 1;
        if (e.mode == "TRIANGLES") {
            encoded.resize(meshopt_encodeIndexBufferBound(count, vertices));
            size = meshopt_encodeIndexBuffer(encoded.data(), encoded.size(), indices.data(), count);
        } else {
            // Unlike the triangle codec, which may rotate a triangle's corners, the sequence codec
            // keeps the exact order; sparse indices need that, since each one pairs with the value
            // at the same position.
            encoded.resize(meshopt_encodeIndexSequenceBound(count, vertices));
            size = meshopt_encodeIndexSequence(encoded.data(), encoded.size(), indices.data(), count);
        }
    }
    if (size == 0) throw FileError(path, "meshoptimizer could not encode a buffer view");
    encoded.resize(size);
    return encoded;
}

// Encodes every view it can into buffer 0 (the rest copied there as they
// are); the encoded views keep their place in buffer 1, the fallback a
// reader without the extension would read. Returns buffer 0.
Bytes EncodeViews(const tinygltf::Model& model, const Views& views, Json& gltf, const CompressionRules& rules,
                  const std::string& path, std::size_t& fallback) {
    // These versions are global settings in meshoptimizer, so they are set before the first encode
    // and remain in force afterwards.
    meshopt_encodeVertexVersion(rules.vertexCodecVersion);
    meshopt_encodeIndexVersion(rules.indexCodecVersion);
    Bytes out;
    fallback = 0;
    for (std::size_t v = 0; v < views.data.size(); ++v) {
        Json& view = gltf["bufferViews"][v];
        Align(out);
        const Encoding e = PlanView(model, views, v);
        if (e.mode.empty()) {
            view["buffer"] = 0;
            view["byteOffset"] = out.size();
            out.insert(out.end(), views.data[v].begin(), views.data[v].end());
            continue;
        }
        const Bytes encoded = EncodeView(views.data[v], e, views.filters[v], rules, path);
        // byteLength here is the encoded size, while stride times count is the decoded size: 100
        // normals have stride 4 and count 100, matching the view's own 400 bytes.
        Json ext = {{"buffer", 0},  {"byteOffset", out.size()},        {"byteLength", encoded.size()},
                    {"byteStride", e.stride}, {"count", views.data[v].size() / e.stride}, {"mode", e.mode}};
        if (views.filters[v] == Filter::Octahedral) ext["filter"] = "OCTAHEDRAL";
        if (views.filters[v] == Filter::Exponential) ext["filter"] = "EXPONENTIAL";
        out.insert(out.end(), encoded.begin(), encoded.end());
        while (fallback % kAlignment != 0) ++fallback;
        view["buffer"] = 1;
        view["byteOffset"] = fallback;
        // Only an offset is advanced; no bytes are stored for buffer 1. A 6-byte view at 0 puts
        // the next one at 8.
        fallback += views.data[v].size();
        view["extensions"]["EXT_meshopt_compression"] = ext;
    }
    Align(out);
    return out;
}

void DeclareCompression(Json& gltf, std::size_t bufferBytes, std::size_t fallbackBytes) {
    // Entry 0 is the buffer in the binary chunk and entry 1 the fallback without data. glTF
    // demands a byteLength of at least 1, hence the minimum when no view was encoded.
    gltf["buffers"] = Json::array({{{"byteLength", bufferBytes}},
                                   {{"byteLength", std::max<std::size_t>(fallbackBytes, 1)},
                                    {"extensions", {{"EXT_meshopt_compression", {{"fallback", true}}}}}}});
    // Listed as required as well as used, because the fallback has no bytes for a reader that
    // ignores the compression.
    for (const char* list : {"extensionsUsed", "extensionsRequired"})
        for (const char* name : {"EXT_meshopt_compression", "KHR_mesh_quantization"}) {
            // A missing list is created as null, which iterates as empty and becomes an array on
            // the first push_back; names already there are not repeated.
            Json& l = gltf[list];
            if (std::find(l.begin(), l.end(), name) == l.end()) l.push_back(name);
        }
}

Bytes GlbFile(const Json& gltf, const Bytes& bin) {
    // The JSON is padded with spaces, which parsers skip, before any length is taken. For 100
    // bytes of JSON and 200 of binary the total is 12 + 8 + 100 + 8 + 200 = 328. bin arrives
    // already padded by EncodeViews.
    std::string json = gltf.dump();
    while (json.size() % kAlignment != 0) json.push_back(' ');
    Bytes result;
    PutU32(result, kGlbMagic);
    PutU32(result, kGlbVersion);
    PutU32(result,
           static_cast<std::uint32_t>(kGlbHeaderBytes + kChunkHeaderBytes + json.size() + kChunkHeaderBytes + bin.size()));
    PutU32(result, static_cast<std::uint32_t>(json.size()));
    PutU32(result, kJsonChunk);
    result.insert(result.end(), json.begin(), json.end());
    PutU32(result, static_cast<std::uint32_t>(bin.size()));
    PutU32(result, kBinChunk);
    result.insert(result.end(), bin.begin(), bin.end());
    return result;
}

}  // namespace

// Works on its own copy of the model, so it can move the buffer out and clear it. Streamed views
// must be materialized into the buffer beforehand, or ReadViews rejects them as out of range.
Bytes CompressGltf(tinygltf::Model model, const std::string& path, const CompressionRules& rules) {
    if (model.buffers.size() != 1) throw FileError(path, "a model to compress holds one buffer");
    const Bytes bin = std::move(model.buffers[0].data);
    model.buffers.clear();
    // Taken before quantization because the following steps edit this JSON in place. The two
    // buffer sizes are known only after EncodeViews, so they are declared last.
    Json gltf = ModelJson(model, path);
    Views views = ReadViews(model, bin, path);
    Quantize(model, views, gltf, path);
    std::size_t fallback = 0;
    const Bytes out = EncodeViews(model, views, gltf, rules, path, fallback);
    DeclareCompression(gltf, out.size(), fallback);
    return GlbFile(gltf, out);
}

}  // namespace Tavora::Tool
