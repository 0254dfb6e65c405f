// The span loop of the scalar affine members: the SSE2 lanes, the portable lanes and (where the
// processor has it) the sixteen AVX2 lanes against a pixel-by-pixel model of the span, on seeded
// random spans at every row alignment, start and length. Whole triangles of both processor forms
// against the reference entries: packed_processor_forms_test.cpp; the chosen entries against
// their references: member_references_test.cpp.
// The AVX2 span below takes lane helpers that are always_inline: no 256-bit value passes through a
// call, whatever the note on that ABI says.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "entry/cpu_features.h"
#include "rasterizers/affine_scalar_spans.h"
#include "rasterizers/packed_lanes_avx2.h"
#include "tests/textured_test_support.h"

namespace {

using kx::MemberId;

constexpr auto kScalarMembers = kx::familyMembers<kx::SpanFamily::Scalar>();
const bool kAvx2 = kx::hostSupportsAvx2();

// The span as the member's rule states it, one pixel after the other.
template <kx::MemberFeatures F>
void modelSpan(const kx::SpanState& s, int32_t first, int32_t end) {
    uint16_t* frame = reinterpret_cast<uint16_t*>(s.frameRow);
    uint16_t* depth = reinterpret_cast<uint16_t*>(s.depthRow);
    uint32_t uv = s.uv, d = kx::raster.columnDitherBase[first & 7] ^ (s.ditherRow & 0xFF);
    int32_t z = s.z.raw;
    for (int32_t x = first; x < end; ++x) {
        const uint16_t incoming = static_cast<uint16_t>(static_cast<uint32_t>(z) >> 16);
        const bool passes = !F.usesDepth() || incoming > depth[x];
        const uint32_t index = F.dither ? kx::ditheredTexelIndex128(uv, static_cast<uint8_t>(d)) : kx::texelIndex128(uv);
        const uint16_t texel = s.texels[index];
        if (passes && texel != 0) {
            if (F.light == kx::Light::Face)
                frame[x] = static_cast<uint16_t>(s.lightRowR[texel >> 11] << 11 | s.lightRowG[(texel >> 6) & 31] << 6 |
                                                 s.lightRowB[texel & 31]);
            else
                frame[x] = texel;
            if (F.usesDepth()) depth[x] = incoming;
        }
        uv = (uv + s.uvPixelStep) & 0x7FFF7FFF;
        z = static_cast<int32_t>(static_cast<uint32_t>(z) + static_cast<uint32_t>(s.zPixelStep.raw));
        d ^= d >> 6;
    }
}

// One row of frame and depth with guard words around it, the row starting `offset` words past a
// 16-byte boundary.
struct Row {
    static constexpr int32_t kGuard = 24, kWidth = 64;
    alignas(16) uint16_t frame[kGuard * 2 + kWidth + 8];
    alignas(16) uint16_t depth[kGuard * 2 + kWidth + 8];
    int32_t offset = 0;
    uint16_t* pixels() { return frame + kGuard + offset; }
    uint16_t* depths() { return depth + kGuard + offset; }
    bool operator==(const Row& o) const {
        return std::equal(std::begin(frame), std::end(frame), o.frame) && std::equal(std::begin(depth), std::end(depth), o.depth);
    }
};

template <kx::MemberFeatures F, class L>
void drawSpan(kx::SpanState s, Row& row, int32_t first, int32_t end) {
    s.frameRow = reinterpret_cast<uint8_t*>(row.pixels());
    s.depthRow = reinterpret_cast<uint8_t*>(row.depths());
    kx::AffineSpans<kx::SpanFamily::Scalar, F, L>::drawSpan(s, first, end);
}
// The same on sixteen AVX2 lanes, compiled for AVX2 as the device's AVX2 entries are; run only
// where the processor has AVX2.
template <kx::MemberFeatures F>
[[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::flatten]] void drawSpanAvx2(kx::SpanState s, Row& row, int32_t first, int32_t end) {
    s.frameRow = reinterpret_cast<uint8_t*>(row.pixels());
    s.depthRow = reinterpret_cast<uint8_t*>(row.depths());
    kx::AffineSpans<kx::SpanFamily::Scalar, F, kx::lanes::Avx2>::drawSpan(s, first, end);
}

// Spans of every start 0..15 and length 1..44 (walkSpans draws no empty one; up to five groups of
// eight after the first, so that the AVX2 loop draws its odd group of eight and its sixteen-lane
// groups) at every row alignment within 16 bytes, with random coordinates, steps, dither rows and
// depths (a quarter of them equal to the incoming depth, a quarter one above or below it).
template <MemberId M>
void checkSpans(std::mt19937& rng) {
    constexpr kx::MemberFeatures F = kx::featuresOf(M);
    kxtest::TestFrame frame{8, 8};
    auto material = kxtest::randomTexture(rng, 128, 0, 255);
    int64_t drawn = 0, equalDepths = 0;
    for (int32_t offset = 0; offset < 8; ++offset)
        for (int32_t first = 0; first < 16; ++first)
            for (int32_t length = 1; length <= 44; ++length) {
                kx::SpanState s{};
                s.texels = material->texels.data();
                s.uv = rng() & 0x7FFF7FFF;
                // Steps from tiny to several texels a pixel, either direction.
                s.uvPixelStep = (rng() >> (rng() % 24)) & 0x7FFF7FFF;
                s.z = kx::fromRaw(static_cast<int32_t>(rng()));
                s.zPixelStep = kx::fromRaw(static_cast<int32_t>(rng()) >> (8 + rng() % 20));
                s.ditherRow = rng();
                const uint8_t* light = kx::raster.LightTable;
                s.lightRowR = light + 32 * (rng() % 32);
                s.lightRowG = light + 1024 + 32 * (rng() % 32);
                s.lightRowB = light + 2048 + 32 * (rng() % 32);
                Row model, sse2, portable, avx2;
                model.offset = offset;
                for (auto& w : model.frame) w = static_cast<uint16_t>(rng());
                for (int32_t i = 0; i < int32_t(std::size(model.depth)); ++i) {
                    const int32_t x = i - Row::kGuard - offset;
                    const uint16_t incoming = kx::highBits(
                        kx::fromRaw(kx::wrapAdd(s.z.raw, kx::wrapMul(s.zPixelStep.raw, x - first))));
                    switch (rng() % 4) {
                    case 0:
                        model.depth[i] = incoming;
                        equalDepths += x >= first && x < first + length;
                        break;
                    case 1: model.depth[i] = static_cast<uint16_t>(incoming + ((rng() & 1) ? 1 : -1)); break;
                    default: model.depth[i] = static_cast<uint16_t>(rng()); break;
                    }
                }
                sse2 = portable = avx2 = model;
                const Row before = model;
                s.frameRow = reinterpret_cast<uint8_t*>(model.pixels());
                s.depthRow = reinterpret_cast<uint8_t*>(model.depths());
                modelSpan<F>(s, first, first + length);
                drawSpan<F, kx::lanes::Sse2>(s, sse2, first, first + length);
                drawSpan<F, kx::lanes::Portable>(s, portable, first, first + length);
                if (kAvx2) drawSpanAvx2<F>(s, avx2, first, first + length);
                ASSERT_TRUE(portable == model) << kx::memberOf(M).name << " portable, offset " << offset << " first "
                                               << first << " length " << length;
                ASSERT_TRUE(sse2 == model) << kx::memberOf(M).name << " SSE2, offset " << offset << " first " << first
                                           << " length " << length;
                if (kAvx2) {
                    ASSERT_TRUE(avx2 == model) << kx::memberOf(M).name << " AVX2, offset " << offset << " first "
                                               << first << " length " << length;
                }
                for (size_t i = 0; i < std::size(model.frame); ++i) drawn += model.frame[i] != before.frame[i];
            }
    EXPECT_GT(drawn, 20000) << kx::memberOf(M).name << " drew next to nothing";
    EXPECT_GT(equalDepths, 20000) << kx::memberOf(M).name;
}

TEST(ScalarLanes, SpansMatchThePixelRuleAtEveryAlignmentStartAndLength) {
    std::mt19937 rng(20261224);
    [&]<size_t... I>(std::index_sequence<I...>) {
        (checkSpans<kScalarMembers[I]>(rng), ...);
    }(std::make_index_sequence<std::size(kScalarMembers)>{});
}

}  // namespace
