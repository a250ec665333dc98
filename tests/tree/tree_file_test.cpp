/*
 * Checks the tree's binary file format from both sides. Save and Load move a tree to and from
 * bytes in memory, while the builder's File, ExprRecord and Leaf make expected images and files
 * the writer would not produce. A round trip is judged by the reference counts per name, where an
 * item's count is the number of paths leading to it, and by saving the loaded tree again to
 * identical bytes. Damaged input must fail the load without leaving items in the tree, which
 * ChannelRegistry::LiveCount helps to verify.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/attachment_block.h"
#include "core/channel_registry.h"
#include "storage/scratch_folder.h"
#include "support/error_capture.h"
#include "tree/link_curves.h"
#include "support/buffer_stream.h"
#include "tree/tree_file_builder.h"
#include "tree/tree_fixture.h"

namespace Tavora {
namespace {

using namespace Testing;

// With no item given the whole tree is saved. The returned count must match what reached the
// stream.
Bytes Save(IMMTree* tree, IMMItem* item = nullptr, IMMItem* parent = nullptr) {
    BufferStream stream;
    const int written = tree->SaveToStream(&stream, item, parent, nullptr, nullptr);
    EXPECT_EQ(written, static_cast<int>(stream.Bytes().size()));
    return stream.Bytes();
}

// Without a parent the loaded item becomes the root; index -1 appends to the parent's children.
IMMItem* Load(IMMTree* tree, const Bytes& bytes, IMMItem* parent = nullptr, int index = -1) {
    return tree->LoadFromMemory(parent, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, index);
}

// Reads four bytes, low byte first, without a bounds check, so at + 3 must lie inside the buffer.
uint32_t U32At(const Bytes& b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

Payload Expr(const std::string& name, int kind = 1, float value = 0.0f) {
    Payload p;
    p.name = name;
    p.kind = kind;
    p.value = value;
    return p;
}

// The kind goes into both header and payload, which must agree. A top record has no parent link
// and so normally no curve; a record used as a child needs one passed in.
Record ExprRecord(const std::string& name, std::vector<Record> children, int kind = 1, Bytes curve = {}) {
    Record r;
    r.kind = static_cast<uint32_t>(kind);
    r.payload = Expr(name, kind).Encode();
    r.curve = std::move(curve);
    r.children = std::move(children);
    return r;
}

Bytes IdentityCurveBlock() { return Curve({-1, 0, 1}, {-1, 0, 1}); }

// Compares the writer with the hand-built file byte for byte: 32 of file header, 32 + 25 for R,
// and 32 + 40 + 17 for M make 178.
TEST(TreeFile, TheSmallestTreeIsTheDocumented178Bytes) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "R", SharedExpression);
    Link(tree.get(), root, "M", MuscleItem);
    const Bytes saved = Save(tree.get());

    Record muscle = Leaf(MuscleItem, "M", IdentityCurveBlock());
    const Bytes expected = File({ExprRecord("R", {muscle})});
    ASSERT_EQ(expected.size(), 178u);
    EXPECT_EQ(saved, expected);
    // The worked offsets of the layout.
    EXPECT_EQ(U32At(saved, 28), 146u);
    EXPECT_EQ(U32At(saved, 32), 1u);
    // Flag 2 says that children follow; R has no sibling and no curve.
    EXPECT_EQ(U32At(saved, 36), 2u);
    EXPECT_EQ(U32At(saved, 44), 25u);
    // R's subtree is everything after its header: its own 25 bytes and M's whole record of 89,
    // together 114.
    EXPECT_EQ(U32At(saved, 48), 114u);
    // M's header starts at 32 + 32 + 25 = 89, directly behind R's payload.
    EXPECT_EQ(U32At(saved, 89), 3u);
    EXPECT_EQ(U32At(saved, 93), 16u);
    EXPECT_EQ(U32At(saved, 97), 40u);
    // M has no children, so body and subtree are both 40 + 17 = 57.
    EXPECT_EQ(U32At(saved, 101), 57u);
    EXPECT_EQ(U32At(saved, 105), 57u);

    TreePtr loaded = NewTree();
    IMMItem* top = Load(loaded.get(), saved);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(loaded->GetRoot(), top);
    EXPECT_STREQ(NameOf(top), "R");
    ASSERT_EQ(top->GetChildCount(), 1);
    EXPECT_STREQ(NameOf(top->GetChild(0)), "M");
    EXPECT_EQ(top->GetLinkCurve(0)->y[0], -1.0f);
    EXPECT_EQ((std::map<std::string, int>{{"R", 1}, {"M", 1}}), Counts(loaded.get()));
}

TEST(TreeFile, AnItemUnderTwoParentsIsStoredOnceAndLinked) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "R", SharedExpression);
    IMMItem* a = Link(tree.get(), root, "A", SharedExpression);
    Link(tree.get(), a, "M", MuscleItem);
    IMMItem* b = Link(tree.get(), root, "B", SharedExpression);
    tree->AddChild(b, a, 0, nullptr);
    const Bytes saved = Save(tree.get());
    // Header 32, R 57, A 97, M 89, B 97 and the link record 72 add up to 444. A and B are 40 bytes
    // longer than R because their curves are stored with them.
    ASSERT_EQ(saved.size(), 444u);
    // The second A under B at 372: a link record whose body is its curve.
    EXPECT_EQ(U32At(saved, 372), 1u);
    // Bit 1 marks a link and 16 a curve. There is no payload, so curve size, body and subtree
    // below are all 40.
    EXPECT_EQ(U32At(saved, 376), 1u | 16u);
    EXPECT_EQ(U32At(saved, 380), 40u);
    EXPECT_EQ(U32At(saved, 384), 40u);
    EXPECT_EQ(U32At(saved, 388), 40u);
    EXPECT_EQ(U32At(saved, 392), 89u) << "A's first record";

    TreePtr loaded = NewTree();
    IMMItem* top = Load(loaded.get(), saved);
    ASSERT_NE(top, nullptr);
    IMMItem* loadedA = loaded->FindItem("A", SharedExpression);
    IMMItem* loadedB = loaded->FindItem("B", SharedExpression);
    EXPECT_EQ(top->GetChild(0), loadedA);
    EXPECT_EQ(loadedB->GetChild(0), loadedA);
    // M hangs under A alone but counts 2, since A is reached through R and again through B.
    EXPECT_EQ((std::map<std::string, int>{{"R", 1}, {"A", 2}, {"B", 1}, {"M", 2}}), Counts(loaded.get()));
    EXPECT_EQ(Save(loaded.get()), saved);
}

TEST(TreeFile, AnItemLinkedTwiceUnderOneParentKeepsBothCurves) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "R", SharedExpression);
    IMMItem* m = Link(tree.get(), root, "M", MuscleItem);
    LinkCurve second = IdentityCurve();
    // One changed point tells the second link's curve from the default one of the first.
    second.y[2] = 0.25f;
    ASSERT_TRUE(tree->AddChild(root, m, 1, &second));
    TreePtr loaded = NewTree();
    IMMItem* top = Load(loaded.get(), Save(tree.get()));
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->GetChildCount(), 2);
    EXPECT_EQ(top->GetChild(0), top->GetChild(1));
    EXPECT_EQ(top->GetLinkCurve(0)->y[2], 1.0f);
    EXPECT_EQ(top->GetLinkCurve(1)->y[2], 0.25f);
    EXPECT_EQ(top->GetChild(0)->GetRefCount(), 2);
}

// Gives the reader fields longer than it keeps. The siblings after each one prove that it still
// skipped the full stored length, since otherwise the next record would be read from the wrong
// place.
TEST(TreeFile, ReadersKeepBoundedPrefixesAndConsumeWholeFields) {
    Record longNamed = Leaf(MuscleItem, std::string(100, 'n'));
    Payload comment;
    comment.name = "after";
    comment.comment = std::string(300, 'c');
    Record next;
    next.kind = MuscleItem;
    next.payload = comment.Encode();
    std::vector<float> xs, ys;
    // Fourteen points, three more than a curve holds, with values that show which index each came
    // from.
    for (int i = 0; i < 14; ++i) {
        xs.push_back(static_cast<float>(i));
        ys.push_back(static_cast<float>(100 + i));
    }
    Record curved = Leaf(CustomItem, "curved", Curve(xs, ys));
    const Bytes file = File({ExprRecord("R", {longNamed, next, curved})});

    TreePtr tree = NewTree();
    IMMItem* root = Load(tree.get(), file);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetChildCount(), 3);
    EXPECT_EQ(std::string(NameOf(root->GetChild(0))), std::string(63, 'n'));
    EXPECT_STREQ(NameOf(root->GetChild(1)), "after");
    EXPECT_EQ(std::string(root->GetChild(1)->GetComment()), std::string(255, 'c'));
    const LinkCurve* curve = root->GetLinkCurve(2);
    ASSERT_EQ(curve->count, 11);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(curve->x[k], static_cast<float>(k));
    // The eleventh slot takes the last stored point, number 13, not number 10, so the curve keeps
    // its right end; points 10 to 12 are dropped.
    EXPECT_EQ(curve->x[10], 13.0f);
    EXPECT_EQ(curve->y[10], 113.0f);
}

TEST(TreeFile, VersionThreeMagicsAndAxes) {
    Payload joint7;
    joint7.name = "j7";
    joint7.kind = JointItem;
    joint7.axis = 7;
    // Marks the payload as version 3. A joint is written the same way in both versions; for the
    // root below it leaves out the value, which then has to load as 0.
    joint7.version = 3;
    Payload joint0 = joint7;
    joint0.name = "j0";
    joint0.axis = 0;
    Record j7{JointItem, 0, {}, joint7.Encode()};
    Record j0{JointItem, 0, {}, joint0.Encode()};
    Record root;
    root.kind = SharedExpression;
    Payload rootPayload = Expr("R");
    rootPayload.version = 3;
    rootPayload.comment = "old";
    root.payload = rootPayload.Encode();
    root.children = {j7, j0};
    // The same version 3 file must load under either of the two magic numbers.
    for (uint32_t magic : {0x464C4D4Du, 0x46504D4Du}) {
        TreePtr tree = NewTree();
        IMMItem* top = Load(tree.get(), File({root}, 3, magic));
        ASSERT_NE(top, nullptr) << std::hex << magic;
        EXPECT_EQ(top->GetValue(), 0.0f);
        EXPECT_STREQ(top->GetComment(), "old");
        // The stored axis 7 is clamped to 3, and the key packs it above kind 4.
        EXPECT_EQ(top->GetChild(0)->GetKey(), 4 | (3 << 16)) << "axes above 3 are axis 3";
        EXPECT_EQ(top->GetChild(1)->GetKey(), 4 | (1 << 16)) << "axis 0 is taken as axis 1";
    }
    struct Case {
        uint32_t version;
        uint32_t magic;
    };
    // Versions on both sides of the accepted 3 and 4, and a magic that is one off.
    const Case refused[] = {{2, 0x464C4D4D}, {5, 0x464C4D4D}, {0, 0x464C4D4D}, {4, 0x464C4D4E}};
    for (const Case& c : refused) {
        TreePtr tree = NewTree();
        EXPECT_EQ(Load(tree.get(), File({ExprRecord("R", {})}, c.version, c.magic)), nullptr) << c.version;
    }
    TreePtr tree = NewTree();
    EXPECT_EQ(Load(tree.get(), File({})), nullptr) << "a header alone holds no tree";
}

TEST(TreeFile, DisabledLinksValuesFlagsAndAttachmentsSurviveARoundTrip) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "R", SharedExpression);
    root->SetValue(0.75f)->SetUserFlagA(true)->SetUserWord(0x1234)->SetActive(false);
    root->SetComment("root comment");
    IMMItem* off = Link(tree.get(), root, "off", MuscleItem);
    dynamic_cast<TargetLink*>(off)->SetEnabled(false);
    Attachment* attachment = AttachmentBlock::Create(77);
    attachment->SetData("payload", 7);
    IMMItem* custom = Link(tree.get(), root, "custom", CustomItem, reinterpret_cast<intptr_t>(attachment));
    IMMItem* privateItem = Link(tree.get(), root, "p", PrivateExpression);
    privateItem->SetValue(-2.5f);
    const Bytes saved = Save(tree.get());
    // Saving writes back into the tree: the disabled state lives on the child, and bit 0 of the
    // link's curve is brought in line with it so that the file can carry it.
    EXPECT_EQ(root->GetLinkCurve(0)->flags & 1, 1) << "the stored curve follows the child's flag";
    (void)custom;

    TreePtr loaded = NewTree();
    IMMItem* top = Load(loaded.get(), saved);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetValue(), 0.75f);
    EXPECT_TRUE(top->GetUserFlagA());
    EXPECT_EQ(top->GetUserWord(), 0x1234);
    EXPECT_TRUE(top->IsActive()) << "bit 8 is not stored";
    EXPECT_STREQ(top->GetComment(), "root comment");
    EXPECT_FALSE(dynamic_cast<TargetLink*>(top->GetChild(0))->IsEnabled());
    EXPECT_TRUE(dynamic_cast<TargetLink*>(top->GetChild(1))->IsEnabled());
    Attachment* loadedAttachment = top->GetChild(1)->GetAttachment();
    ASSERT_NE(loadedAttachment, nullptr);
    EXPECT_EQ(loadedAttachment->GetKind(), 77);
    // The loaded item is the one holder of the new attachment, just as after CreateItem.
    EXPECT_EQ(loadedAttachment->GetRefCount(), 1);
    char data[7];
    loadedAttachment->CopyData(data);
    EXPECT_EQ(std::memcmp(data, "payload", 7), 0);
    EXPECT_EQ(top->GetChild(2)->GetValue(), -2.5f);
    // The second save matches although the inactive bit was lost on loading, because that bit
    // never reached the first file either.
    EXPECT_EQ(Save(loaded.get()), saved);
}

TEST(TreeFile, MergingReusesItemsByName) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "root", SharedExpression);
    IMMItem* e = Link(tree.get(), root, "E", SharedExpression);
    Link(tree.get(), e, "X", MuscleItem);
    IMMItem* holder = Link(tree.get(), root, "holder", PrivateExpression);

    // F holds a stored E with a child Y: the tree's E is reused and keeps
    // its own children.
    const Bytes file = File({ExprRecord("F", {ExprRecord("E", {Leaf(MuscleItem, "Y", IdentityCurveBlock())},
                                                          1, IdentityCurveBlock()),
                                              Leaf(MuscleItem, "X", IdentityCurveBlock())})});
    // Loads F under holder, next to an existing E and X that the file also names.
    IMMItem* f = Load(tree.get(), file, holder);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetChild(0), e);
    EXPECT_EQ(e->GetChildCount(), 1);
    EXPECT_EQ(tree->FindItem("Y", MuscleItem), nullptr);
    // X counts 3 paths: root to E, holder to F to E, and F's own link to X. E counts 2, through
    // root and through F.
    EXPECT_EQ((std::map<std::string, int>{{"root", 1}, {"E", 2}, {"X", 3}, {"holder", 1}, {"F", 1}}),
              Counts(tree.get()));

    // Loaded where it is already a child, E comes in as a new E.1.
    const Bytes lone = File({ExprRecord("E", {Leaf(MuscleItem, "Z", IdentityCurveBlock())})});
    // Inserted at index 0 under root, where E is already a child. Reusing it would link it twice
    // there, so the load makes a new item, which takes its child Z from the file.
    IMMItem* renamed = Load(tree.get(), lone, root, 0);
    ASSERT_NE(renamed, nullptr);
    EXPECT_STREQ(NameOf(renamed), "E.1");
    EXPECT_EQ(root->GetChild(0), renamed);
    EXPECT_EQ(renamed->GetChildCount(), 1);

    // Everything still unwinds to nothing.
    EXPECT_TRUE(tree->Clear());
    EXPECT_EQ(tree->FindItem("X", MuscleItem), nullptr);
    EXPECT_EQ(tree->FindItem("E", SharedExpression), nullptr);
}

TEST(TreeFile, ItemsLoadedUnderACountedParentAreCountedByIt) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "root", SharedExpression);
    IMMItem* a = Link(tree.get(), root, "a", SharedExpression);
    IMMItem* b = Link(tree.get(), root, "b", SharedExpression);
    IMMItem* shared = Link(tree.get(), a, "shared", SharedExpression);
    tree->AddChild(b, shared, 0, nullptr);
    // Two parents, so two paths; an item loaded below shared has to start with the same count.
    ASSERT_EQ(shared->GetRefCount(), 2);
    IMMItem* loaded = Load(tree.get(), File({ExprRecord("new", {Leaf(MuscleItem, "m")})}), shared);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetRefCount(), 2);
    EXPECT_EQ(tree->FindItem("m", MuscleItem)->GetRefCount(), 2);
    // Takes one of the two paths away. The second removal brings shared and everything loaded
    // below it to 0, which deletes them and drops them from the index.
    EXPECT_TRUE(tree->RemoveChild(a, shared));
    EXPECT_TRUE(tree->RemoveChild(b, shared));
    EXPECT_EQ(tree->FindItem("new", SharedExpression), nullptr) << "gone with its last path";
    EXPECT_EQ(tree->FindItem("m", MuscleItem), nullptr);
}

TEST(TreeFile, LoadingIntoAParentInsertsAtTheIndex) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "root", SharedExpression);
    Link(tree.get(), root, "first", MuscleItem);
    EXPECT_NE(Load(tree.get(), File({Leaf(MuscleItem, "appended")}), root, -1), nullptr);
    EXPECT_NE(Load(tree.get(), File({Leaf(MuscleItem, "front")}), root, 0), nullptr);
    // Only 3 children exist, so index 9 is refused, and the item read from the file must not stay
    // behind in the index.
    EXPECT_EQ(Load(tree.get(), File({Leaf(MuscleItem, "beyond")}), root, 9), nullptr);
    EXPECT_EQ(tree->FindItem("beyond", MuscleItem), nullptr);
    ASSERT_EQ(root->GetChildCount(), 3);
    EXPECT_STREQ(NameOf(root->GetChild(0)), "front");
    EXPECT_STREQ(NameOf(root->GetChild(2)), "appended");
}

// Builds a library of a few hundred items in three layers: base
// expressions over muscles, joints and custom channels; middle ones sharing
// two base ones each; top ones sharing two middle ones.
void BuildLibrary(IMMTree* tree) {
    IMMItem* root = Link(tree, nullptr, "library", PrivateExpression);
    std::vector<IMMItem*> layer;
    for (int e = 0; e < 40; ++e) {
        IMMItem* expression = Link(tree, root, ("base" + std::to_string(e)).c_str(), SharedExpression);
        expression->SetValue(static_cast<float>(e) / 8.0f);
        if (e % 7 == 0) expression->SetComment(("comment " + std::to_string(e)).c_str());
        for (int m = 0; m < 5; ++m)
            Link(tree, expression, ("muscle" + std::to_string(e * 5 + m)).c_str(), MuscleItem);
        // Joint names repeat after 20 expressions while the axis follows e % 3: joint0 comes with
        // axis 1 for e = 0 and with axis 3 for e = 20.
        Link(tree, expression, ("joint" + std::to_string(e % 20)).c_str(), JointItem, 1 + e % 3);
        // Gives just custom0 and custom5, each shared by four expressions.
        if (e % 5 == 0) Link(tree, expression, ("custom" + std::to_string(e % 10)).c_str(), CustomItem);
        if (e % 4 == 0) Link(tree, expression, ("private" + std::to_string(e)).c_str(), PrivateExpression);
        // Disables the first muscle of every sixth expression, so that the disabled flag takes
        // part in the round trip.
        if (e % 6 == 0) dynamic_cast<TargetLink*>(expression->GetChild(0))->SetEnabled(false);
        layer.push_back(expression);
    }
    for (const char* level : {"middle", "top"}) {
        std::vector<IMMItem*> next;
        for (int e = 0; e < 20; ++e) {
            IMMItem* expression = Link(tree, root, (level + std::to_string(e)).c_str(), SharedExpression);
            tree->AddChild(expression, layer[static_cast<std::size_t>(e) % layer.size()], 0, nullptr);
            // The two children always differ: the indices are 6 * e + 3 apart, an odd number and
            // so never a multiple of the layer's 40 or 20. For e = 1 in the middle layer they are
            // 1 and 10.
            tree->AddChild(expression, layer[static_cast<std::size_t>(e * 7 + 3) % layer.size()], 1, nullptr);
            next.push_back(expression);
        }
        // The 20 items just made are the layer the next level builds on.
        layer = next;
    }
}

TEST(TreeFile, ALibraryOfSeveralHundredItemsRoundTrips) {
    TreePtr tree = NewTree();
    BuildLibrary(tree.get());
    const Bytes saved = Save(tree.get());
    TreePtr loaded = NewTree();
    ASSERT_NE(Load(loaded.get(), saved), nullptr);
    EXPECT_EQ(Counts(loaded.get()), Counts(tree.get()));
    // Guards the fixture's size. The distinct names are 1 library, 40 base, 200 muscle, 20 joint,
    // 2 custom, 10 private, 20 middle and 20 top, or 313.
    EXPECT_GT(Counts(tree.get()).size(), 300u);
    EXPECT_EQ(Save(loaded.get()), saved);
}

TEST(TreeFile, EveryTruncatedFileFailsCleanly) {
    // Taken before any tree exists, so both trees have to be destroyed before the final
    // comparison.
    const int liveBefore = ChannelRegistry::LiveCount();
    TreePtr source = NewTree();
    BuildLibrary(source.get());
    const Bytes saved = Save(source.get());
    TreePtr tree = NewTree();
    for (std::size_t n = 0; n < saved.size(); ++n) {
        // The block holds just n bytes, so a read past the end leaves the allocation, where a
        // memory checker can catch it.
        Bytes prefix(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(n));  // a fresh block per load
        EXPECT_EQ(Load(tree.get(), prefix), nullptr) << n << " bytes";
        // One tree serves all the attempts, so an item left by one failed load would show up in
        // the next.
        EXPECT_EQ(tree->GetRoot(), nullptr);
    }
    source.reset();
    tree.reset();
    EXPECT_EQ(ChannelRegistry::LiveCount(), liveBefore) << "a failed load leaves nothing behind";
}

TEST(TreeFile, CorruptedFilesNeverCrashAndFailedLoadsLeaveTheParentAlone) {
    ErrorCapture quiet;  // corrupted curves may report their bad keys
    TreePtr source = NewTree();
    IMMItem* root = Link(source.get(), nullptr, "R", SharedExpression);
    IMMItem* a = Link(source.get(), root, "A", SharedExpression);
    Link(source.get(), a, "M", MuscleItem);
    IMMItem* b = Link(source.get(), root, "B", PrivateExpression);
    source->AddChild(b, a, 0, nullptr);
    Link(source.get(), b, "J", JointItem, 2);
    const Bytes saved = Save(source.get());
    // Taken while source is alive, since source also outlives the comparison at the end. The trees
    // made in the loop are gone by then.
    const int liveBefore = ChannelRegistry::LiveCount();
    for (std::size_t at = 0; at < saved.size(); ++at) {
        // Some of these values equal the byte already there or hit one that does not matter, so a
        // load may succeed; the test demands consistency, not failure.
        for (unsigned char value : {0x00, 0x01, 0x7F, 0xFF}) {
            Bytes corrupted = saved;
            corrupted[at] = value;
            TreePtr tree = NewTree();
            IMMItem* parent = Link(tree.get(), nullptr, "parent", SharedExpression);
            IMMItem* top = Load(tree.get(), corrupted, parent);
            // Either the parent gained exactly the one loaded item or it was left untouched.
            EXPECT_EQ(parent->GetChildCount(), top != nullptr ? 1 : 0) << at;
            // What was accepted must also be sound enough to be walked and written again.
            if (top != nullptr) Save(tree.get());
        }
    }
    EXPECT_EQ(ChannelRegistry::LiveCount(), liveBefore);
}

TEST(TreeFile, LinksMayOnlyPointBackAtRecordsAlreadyMet) {
    TreePtr tree = NewTree();
    IMMItem* parent = Link(tree.get(), nullptr, "parent", SharedExpression);
    const int liveBefore = ChannelRegistry::LiveCount();
    Record good = Leaf(MuscleItem, "m", IdentityCurveBlock());
    const Bytes base = File({ExprRecord("R", {good})});
    struct Case {
        const char* what;
        uint32_t target;
    };
    // R's header is at 32, m's at 89.
    const Case cases[] = {{"itself", 0}, {"a later record", 500}, {"the middle of a payload", 70},
                          {"a record of another kind", 32}, {"past the end", 0xFFFFFFF0u}};
    for (const Case& c : cases) {
        Record link;
        link.kind = MuscleItem;
        link.curve = IdentityCurveBlock();
        Bytes file = File({ExprRecord("R", {good, link})});
        const uint32_t target = c.target == 0 ? 89 + 32 + 57 : c.target;  // the link's own header
        // The link record follows m: 89 + 32 of header + 57 of body = 178.
        const std::size_t linkAt = 89 + 32 + 57;
        // Patches the target into the finished bytes, low byte first, at offset 20 of the record
        // header; the next line sets the link bit in the flags.
        for (int i = 0; i < 4; ++i) file[linkAt + 20 + i] = static_cast<unsigned char>(target >> (8 * i));
        file[linkAt + 4] |= 1;
        EXPECT_EQ(Load(tree.get(), file, parent), nullptr) << c.what;
        EXPECT_EQ(parent->GetChildCount(), 0) << c.what;
        EXPECT_EQ(tree->FindItem("R", SharedExpression), nullptr) << c.what;
        // The failing link comes last, so R and m had been read by then and must have been undone
        // again.
        EXPECT_EQ(ChannelRegistry::LiveCount(), liveBefore) << c.what;
    }
    // The same link pointing at m loads.
    Record link;
    link.kind = MuscleItem;
    link.curve = IdentityCurveBlock();
    // Now the target is m's own header: met earlier, and of the same kind.
    link.link = 89;
    IMMItem* top = Load(tree.get(), File({ExprRecord("R", {good, link})}), parent);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetChild(0), top->GetChild(1));
    (void)base;
}

TEST(TreeFile, AFailedLoadSaysWhatWasWrongAndWhere) {
    // The 178-byte layout again: R's header at 32, m's at 89, and m's curve at 121.
    const Bytes good = File({ExprRecord("R", {Leaf(MuscleItem, "m", IdentityCurveBlock())})});
    Bytes badVersion = good;
    badVersion[4] = 2;
    Bytes badMagic = good;
    badMagic[0] = 'X';
    Bytes badKind = good;
    badKind[89] = 9;
    Bytes badCurve = good;
    // Seventeen points would need 8 + 17 * 8 + 8 = 152 bytes, but the curve block has only 40.
    badCurve[121 + 4] = 17;  // the child's point count
    // One byte short. R's subtree would end at 32 + 32 + 114 = 178, beyond the 177 bytes left, so
    // the fault is reported at R and not at m.
    Bytes cut(good.begin(), good.end() - 1);
    struct Case {
        const char* what;
        const Bytes* file;
        const char* reason;
        // The file position LastLoadError must report: the field for the version, the record
        // header for bad kinds or sizes.
        int64_t at;
    };
    const Bytes header(good.begin(), good.begin() + 32);
    const Bytes shortHeader(good.begin(), good.begin() + 20);
    const Case cases[] = {
        {"short header", &shortHeader, "file header", 0},
        {"magic", &badMagic, "magic", 0},
        {"version", &badVersion, "version", 4},
        {"header only", &header, "no record", 32},
        {"kind", &badKind, "kind or sizes", 89},
        {"curve", &badCurve, "curve block", 121},
        {"cut", &cut, "kind or sizes", 32},
    };
    for (const Case& c : cases) {
        TreePtr tree = NewTree();
        auto* mm = static_cast<MMTree*>(tree.get());
        EXPECT_EQ(Load(tree.get(), *c.file), nullptr) << c.what;
        // Starts at -1, which no case expects, so a position that was not filled in fails the
        // comparison.
        int64_t at = -1;
        const char* reason = mm->LastLoadError(&at);
        ASSERT_NE(reason, nullptr) << c.what;
        EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << c.what << ": " << reason;
        EXPECT_EQ(at, c.at) << c.what;
    }
    TreePtr tree = NewTree();
    ASSERT_NE(Load(tree.get(), good), nullptr);
    // A successful load leaves no reason behind, and the position argument may be null.
    EXPECT_EQ(static_cast<MMTree*>(tree.get())->LastLoadError(nullptr), nullptr);
}

TEST(TreeFile, ManySiblingsLoadInALoopAndNestingIsCapped) {
    std::vector<Record> muscles;
    // Ten thousand records side by side: a reader that recursed once per sibling would go that
    // deep on the stack.
    for (int i = 0; i < 10000; ++i) muscles.push_back(Leaf(MuscleItem, "m" + std::to_string(i)));
    TreePtr tree = NewTree();
    IMMItem* root = Load(tree.get(), File({ExprRecord("R", muscles)}));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetChildCount(), 10000);

    // Builds depth + 1 expressions nested inside each other, from the innermost outwards.
    auto chain = [](int depth) {
        Record inner = ExprRecord("e" + std::to_string(depth), {}, PrivateExpression);
        for (int d = depth - 1; d >= 0; --d) inner = ExprRecord("e" + std::to_string(d), {inner}, PrivateExpression);
        return File({inner});
    };
    EXPECT_NE(Load(tree.get(), chain(200)), nullptr);
    // The cap on nesting lies somewhere between these two depths; the test does not fix its exact
    // value.
    EXPECT_EQ(Load(tree.get(), chain(300)), nullptr);
}

TEST(TreeFile, ExponentiallySharedFilesAreRefusedInsteadOfWalkedForever) {
    // x0 -> x1 twice, x1 -> x2 twice, ...: a few kilobytes that count 2^40 paths.
    Record inner = ExprRecord("x40", {});
    Bytes file;
    {
        for (int d = 39; d >= 0; --d) {
            Record link;
            link.kind = SharedExpression;
            link.curve = IdentityCurveBlock();
            // The record built so far becomes a child here and so needs a curve for its link; the
            // top record x0 stays without one.
            Record full = inner;
            full.curve = IdentityCurveBlock();
            inner = ExprRecord("x" + std::to_string(d), {full, link});
        }
        file = File({inner});
    }
    // Link records point at the record just before them; fill the targets.
    // The first child of every record starts right after its body.
    std::size_t at = 32;
    std::vector<std::size_t> fullAt;
    for (int d = 0; d <= 40; ++d) {
        fullAt.push_back(at);
        // Steps over the header and the body, whose size is at offset 12, and lands on the first
        // child. After the loop fullAt[d] is the header position of x followed by d.
        at += 32 + U32At(file, at + 12);
    }
    for (int d = 40; d >= 1; --d) {
        // x(d-1)'s second child follows x(d)'s subtree.
        const std::size_t linkAt = fullAt[static_cast<std::size_t>(d)] + 32 + U32At(file, fullAt[static_cast<std::size_t>(d)] + 16);
        for (int i = 0; i < 4; ++i)
            file[linkAt + 20 + i] = static_cast<unsigned char>(fullAt[static_cast<std::size_t>(d)] >> (8 * i));
    }
    TreePtr tree = NewTree();
    EXPECT_EQ(Load(tree.get(), file), nullptr);
    EXPECT_EQ(tree->FindItem("x0", SharedExpression), nullptr);
}

TEST(TreeFile, ProgressCallbacksSeeEveryStoredItem) {
    TreePtr tree = NewTree();
    IMMItem* root = Link(tree.get(), nullptr, "R", SharedExpression);
    IMMItem* a = Link(tree.get(), root, "A", SharedExpression);
    tree->AddChild(root, a, 1, nullptr);
    std::string phases;
    BufferStream stream;
    // The callback captures nothing, so it can be passed as a plain function pointer; the string
    // arrives through the user argument.
    tree->SaveToStream(&stream, nullptr, nullptr, [](IMMTree*, IMMItem* item, IMMItem*, void* user, int phase) {
        *static_cast<std::string*>(user) += std::string(NameOf(item)) + std::to_string(phase) + " ";
    }, &phases);
    // R's call with phase 0 comes before A's with phase 1, so an item's pair of calls is finished
    // before its children are written. A is linked twice but reported once.
    EXPECT_EQ(phases, "R1 R0 A1 A0 ") << "the link record makes no calls";

    std::vector<int> percents;
    TreePtr loaded = NewTree();
    loaded->LoadFromMemory(nullptr, stream.Bytes().data(), static_cast<int>(stream.Bytes().size()),
                           [](IMMTree*, IMMItem*, IMMItem*, void* user, int percent) {
                               static_cast<std::vector<int>*>(user)->push_back(percent);
                           }, &percents, -1);
    // One call for each of the two stored items, none for the link record.
    ASSERT_EQ(percents.size(), 2u);
    EXPECT_LT(percents[0], percents[1]);
    EXPECT_LE(percents[1], 100);
}

TEST(TreeFile, FailedWritesFailTheSave) {
    TreePtr tree = NewTree();
    BuildLibrary(tree.get());
    const Bytes saved = Save(tree.get());
    // The limits stop the writing at once, one byte before the end of the header, right after it,
    // among the records, and at the very last byte.
    for (int64_t limit : {int64_t{0}, int64_t{31}, int64_t{32}, int64_t{200}, static_cast<int64_t>(saved.size()) - 1}) {
        BufferStream stream;
        stream.LimitWrites(static_cast<std::size_t>(limit));
        EXPECT_EQ(tree->SaveToStream(&stream, nullptr, nullptr, nullptr, nullptr), 0) << limit;
    }
    struct Unseekable final : IDataStream {
        // Claims that each write succeeded, so the save can only notice trouble through the
        // refused Seek or the positions that stay at 0.
        int Write(const void*, int, int count) override { return count; }
        int Read(void*, int, int) override { return 0; }
        bool Seek(int64_t, int) override { return false; }
        int64_t Tell() override { return 0; }
        int64_t GetSize() override { return 0; }
        const char* GetName() override { return ""; }
        void Close() override {}
        bool CloseAndDelete() override { return false; }
    } unseekable;
    EXPECT_EQ(tree->SaveToStream(&unseekable, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(tree->SaveToStream(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    TreePtr empty = NewTree();
    BufferStream header;
    // An empty tree saves as a bare header with size 0. That counts as a successful save, although
    // such a file does not load.
    EXPECT_EQ(empty->SaveToStream(&header, nullptr, nullptr, nullptr, nullptr), 32);
    EXPECT_EQ(U32At(header.Bytes(), 28), 0u);
}

TEST(TreeFile, SavingToAPathReplacesTheFileOnlyWhenComplete) {
    ScratchFolder folder;
    const std::string path = folder / "library.tree";
    TreePtr tree = NewTree();
    BuildLibrary(tree.get());
    const int written = tree->SaveToFile(path.c_str(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(written, static_cast<int>(Save(tree.get()).size()));
    // No temporary file may remain beside the finished one.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"library.tree"});
    TreePtr loaded = NewTree();
    EXPECT_TRUE(loaded->LoadFile(path.c_str()));
    EXPECT_EQ(Counts(loaded.get()), Counts(tree.get()));

    // A target that cannot be replaced: the save fails and leaves no trace.
    std::filesystem::create_directory(folder / "occupied");
    // A directory already has the target's name, so the new file cannot take its place. The
    // listing below shows that the data written for the attempt was removed.
    EXPECT_EQ(tree->SaveToFile((folder / "occupied").c_str(), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "occupied"));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"library.tree", "occupied"}));
    EXPECT_EQ(tree->SaveToFile((folder / (std::string("missing") + Platform::kPathSeparator + "x")).c_str(), nullptr, nullptr, nullptr, nullptr), 0);

#ifndef _WIN32
    // Failing part-way (here: the file being written, the one entry of the
    // folder that is neither of the two above, vanishes) keeps the previous
    // file as it was.
    const std::string before = folder.ReadFile("library.tree");
    IMMItem* root = tree->GetRoot();
    // Makes the new content differ from the stored file, so that a partly replaced file would be
    // noticed.
    root->SetComment("changed");
    // The callback runs in the middle of the save and deletes the file being written. Removing an
    // open file works on POSIX systems but generally not on Windows, hence the #ifndef.
    EXPECT_EQ(tree->SaveToFile(path.c_str(), nullptr, nullptr, [](IMMTree*, IMMItem*, IMMItem*, void* user, int) {
        const ScratchFolder& folder = *static_cast<const ScratchFolder*>(user);
        for (const std::string& name : folder.Names()) {
            // The overload with an error code does not throw, so no exception passes through the
            // running save.
            std::error_code error;
            if (name != "library.tree" && name != "occupied") std::filesystem::remove(folder / name, error);
        }
    }, &folder), 0);
    // The failed save must leave the old bytes in place, without the changed comment.
    EXPECT_TRUE(folder.ReadFile("library.tree") == before);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"library.tree", "occupied"}));
#endif
    EXPECT_FALSE(loaded->LoadFile((folder / "absent").c_str()));
}

}  // namespace
}  // namespace Tavora
