#include "gltf/meshopt_compress.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <nlohmann/json.hpp>

#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

using Json = nlohmann::json;
using Bytes = std::vector<unsigned char>;

constexpr int kByte = 5120, kUnsignedByte = 5121, kFloat = 5126;
constexpr int kFloatBits = 16;  // mantissa bits of the exponential filter: 1 part in 65536

std::uint32_t ReadU32(const Bytes& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void PutU32(Bytes& b, std::uint32_t v) {
    unsigned char c[4];
    std::memcpy(c, &v, 4);
    b.insert(b.end(), c, c + 4);
}

int Components(const std::string& type) {
    static const std::map<std::string, int> n{{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT4", 16}};
    return n.at(type);
}
int ComponentSize(int componentType) { return componentType == 5120 || componentType == 5121 ? 1 : componentType == 5122 || componentType == 5123 ? 2 : 4; }

// How one view is read, from the accessors that use it.
struct Use {
    enum Kind { None, Attribute, Triangles, Sequence, Values, Keep } kind = None;
    int accessor = -1;
    std::string attribute;
};

}  // namespace

Bytes CompressGlb(const Bytes& glb, const std::string& path) {
    if (glb.size() < 28 || ReadU32(glb, 0) != 0x46546C67u) throw FileError(path, "not a GLB to compress");
    const std::uint32_t jsonLength = ReadU32(glb, 12);
    Json gltf = Json::parse(glb.begin() + 20, glb.begin() + 20 + jsonLength);
    const std::size_t binAt = 20 + jsonLength;
    const std::uint32_t binLength = ReadU32(glb, binAt);
    const Bytes bin(glb.begin() + static_cast<std::ptrdiff_t>(binAt + 8),
                    glb.begin() + static_cast<std::ptrdiff_t>(binAt + 8 + binLength));
    Json& views = gltf["bufferViews"];
    Json& accessors = gltf["accessors"];

    std::vector<Use> uses(views.size());
    std::vector<Bytes> data(views.size());
    for (std::size_t v = 0; v < views.size(); ++v) {
        const std::size_t offset = views[v].value("byteOffset", 0), length = views[v]["byteLength"];
        data[v].assign(bin.begin() + static_cast<std::ptrdiff_t>(offset),
                       bin.begin() + static_cast<std::ptrdiff_t>(offset + length));
    }
    auto use = [&](int view, Use::Kind kind, int accessor, const std::string& attribute = "") {
        if (view < 0) return;
        Use& u = uses[view];
        // A view read two ways stays as it is.
        u = u.kind == Use::None ? Use{kind, accessor, attribute} : Use{Use::Keep, -1, ""};
    };
    for (std::size_t a = 0; a < accessors.size(); ++a) {
        const Json& acc = accessors[a];
        if (acc.contains("sparse")) {
            use(acc["sparse"]["indices"]["bufferView"], Use::Sequence, static_cast<int>(a));
            use(acc["sparse"]["values"]["bufferView"], Use::Values, static_cast<int>(a));
        }
    }
    for (const Json& mesh : gltf["meshes"])
        for (const Json& primitive : mesh["primitives"]) {
            for (const auto& [name, a] : primitive["attributes"].items())
                use(accessors[a.get<int>()].value("bufferView", -1), Use::Attribute, a, name);
            if (primitive.contains("indices")) {
                const int a = primitive["indices"];
                use(accessors[a].value("bufferView", -1),
                    primitive.value("mode", 4) == 4 ? Use::Triangles : Use::Sequence, a);
            }
        }
    if (gltf.contains("animations"))
        for (const Json& animation : gltf["animations"])
            for (const Json& sampler : animation["samplers"]) {
                use(accessors[sampler["input"].get<int>()]["bufferView"], Use::Values, sampler["input"]);
                use(accessors[sampler["output"].get<int>()]["bufferView"], Use::Values, sampler["output"]);
            }

    // Quantized attributes: normals as octahedral bytes, skin weights as
    // normalised bytes whose four sum to 255.
    std::vector<int> filters(views.size(), 0);  // 0 none, 1 octahedral, 2 exponential
    for (std::size_t v = 0; v < views.size(); ++v) {
        Use& u = uses[v];
        if (u.kind != Use::Attribute) continue;
        Json& acc = accessors[u.accessor];
        const std::size_t count = acc["count"];
        if (acc["componentType"] != kFloat) continue;
        std::vector<float> f(data[v].size() / 4);
        std::memcpy(f.data(), data[v].data(), f.size() * 4);
        if (u.attribute == "NORMAL") {
            std::vector<float> four(count * 4, 0.0f);
            for (std::size_t i = 0; i < count; ++i) std::copy_n(&f[3 * i], 3, &four[4 * i]);
            data[v].assign(count * 4, 0);
            meshopt_encodeFilterOct(data[v].data(), count, 4, 8, four.data());
            acc["componentType"] = kByte;
            acc["normalized"] = true;
            views[v]["byteStride"] = 4;
            filters[v] = 1;
        } else if (u.attribute == "WEIGHTS_0") {
            data[v].assign(count * 4, 0);
            for (std::size_t i = 0; i < count; ++i) {
                int sum = 0, largest = 0, most = -1;
                for (int k = 0; k < 4; ++k) {
                    const int q = static_cast<int>(std::lround(std::clamp(f[4 * i + k], 0.0f, 1.0f) * 255.0f));
                    data[v][4 * i + k] = static_cast<unsigned char>(q);
                    sum += q;
                    if (q > most) {
                        most = q;
                        largest = k;
                    }
                }
                data[v][4 * i + largest] = static_cast<unsigned char>(data[v][4 * i + largest] + 255 - sum);
            }
            acc["componentType"] = kUnsignedByte;
            acc["normalized"] = true;
        } else {
            filters[v] = 2;
        }
        views[v]["byteLength"] = data[v].size();
    }

    meshopt_encodeVertexVersion(0);
    meshopt_encodeIndexVersion(1);
    Bytes out, encoded;
    std::size_t fallback = 0;
    for (std::size_t v = 0; v < views.size(); ++v) {
        const Use& u = uses[v];
        Json& view = views[v];
        while (out.size() % 4 != 0) out.push_back(0);
        const Json* acc = u.accessor >= 0 ? &accessors[u.accessor] : nullptr;
        std::string mode;
        std::size_t stride = 0, count = 0;
        if (u.kind == Use::Attribute || (u.kind == Use::Values && acc != nullptr)) {
            // Sparse values, animation data and attributes: whole elements.
            const int componentType = (*acc)["componentType"];
            stride = view.contains("byteStride") ? view["byteStride"].get<std::size_t>()
                                                 : Components((*acc)["type"]) * ComponentSize(componentType);
            mode = "ATTRIBUTES";
            if (u.kind == Use::Values && (*acc)["componentType"] == kFloat && !acc->contains("sparse")) filters[v] = 0;
            if (u.kind == Use::Values && acc->contains("sparse")) filters[v] = 2;
        } else if (u.kind == Use::Triangles || u.kind == Use::Sequence) {
            const int componentType = acc->contains("sparse") && u.kind == Use::Sequence
                                          ? (*acc)["sparse"]["indices"]["componentType"].get<int>()
                                          : (*acc)["componentType"].get<int>();
            stride = ComponentSize(componentType);
            mode = u.kind == Use::Triangles ? "TRIANGLES" : "INDICES";
        }
        if (stride == 0 || stride % (mode == "ATTRIBUTES" ? 4 : 1) != 0 || stride > 256 || data[v].size() % stride != 0 ||
            (mode == "TRIANGLES" && (data[v].size() / stride) % 3 != 0) || (mode != "ATTRIBUTES" && stride == 1))
            mode.clear();
        if (mode.empty()) {  // kept as it is, in the file's own buffer
            view["buffer"] = 0;
            view["byteOffset"] = out.size();
            out.insert(out.end(), data[v].begin(), data[v].end());
            continue;
        }
        count = data[v].size() / stride;
        Bytes source = data[v];
        if (filters[v] == 2) {
            std::vector<float> f(source.size() / 4);
            std::memcpy(f.data(), source.data(), source.size());
            meshopt_encodeFilterExp(source.data(), count, stride, kFloatBits, f.data());
        }
        std::size_t size = 0;
        if (mode == "ATTRIBUTES") {
            encoded.resize(meshopt_encodeVertexBufferBound(count, stride));
            size = meshopt_encodeVertexBuffer(encoded.data(), encoded.size(), source.data(), count, stride);
        } else {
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
            if (mode == "TRIANGLES") {
                const unsigned int vertices = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end()) + 1;
                encoded.resize(meshopt_encodeIndexBufferBound(count, vertices));
                size = meshopt_encodeIndexBuffer(encoded.data(), encoded.size(), indices.data(), count);
            } else {
                encoded.resize(meshopt_encodeIndexSequenceBound(count, indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end()) + 1));
                size = meshopt_encodeIndexSequence(encoded.data(), encoded.size(), indices.data(), count);
            }
        }
        if (size == 0) throw FileError(path, "meshoptimizer could not encode a buffer view");
        Json ext = {{"buffer", 0}, {"byteOffset", out.size()}, {"byteLength", size}, {"byteStride", stride},
                    {"count", count}, {"mode", mode}};
        if (filters[v] == 1) ext["filter"] = "OCTAHEDRAL";
        if (filters[v] == 2) ext["filter"] = "EXPONENTIAL";
        out.insert(out.end(), encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(size));
        while (fallback % 4 != 0) ++fallback;
        view["buffer"] = 1;
        view["byteOffset"] = fallback;
        fallback += data[v].size();
        view["extensions"]["EXT_meshopt_compression"] = ext;
    }
    while (out.size() % 4 != 0) out.push_back(0);
    gltf["buffers"] = Json::array({{{"byteLength", out.size()}},
                                   {{"byteLength", std::max<std::size_t>(fallback, 1)},
                                    {"extensions", {{"EXT_meshopt_compression", {{"fallback", true}}}}}}});
    for (const char* list : {"extensionsUsed", "extensionsRequired"})
        for (const char* name : {"EXT_meshopt_compression", "KHR_mesh_quantization"}) {
            Json& l = gltf[list];
            if (std::find(l.begin(), l.end(), name) == l.end()) l.push_back(name);
        }

    std::string json = gltf.dump();
    while (json.size() % 4 != 0) json.push_back(' ');
    Bytes result;
    PutU32(result, 0x46546C67u);
    PutU32(result, 2);
    PutU32(result, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + out.size()));
    PutU32(result, static_cast<std::uint32_t>(json.size()));
    PutU32(result, 0x4E4F534Au);
    result.insert(result.end(), json.begin(), json.end());
    PutU32(result, static_cast<std::uint32_t>(out.size()));
    PutU32(result, 0x004E4942u);
    result.insert(result.end(), out.begin(), out.end());
    return result;
}

}  // namespace Tavora::Tool
