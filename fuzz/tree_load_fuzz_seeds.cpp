// Writes the seed corpus of tree_load_fuzz into the folder given: small tree
// files with every kind of item, shared items (link records), curves,
// comments and attachments.
#include <cstdio>
#include <string>

#include "core/attachment_block.h"
#include "platform/files.h"
#include "tavora/tavora.h"

namespace {

// Appends a new item as the last child of parent, or at position 0 when parent is null, which is
// how main adds each tree's root. The result is a borrowed pointer: the creation reference is
// dropped here, so the item lives on through the tree and must not be used after Write.
Tavora::IMMItem* Add(Tavora::IMMTree* tree, Tavora::IMMItem* parent, const char* name, int kind, intptr_t extra = 0) {
    Tavora::IMMItem* item = tree->CreateItem(name, kind, extra);
    tree->AddChild(parent, item, parent != nullptr ? parent->GetChildCount() : 0, nullptr);
    item->DropRef();
    return item;
}

// Consumes the tree: it is released whether or not the save succeeds, so callers need a new tree
// for the next file.
bool Write(Tavora::IMMTree* tree, const std::string& folder, const char* name) {
    const std::string path = folder + Tavora::Platform::kPathSeparator + name;
    const bool ok = tree->SaveToFile(path.c_str(), nullptr, nullptr, nullptr, nullptr) > 0;
    tree->Release();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;

    Tavora::IMMTree* tree = Tavora::IMMTree::Create();
    Tavora::IMMItem* root = Add(tree, nullptr, "R", Tavora::SharedExpression);
    Add(tree, root, "M", Tavora::MuscleItem);
    // The non-short-circuit &= keeps an earlier failure while still letting the second file be
    // written.
    ok &= Write(tree, folder, "smallest.tree");

    tree = Tavora::IMMTree::Create();
    root = Add(tree, nullptr, "library", Tavora::PrivateExpression);
    Tavora::IMMItem* a = Add(tree, root, "A", Tavora::SharedExpression);
    Add(tree, a, "M", Tavora::MuscleItem);
    Add(tree, a, "jaw", Tavora::JointItem, 2);
    Tavora::Attachment* attachment = Tavora::AttachmentBlock::Create(3);
    // Copies four bytes, without the string's terminator.
    attachment->SetData("data", 4);
    // For this kind, the extra argument carries the attachment pointer as an integer.
    Add(tree, a, "viseme", Tavora::CustomItem, reinterpret_cast<intptr_t>(attachment));
    Tavora::IMMItem* b = Add(tree, root, "B", Tavora::SharedExpression);
    // A is already a child of the root; this second parent makes it a shared item. It takes
    // position 0 in B, so smile lands at 1.
    tree->AddChild(b, a, 0, nullptr);
    Tavora::IMMItem* smile = Add(tree, b, "smile", Tavora::PrivateExpression);
    smile->SetComment("a comment");
    smile->SetValue(0.5f);
    dynamic_cast<Tavora::TargetLink*>(smile)->SetEnabled(false);
    ok &= Write(tree, folder, "shared.tree");
    return ok ? 0 : 1;
}
