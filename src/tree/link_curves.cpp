/*
 * Provides the shared default curves and makes bounded copies of curves handed in. Each default is
 * built on the first call and then returned as a reference to the same constant object, so a
 * caller that wants to change one needs a copy.
 */
#include "tree/link_curves.h"

#include "tavora/tree.h"

namespace Tavora {

// Hosts build these by hand on both platforms; their layout is part of the
// interface.
static_assert(sizeof(LinkCurve) == 104, "LinkCurve: flags, count, 11 x, 11 y, two bounds");
static_assert(sizeof(RecordHeader) == 32, "RecordHeader: the 32 bytes of a record header");

namespace {
constexpr float kPi = 3.14159274f;

LinkCurve ThreePointCurve(float y0, float y1, float y2, float bound) {
    // The empty braces give the eight unused places in each point array a set value instead of
    // leftover memory.
    LinkCurve curve{};
    curve.flags = 0;
    curve.count = 3;
    curve.x[0] = -1.0f;
    curve.x[1] = 0.0f;
    curve.x[2] = 1.0f;
    curve.y[0] = y0;
    curve.y[1] = y1;
    curve.y[2] = y2;
    curve.upper = bound;
    curve.lower = -bound;
    return curve;
}
}  // namespace

const LinkCurve& IdentityCurve() {
    static const LinkCurve curve = ThreePointCurve(-1.0f, 0.0f, 1.0f, 1.0f);
    return curve;
}

const LinkCurve& FlatCurve() {
    static const LinkCurve curve = ThreePointCurve(0.0f, 0.0f, 0.0f, 1.0f);
    return curve;
}

const LinkCurve& FlatAngleCurve() {
    static const LinkCurve curve = ThreePointCurve(0.0f, 0.0f, 0.0f, kPi);
    return curve;
}

// A count of 15 becomes 11 and a count of -2 becomes 0; points and bounds are copied as they are.
LinkCurve CopyCurve(const LinkCurve& curve) {
    LinkCurve copy = curve;
    if (copy.count < 0) copy.count = 0;
    if (copy.count > kMaxCurvePoints) copy.count = kMaxCurvePoints;
    return copy;
}

}  // namespace Tavora
