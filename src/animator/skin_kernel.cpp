#include "animator/skin_kernel.h"

#include <algorithm>
#include <cstddef>

namespace Tavora {

namespace {
// Float pools beyond this size (more than a core's own caches hold) are
// streamed from memory, and the kernels prefetch them.
constexpr std::size_t kPrefetchBytes = 1 << 20;

bool ProcessorHasAvx2() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// The damping table entries a * muscleCount + b the frame needs: the pair
// entries the batches read (both products of each) and the products the
// vertices left to SkinPosition read, each once, in increasing order. The
// table has at most 65536 entries, so they are marked in a table of their
// own and collected in order, rather than sorted.
std::vector<std::uint32_t> UsedDampingEntries(const Model& model, const SkinBatches& b) {
    const auto muscles = static_cast<std::uint32_t>(b.pullCount);
    std::vector<std::uint8_t> used(static_cast<std::size_t>(muscles) * muscles, 0);
    for (const SkinRun& run : b.runs) {
        const int n = run.influences;
        const int lanes = run.kind == BatchKind::General ? b.width : 1;
        const int step = BatchShorts(run.kind, b.width, n);
        const std::uint16_t* shorts = b.shorts.data() + run.shorts;
        for (std::uint32_t batch = 0; batch < run.batches; ++batch, shorts += step)
            for (const std::uint16_t* e = shorts + lanes * n; e < shorts + step; ++e) used[*e] = 1;
    }
    for (const SkinVertex& v : b.unbatched) {
        const MuscleInfluence* inf = model.influences.data() + v.firstInfluence;
        for (int i = 0; i < v.influenceCount; ++i)
            for (int k = 0; k < v.influenceCount; ++k)
                if (k != i)
                    used[static_cast<std::uint32_t>(inf[k].muscleIndex) * muscles +
                         static_cast<std::uint32_t>(inf[i].muscleIndex)] = 1;
    }
    std::vector<std::uint32_t> entries;
    for (std::uint32_t e = 0; e < used.size(); ++e)
        if (used[e] != 0) entries.push_back(e);
    return entries;
}

// Each of the 12 elements `lanes` times.
void StoreSplatted(const Math3D::Matrix43& m, int lanes, float* to) {
    for (int k = 0; k < 12; ++k)
        for (int l = 0; l < lanes; ++l) to[lanes * k + l] = m.m[k];
}
}  // namespace

int SkinKernel::WidestLanes() {
    static const int lanes = HaveSkinRuns8() && ProcessorHasAvx2() ? 8 : 4;
    return lanes;
}

void SkinKernel::Rebuild(const Model& model) {
    stale_ = true;  // until the whole layout stands: memory may run out on the way
    const int lanes = lanes_ == 8 && WidestLanes() == 8 ? 8 : lanes_ == 4 ? 4 : WidestLanes();
    BuildSkinBatches(model, lanes, batches_);
    const auto worlds = static_cast<std::size_t>(batches_.worldCount);
    const auto muscles = static_cast<std::size_t>(batches_.pullCount);
    worlds_.assign(static_cast<std::size_t>(WorldFloats(lanes)) * worlds, 0.0f);
    pulls_.assign(4 * muscles, 0.0f);
    splatPulls_.assign(3 * static_cast<std::size_t>(lanes) * muscles, 0.0f);
    damping_.assign(batches_.dampingTable ? 2 * muscles * muscles : 0, 0.0f);
    dampingEntries_ = batches_.dampingTable ? UsedDampingEntries(model, batches_) : std::vector<std::uint32_t>();
    StoreSplatted(Math3D::Identity43(), lanes, worlds_.data() + WorldFloats(lanes) * (worlds - 1));
    stale_ = false;
}

void SkinKernel::Write(const FrameInputs& in, float* out, int stride) {
    const int lanes = batches_.width;
    for (std::int32_t j = 0; j + 1 < batches_.worldCount; ++j)
        StoreSplatted(in.worlds[j], lanes, worlds_.data() + WorldFloats(lanes) * j);
    const auto muscles = static_cast<std::size_t>(batches_.pullCount);
    for (std::size_t m = 0; m < muscles; ++m) {
        const Math3D::Vec3 p = in.pulls[m];
        pulls_[4 * m] = p.x;
        pulls_[4 * m + 1] = p.y;
        pulls_[4 * m + 2] = p.z;
        float* splat = splatPulls_.data() + 3 * static_cast<std::size_t>(lanes) * m;
        for (int l = 0; l < lanes; ++l) {
            splat[l] = p.x;
            splat[lanes + l] = p.y;
            splat[2 * lanes + l] = p.z;
        }
    }
    // Entry a * muscles + b holds the product of (a, b), then that of (b, a).
    for (const std::uint32_t e : dampingEntries_) {
        const auto a = static_cast<int>(e / muscles), b = static_cast<int>(e % muscles);
        damping_[2 * static_cast<std::size_t>(e)] = DampingProduct(in, a, b);
        damping_[2 * static_cast<std::size_t>(e) + 1] = DampingProduct(in, b, a);
    }

    const SkinKernelInputs kernel{batches_.runs.data(), batches_.runs.size(), batches_.floats.data(),
                                  batches_.ints.data(), batches_.shorts.data(), worlds_.data(),
                                  pulls_.data(), splatPulls_.data(), damping_.data(), out, stride,
                                  batches_.floats.size() * sizeof(float) > kPrefetchBytes};
    if (lanes == 8)
        WriteSkinRuns8(kernel);
    else
        WriteSkinRuns4(kernel);

    FrameInputs rest = in;
    rest.damping = batches_.dampingTable ? damping_.data() : nullptr;
    for (const SkinVertex& v : batches_.unbatched) {
        const Math3D::Vec3 p = SkinPosition(v, rest);
        float* o = out + static_cast<std::ptrdiff_t>(stride) * v.outputIndex;
        o[0] = p.x;
        o[1] = p.y;
        o[2] = p.z;
    }
}

}  // namespace Tavora
