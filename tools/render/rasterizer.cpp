#include "render/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tavora::Tool {

namespace {

void Background(Image& image) {
    for (int y = 0; y < image.height; ++y) {
        const float t = static_cast<float>(y) / static_cast<float>(image.height);
        const std::uint8_t r = static_cast<std::uint8_t>(70 + 40 * t), g = static_cast<std::uint8_t>(80 + 38 * t),
                           b = static_cast<std::uint8_t>(96 + 34 * t);
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.At(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
}

int PixelIndex(float v, int size) { return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(size - 1))); }

// Rounds to nearest and saturates, so lighting sums above 1 become 255 instead of wrapping around.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

ScreenView::ScreenView(const Camera& c) {
    forward = Normalize(c.target - c.eye);
    right = Normalize(Cross(forward, c.up));
    up = Cross(right, forward);
    eye = c.eye;
    focal = 0.5f * static_cast<float>(c.height) / std::tan(0.5f * c.verticalFov);
    cx = 0.5f * static_cast<float>(c.width);
    cy = 0.5f * static_cast<float>(c.height);
}

V3 ScreenView::Project(V3 p) const {
    const V3 d = p - eye;
    const float z = Dot(d, forward);
    const float inv = z > 1e-3f ? 1.0f / z : 0;
    return {cx + focal * Dot(d, right) * inv, cy - focal * Dot(d, up) * inv, z};
}

Camera FramePoints(const std::vector<V3>& points, int width, int height) {
    Camera camera;
    camera.width = width;
    camera.height = height;
    // With nothing to frame, the default view is kept at the requested size.
    if (points.empty()) return camera;
    V3 lo = points[0], hi = points[0];
    for (const V3& p : points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const V3 centre = (lo + hi) * 0.5f;
    // Half the diagonal of the bounding box is the radius of a sphere around all the points. The
    // floor keeps the eye away from the target when there is one point or all coincide.
    const float radius = std::max(1e-3f, Length(hi - lo) * 0.5f);
    const V3 direction = Normalize(Camera{}.eye - Camera{}.target);
    camera.target = centre;
    // A sphere touches the view cone at radius / sin(half angle), slightly farther out than the
    // tangent gives. For radius 1 and the default angle, that is 3.62 against 3.48; the factor
    // 1.05 raises the latter to 3.65, so the sphere fits vertically.
    camera.eye = centre + direction * (radius / std::tan(0.5f * camera.verticalFov) * 1.05f);
    return camera;
}

namespace {

// Each output pixel is the mean of its samples x samples block.
Image Downsample(const Image& big, int samples, int width, int height) {
    Image image(width, height);
    const int n = samples * samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < samples; ++dy) {
                const std::uint8_t* p = big.At(x * samples, y * samples + dy);
                for (int dx = 0; dx < samples; ++dx)
                    for (int c = 0; c < 3; ++c) sum[c] += p[3 * dx + c];
            }
            std::uint8_t* q = image.At(x, y);
            // Adding n / 2 rounds to nearest: with 4 samples, a sum of 10 gives (10 + 2) / 4 = 3,
            // not 2.
            for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
        }
    return image;
}

Image RenderSamples(const std::vector<V3>& positions, const Topology* topology, const Camera& camera, int splat);

}  // namespace

Image Render(const std::vector<V3>& positions, const Topology* topology, const Camera& camera) {
    // Cost grows with the square of this: 4 means 16 times the pixels and depth entries.
    const int samples = std::clamp(camera.samples, 1, 4);
    if (samples == 1) return RenderSamples(positions, topology, camera, 1);
    Camera big = camera;
    big.width *= samples;
    big.height *= samples;
    // The sample count is also passed as the splat radius, so that splats keep roughly their size
    // once the large image is averaged down.
    return Downsample(RenderSamples(positions, topology, big, samples), samples, camera.width, camera.height);
}

