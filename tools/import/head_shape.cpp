/*
 * Measures a mesh to locate its neck and shoulders and to pick out the separate pieces shaped like
 * balls. FindNeck slices the mesh into a Profile of widths by height and scans it from the top
 * down for a narrow place between a head and shoulders. FindBalls splits the surface into
 * connected pieces, fits a sphere to each by least squares and keeps those that pass tests of
 * size, place and roundness. The two searches share no state and can be called in either order.
 */
#include "import/head_shape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "rigkit/surface_graph.h"

namespace Tavora::Tool::Import {

namespace {

// The mesh's extent across (y) at evenly spaced heights from its top down.
struct Profile {
    float top = 0, step = 1;
    std::vector<float> lo, hi;
    int Count() const { return static_cast<int>(lo.size()); }
    // The height of the middle of slice k, which may be fractional: with top 10 and step 1, slice
    // 0 is cut at 9.5 and k = 1.5 gives 8.
    float Z(float k) const { return top - (k + 0.5f) * step; }
    float Width(int k) const {
        // A slice that no edge crossed still has lo at 1e30 and hi at -1e30, and so reports width
        // 0.
        const auto i = static_cast<std::size_t>(k);
        return hi[i] > lo[i] ? hi[i] - lo[i] : 0.0f;
    }
};

Profile CrossSections(const SourceMesh& mesh, int count) {
    Profile p;
    float bottom = 1e30f;
    p.top = -1e30f;
    for (V3 v : mesh.positions) {
        p.top = std::max(p.top, v.z);
        bottom = std::min(bottom, v.z);
    }
    // The lower limit keeps the divisions by step valid for a mesh with no height.
    p.step = std::max(1e-6f, (p.top - bottom) / static_cast<float>(count));
    p.lo.assign(static_cast<std::size_t>(count), 1e30f);
    p.hi.assign(static_cast<std::size_t>(count), -1e30f);
    for (const auto& t : mesh.triangles)
        for (int e = 0; e < 3; ++e) {
            V3 a = mesh.positions[t[static_cast<std::size_t>(e)]], b = mesh.positions[t[static_cast<std::size_t>((e + 1) % 3)]];
            if (a.z < b.z) std::swap(a, b);
            // A level edge would divide by zero below.
            if (a.z - b.z < 1e-9f) continue;
            // The planes between b and a: top - (k + 0.5) step in [b.z, a.z].
            const int first = std::max(0, static_cast<int>(std::ceil((p.top - a.z) / p.step - 0.5f)));
            // With top 10 and step 1, an edge from z = 8 down to 5.2 gets first = 2 and last = 4,
            // the planes at 7.5, 6.5 and 5.5. The outermost points of a cut triangle lie on its
            // edges, so walking the edges is enough.
            const int last = std::min(count - 1, static_cast<int>(std::floor((p.top - b.z) / p.step - 0.5f)));
            for (int k = first; k <= last; ++k) {
                const float s = (p.Z(static_cast<float>(k)) - b.z) / (a.z - b.z);
                const float y = b.y + s * (a.y - b.y);
                const auto i = static_cast<std::size_t>(k);
                p.lo[i] = std::min(p.lo[i], y);
                p.hi[i] = std::max(p.hi[i], y);
            }
        }
    return p;
}

// Solves the 4 x 4 system m x = r in place; false when it is singular.
bool Solve4(std::array<std::array<double, 5>, 4>& m) {
    // Gauss-Jordan elimination: the largest remaining entry of the column becomes the pivot, and
    // the column is cleared from every other row. Column 4 carries the right-hand side and ends up
    // holding the solution.
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(m[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) >
                std::fabs(m[static_cast<std::size_t>(pivot)][static_cast<std::size_t>(c)]))
                pivot = r;
        std::swap(m[static_cast<std::size_t>(c)], m[static_cast<std::size_t>(pivot)]);
        const double d = m[static_cast<std::size_t>(c)][static_cast<std::size_t>(c)];
        if (std::fabs(d) < 1e-12) return false;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = m[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] / d;
            for (int k = c; k < 5; ++k)
                m[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] -= f * m[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
        }
    }
    for (int c = 0; c < 4; ++c) m[static_cast<std::size_t>(c)][4] /= m[static_cast<std::size_t>(c)][static_cast<std::size_t>(c)];
    return true;
}

// The sphere nearest the points in the least-squares sense of
// |p - c|^2 = r^2; radius 0 when there is none.
Eyeball FitSphere(const std::vector<V3>& points) {
    V3 mean{};
    for (V3 p : points) mean += p;
    // Needs at least one point; FindBalls passes no fewer than 12.
    mean = mean * (1.0f / static_cast<float>(points.size()));
    // |q|^2 = 2 c.q + k for q = p - mean, k = r^2 - |c|^2.
    std::array<std::array<double, 5>, 4> m{};
    for (V3 p : points) {
        const V3 q = p - mean;
        // Each point gives one equation, linear in the centre and k. The loops below sum their
        // products into the 4 x 4 normal equations.
        const double row[4] = {2.0 * q.x, 2.0 * q.y, 2.0 * q.z, 1.0};
        const double rhs = Dot(q, q);
        for (std::size_t i = 0; i < 4; ++i) {
            for (std::size_t j = 0; j < 4; ++j) m[i][j] += row[i] * row[j];
            m[i][4] += row[i] * rhs;
        }
    }
    // Points lying exactly in one plane fix no single sphere and make the system singular.
    if (!Solve4(m)) return {};
    const V3 c{static_cast<float>(m[0][4]), static_cast<float>(m[1][4]), static_cast<float>(m[2][4])};
    const double r2 = m[3][4] + Dot(c, c);
    if (!(r2 > 0)) return {};
    return {c + mean, static_cast<float>(std::sqrt(r2))};
}

}  // namespace

