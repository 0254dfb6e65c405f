// The SSE2 lane backend against the portable reference, operation by operation, and the staging
// line layout.
#include <gtest/gtest.h>

#include <random>

#include "rasterizers/packed_lanes.h"

namespace {

using kx::lanes::Portable;
using kx::lanes::Sse2;

struct Pair {
    Portable::Vec portable;
    Sse2::Vec sse2;
};

Pair make(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { return {Portable::set(a, b, c, d), Sse2::set(a, b, c, d)}; }

// Both results as four lanes, with the high half of the SSE2 register required to stay clean
// where the operation cannot touch it.
std::array<uint16_t, 4> lanesOf(Portable::Vec v) { return {v.lane[0], v.lane[1], v.lane[2], v.lane[3]}; }
std::array<uint16_t, 4> lanesOf(Sse2::Vec v) {
    return {Sse2::lane(v, 0), Sse2::lane(v, 1), Sse2::lane(v, 2), Sse2::lane(v, 3)};
}

TEST(PackedLanes, Sse2MatchesPortableOperationByOperation) {
    std::mt19937 random(42);
    // Edge values first, then random ones.
    const uint16_t edges[] = {0, 1, 2, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0x1F00, 0xF800, 31};
    auto value = [&](int32_t i) { return i < 40 ? edges[(i * 7 + (i >> 2)) % 10] : uint16_t(random()); };
    for (int32_t i = 0; i < 4000; ++i) {
        const Pair a = make(value(i), value(i + 1), value(i + 2), value(i + 3));
        const Pair b = make(value(i + 5), value(i + 6), value(i + 7), value(i + 9));
        const Pair m = make(random() & 1 ? 0xFFFF : 0, random() & 1 ? 0xFFFF : 0, 0xFFFF, 0);
#define KX_SAME(expr)                                                                                  \
    do {                                                                                               \
        using L = Portable;                                                                            \
        const auto p = lanesOf([&] { const auto A = a.portable, B = b.portable, M = m.portable; (void)B; (void)M; return expr; }()); \
        using L2 = Sse2;                                                                               \
        const auto s = lanesOf([&] { using L = L2; const auto A = a.sse2, B = b.sse2, M = m.sse2; (void)B; (void)M; return expr; }()); \
        ASSERT_EQ(p, s) << #expr << " on case " << i;                                                  \
        (void)sizeof(L);                                                                               \
    } while (0)
        KX_SAME(L::add(A, B));
        KX_SAME(L::sub(A, B));
        KX_SAME(L::mullo(A, B));
        KX_SAME(L::mulhi(A, B));
        KX_SAME(L::and_(A, B));
        KX_SAME(L::or_(A, B));
        KX_SAME(L::xor_(A, B));
        KX_SAME(L::andnot(A, B));
        KX_SAME(L::template srl<5>(A));
        KX_SAME(L::template srl<15>(A));
        KX_SAME(L::template sll<3>(A));
        KX_SAME(L::template sll<11>(A));
        KX_SAME(L::template sra<4>(A));
        KX_SAME(L::cmpeq(A, B));
        KX_SAME(L::cmpeq(A, A));
        KX_SAME(L::cmpgt(A, B));
        KX_SAME(L::select(M, A, B));
        KX_SAME(L::splat(L::lane(A, 2)));
#undef KX_SAME
    }
}

TEST(PackedLanes, KnownLaneResults) {
    // Low multiply wraps, high multiply is signed.
    const auto lo = Portable::mullo(Portable::splat(0x1F00), Portable::splat(8));
    EXPECT_EQ(lo.lane[0], 0xF800);
    const auto hi = Portable::mulhi(Portable::set(0x8000, 0x7FFF, 0xFFFF, 0x1F00), Portable::splat(0x7F80));
    EXPECT_EQ(hi.lane[0], uint16_t((-32768 * 0x7F80) >> 16));
    EXPECT_EQ(hi.lane[1], (0x7FFF * 0x7F80) >> 16);
    EXPECT_EQ(hi.lane[2], 0xFFFF);  // -1 × positive: -1 after the arithmetic shift
    EXPECT_EQ(hi.lane[3], (0x1F00 * 0x7F80) >> 16);
    const auto wrap = Portable::add(Portable::splat(0xFFFF), Portable::splat(2));
    EXPECT_EQ(wrap.lane[3], 1);
}

TEST(PackedLanes, StagingEntriesShareTheFramePositionInTheirGroup) {
    alignas(8) uint16_t row[64];
    for (int32_t start = 0; start < 4; ++start)
        for (int32_t first = 0; first < 20; ++first)
            for (int32_t end = first + 1; end < 40; ++end) {
                uint16_t* frameRow = row + start;
                for (int32_t x = first; x < end; ++x) {
                    const uint16_t* entry = kx::stagingEntry(frameRow + end, end, x);
                    ASSERT_EQ(kx::laneOf(entry), kx::laneOf(frameRow + x));
                    ASSERT_GE(entry, kx::StagingLine);
                    ASSERT_LE(kx::groupOf(const_cast<uint16_t*>(entry)) + 4, kx::StagingLine + kx::kStagingPixels + 8);
                }
            }
    // The widest span still fits with its end groups.
    const auto* endAddress = reinterpret_cast<const uint16_t*>(uintptr_t(0x10006));
    uint16_t* widestFirst = kx::stagingEntry(endAddress, kx::kStagingPixels, 0);
    EXPECT_GE(kx::groupOf(widestFirst), kx::StagingLine);
}

}  // namespace
