/*
 * Checks an attachment's reference count, its byte copies and its clone. Create hands over one
 * reference, and the tests end by giving back what they hold through ReleaseAndDelete, which frees
 * the block once the count reaches zero.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/attachment_block.h"

namespace Tavora {
namespace {

TEST(Attachment, ReferenceCountingFreesOnlyAtZero) {
    Attachment* a = AttachmentBlock::Create(7);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(a->AddRef(), 2);
    a->ReleaseAndDelete();
    EXPECT_EQ(a->GetRefCount(), 1);  // still alive
    EXPECT_EQ(a->Release(), 0);      // Release alone never frees
    // Release has left the block allocated at count 0, so AddRef can bring it back to 1 and give
    // the last ReleaseAndDelete a reference to drop.
    EXPECT_EQ(a->AddRef(), 1);
    a->ReleaseAndDelete();           // freed here; the sanitizer run checks it
}

TEST(Attachment, DataCopiesInAndOut) {
    Attachment* a = AttachmentBlock::Create(3);
    const char bytes[] = "hello";
    // Six bytes are the five letters plus the terminating zero, which lets the copy be compared as
    // a C string.
    EXPECT_TRUE(a->SetData(bytes, 6));
    EXPECT_EQ(a->GetSize(), 6);
    char out[6] = {};
    EXPECT_TRUE(a->CopyData(out));
    EXPECT_STREQ(out, "hello");

    EXPECT_TRUE(a->SetData(bytes, 0));
    EXPECT_EQ(a->GetSize(), 0);
    // With size 0, CopyData still reports success but writes nothing, so the marker must survive.
    char untouched[2] = {'q', 'q'};
    EXPECT_TRUE(a->CopyData(untouched));
    EXPECT_EQ(untouched[0], 'q');

    // A negative size would read from nowhere: refused, attachment empty.
    EXPECT_FALSE(a->SetData(bytes, -4));
    EXPECT_EQ(a->GetSize(), 0);
    a->ReleaseAndDelete();
}

TEST(Attachment, CloneStartsWithOneReferenceAndTheSameBytes) {
    Attachment* a = AttachmentBlock::Create(9);
    a->SetData("abc", 3);
    a->AddRef();
    a->AddRef();
    Attachment* copy = a->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(copy->GetKind(), 9);
    ASSERT_EQ(copy->GetSize(), 3);
    char out[3];
    copy->CopyData(out);
    EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
    copy->ReleaseAndDelete();
    // Create plus two AddRef calls make three references; the clone counted its own from 1.
    for (int i = 0; i < 3; ++i) a->ReleaseAndDelete();
}

TEST(Attachment, ReservedOperationsAnswerFixedValues) {
    Attachment* a = AttachmentBlock::Create(0);
    a->Reserved1(5);
    EXPECT_EQ(a->Reserved2(), 0);
    EXPECT_FALSE(a->Reserved3());
    EXPECT_TRUE(a->Reserved4(1));
    EXPECT_FALSE(a->Reserved5(1, 2, 3));
    a->SetKind(42);
    EXPECT_EQ(a->GetKind(), 42);
    a->ReleaseAndDelete();
}

}  // namespace
}  // namespace Tavora
