/*
 * Checks that an animator without a model answers calls with zero, null, false or -1 and that
 * loads of unusable data fail. The TEST_P cases run twice, once on a plain and once on a blending
 * animator, chosen by the fixture's bool. Settings that need no model, such as static output,
 * custom bindings and the blend weight, are expected to work already.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/channel_refs.h"
#include "support/released.h"
#include "tavora/tavora.h"

namespace Tavora {
namespace {

using AnimatorPtr = Testing::Owned<IAnimator>;

// True stands for the blending kind, false for the plain one; tests whose results differ between
// them ask GetParam again.
class EmptyAnimator : public ::testing::TestWithParam<bool> {
protected:
    AnimatorPtr Make() const { return AnimatorPtr(GetParam() ? IAnimator::CreateBlending() : IAnimator::Create()); }
};

TEST_P(EmptyAnimator, AnswersEveryOperationWithoutAModel) {
    AnimatorPtr a = Make();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetMuscleCount(), 0);
    EXPECT_EQ(a->GetJointCount(), 0);
    EXPECT_EQ(a->GetVertexCount(), 0);
    EXPECT_EQ(a->UpdateChannels(), 0);
    EXPECT_EQ(a->GetMuscle(0), nullptr);
    EXPECT_EQ(a->GetJoint(-1), nullptr);
    EXPECT_EQ(a->FindMuscle("smile"), nullptr);
    EXPECT_EQ(a->FindJoint("head"), nullptr);
    EXPECT_EQ(a->FindJointByTag(3, nullptr), nullptr);
    EXPECT_FALSE(a->HasNeckZones());
    EXPECT_EQ(a->GetModelFlags(), 0);
    // An empty model saves as a 36-byte image, so it can be copied.
    IAnimator* copy = a->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetModelSize(), 36);
    // The clone is held by a raw pointer, so it has to be released by hand.
    copy->Release();

    // With no vertices there is nothing to write: the call succeeds and every 7 stays in place.
    std::vector<float> buffer(16, 7.0f);
    EXPECT_TRUE(a->ComputeVertices(buffer.data(), 3));
    EXPECT_EQ(buffer, std::vector<float>(16, 7.0f));

    EXPECT_FALSE(a->GetStaticOutput());
    a->SetStaticOutput(true);
    EXPECT_TRUE(a->GetStaticOutput());
    EXPECT_FALSE(a->GetCustomCollection());

    // These calls give no result to check. The test is that they return, with no model loaded and
    // with null pointers and indexes that match nothing.
    a->ResetFrame();
    a->UnbindAll();
    a->UpdateJoints();
    a->RecomputeSkinWeights();
    a->ClearChannel(0);
    a->ClearChannel(-5);
    a->ClearJointAngleByIndex(3, 1);
    a->ClearJointChannelsByIndex(0);
    a->ClearMuscleChannel(nullptr);
    a->ClearJointAngle(nullptr, 2);
    a->ClearJointChannels(nullptr);
    EXPECT_EQ(a->ApplyExpression(nullptr, 0.5f), 0);
    EXPECT_EQ(a->BindExpression(nullptr), 0);

    EXPECT_FALSE(a->Reserved1(0));
    EXPECT_EQ(a->Reserved2(), 0);
    a->Reserved3(0);
    a->Reserved4();
}

// Three bytes are far fewer than the 36 of an empty model's image. The other cases are a null
// pointer with a positive size and data with the wrong first bytes.
TEST_P(EmptyAnimator, LoadsOfNothingFail) {
    AnimatorPtr a = Make();
    const unsigned char bytes[3] = {0xC0, 0x0D, 0xD3};
    EXPECT_FALSE(a->LoadModel(bytes, 3));
    EXPECT_FALSE(a->LoadModelEx(bytes, 3, 0.1f, 2));
    EXPECT_FALSE(a->LoadModelExact(bytes, 3));
    EXPECT_FALSE(a->LoadModel(nullptr, 100));
    const unsigned char wrongMagic[8] = {1, 2, 3, 4, 0, 0, 0, 0};
    EXPECT_FALSE(a->LoadModelExact(wrongMagic, 8));
    EXPECT_EQ(a->GetMuscleCount(), 0);
}

TEST_P(EmptyAnimator, SnapshotsOfNothing) {
    AnimatorPtr a = Make();
    EXPECT_EQ(a->SnapshotCustomValues("viseme"), -1);
    a->SetCustomCollection(true);
    // Collection is on, but with no value under the name no snapshot is made and no handle given
    // out.
    EXPECT_EQ(a->SnapshotCustomValues("viseme"), -1);  // nothing gathered
    EXPECT_EQ(a->GetSnapshotSize(0), 0);
    EXPECT_EQ(a->GetSnapshotValue(0, 0), -10.0f);
    a->ClearSnapshots();
}

// The format is looked at only when a matrix is given: code 3 passes with null and throws with a
// matrix.
TEST_P(EmptyAnimator, HeadTransformFormats) {
    AnimatorPtr a = Make();
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    a->SetHeadTransform(m, Math3D::MatrixFormat4x4);
    a->SetHeadTransform(m, Math3D::MatrixFormat3x3);
    a->SetHeadTransform(nullptr, 3);  // null switches off, whatever the format
    EXPECT_THROW(a->SetHeadTransform(m, 3), Math3D::InvalidParamException);
}

// A plain animator ignores the weight and reports 0. A blending one starts at 1 and limits what it
// is given to 0 to 1, so 1.7 becomes 1 and -0.2 becomes 0.
TEST_P(EmptyAnimator, BlendWeight) {
    AnimatorPtr a = Make();
    if (!GetParam()) {
        EXPECT_EQ(a->GetBlendWeight(), 0.0f);
        a->SetBlendWeight(0.5f);
        EXPECT_EQ(a->GetBlendWeight(), 0.0f);
        return;
    }
    EXPECT_EQ(a->GetBlendWeight(), 1.0f);
    a->SetBlendWeight(1.7f);
    EXPECT_EQ(a->GetBlendWeight(), 1.0f);
    a->SetBlendWeight(-0.2f);
    EXPECT_EQ(a->GetBlendWeight(), 0.0f);
    a->SetBlendWeight(0.25f);
    EXPECT_EQ(a->GetBlendWeight(), 0.25f);
}

TEST_P(EmptyAnimator, BindingsFindNothingToBind) {
    AnimatorPtr a = Make();
    // Binding is reached through a separate interface of the same object, hence the cast.
    auto* binder = dynamic_cast<IChannelBinder*>(a.get());
    ASSERT_NE(binder, nullptr);
    MuscleRef* muscle = MuscleRefImpl::Create("smile");
    CustomRef* custom = CustomRefImpl::Create("viseme");
    binder->BindMuscle(muscle);
    EXPECT_EQ(binder->GetMuscleBindCount(muscle), 0);
    EXPECT_EQ(binder->GetBoundMuscle(muscle), nullptr);
    // Custom channels need no model.
    binder->BindCustom(custom);
    binder->BindCustom(custom);
    EXPECT_EQ(binder->GetCustomBindCount(custom), 2);
    binder->UnbindCustom(custom);
    EXPECT_EQ(binder->GetCustomBindCount(custom), 1);
    // One bind is still counted here; UnbindAll drops it whatever the count.
    a->UnbindAll();
    EXPECT_EQ(binder->GetCustomBindCount(custom), 0);
    muscle->Destroy();
    custom->Destroy();
}

TEST(Factories, EachCallGivesADistinctObject) {
    AnimatorPtr a(IAnimator::Create()), b(IAnimator::Create());
    EXPECT_NE(a.get(), b.get());
    // A setting changed on one animator must not show up on the other.
    b->SetStaticOutput(true);
    EXPECT_FALSE(a->GetStaticOutput());
}

INSTANTIATE_TEST_SUITE_P(PlainAndBlending, EmptyAnimator, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Blending" : "Plain"; });

}  // namespace
}  // namespace Tavora