NeckCut FindNeck(const SourceMesh& mesh) {
    constexpr int kSlices = 120;
    const Profile p = CrossSections(mesh, kSlices);
    NeckCut cut;
    // The bottom of the mesh, kept as the answer when no neck is found.
    cut.neckZ = p.top - p.step * kSlices;
    int neck = -1;
    float widest = 0;  // the widest cross-section above the one looked at
    for (int k = 0; k < kSlices; ++k) {
        const float w = p.Width(k);
        if (w > 0 && widest > 0) {
            const float height = (static_cast<float>(k) + 0.5f) * p.step;
            bool shoulders = false;
            // Looks for a slice over 1.6 times as wide, no further down than 0.6 of the height
            // above: under a top part 20 high, within the next 12.
            for (int j = k + 1; j < kSlices && static_cast<float>(j - k) * p.step <= 0.6f * height; ++j)
                shoulders = shoulders || p.Width(j) > 1.6f * w;
            // For a head 20 wide, the neck must lie 12 to 50 below the top and be narrower than
            // 17.
            const bool headShaped = height >= 0.6f * widest && height <= 2.5f * widest && w < 0.85f * widest;
            if (headShaped && shoulders && (neck < 0 || w < p.Width(neck))) neck = k;
        }
        // Updated after the test, so a slice is compared only with those above it.
        widest = std::max(widest, w);
    }
    if (neck < 0) return cut;
    // The middle of the narrowest stretch, then the shoulders below it.
    const float narrowest = p.Width(neck);
    // Extends the neck both ways over slices at most 5% wider, stopping at an empty one.
    int first = neck, last = neck;
    while (first > 0 && p.Width(first - 1) > 0 && p.Width(first - 1) <= 1.05f * narrowest) --first;
    while (last + 1 < kSlices && p.Width(last + 1) > 0 && p.Width(last + 1) <= 1.05f * narrowest) ++last;
    cut.found = true;
    cut.neckZ = p.Z(0.5f * static_cast<float>(first + last));
    cut.neckWidth = narrowest;
    const float shoulderWidth = 1.7f * narrowest;
    // Stays at the lower end of the neck if no slice below exceeds 1.7 times its width.
    cut.shoulderZ = p.Z(static_cast<float>(last));
    for (int j = last + 1; j < kSlices; ++j) {
        const float w = p.Width(j), above = p.Width(j - 1);
        if (w <= shoulderWidth) continue;
        // Interpolates between slices: for a neck 10 wide the limit is 17, and widths of 14 and
        // then 20 put the shoulders halfway between the two.
        const float s = w > above ? Clamp01((shoulderWidth - above) / (w - above)) : 0.0f;
        cut.shoulderZ = p.Z(static_cast<float>(j - 1) + s);
        break;
    }
    return cut;
}

std::vector<Eyeball> FindBalls(const SourceMesh& mesh, V3 boxLo, V3 boxHi, float lo, float hi) {
    const std::vector<int> piece = RigKit::SurfaceGraph(mesh.positions, mesh.triangles).Pieces();
    std::map<int, std::vector<V3>> pieces;
    for (std::size_t v = 0; v < piece.size(); ++v) pieces[piece[v]].push_back(mesh.positions[v]);
    std::vector<Eyeball> balls;
    for (const auto& [r, points] : pieces) {
        if (points.size() < 12) continue;
        const Eyeball ball = FitSphere(points);
        // Written as a negation so that a radius that is not a number is rejected too.
        if (!(ball.radius >= lo && ball.radius <= hi)) continue;
        const V3 c = ball.centre;
        // Only the centre must lie in the box; the ball may reach outside it.
        if (c.x < boxLo.x || c.y < boxLo.y || c.z < boxLo.z || c.x > boxHi.x || c.y > boxHi.y || c.z > boxHi.z) continue;
        // On the sphere, and round in every direction, not a small patch of it.
        double gap = 0;
        V3 plo{1e30f, 1e30f, 1e30f}, phi{-1e30f, -1e30f, -1e30f};
        for (V3 p : points) {
            const double d = Length(p - c) - ball.radius;
            gap += d * d;
            plo = {std::min(plo.x, p.x), std::min(plo.y, p.y), std::min(plo.z, p.z)};
            phi = {std::max(phi.x, p.x), std::max(phi.y, p.y), std::max(phi.z, p.z)};
        }
        const V3 extent = phi - plo;
        // The root mean square distance from the sphere may be at most 8% of the radius, 0.08 for
        // a radius of 1.
        if (std::sqrt(gap / static_cast<double>(points.size())) > 0.08 * ball.radius) continue;
        // A full ball spans two radii along each axis. A shallow cap fits its sphere just as well
        // but spans less than one radius along its depth, so it is dropped.
        if (std::min({extent.x, extent.y, extent.z}) < ball.radius) continue;
        balls.push_back(ball);
    }
    std::sort(balls.begin(), balls.end(), [](const Eyeball& x, const Eyeball& y) { return x.radius < y.radius; });
    return balls;
}

}  // namespace Tavora::Tool::Import
