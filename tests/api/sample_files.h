// One file of each format with a little of everything its reader handles,
// for the failure-injection tests: a head model, an expression library and a sequence that plays it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/attachment_block.h"
#include "modelkit/modelkit.h"
#include "sequencer/clip_factory.h"
#include "sequencer/track_impl.h"
#include "support/buffer_stream.h"
#include "support/released.h"
#include "tavora/tavora.h"

namespace Tavora::Testing {

using Bytes = std::vector<unsigned char>;

// A small synthetic head: 24 vertices, 4 muscles, 3 joints.
inline ModelKit::ModelDesc SampleHead() { return ModelKit::SyntheticHead(24, 3, 4, 3); }

inline AttachmentBlock* NewAttachment(int kind, const std::string& bytes) {
    AttachmentBlock* a = AttachmentBlock::Create(kind);
    a->SetData(bytes.data(), static_cast<int>(bytes.size()));
    return a;
}

// A new item linked under parent (the root when parent is null); the tree
// holds the only reference.
inline IMMItem* AddItem(IMMTree* tree, IMMItem* parent, const char* name, int kind, intptr_t extra = 0) {
    IMMItem* item = tree->CreateItem(name, kind, extra);
    tree->AddChild(parent, item, parent != nullptr ? parent->GetChildCount() : 0, nullptr);
    item->DropRef();
    return item;
}

// A library whose expressions drive the sample head's muscles and joints:
// a private root, shared expressions (one linked twice, one nested), a
// custom item with an attachment, comments and a second curve.
inline Bytes SampleLibrary() {
    Owned<IMMTree> tree(IMMTree::Create());
    IMMItem* root = AddItem(tree.get(), nullptr, "Library", PrivateExpression);
    IMMItem* smile = AddItem(tree.get(), root, "Smile", SharedExpression);
    AddItem(tree.get(), smile, "muscle_0", MuscleItem);
    AddItem(tree.get(), smile, "muscle_1", MuscleItem);
    smile->SetComment("the corners of the mouth, up and out");
    IMMItem* turn = AddItem(tree.get(), root, "Turn", SharedExpression);
    AddItem(tree.get(), turn, "joint_1", JointItem, 2);
    IMMItem* both = AddItem(tree.get(), root, "Both", SharedExpression);
    tree->AddChild(both, smile, 0, nullptr);
    tree->AddChild(both, turn, 1, nullptr);
    LinkCurve steep{};
    steep.count = 3;
    const float xs[] = {-1, 0, 1}, ys[] = {-2, 0, 2};
    for (int i = 0; i < 3; ++i) steep.x[i] = xs[i], steep.y[i] = ys[i];
    steep.upper = 1;
    steep.lower = -1;
    both->SetLinkCurve(1, &steep);
    AttachmentBlock* note = NewAttachment(9, "custom bytes");
    IMMItem* custom = tree->CreateItem("Blink_Out", CustomItem, reinterpret_cast<intptr_t>(note));
    tree->AddChild(both, custom, 2, nullptr);
    custom->DropRef();
    root->SetAttachment(NewAttachment(2, "root"));
    root->GetAttachment()->ReleaseAndDelete();
    BufferStream stream;
    tree->SaveToStream(&stream, nullptr, nullptr, nullptr, nullptr);
    return stream.Bytes();
}

// A curve clip over [start, start + duration) at a constant percent.
inline IClip* SampleCurve(const char* name, std::uint32_t start, std::uint32_t duration, float percent) {
    IClip* clip = CreateClip(CurveClipKind, name);
    const float xs[3] = {0.0f, 0.5f, 1.0f};
    const float ys[3] = {percent, 0.5f * percent, percent};
    clip->SetPoints(3, xs, ys);
    clip->SetStart(start);
    clip->SetDuration(duration);
    return clip;
}

// A sequence of the library's expressions: two tracks, one clip of each
// kind, attachments on the sequencer, a track and a clip.
inline Bytes SampleSequence() {
    Owned<ISequencer> sequencer(ISequencer::Create());
    Track* speech = Track::Create();
    speech->SetName("speech");
    speech->AddClip(SampleCurve("Smile", 0, 50, 80.0f));
    IClip* text = CreateClip(TextClipKind, "words");
    text->SetText("hello there");
    text->SetStart(50);
    text->SetDuration(30);
    speech->AddClip(text);
    IClip* segments = CreateClip(SegmentClipKind, "phones");
    segments->AddSegment("HH", 0, 5, 1, 0);
    segments->AddSegment("EH", 5, 7, 0, 1);
    segments->SetStart(80);
    Attachment* mark = NewAttachment(3, "mark");
    segments->SetAttachment(mark);
    mark->ReleaseAndDelete();
    speech->AddClip(segments);
    Track* head = Track::Create();
    head->SetName("head");
    head->AddClip(SampleCurve("Turn", 10, 40, -30.0f));
    IClip* both = SampleCurve("Both", 60, 20, 50.0f);
    both->SetFlags(ClipOverrideFlag);
    head->AddClip(both);
    Attachment* lane = NewAttachment(4, "lane");
    head->SetAttachment(lane);
    lane->ReleaseAndDelete();
    sequencer->InsertTrackAfter(speech, nullptr);
    sequencer->InsertTrackAfter(head, nullptr);
    sequencer->SetLength(120);
    Attachment* whole = NewAttachment(7, "whole");
    sequencer->SetAttachment(whole);
    whole->ReleaseAndDelete();
    BufferStream stream;
    sequencer->SaveToStream(&stream, nullptr, nullptr, nullptr);
    return stream.Bytes();
}

}  // namespace Tavora::Testing
