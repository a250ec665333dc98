/*
 * Serialises a sequence as nested blocks: the file holds tracks and a track holds clips, each
 * block being a 32-byte header followed by its body. Headers hold sizes that are known only after
 * the body, so each is reserved as zeros, the body is appended, and the header is patched last.
 * Words that are not patched stay zero.
 */
#include "common/sequence_bytes.h"

#include <bit>

#include "sequencer/sequence_format.h"

namespace Tavora::Tool {

namespace {

class Writer {
public:
    // Lowest byte first whatever the host's own order: 0x01020304 is written as 04 03 02 01.
    void U32(std::uint32_t v) {
        for (int s = 0; s < 32; s += 8) out.push_back(static_cast<unsigned char>(v >> s));
    }
    void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
    void U8(std::uint8_t v) { out.push_back(v); }
    // The length comes first and no terminator follows: "abc" takes 7 bytes, an empty string 4.
    void String(const std::string& s) {
        U32(static_cast<std::uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    // Room for a 32-byte header, filled in by Patch once the body is known.
    std::size_t Reserve() {
        const std::size_t at = out.size();
        out.resize(out.size() + 32, 0);
        return at;
    }
    // at is an offset, not a pointer, because out may reallocate as the body grows. word counts
    // 4-byte units and must stay within 0 to 7: word 2 of a header at 100 covers bytes 108 to 111.
    void Patch(std::size_t at, std::size_t word, std::uint32_t v) {
        for (int s = 0; s < 32; s += 8) out[at + 4 * word + s / 8] = static_cast<unsigned char>(v >> s);
    }
    // Body bytes written so far, without the block's own header.
    std::uint32_t Since(std::size_t at) const { return static_cast<std::uint32_t>(out.size() - at - 32); }

    std::vector<unsigned char> out;
};

void WriteClip(Writer& w, const ClipDesc& clip) {
    const std::size_t at = w.Reserve();
    w.String(clip.name);
    if (clip.kind == 1) {
        // This one count stands for both arrays, so ys must be as long as xs; all x values come
        // before the first y.
        w.U32(static_cast<std::uint32_t>(clip.xs.size()));
        for (float x : clip.xs) w.F32(x);
        for (float y : clip.ys) w.F32(y);
    } else if (clip.kind == 2) {
        w.String(clip.text);
    } else if (clip.kind == 3) {
        w.U32(static_cast<std::uint32_t>(clip.segments.size()));
        for (const SegmentDesc& s : clip.segments) {
            // A segment with the code "ah" takes 16 bytes: 4 for start, 4 for length, 6 for the
            // string and 2 zero bytes.
            w.U32(s.start);
            w.U32(s.length);
            w.String(s.code);
            w.U8(0);
            w.U8(0);
        }
    }
    w.Patch(at, 0, static_cast<std::uint32_t>(clip.kind));
    // Only curve clips keep their flags, with bit 0x8000 cleared; the other kinds store 0.
    w.Patch(at, 1, clip.kind == 1 ? clip.flags & ~0x8000u : 0);
    w.Patch(at, 2, w.Since(at));
    w.Patch(at, 3, clip.start);
    w.Patch(at, 4, clip.duration);
}

}  // namespace

std::vector<unsigned char> EncodeSequence(const SequenceDesc& sequence) {
    Writer w;
    const std::size_t file = w.Reserve();
    for (const TrackDesc& track : sequence.tracks) {
        const std::size_t at = w.Reserve();
        w.String(track.name);
        // Must be taken before the clips are appended. It includes the length prefix, so "face"
        // gives 8, while word 1 below covers the name and all clips with their headers.
        const std::uint32_t nameSize = w.Since(at);
        for (const ClipDesc& clip : track.clips) WriteClip(w, clip);
        w.Patch(at, 0, track.flags & ~0x8000u);
        w.Patch(at, 1, w.Since(at));
        w.Patch(at, 2, static_cast<std::uint32_t>(track.clips.size()));
        w.Patch(at, 3, nameSize);
    }
    w.Patch(file, 0, kSequenceMagic);
    w.Patch(file, 1, kSequenceVersion);
    w.Patch(file, 2, w.Since(file));
    w.Patch(file, 3, sequence.length);
    w.Patch(file, 4, static_cast<std::uint32_t>(sequence.tracks.size()));
    w.Patch(file, 5, 0);
    return w.out;
}

}  // namespace Tavora::Tool