namespace {

// How a frame is lit and shaded. Colours and light strengths are in [0, 1]
// of full brightness; directions are in world axes, normalized when used.
struct ShadingRules {
    V3 key{0.8f, 0.55f, 0.75f};         // direction towards the key light
    V3 fill{0.5f, -0.9f, -0.1f};        // direction towards the fill light
    float ambient = 0.22f;              // light everywhere
    float keyLight = 0.72f;             // the key light's strength
    float fillLight = 0.22f;            // the fill light's strength
    float glossySpecular = 0.45f;       // highlight strength on the eyes and lips
    float mattSpecular = 0.10f;         // highlight strength elsewhere
    float glossyPower = 60.0f;          // highlight exponent on the eyes and lips (higher is tighter)
    float mattPower = 16.0f;            // highlight exponent elsewhere
    float minArea = 1e-8f;              // square pixels: smaller triangles are skipped
    float splatFade = 0.6f;             // splats: the farthest is this much darker than the nearest
    float minDepthRange = 1e-3f;        // splats: the least depth range the fade is divided by
    float splatMargin = 2.0f;           // splat radii: splats this far off the image are still drawn
    V3 splatColour{0.85f, 0.72f, 0.62f};  // splats: red, green, blue at the nearest depth
};

// The image being drawn and its depth buffer.
struct Target {
    const Camera& camera;
    Image image;
    std::vector<float> depth;
    explicit Target(const Camera& c)
        : camera(c), image(c.width, c.height),
          depth(static_cast<std::size_t>(c.width) * c.height, std::numeric_limits<float>::max()) {}
    float& DepthAt(int x, int y) { return depth[static_cast<std::size_t>(y) * camera.width + x]; }
};

// Splats: a small disc per vertex, shaded by depth.
void DrawSplats(const std::vector<V3>& screen, int splat, const ShadingRules& rules, Target& target) {
    const Camera& camera = target.camera;
    float nearZ = std::numeric_limits<float>::max(), farZ = 0;
    for (const V3& s : screen)
        if (s.z > 0) {
            nearZ = std::min(nearZ, s.z);
            farZ = std::max(farZ, s.z);
        }
    for (const V3& s : screen) {
        if (s.z <= 0) continue;
        const float shade = 1.0f - rules.splatFade * (s.z - nearZ) / std::max(rules.minDepthRange, farZ - nearZ);
        const float margin = rules.splatMargin * static_cast<float>(splat);
        if (s.x < -margin || s.y < -margin || s.x > static_cast<float>(camera.width) + margin ||
            s.y > static_cast<float>(camera.height) + margin)
            continue;
        const int px = static_cast<int>(std::floor(s.x)), py = static_cast<int>(std::floor(s.y));
        for (int dy = -splat; dy <= splat; ++dy)
            for (int dx = -splat; dx <= splat; ++dx) {
                const int x = px + dx, y = py + dy;
                if (x < 0 || y < 0 || x >= camera.width || y >= camera.height) continue;
                float& d = target.DepthAt(x, y);
                if (s.z >= d) continue;
                d = s.z;
                std::uint8_t* p = target.image.At(x, y);
                p[0] = ToByte(rules.splatColour.x * shade);
                p[1] = ToByte(rules.splatColour.y * shade);
                p[2] = ToByte(rules.splatColour.z * shade);
            }
    }
}

// The skin and the lips blend per vertex from the triangles around it, so
// that the lips' edge is soft; every other material is drawn in its own
// colour, so that the hairline, the brows and the iris have crisp
// (anti-aliased) edges, and the mouth's inside takes nothing from the
// lips at the corners.
constexpr int kSurfaces = 2;
int SurfaceOf(Material m) { return m == Material::Skin || m == Material::Lips ? 0 : 1; }

// Per vertex and surface: the mean colour of its triangles on that surface.
std::vector<V3> BlendedColours(std::size_t vertices, const Topology& topology) {
    std::vector<V3> colours(vertices * kSurfaces);
    std::vector<float> counts(vertices * kSurfaces, 0.0f);
    for (const Triangle& t : topology.triangles) {
        const Rgb c = TriangleColour(topology, t);
        const int k = SurfaceOf(t.material);
        for (std::uint32_t v : t.v) {
            colours[v * kSurfaces + k] += V3{c.r, c.g, c.b};
            counts[v * kSurfaces + k] += 1;
        }
    }
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (counts[i] > 0) colours[i] = colours[i] * (1.0f / counts[i]);
    return colours;
}

// One triangle to fill: its corners on screen, their normals, positions
// and colours, and its pixel box.
struct Facet {
    V3 s0, s1, s2, n0, n1, n2, p0, p1, p2, c0, c1, c2;
    bool glossy = false;
    float inv = 0;  // 1 / its doubled signed area on screen
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// The lit colour of the surface at p with normal n and colour albedo.
V3 Shade(V3 n, V3 p, V3 albedo, bool glossy, V3 key, V3 fill, const Camera& camera, const ShadingRules& rules) {
    const V3 toEye = Normalize(camera.eye - p);
    if (Dot(n, toEye) < 0) n = n * -1.0f;  // two-sided
    const float diffuse = rules.ambient + rules.keyLight * std::max(0.0f, Dot(n, key)) + rules.fillLight * std::max(0.0f, Dot(n, fill));
    const V3 half = Normalize(key + toEye);
    const float specular = (glossy ? rules.glossySpecular : rules.mattSpecular) *
                           std::pow(std::max(0.0f, Dot(n, half)), glossy ? rules.glossyPower : rules.mattPower);
    return {albedo.x * diffuse + specular, albedo.y * diffuse + specular, albedo.z * diffuse + specular};
}

void FillFacet(const Facet& f, V3 key, V3 fill, const ShadingRules& rules, Target& target) {
    const V3 s0 = f.s0, s1 = f.s1, s2 = f.s2;
    for (int y = f.y0; y <= f.y1; ++y) {
        for (int x = f.x0; x <= f.x1; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            float w0 = ((s1.x - px) * (s2.y - py) - (s1.y - py) * (s2.x - px)) * f.inv;
            float w1 = ((s2.x - px) * (s0.y - py) - (s2.y - py) * (s0.x - px)) * f.inv;
            float w2 = 1 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            // Perspective-correct weights.
            const float a = w0 / s0.z, b = w1 / s1.z, c = w2 / s2.z;
            const float sum = a + b + c;
            const float z = 1.0f / sum;
            float& d = target.DepthAt(x, y);
            if (z >= d) continue;
            d = z;
            w0 = a * z;
            w1 = b * z;
            w2 = c * z;
            const V3 n = Normalize(f.n0 * w0 + f.n1 * w1 + f.n2 * w2);
            const V3 p = f.p0 * w0 + f.p1 * w1 + f.p2 * w2;
            const V3 albedo = f.c0 * w0 + f.c1 * w1 + f.c2 * w2;
            const V3 lit = Shade(n, p, albedo, f.glossy, key, fill, target.camera, rules);
            std::uint8_t* q = target.image.At(x, y);
            q[0] = ToByte(lit.x);
            q[1] = ToByte(lit.y);
            q[2] = ToByte(lit.z);
        }
    }
}

// Triangle t set up to fill; false when it lies behind the eye or has no area.
bool SetUpFacet(const Triangle& t, const std::vector<V3>& screen, const std::vector<V3>& positions, const std::vector<V3>& normals,
                const std::vector<V3>& colours, const Topology& topology, const Camera& camera, const ShadingRules& rules,
                Facet& f) {
    const V3 s0 = screen[t.v[0]], s1 = screen[t.v[1]], s2 = screen[t.v[2]];
    if (s0.z <= 0 || s1.z <= 0 || s2.z <= 0) return false;
    const float area = (s1.x - s0.x) * (s2.y - s0.y) - (s1.y - s0.y) * (s2.x - s0.x);
    if (std::fabs(area) < rules.minArea) return false;
    f.s0 = s0;
    f.s1 = s1;
    f.s2 = s2;
    // Clamped in floating point first: far-off vertices must not overflow
    // the conversion to pixel indices.
    f.x0 = PixelIndex(std::floor(std::min({s0.x, s1.x, s2.x})), camera.width);
    f.x1 = PixelIndex(std::ceil(std::max({s0.x, s1.x, s2.x})), camera.width);
    f.y0 = PixelIndex(std::floor(std::min({s0.y, s1.y, s2.y})), camera.height);
    f.y1 = PixelIndex(std::ceil(std::max({s0.y, s1.y, s2.y})), camera.height);
    const Rgb own = TriangleColour(topology, t);
    const bool blended = SurfaceOf(t.material) == 0;
    const V3 flat{own.r, own.g, own.b};
    f.c0 = blended ? colours[t.v[0] * kSurfaces] : flat;
    f.c1 = blended ? colours[t.v[1] * kSurfaces] : flat;
    f.c2 = blended ? colours[t.v[2] * kSurfaces] : flat;
    f.glossy = t.material == Material::EyeWhite || t.material == Material::Iris || t.material == Material::Pupil ||
               t.material == Material::Lips;
    f.n0 = normals[t.v[0]];
    f.n1 = normals[t.v[1]];
    f.n2 = normals[t.v[2]];
    f.p0 = positions[t.v[0]];
    f.p1 = positions[t.v[1]];
    f.p2 = positions[t.v[2]];
    f.inv = 1.0f / area;
    return true;
}

Image RenderSamples(const std::vector<V3>& positions, const Topology* topology, const Camera& camera, int splat) {
    const ShadingRules rules;
    Target target(camera);
    Background(target.image);
    const ScreenView view(camera);
    std::vector<V3> screen(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) screen[i] = view.Project(positions[i]);
    if (topology == nullptr) {
        DrawSplats(screen, splat, rules, target);
        return std::move(target.image);
    }
    const V3 key = Normalize(rules.key);
    const V3 fill = Normalize(rules.fill);
    const std::vector<V3> normals = VertexNormals(positions, *topology);
    const std::vector<V3> colours = BlendedColours(positions.size(), *topology);
    for (const Triangle& t : topology->triangles) {
        Facet f;
        if (SetUpFacet(t, screen, positions, normals, colours, *topology, camera, rules, f)) FillFacet(f, key, fill, rules, target);
    }
    return std::move(target.image);
}

}  // namespace

}  // namespace Tavora::Tool
