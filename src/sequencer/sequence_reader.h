// Reading the records of the sequence file: attachments, tracks with their
// clips, segments. Each reader takes what it builds only when the whole
// record was read; on failure nothing is left behind.
#pragma once

#include "sequencer/sequence_format.h"
#include "sequencer/sequence_input.h"
#include "sequencer/track_impl.h"
#include "tavora/attachment.h"
#include "tavora/clip.h"

namespace Tavora {

// The 32-byte file header.
struct SequenceHeader {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t dataLength;
    std::uint32_t length;
    std::uint32_t trackCount;
    std::uint32_t extraSize;
};

// The smallest track record: its header and an empty name.
inline constexpr std::uint64_t kMinTrackRecord = 36;

// The header, its magic and version checked; the input takes the version.
bool ReadSequenceHeader(SequenceInput& in, SequenceHeader& header);
// An attachment record; a new attachment with one reference, or null.
Attachment* ReadAttachmentRecord(SequenceInput& in);
// A track record with its clips; a new track, or null. hook(clip, user, 0)
// is called for each clip read.
Track* ReadTrackRecord(SequenceInput& in, ClipHook hook, void* user);
IClip* ReadClipRecord(SequenceInput& in, ClipHook hook, void* user);

}  // namespace Tavora
