/*
 * Checks how an expression turns one parameter into channel values: each enabled link's curve is
 * evaluated at the parameter, muscle and joint results are clamped, and the value is pushed to a
 * sink. The recording sink keeps pushes and binds as text in call order, and a helper builds the
 * same text, so a test compares values and order at once. Straight-line curves keep the expected
 * numbers easy to work out by hand. Further tests cover nested expressions, the refusal of cycles,
 * editing links together with their curves, and the cut of long names.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/expression_impl.h"
#include "math/math3d_ops.h"
#include "support/error_capture.h"
#include "support/test_link.h"

namespace Tavora {
namespace {

using Testing::ExpressionPtr;
using Testing::TestLink;

// Records what an expression pushes, as "kind index value component".
class RecordingSink : public IChannelSink, public IChannelBinder {
public:
    void AddValue(int index, float v, int component) override { Log("plain", index, v, component); }
    void AddOverrideValue(int index, float v, int component) override { Log("override", index, v, component); }
    void AddCustomValue(int index, float v) override { Log("custom", index, v, 0); }
    void BindMuscle(MuscleRef* r) override { Log("bind-muscle", r->GetIndex(), 0, 0); }
    void BindJoint(JointRef* r) override { Log("bind-joint", r->GetIndex(), 0, 0); }
    void BindCustom(CustomRef* r) override { Log("bind-custom", r->GetIndex(), 0, 0); }
    void UnbindMuscle(MuscleRef* r) override { Log("unbind-muscle", r->GetIndex(), 0, 0); }
    void UnbindJoint(JointRef* r) override { Log("unbind-joint", r->GetIndex(), 0, 0); }
    void UnbindCustom(CustomRef* r) override { Log("unbind-custom", r->GetIndex(), 0, 0); }
    // The zero counts and null pointers here mean the sink never holds a binding; it only notes
    // that one was asked for.
    int GetCustomBindCount(CustomRef*) override { return 0; }
    int GetMuscleBindCount(MuscleRef*) override { return 0; }
    int GetJointBindCount(JointRef*) override { return 0; }
    ::Tavora::Muscle* GetBoundMuscle(MuscleRef*) override { return nullptr; }
    ::Tavora::Joint* GetBoundJoint(JointRef*) override { return nullptr; }

    std::vector<std::string> log;

private:
    // to_string prints six decimals, so values that differ only in the last float bits can still
    // compare equal as text, and pi shows as 3.141593. The sign of a zero does show: -0 would read
    // -0.000000.
    void Log(const char* what, int index, float v, int component) {
        log.push_back(std::string(what) + " " + std::to_string(index) + " " + std::to_string(v) + " " +
                      std::to_string(component));
    }
};

ExpressionPtr Make(const char* name) { return ExpressionPtr(CreateExpression(name)); }

// A straight line through (-1, -k) and (1, k): value k * t.
void SetGain(Expression& e, int position, float k) {
    const float xs[] = {-1, 0, 1};
    const float ys[] = {-k, 0, k};
    // A failed ASSERT here returns from this helper only; the calling test goes on.
    ASSERT_TRUE(e.SetLinkKeys(position, xs, ys, 3));
}

std::string Entry(const char* what, int index, float v, int component) {
    return std::string(what) + " " + std::to_string(index) + " " + std::to_string(v) + " " + std::to_string(component);
}

TEST(Expression, AppliesEachEnabledLinkWithClamping) {
    auto smile = TestLink::Muscle("smile");
    auto turn = TestLink::Joint("head", TargetJointAngle2);
    auto custom = TestLink::Custom("viseme");
    ExpressionPtr e = Make("happy");
    EXPECT_STREQ(e->GetName(), "happy");
    ASSERT_TRUE(e->AddLink(smile.get()));
    ASSERT_TRUE(e->AddLink(turn.get()));
    ASSERT_TRUE(e->AddLink(custom.get()));
    SetGain(*e, 0, 2.5f);  // 2.5 at t = 1: clamped to 1
    SetGain(*e, 1, 4.0f);  // -4 at t = -1: clamped to -pi
    SetGain(*e, 2, 0.5f);

    RecordingSink sink;
    EXPECT_EQ(e->ApplyTo(&sink, 1.0f), 3);
    EXPECT_EQ(e->ApplyTo(&sink, -1.0f), 3);
    const std::vector<std::string> expected = {
        Entry("plain", smile->GetMuscleRef()->GetIndex(), 1.0f, 0),
        Entry("plain", turn->GetJointRef()->GetIndex(), 3.1415927f, 1),
        Entry("custom", custom->GetCustomRef()->GetIndex(), 0.5f, 0),
        Entry("plain", smile->GetMuscleRef()->GetIndex(), -1.0f, 0),
        Entry("plain", turn->GetJointRef()->GetIndex(), -Math3D::kPi, 1),
        Entry("custom", custom->GetCustomRef()->GetIndex(), -0.5f, 0),
    };
    // Link order is kept within each call, and the joint's angle 2 travels as component 1.
    EXPECT_EQ(sink.log, expected);

    // Overrides skip custom links; a disabled link is skipped but still bound.
    sink.log.clear();
    turn->SetEnabled(false);
    e->ApplyOverrideTo(&sink, 0.2f);
    // With turn disabled and the custom link passed over, only smile is left: 2.5 * 0.2 = 0.5.
    EXPECT_EQ(sink.log, std::vector<std::string>{Entry("override", smile->GetMuscleRef()->GetIndex(), 0.5f, 0)});
    sink.log.clear();
    e->BindTo(&sink);
    EXPECT_EQ(sink.log.size(), 3u);

    // A disabled expression pushes nothing and reports 0.
    sink.log.clear();
    e->SetEnabled(false);
    EXPECT_EQ(e->ApplyTo(&sink, 1.0f), 0);
    EXPECT_TRUE(sink.log.empty());
}

TEST(Expression, NestedExpressionsTakeTheCurveValueAsParameter) {
    auto jaw = TestLink::Muscle("jaw");
    ExpressionPtr inner = Make("open");
    ExpressionPtr outer = Make("aa");
    inner->AddLink(jaw.get());
    // Gain 1 makes the inner curve hand its parameter on unchanged, so the log shows the outer
    // curve's result.
    SetGain(*inner, 0, 1.0f);
    auto nested = TestLink::Nested(inner.get());
    outer->AddLink(nested.get());
    SetGain(*outer, 0, 3.0f);  // 3 * 0.2 = 0.6; 3 * 0.5 = 1.5, clamped to 1

    RecordingSink sink;
    outer->ApplyTo(&sink, 0.2f);
    outer->ApplyOverrideTo(&sink, 0.5f);
    const int index = jaw->GetMuscleRef()->GetIndex();
    EXPECT_EQ(sink.log[0], Entry("plain", index, 0.6f, 0));
    EXPECT_EQ(sink.log[1], Entry("override", index, 1.0f, 0));

    // Binding walks through nested expressions: reached twice, bound twice.
    outer->AddLink(jaw.get());
    sink.log.clear();
    // The jaw is now reached through inner and directly. Unbinding must walk the same paths, so
    // that the two binds are matched by two unbinds.
    outer->BindTo(&sink);
    outer->UnbindFrom(&sink);
    const std::vector<std::string> expected = {
        Entry("bind-muscle", index, 0, 0), Entry("bind-muscle", index, 0, 0),
        Entry("unbind-muscle", index, 0, 0), Entry("unbind-muscle", index, 0, 0)};
    EXPECT_EQ(sink.log, expected);
}

TEST(Expression, LinksThatWouldMakeACycleAreRefused) {
    ExpressionPtr e1 = Make("e1"), e2 = Make("e2"), e3 = Make("e3"), e4 = Make("e4");
    auto to1 = TestLink::Nested(e1.get());
    auto to2 = TestLink::Nested(e2.get());
    auto to3 = TestLink::Nested(e3.get());
    auto to4 = TestLink::Nested(e4.get());

    EXPECT_FALSE(e1->AddLink(to1.get()));  // onto itself
    ASSERT_TRUE(e1->AddLink(to2.get()));
    EXPECT_FALSE(e2->AddLink(to1.get()));  // back up one level
    // Inserting has to apply the same check as adding, and a refusal leaves the link list as it
    // was.
    EXPECT_FALSE(e2->InsertLink(to1.get(), 0));
    EXPECT_EQ(e2->GetLinkCount(), 0);

    ASSERT_TRUE(e2->AddLink(to3.get()));
    ASSERT_TRUE(e3->AddLink(to4.get()));
    // The check must look deeper than direct links: from e1 it takes three steps down to come to
    // e4.
    EXPECT_FALSE(e4->AddLink(to1.get()));  // e1 -> e2 -> e3 -> e4 -> e1
    auto muscle = TestLink::Muscle("m");
    EXPECT_TRUE(e4->AddLink(muscle.get()));  // other kinds are always accepted
    EXPECT_EQ(e4->GetLinkCount(), 1);
}

TEST(Expression, EditingLinksKeepsCurvesWithTheirLinks) {
    auto a = TestLink::Muscle("Brow_Raise");
    auto b = TestLink::Muscle("brow_lower");
    ExpressionPtr e = Make(nullptr);
    EXPECT_STREQ(e->GetName(), "");
    e->AddLink(a.get());
    e->AddLink(b.get());
    // The same link may appear twice, so curves are addressed by position, not by link.
    e->AddLink(a.get());
    SetGain(*e, 1, 0.5f);
    SetGain(*e, 2, 0.25f);

    EXPECT_EQ(e->FindLink("BROW_LOWER"), b.get());
    EXPECT_EQ(e->FindLink("nothing"), nullptr);

    // The list a, b, a becomes b, a: the second a moves from position 2 to 1 and must bring its
    // 0.25 curve along.
    e->RemoveLink(a.get());  // only the first occurrence
    ASSERT_EQ(e->GetLinkCount(), 2);
    EXPECT_EQ(e->GetLink(0), b.get());
    EXPECT_EQ(e->GetLink(1), a.get());
    float xs[3], ys[3];
    ASSERT_EQ(e->GetLinkKeys(1, xs, ys), 3);
    EXPECT_FLOAT_EQ(ys[2], 0.25f);

    ASSERT_TRUE(e->InsertLink(a.get(), 0));
    EXPECT_EQ(e->GetLinkKeys(0, xs, ys), 0);  // a new link has an empty curve
    RecordingSink sink;
    e->ApplyTo(&sink, 1.0f);  // the empty curve evaluates to 0
    EXPECT_EQ(sink.log[0], Entry("plain", a->GetMuscleRef()->GetIndex(), 0.0f, 0));

    e->RemoveLinkAt(0);
    EXPECT_EQ(e->GetLink(0), b.get());

    Testing::ErrorCapture capture;
    const float two[] = {0, 1};
    // Two keys are refused with one reported error. Position 0 is b, whose earlier three keys must
    // survive the failed call.
    EXPECT_FALSE(e->SetLinkKeys(0, two, two, 2));
    EXPECT_EQ(capture.errors().size(), 1u);
    EXPECT_EQ(e->GetLinkKeys(0, xs, ys), 3);  // kept
}

TEST(Expression, LongNamesAreCut) {
    const std::string name(80, 'n');
    ExpressionPtr e = Make(name.c_str());
    EXPECT_EQ(std::string(e->GetName()), std::string(63, 'n'));
    // The stored name is cut to 63 characters, but the returned pointer skips the whole source: 80
    // characters plus the NUL make 81. A caller reading on from that pointer therefore lands after
    // the full name, not inside it.
    EXPECT_EQ(e->LoadName(name.c_str()), name.c_str() + 81);
}

}  // namespace
}  // namespace Tavora
