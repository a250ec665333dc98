// Writes the seed corpus of sequence_load_fuzz into the folder given:
// sequence files with every kind of clip and attachments on every holder,
// as this library writes them.
#include <cstdio>
#include <string>

#include "core/attachment_block.h"
#include "platform/files.h"
#include "sequencer/clip_factory.h"
#include "sequencer/track_impl.h"
#include "tavora/tavora.h"

namespace {

// Assembles one sequence through the library's own classes and saves it twice, once with no track
// named and once with its second track passed to the save. Clips are filled and added to a track,
// the track is cloned, and attachments go on a clip, the tracks and the sequence. Bytes returns a
// block the caller must release after handing it to a holder.
Tavora::Attachment* Bytes(int kind, const char* text) {
    Tavora::AttachmentBlock* a = Tavora::AttachmentBlock::Create(kind);
    // The length leaves out the closing zero, so "track" gives 5 bytes.
    a->SetData(text, static_cast<int>(std::string(text).size()));
    return a;
}

Tavora::IClip* Clip(int kind, const char* name, unsigned start, unsigned duration) {
    Tavora::IClip* clip = Tavora::CreateClip(kind, name);
    clip->SetStart(start);
    clip->SetDuration(duration);
    return clip;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + Tavora::Platform::kPathSeparator;
    Tavora::ISequencer* s = Tavora::ISequencer::Create();
    Tavora::Track* track = Tavora::Track::Create();
    track->SetName("face");
    Tavora::IClip* curve = Clip(Tavora::CurveClipKind, "smile", 0, 100);
    // Four points, paired by index with the heights below: the second is 80 at 0.3.
    const float xs[4] = {0.0f, 0.3f, 0.6f, 1.0f};
    const float ys[4] = {0.0f, 80.0f, 20.0f, 100.0f};
    curve->SetPoints(4, xs, ys);
    curve->SetFlags(Tavora::ClipOverrideFlag);
    track->AddClip(curve);
    Tavora::IClip* text = Clip(Tavora::TextClipKind, "words", 100, 50);
    text->SetText("hello there");
    track->AddClip(text);
    Tavora::IClip* segments = Clip(Tavora::SegmentClipKind, "visemes", 150, 0);
    segments->AddSegment("AA", 0, 10, 1, 2);
    segments->AddSegment("OO", 10, 15, 0, 3);
    Tavora::Attachment* a = Bytes(4, "clip data");
    segments->SetAttachment(a);
    // The local claim is dropped only after the holder has been given the block; the variable is
    // then free for the next one.
    a->ReleaseAndDelete();
    track->AddClip(segments);
    a = Bytes(5, "track");
    track->SetAttachment(a);
    a->ReleaseAndDelete();
    s->InsertTrackAt(track, 0);
    // Cloned once the clips and the attachment are in place, so the copy is taken from a filled
    // track; its name and flags are changed afterwards.
    Tavora::ITrack* second = track->Clone();
    second->SetName("second");
    second->SetFlags(0);
    s->InsertTrackAt(second, 1);
    a = Bytes(6, "sequence");
    s->SetAttachment(a);
    a->ReleaseAndDelete();
    s->SetLength(400);
    bool ok = s->SaveToFile((folder + "full.seq").c_str(), nullptr, nullptr, nullptr);
    // &= does not short-circuit, so this file is attempted even if the first save failed, and
    // either failure makes the exit code 1.
    ok &= s->SaveToFile((folder + "one-track.seq").c_str(), s->GetTrack(1), nullptr, nullptr);
    s->Release();
    return ok ? 0 : 1;
}
