// The SSE2 lane backend against the portable reference, operation by operation, and the staging
// line layout.
#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <random>
#include <vector>

#include "rasterizers/packed_lanes.h"

namespace {

using kx::lanes::Portable;
using kx::lanes::Sse2;

struct Pair {
    Portable::Vec portable;
    Sse2::Vec sse2;
};

// Gives both backends the same four words, so a later difference can only come from the operation
// under test.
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
    // The index walks the ten edges in a scrambled order: i = 3 gives 21 % 10 = 1, i = 4 gives 29
    // % 10 = 9, the value 31. The lanes below read up to i + 9, so cases 0 to 30 hold edge values
    // only, and from case 40 on all are random.
    auto value = [&](int32_t i) { return i < 40 ? edges[(i * 7 + (i >> 2)) % 10] : uint16_t(random()); };
    for (int32_t i = 0; i < 4000; ++i) {
        const Pair a = make(value(i), value(i + 1), value(i + 2), value(i + 3));
        const Pair b = make(value(i + 5), value(i + 6), value(i + 7), value(i + 9));
        // A mask lane is all ones or all zeros. Lane 2 is fixed on and lane 3 fixed off, so each
        // case takes both sides of select. The order in which the arguments draw from the
        // generator is up to the compiler, but both backends still receive the same words.
        const Pair m = make(random() & 1 ? 0xFFFF : 0, random() & 1 ? 0xFFFF : 0, 0xFFFF, 0);
// Evaluates one expression twice, with L, A, B and M standing for the portable backend and then
// for SSE2, and compares the four lanes. The expression has to reach its operations through L. On
// a mismatch its own text is printed with the case number.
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
        // Equal operands are rare among random words, so A against itself makes sure the all-equal
        // result is compared in each case.
        KX_SAME(L::cmpeq(A, A));
        KX_SAME(L::cmpgt(A, B));
        KX_SAME(L::select(M, A, B));
        KX_SAME(L::subsu(A, B));
        KX_SAME(L::subsu(A, A));
        KX_SAME(L::splat(L::lane(A, 2)));
        KX_SAME(L::template sll32<16>(A));
        KX_SAME(L::template sll32<3>(A));
        KX_SAME(L::template broadcast<1>(A));
        KX_SAME(L::template broadcast<3>(A));
        // The cast to uint32_t comes before the shift because a 16-bit lane would otherwise be
        // promoted to int, where 0x8000 << 16 does not fit.
        KX_SAME(L::words(uint32_t(L::lane(A, 0)) << 16 | L::lane(A, 3), uint32_t(L::lane(B, 1)) << 16 | L::lane(B, 2)));
#undef KX_SAME
    }
}

TEST(PackedLanes, KnownLaneResults) {
    // Low multiply wraps, high multiply is signed.
    const auto lo = Portable::mullo(Portable::splat(0x1F00), Portable::splat(8));
    EXPECT_EQ(lo.lane[0], 0xF800);
    const auto hi = Portable::mulhi(Portable::set(0x8000, 0x7FFF, 0xFFFF, 0x1F00), Portable::splat(0x7F80));
    // The product is -1069547520, and its high half is -16320, stored as 0xC040. An unsigned
    // multiply would give +16320 here.
    EXPECT_EQ(hi.lane[0], uint16_t((-32768 * 0x7F80) >> 16));
    EXPECT_EQ(hi.lane[1], (0x7FFF * 0x7F80) >> 16);
    EXPECT_EQ(hi.lane[2], 0xFFFF);  // -1 × positive: -1 after the arithmetic shift
    EXPECT_EQ(hi.lane[3], (0x1F00 * 0x7F80) >> 16);
    const auto wrap = Portable::add(Portable::splat(0xFFFF), Portable::splat(2));
    EXPECT_EQ(wrap.lane[3], 1);
}

