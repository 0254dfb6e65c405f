// The eight-lane spans of the solid fillers (and their sixteen-lane AVX2 form, where the processor
// has it) against the spans as described: every member, row by row, at every alignment of the
// frame and depth rows within 32 bytes, span start and length, over random frame and depth
// contents, with guard words around both rows; and the partial vectors of both lane backends.
// The AVX2 span's lane helpers that the compiler leaves calls are themselves compiled for AVX2, as
// the span is: the note on the ABI of 256-bit values without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "entry/cpu_features.h"
#include "rasterizers/solid_fillers.h"
#include "rasterizers/solid_lanes_avx2.h"

namespace {

using namespace kx;

constexpr uint16_t kGuard = 0xA5A5;
constexpr int32_t kGuardWords = 16;
constexpr int32_t kRowWords = 96;  // the widest span below, plus every start

// A frame row and a depth row in 32-byte aligned storage, each starting `offset` words past an
// aligned address, with guards before and after.
struct Rows {
    alignas(32) uint16_t frame[kGuardWords * 2 + kRowWords + 16];
    alignas(32) uint16_t depth[kGuardWords * 2 + kRowWords + 16];
    int32_t frameOffset, depthOffset;

    uint16_t* frameRow() { return frame + kGuardWords + frameOffset; }
    uint16_t* depthRow() { return depth + kGuardWords + depthOffset; }
};

template <SolidFeatures F, class L, SolidSpanForm S>
void drawRow(Rows& rows, const SpanState& given, int32_t first, int32_t end) {
    using Family = SolidFamily<F, L, S>;
    typename Family::State s{};  // a solid state of L's lanes, or the SpanState
    static_cast<SpanState&>(s) = given;
    s.frameRow = reinterpret_cast<uint8_t*>(rows.frameRow());
    s.depthRow = reinterpret_cast<uint8_t*>(rows.depthRow());
    if constexpr (Family::kRamps) prepareRamps<L>(s);
    Family::Rows::drawSpan(s, first, end);
}
// The same on sixteen AVX2 lanes, compiled for AVX2 as the device's AVX2 fillers are; run only
// where the processor has AVX2.
template <SolidFeatures F>
[[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::flatten]] void drawRowAvx2(Rows& rows, const SpanState& s, int32_t first, int32_t end) {
    drawRow<F, lanes::SolidAvx2, SolidSpanForm::Eight>(rows, s, first, end);
}
const bool kAvx2 = hostSupportsAvx2();

// One member: many seeded spans drawn through the reference (the spans as described, portable
// lanes) and through the eight-lane spans on both backends, compared word for word over the
// storage of both rows, guards included.
template <int K>
void compareMember(std::mt19937& random) {
    constexpr SolidFeatures F = SolidMembers[K].features;
    std::uniform_int_distribution<uint32_t> any;
    int32_t changed = 0, spans = 0;
    for (int32_t frameOffset = 0; frameOffset < 16; ++frameOffset)
        for (int32_t first = 0; first < 24; ++first)
            for (int32_t length = 1; length <= 64; length += (length < 20 ? 1 : 7)) {
                const int32_t end = first + length;
                Rows start{};
                start.frameOffset = frameOffset;
                start.depthOffset = int32_t(any(random) % 16);
                for (uint16_t& w : start.frame) w = kGuard;
                for (uint16_t& w : start.depth) w = kGuard;
                const uint32_t depthBase = any(random) % 60000;
                for (int32_t x = 0; x < kRowWords; ++x) {
                    start.frameRow()[x] = uint16_t(any(random));
                    start.depthRow()[x] = uint16_t(depthBase + any(random) % 1400);
                }
                SolidState s{};
                s.uv = any(random);
                s.uvPixelStep = any(random);
                s.lightRG = any(random);
                s.lightRGPixelStep = any(random);
                // Every fourth span keeps its colour lanes along the row (a face shaded only from
                // top to bottom), which the smooth members draw as one colour.
                if (any(random) % 4 == 0) s.uvPixelStep = 0, s.lightRGPixelStep &= 0xFFFF0000u;
                s.solidColour = any(random) & 0xFFFF;
                s.opacity = any(random) & 0xFF;
                // Mostly depths near the stored ones, rising or falling a few units per pixel
                // (passes and fails mixed); sometimes anything, wrapping.
                const bool wild = any(random) % 8 == 0;
                s.z = fromRaw(int32_t(wild ? any(random) : ((depthBase + any(random) % 1400) << 16) + (any(random) & 0xFFFF)));
                s.zPixelStep = fromRaw(wild ? int32_t(any(random)) : int32_t(any(random) % (1 << 20)) - (1 << 19));
                if (any(random) % 8 == 0) s.zPixelStep = fromRaw(0);

                Rows reference = start, eightSse2 = start, eightPortable = start, sixteenAvx2 = start;
                drawRow<F, lanes::Portable, SolidSpanForm::Groups>(reference, s, first, end);
                drawRow<F, lanes::Sse2, SolidSpanForm::Eight>(eightSse2, s, first, end);
                drawRow<F, lanes::Portable, SolidSpanForm::Eight>(eightPortable, s, first, end);
                if (kAvx2) drawRowAvx2<F>(sixteenAvx2, s, first, end);
                else sixteenAvx2 = reference;
                const auto same = [](const Rows& a, const Rows& b) {
                    return std::equal(std::begin(a.frame), std::end(a.frame), std::begin(b.frame)) &&
                           std::equal(std::begin(a.depth), std::end(a.depth), std::begin(b.depth));
                };
                for (const auto& [name, got] : {std::pair{"SSE2", &eightSse2}, std::pair{"portable", &eightPortable},
                                                std::pair{"AVX2", &sixteenAvx2}}) {
                    if (!same(reference, *got)) {
                        std::ostringstream text;
                        text << SolidMembers[K].name << " eight lanes (" << name << ") differ: frame offset " << frameOffset
                             << " depth offset " << start.depthOffset << " first " << first << " end " << end << std::hex
                             << " uv " << s.uv << " step " << s.uvPixelStep << " lightRG " << s.lightRG << " step "
                             << s.lightRGPixelStep << " z " << s.z.raw << " step " << s.zPixelStep.raw;
                        FAIL() << text.str();
                    }
                }
                ++spans;
                if (!same(reference, start)) ++changed;
            }
    // Most spans must have drawn something, or the comparison shows little.
    EXPECT_GT(changed, spans * 8 / 10) << SolidMembers[K].name;
}

TEST(SolidEightLaneSpans, MatchTheSpansAsDescribedForEveryMember) {
    std::mt19937 random(20261224);
    [&]<int... K>(std::integer_sequence<int, K...>) { (compareMember<K>(random), ...); }(std::make_integer_sequence<int, kSolidMemberCount>{});
}

// The partial vectors touch only lanes 0 … n − 1 and agree between the backends.
TEST(SolidEightLaneSpans, PartialVectorsTouchOnlyTheirLanes) {
    alignas(16) uint16_t source[24], target[24], expected[24];
    for (int i = 0; i < 24; ++i) source[i] = uint16_t(0x1111 * (i % 15) + i);
    for (int offset = 0; offset < 8; ++offset)
        for (int n = 0; n <= 7; ++n) {
            const auto loaded = lanes::Sse2::loadPart(source + offset, n);
            const auto reference = lanes::Portable::loadPart(source + offset, n);
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(lanes::Sse2::lane(loaded, k), lanes::Portable::lane(reference, k)) << offset << " " << n << " " << k;
            for (int i = 0; i < 24; ++i) target[i] = expected[i] = kGuard;
            lanes::Sse2::storePart(target + offset, lanes::Sse2::loadTwo(source + 8), n);
            for (int k = 0; k < n; ++k) expected[offset + k] = source[8 + k];
            EXPECT_TRUE(std::equal(target, target + 24, expected)) << "store at " << offset << " of " << n;
        }
}

}  // namespace
