// The sequencer's saves to a path, through the checks every saver passes.
#include <string>

#include "core/attachment_block.h"
#include "sequencer_fixture.h"
#include "storage/file_saves.h"

namespace Tavora::Testing {
namespace {

// One track of two curves and a sequence attachment of some 64 KiB, so that
// a save takes many writes; the two contents differ in every attachment
// byte and in length.
class SequenceSource final : public SaveSource {
public:
    explicit SequenceSource(int which) : sequencer_(NewSequencer()) {
        sequencer_->InsertTrackAt(NewTrack("T", {NewCurve("a", 0, 10), NewCurve("b", 10, 10, 20.0f * which)}), 0);
        sequencer_->SetLength(100);
        const std::string block(65536 + 777 * static_cast<std::size_t>(which), static_cast<char>('a' + which));
        AttachmentBlock* attachment = AttachmentBlock::Create(7);
        attachment->SetData(block.data(), static_cast<int>(block.size()));
        sequencer_->SetAttachment(attachment);
        attachment->ReleaseAndDelete();
    }
    bool SaveTo(const char* path) override { return sequencer_->SaveToFile(path, nullptr, nullptr, nullptr); }
    std::string Bytes() override {
        const std::vector<unsigned char> bytes = Save(sequencer_.get());
        return std::string(bytes.begin(), bytes.end());
    }

private:
    SequencerPtr sequencer_;
};

std::unique_ptr<SaveSource> MakeSequence(int which) { return std::make_unique<SequenceSource>(which); }

INSTANTIATE_TEST_SUITE_P(Sequence, FileSaves, ::testing::Values(FileSaver{"sequence", &MakeSequence}));

}  // namespace
}  // namespace Tavora::Testing
