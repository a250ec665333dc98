// The face camera frames the face from the eye and head joints, whatever
// the mesh's size, place or body; on the demo head it is the demo camera.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/session.h"
#include "demo/demo_files.h"
#include "import/landmarks.h"
#include "render/face_camera.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

using Testing::ScratchFolder;

// The face's landmarks' box on screen (the jaw's pivot and the neck's base
// are inside the head, not on the face): its height over the frame's, and
// whether the whole box is inside the frame.
struct FaceBox {
    float heightShare;
    bool inside;
};
FaceBox FaceOnScreen(const Camera& camera, const Import::Landmarks& l, float scale, V3 shift) {
    float top = 1e30f, bottom = -1e30f, leftmost = 1e30f, rightmost = -1e30f;
    for (const Import::LandmarkField& f : Import::LandmarkFields()) {
        if (f.member == &Import::Landmarks::jawPivot || f.member == &Import::Landmarks::neckBase) continue;
        const V3 s = ScreenView(camera).Project((l.*f.member) * scale + shift);
        top = std::min(top, s.y);
        bottom = std::max(bottom, s.y);
        leftmost = std::min(leftmost, s.x);
        rightmost = std::max(rightmost, s.x);
    }
    const auto w = static_cast<float>(camera.width), h = static_cast<float>(camera.height);
    return {(bottom - top) / h, top > 0 && leftmost > 0 && bottom < h && rightmost < w};
}

class FaceCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        const DemoPaths demo = WriteDemoFiles(folder_ / "demo");
        session_.LoadModel(demo.model);
        session_.LoadTree(demo.tree);
        session_.Prepare();
        session_.PoseFrame({}, rest_);
        marks_ = FindHeadMarks(session_.Animator());
    }
    ScratchFolder folder_;
    Session session_;
    std::vector<V3> rest_;
    HeadMarks marks_;
};

TEST_F(FaceCameraTest, OnTheDemoHeadTheHeadFramingIsTheDemoCamera) {
    ASSERT_TRUE(marks_.leftEye && marks_.rightEye && marks_.head);
    const Camera camera = FrameHead(rest_, marks_, {}, 512, 512);
    const Camera demo;
    EXPECT_LT(Length(camera.eye - demo.eye), 1.0f);
    EXPECT_LT(Length(camera.target - demo.target), 0.3f);
    const FaceBox box = FaceOnScreen(camera, Import::DemoLandmarks(), 1, {});
    EXPECT_TRUE(box.inside);
    EXPECT_GT(box.heightShare, 0.25f);
}

// The demo head at another size and place, standing on a body far larger
// than itself (a T-pose's arms and legs as points): head and face
// framings see the face as large as on the head alone, the body framing
// sees all of it.
TEST_F(FaceCameraTest, TheFaceIsFramedWhateverTheSizeAndTheBody) {
    struct Case {
        const char* name;
        float scale;
        V3 shift;
    };
    for (const Case& c : {Case{"as built", 1, {}}, Case{"in metres, raised", 0.01f, {0, 0, 1.6f}},
                          Case{"in millimetres, aside", 10, {300, -200, 1500}}}) {
        SCOPED_TRACE(c.name);
        std::vector<V3> body;
        for (const V3& p : rest_) body.push_back(p * c.scale + c.shift);
        for (int i = 0; i <= 40; ++i) {
            const float t = static_cast<float>(i) / 40.0f;
            body.push_back(V3{0, -90 + 180 * t, -25} * c.scale + c.shift);  // arms
            body.push_back(V3{0, 0, -25 - 150 * t} * c.scale + c.shift);    // trunk and legs
        }
        const HeadMarks marks{*marks_.leftEye * c.scale + c.shift, *marks_.rightEye * c.scale + c.shift,
                              *marks_.head * c.scale + c.shift};
        float heights[2];
        for (Framing framing : {Framing::Head, Framing::Face}) {
            const Camera camera = FrameHead(body, marks, {framing, 0}, 320, 240);
            const FaceBox box = FaceOnScreen(camera, Import::DemoLandmarks(), c.scale, c.shift);
            EXPECT_TRUE(box.inside) << static_cast<int>(framing);
            heights[framing == Framing::Face] = box.heightShare;
        }
        EXPECT_GT(heights[0], 0.25f);
        EXPECT_GT(heights[1], 1.5f * heights[0]);
        const Camera whole = FrameHead(body, marks, {Framing::Body, 0}, 320, 240);
        for (const V3& p : body) {
            const V3 s = ScreenView(whole).Project(p);
            ASSERT_TRUE(s.z > 0 && s.x >= 0 && s.y >= 0 && s.x <= 320 && s.y <= 240);
        }
        EXPECT_LT(FaceOnScreen(whole, Import::DemoLandmarks(), c.scale, c.shift).heightShare, 0.1f);
    }
}

// The orbit turns the camera round the head: a quarter turn looks at the
// head's left side, a half turn at the back of it; the distance stays.
TEST_F(FaceCameraTest, TheOrbitTurnsTheCameraRoundTheHead) {
    const Camera front = FrameHead(rest_, marks_, {}, 512, 512);
    const float distance = Length(front.eye - front.target);
    const Camera left = FrameHead(rest_, marks_, {Framing::Head, 90}, 512, 512);
    const Camera back = FrameHead(rest_, marks_, {Framing::Head, 180}, 512, 512);
    EXPECT_NEAR(Length(left.eye - left.target), distance, 1e-3f * distance);
    const V3 toLeft = Normalize(left.eye - left.target), toBack = Normalize(back.eye - back.target);
    EXPECT_GT(toLeft.y, 0.9f);
    EXPECT_LT(toBack.x, -0.9f);
    EXPECT_GT(ScreenView(back).Project(*marks_.leftEye).z, ScreenView(back).Project(V3{-8, 0, 2.6f}).z);
}

TEST_F(FaceCameraTest, WithoutEyeJointsEveryPointIsFramed) {
    const Camera camera = FrameHead(rest_, {}, {}, 512, 512);
    for (const V3& p : rest_) {
        const V3 s = ScreenView(camera).Project(p);
        ASSERT_TRUE(s.x >= 0 && s.y >= 0 && s.x <= 512 && s.y <= 512);
    }
}

}  // namespace
}  // namespace Tavora::Tool
