// The track record of the sequence file: header, name, attachment, clips.
#include <cstring>

#include "sequencer/clip_base.h"
#include "sequencer/sequence_output.h"
#include "sequencer/track_impl.h"

namespace Tavora {

// A hook that returns nonzero for a clip has written its record itself.
bool Track::Write(IDataStream* stream, ClipHook hook, void* user) {
    return Guard(false, [&] { return WriteRecord(stream, hook, user); });
}

bool Track::WriteRecord(IDataStream* stream, ClipHook hook, void* user) {
    if (stream == nullptr) return false;
    // The record writer comes before the body and its Finish comes last: the header needs the body
    // size, which is known only once name, attachment and clips are in the stream.
    RecordWriter record(stream);
    if (!record.Ok() || !WriteString(stream, name_.Get())) return false;
    const std::size_t nameLength = name_.Get() != nullptr ? std::strlen(name_.Get()) : 0;
    if (attachment_ != nullptr && !WriteAttachment(stream, attachment_)) return false;
    for (const auto& entry : clips_) {
        IClip* clip = entry.second;
        // The hook runs with 0 before a clip's record, where a nonzero result skips clip->Write,
        // and with 1 afterwards, whichever of the two wrote it.
        const bool written = hook != nullptr && hook(clip, user, 0) != 0;
        if (!written && !clip->Write(stream, hook, user)) return false;
        if (hook != nullptr) hook(clip, user, 1);
    }
    const std::int64_t size = record.BodySize();
    // The header holds the size in 32 bits, so a larger body fails here instead of being cut short
    // by the cast below.
    if (size < 0 || size > UINT32_MAX) return false;
    // The attachment bit is worked out from attachment_ itself, so a stale bit in flags_ does not
    // reach the file.
    std::int32_t flags = flags_ & ~kAttachmentFlag;
    if (attachment_ != nullptr) flags |= kAttachmentFlag;
    const std::uint32_t header[8] = {static_cast<std::uint32_t>(flags),
                                     static_cast<std::uint32_t>(size),
                                     static_cast<std::uint32_t>(clips_.size()),
                                     static_cast<std::uint32_t>(4 + nameLength),
                                     0,
                                     0,
                                     0,
                                     0};
    return record.Finish(header);
}

}  // namespace Tavora
