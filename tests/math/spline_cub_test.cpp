/*
 * Checks the cubic spline by its coefficients, by its values between, at and beyond the keys, and
 * by the errors it reports. An ErrorCapture collects the reports made after it is constructed, so
 * where it is declared decides which calls a test sees. Expected errors are compared as a whole
 * list, which fixes their number and order as well as their text.
 */
#include <gtest/gtest.h>

#include "math/spline_cub.h"
#include "support/error_capture.h"

namespace Tavora {
namespace {

using Testing::ErrorCapture;
using Testing::ReportedError;

TEST(SplineCub, WorkedExampleCoefficientsAndValue) {
    const float xs[] = {0, 1, 2};
    const float ys[] = {0, 1, 0};
    ErrorCapture capture;
    SplineCub s(xs, ys, 3);
    EXPECT_TRUE(capture.errors().empty());
    ASSERT_EQ(s.Count(), 3);
    const float* c = s.Coefficients(0);
    EXPECT_FLOAT_EQ(c[0], 1);
    EXPECT_FLOAT_EQ(c[1], 0);
    EXPECT_FLOAT_EQ(c[2], -1);
    EXPECT_FLOAT_EQ(c[3], 0);
    // The first cubic runs from 0 to 1 and is level at the middle key; u + u*u - u*u*u does that
    // and gives 0.5 + 0.25 - 0.125 = 0.625.
    EXPECT_FLOAT_EQ(s.Evaluate(0.5f), 0.625f);
    // The last segment has c2 = 0; its start slope is 0 and end slope -1.
    EXPECT_FLOAT_EQ(s.Coefficients(1)[2], 0);
    EXPECT_FLOAT_EQ(s.Evaluate(1.5f), 0.625f);
    // The curve passes through its keys.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(s.Evaluate(xs[i]), ys[i]);
}

TEST(SplineCub, KeysOnALineGiveThatLine) {
    const float xs[] = {0, 1, 3, 4};
    const float ys[] = {1, 3, 7, 9};
    SplineCub s(xs, ys, 4);
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(s.Coefficients(j)[2], 0, 1e-6);
        EXPECT_NEAR(s.Coefficients(j)[3], 0, 1e-6);
    }
    for (float x : {0.25f, 1.5f, 2.9f, 3.5f}) EXPECT_NEAR(s.Evaluate(x), 1 + 2 * x, 1e-5);
}

TEST(SplineCub, OutsideTheKeysGivesTheNearestEndValue) {
    const float xs[] = {1, 2, 3};
    const float ys[] = {0.25f, 1, 0.5f};
    SplineCub s(xs, ys, 3);
    EXPECT_FLOAT_EQ(s.Evaluate(-10), 0.25f);
    EXPECT_FLOAT_EQ(s.Evaluate(30), 0.5f);
    EXPECT_EQ(SplineCub().Evaluate(0.3f), 0.0f);
}

TEST(SplineCub, RecreateWithTooFewKeysKeepsTheCurve) {
    const float xs[] = {0, 1, 2};
    const float ys[] = {0, 1, 0};
    SplineCub s(xs, ys, 3);
    ErrorCapture capture;
    // Three keys are the minimum. A refused call must not touch the stored curve, which still
    // gives 0.625 below.
    EXPECT_FALSE(s.Recreate(xs, ys, 2));
    EXPECT_FALSE(s.Recreate(nullptr, ys, 3));
    const std::vector<ReportedError> expected = {{"SplineCub::Recreate", "Bad input data"},
                                                 {"SplineCub::Recreate", "Bad input data"}};
    EXPECT_EQ(capture.errors(), expected);
    EXPECT_EQ(s.Count(), 3);
    EXPECT_FLOAT_EQ(s.Evaluate(0.5f), 0.625f);
}

TEST(SplineCub, ConstructorReportsInOrder) {
    const float xs[] = {0, 1};
    const float ys[] = {0, 1};
    {
        ErrorCapture capture;
        SplineCub s(xs, ys, 0);
        // With no keys the constructor reports its own input first, still calls Recreate, and then
        // reports that failure too. Two keys pass the first check, so the next case lacks the
        // first entry.
        const std::vector<ReportedError> expected = {{"SplineCub::SplineCub", "Bad input data"},
                                                     {"SplineCub::Recreate", "Bad input data"},
                                                     {"SplineCub::SplineCub", "Recreate() error"}};
        EXPECT_EQ(capture.errors(), expected);
        EXPECT_EQ(s.Count(), 0);
    }
    {
        ErrorCapture capture;
        SplineCub s(xs, ys, 2);
        const std::vector<ReportedError> expected = {{"SplineCub::Recreate", "Bad input data"},
                                                     {"SplineCub::SplineCub", "Recreate() error"}};
        EXPECT_EQ(capture.errors(), expected);
    }
}

TEST(SplineCub, ReportErrorFormatsAndHonoursSuppress) {
    ErrorCapture capture;
    // The 7 equals the length of "12 keys". The other three calls return 0 and must record
    // nothing.
    EXPECT_EQ(SplineCub::ReportError(0, "Cap", "%d keys", 12), 7);
    EXPECT_EQ(SplineCub::ReportError(1, "Cap", "hidden"), 0);
    EXPECT_EQ(SplineCub::ReportError(0, nullptr, "x"), 0);
    EXPECT_EQ(SplineCub::ReportError(0, "Cap", nullptr), 0);
    const std::vector<ReportedError> expected = {{"Cap", "12 keys"}};
    EXPECT_EQ(capture.errors(), expected);
}

}  // namespace
}  // namespace Tavora