// The two-group operations and the wide depth lanes the textured fetch and compositing stages
// use, on all eight lanes.
TEST(PackedLanes, Sse2MatchesPortableOnEightLanesAndWideLanes) {
    std::mt19937 random(8);
    const int32_t wideEdges[] = {0, -1, 0x7FFFFFFF, INT32_MIN, 0x0000FFFF, 0x00010000, -65536, 0x7FFF8000};
    for (int32_t i = 0; i < 2000; ++i) {
        alignas(16) uint16_t a[8], b[8];
        // Even cases keep a within 0x7FFD to 0x8000, where the signed value jumps from 32767 to
        // -32768, so a comparison that treated lanes as unsigned would show.
        for (auto& v : a) v = (i & 1) ? uint16_t(random()) : uint16_t(0x8000 - (random() & 3));
        for (auto& v : b) v = uint16_t(random());
        int32_t w[8];
        // The first eight cases rotate the edge list by one place each, so every edge value visits
        // each of the eight wide lanes.
        for (int k = 0; k < 8; ++k) w[k] = i < 8 ? wideEdges[(i + k) % 8] : int32_t(random());
        // The argument only carries the backend's type. The generic lambda runs the same
        // operations for each backend on the same a, b and w, and returns the results as plain
        // words that can be compared.
        const auto results = [&](auto backend) {
            using L = decltype(backend);
            const auto A = L::loadTwo(a), B = L::loadTwo(b);
            const auto lo = L::wideSet(w[0], w[1], w[2], w[3]), hi = L::wideSet(w[4], w[5], w[6], w[7]);
            const auto sum = L::wideAdd(lo, L::wideSplat(w[4]));
            const typename L::Vec outputs[] = {
                L::add(A, B), L::mulhi(A, B), L::select(L::cmpgt(A, B), A, B), L::joinGroups(A, B),
                L::template insert<5>(A, b[2]), L::highHalves(lo, hi), L::load(a), L::highHalves(sum, sum),
            };
            // Eight words for each result and one more for the wide sum.
            std::vector<uint16_t> out(8 * std::size(outputs) + 1);
            for (size_t n = 0; n < std::size(outputs); ++n) L::storeTwo(&out[8 * n], outputs[n]);
            // highHalves drops the low 16 bits of each wide lane, so the low half of the first sum
            // is compared separately here.
            out.back() = uint16_t(L::wideFirst(sum));
            return out;
        };
        ASSERT_EQ(results(Portable{}), results(Sse2{})) << "case " << i;
    }
    // Known values: the high halves of the wide lanes, exactly, and a join of two groups.
    const auto h = Portable::highHalves(Portable::wideSet(0x7FFF0000, -1, INT32_MIN, 0x12345678),
                                        Portable::wideSplat(0x00010000));
    // Lanes 0 to 3 come from the first argument and lanes 4 to 7 from the second. The halves are
    // cut off without rounding: 0x12345678 gives 0x1234.
    EXPECT_EQ(h.lane[0], 0x7FFF);
    EXPECT_EQ(h.lane[1], 0xFFFF);
    EXPECT_EQ(h.lane[2], 0x8000);
    EXPECT_EQ(h.lane[3], 0x1234);
    EXPECT_EQ(h.lane[7], 1);
    const auto j = Portable::joinGroups(Portable::set(1, 2, 3, 4), Portable::set(5, 6, 7, 8));
    EXPECT_EQ(j.lane[4], 5);
    EXPECT_EQ(j.lane[7], 8);
}

TEST(PackedLanes, StagingEntriesShareTheFramePositionInTheirGroup) {
    // The 8-byte alignment puts row[0] at the start of a four-pixel group, so start = 0 to 3 tries
    // each lane a frame row can begin in. The highest pixel used is 3 + 38, well inside the 64.
    alignas(8) uint16_t row[64];
    for (int32_t start = 0; start < 4; ++start)
        for (int32_t first = 0; first < 20; ++first)
            for (int32_t end = first + 1; end < 40; ++end) {
                uint16_t* frameRow = row + start;
                for (int32_t x = first; x < end; ++x) {
                    const uint16_t* entry = kx::stagingEntry(frameRow + end, end, x);
                    ASSERT_EQ(kx::laneOf(entry), kx::laneOf(frameRow + x));
                    ASSERT_GE(entry, kx::StagingLine);
                    // Whole groups are read and written, so all four words of the entry's group
                    // must lie in the buffer, not just the entry itself.
                    ASSERT_LE(kx::groupOf(const_cast<uint16_t*>(entry)) + 4, kx::StagingLine + kx::kStagingPixels + 8);
                }
            }
    // The widest span still fits with its end groups.
    const auto* endAddress = reinterpret_cast<const uint16_t*>(uintptr_t(0x10006));
    uint16_t* widestFirst = kx::stagingEntry(endAddress, kx::kStagingPixels, 0);
    EXPECT_GE(kx::groupOf(widestFirst), kx::StagingLine);
}

}  // namespace
