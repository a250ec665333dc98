// The item tree's saves to a path, through the checks every saver passes.
#include <string>

#include "core/attachment_block.h"
#include "storage/file_saves.h"
#include "support/buffer_stream.h"
#include "tree/tree_fixture.h"

namespace Tavora::Testing {
namespace {

// A small library whose custom item carries a block of some 64 KiB, so that
// a save takes many writes; the two contents differ in every block byte and
// in length.
class TreeSource final : public SaveSource {
public:
    explicit TreeSource(int which) : tree_(NewTree()) {
        IMMItem* root = Link(tree_.get(), nullptr, "library", PrivateExpression);
        Link(tree_.get(), root, "smile", SharedExpression)->SetValue(0.5f + static_cast<float>(which));
        const std::string block(65536 + 777 * static_cast<std::size_t>(which), static_cast<char>('a' + which));
        Attachment* attachment = AttachmentBlock::Create(77);
        attachment->SetData(block.data(), static_cast<int>(block.size()));
        Link(tree_.get(), root, "custom", CustomItem, reinterpret_cast<intptr_t>(attachment));
    }
    bool SaveTo(const char* path) override {
        return tree_->SaveToFile(path, nullptr, nullptr, nullptr, nullptr) > 0;
    }
    std::string Bytes() override {
        BufferStream stream;
        EXPECT_GT(tree_->SaveToStream(&stream, nullptr, nullptr, nullptr, nullptr), 0);
        return std::string(stream.Bytes().begin(), stream.Bytes().end());
    }

private:
    TreePtr tree_;
};

std::unique_ptr<SaveSource> MakeTree(int which) { return std::make_unique<TreeSource>(which); }

INSTANTIATE_TEST_SUITE_P(Tree, FileSaves, ::testing::Values(FileSaver{"tree", &MakeTree}));

}  // namespace
}  // namespace Tavora::Testing
