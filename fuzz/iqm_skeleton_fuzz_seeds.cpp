// Writes the seed corpus of iqm_skeleton_fuzz into the folder given: a
// small IQM file with two joints and four weighted vertices.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds an IQM file in memory and writes it out in one go. Writer appends little-endian words;
// since the header and the vertex array records come before the data they point to, main reserves
// them as zeros and patches them through SetU32 once the offsets are known. SetU32 only
// overwrites, so the four bytes must exist already.
struct Writer {
    std::vector<unsigned char> bytes;
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void F32(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void SetU32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    Writer w;
    const char magic[16] = "INTERQUAKEMODEL";
    // Fifteen letters and the literal's closing zero make up the 16 bytes.
    w.bytes.assign(magic, magic + 16);
    // 27 words after the magic put the end of the header at 16 + 108 = 124, where the text begins.
    for (int i = 0; i < 27; ++i) w.U32(0);
    auto header = [&](int field, std::uint32_t v) { w.SetU32(16 + 4 * static_cast<std::size_t>(field), v); };
    header(0, 2);  // version
    // The explicit length keeps the embedded zeros, as the string would otherwise end at the first
    // one. "neck" starts at offset 1 and "head" at 6, the name offsets used by the joints.
    const std::string text = std::string("\0neck\0head\0", 11);
    header(3, static_cast<std::uint32_t>(text.size()));
    header(4, static_cast<std::uint32_t>(w.bytes.size()));
    w.bytes.insert(w.bytes.end(), text.begin(), text.end());
    constexpr std::uint32_t kVertices = 4;
    header(7, 3);
    header(8, kVertices);
    header(9, static_cast<std::uint32_t>(w.bytes.size()));
    const std::size_t arrays = w.bytes.size();
    // Room for three records of five words, filled in near the end.
    for (int i = 0; i < 15; ++i) w.U32(0);
    header(13, 2);
    header(14, static_cast<std::uint32_t>(w.bytes.size()));
    for (std::uint32_t j = 0; j < 2; ++j) {
        w.U32(j == 0 ? 1 : 6);
        // All bits set is -1 as a signed parent, making neck the root; head has joint 0 as its
        // parent.
        w.U32(j == 0 ? 0xFFFFFFFFu : 0);
        for (float f : {0.0f, 0.0f, j == 0 ? 1.0f : 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f}) w.F32(f);
    }
    const std::uint32_t positions = static_cast<std::uint32_t>(w.bytes.size());
    for (std::uint32_t v = 0; v < kVertices; ++v)
        for (float f : {static_cast<float>(v), 0.0f, static_cast<float>(v) * 0.5f}) w.F32(f);
    const std::uint32_t indexes = static_cast<std::uint32_t>(w.bytes.size());
    // Lowest byte first, 0x100 names joints 0, 1 and 0x001 names joints 1, 0.
    for (std::uint32_t v = 0; v < kVertices; ++v) w.U32(v < 2 ? 0x00000100u : 0x00000001u);
    const std::uint32_t weights = static_cast<std::uint32_t>(w.bytes.size());
    // Bytes 191 and 64 add up to 255, so the first joint named gets about three quarters of the
    // weight.
    for (std::uint32_t v = 0; v < kVertices; ++v) w.U32(0x000040BFu);
    const std::uint32_t records[3][5] = {{0, 0, 7, 3, positions}, {4, 0, 1, 4, indexes}, {5, 0, 1, 4, weights}};
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 5; ++k) w.SetU32(arrays + 20 * static_cast<std::size_t>(a) + 4 * static_cast<std::size_t>(k), records[a][k]);
    // Must come after the last append, or the stored size would fall short.
    header(1, static_cast<std::uint32_t>(w.bytes.size()));  // file size
    std::ofstream out(std::string(argv[1]) + "/two-joints.iqm", std::ios::binary);
    out.write(reinterpret_cast<const char*>(w.bytes.data()), static_cast<std::streamsize>(w.bytes.size()));
    return out ? 0 : 1;
}
