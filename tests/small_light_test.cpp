// The Gouraud light of eight texels of the 16 × 16 perspective loops: by byte shuffles where each
// channel's rows over the lanes take one value or two adjacent ones, lane by lane otherwise,
// against the LightTable entries taken one at a time.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "perspective/small_light.h"

namespace {

using kx::lanes::Portable;
using kx::lanes::Sse2;

enum class Rows { One, TwoAdjacent, Spread };

struct Group {
    std::array<std::array<uint16_t, 8>, 3> rows;  // red, green, blue
    std::array<uint16_t, 8> texel;
};

// Rows of one channel over eight lanes: one value, two adjacent values (both present), or values
// two or more apart. The ends 0 and 31 come up often.
std::array<uint16_t, 8> channelRows(std::mt19937& rng, Rows kind) {
    std::array<uint16_t, 8> r{};
    const uint32_t pick = rng() % 8;
    switch (kind) {
    case Rows::One: {
        const uint16_t v = static_cast<uint16_t>(pick == 0 ? 0 : pick == 1 ? 31 : rng() % 32);
        r.fill(v);
        break;
    }
    case Rows::TwoAdjacent: {
        const uint16_t m = static_cast<uint16_t>(pick == 0 ? 0 : pick == 1 ? 30 : rng() % 31);
        for (auto& v : r) v = static_cast<uint16_t>(m + (rng() & 1));
        r[rng() % 4] = m, r[4 + rng() % 4] = static_cast<uint16_t>(m + 1);
        break;
    }
    case Rows::Spread: {  // half of the time three adjacent values, the nearest miss
        const uint16_t m = static_cast<uint16_t>(rng() % 30);
        const bool three = rng() & 1;
        for (auto& v : r) v = static_cast<uint16_t>(three ? m + rng() % 3 : rng() % 32);
        r[rng() % 4] = m, r[4 + rng() % 4] = static_cast<uint16_t>(three ? m + 2 : m + 2 + rng() % (30 - m));
        break;
    }
    }
    return r;
}

uint16_t litOne(const std::vector<uint8_t>& table, const Group& g, int k) {
    const uint16_t t = g.texel[k];
    return static_cast<uint16_t>((table[32 * g.rows[0][k] + (t >> 11)] << 11) |
                                 (table[1024 + 32 * g.rows[1][k] + ((t >> 6) & 31)] << 6) |
                                 table[2048 + 32 * g.rows[2][k] + (t & 31)]);
}

template <class L>
typename L::Vec lanesOf(const std::array<uint16_t, 8>& a) {
    return L::loadTwo(a.data());
}

struct Lit {
    std::array<uint16_t, 8> lanes;
};
template <class L>
Lit litBy(const std::vector<uint8_t>& table, const Group& g, bool dispatched) {
    const auto texel = lanesOf<L>(g.texel);
    const auto red = L::template srl<11>(texel), green = L::and_(L::template srl<6>(texel), L::splat(31)),
               blue = L::and_(texel, L::splat(31));
    const auto rr = lanesOf<L>(g.rows[0]), gr = lanesOf<L>(g.rows[1]), br = lanesOf<L>(g.rows[2]);
    Lit out{};
    L::storeTwo(out.lanes.data(), dispatched ? kx::gouraudLitLanes<L>(table.data(), rr, gr, br, red, green, blue)
                                             : kx::gouraudLitGathered<L>(table.data(), rr, gr, br, red, green, blue));
    return out;
}

// Every texel value once, in groups of eight, each group under rows of one kind per channel (all
// 27 combinations in turn), through a table of exactly its 3072 bytes whose entries differ from
// row to row and within a row, so that a lane given its neighbour's row, the wrong one of two rows
// or the wrong half of a row shows, and a read past the blue sub-table's last row leaves the table.
TEST(SmallLight, ShuffledAndLaneLookupsTakeEachLanesOwnRowAndEntry) {
    std::mt19937 rng(2316);
    std::vector<uint8_t> table(3072);
    for (auto& e : table) e = static_cast<uint8_t>(rng() & 31);
    int shuffled = 0, fellBack = 0;
    for (uint32_t start = 0; start < 65536; start += 8) {
        const uint32_t combo = (start / 8) % 27;
        const Rows kinds[3] = {Rows(combo % 3), Rows(combo / 3 % 3), Rows(combo / 9)};
        Group g{};
        for (int c = 0; c < 3; ++c) g.rows[c] = channelRows(rng, kinds[c]);
        for (uint32_t k = 0; k < 8; ++k) g.texel[k] = static_cast<uint16_t>((start + k) * 40503u);  // every value once
        const bool allowed = kinds[0] != Rows::Spread && kinds[1] != Rows::Spread && kinds[2] != Rows::Spread;

        const Lit portable = litBy<Portable>(table, g, true), gathered = litBy<Sse2>(table, g, false),
                  dispatched = litBy<Sse2>(table, g, true);
        for (int k = 0; k < 8; ++k) {
            const uint16_t want = litOne(table, g, k);
            ASSERT_EQ(portable.lanes[k], want) << "portable, texel " << std::hex << g.texel[k];
            ASSERT_EQ(gathered.lanes[k], want) << "gathered, texel " << std::hex << g.texel[k];
            ASSERT_EQ(dispatched.lanes[k], want) << "dispatched, texel " << std::hex << g.texel[k];
        }
        if (!kx::hostShufflesBytes) continue;
        const auto texel = lanesOf<Sse2>(g.texel);
        __m128i lit = _mm_setzero_si128();
        const bool took = kx::gouraudLitShuffled(table.data(), lanesOf<Sse2>(g.rows[0]), lanesOf<Sse2>(g.rows[1]),
                                                 lanesOf<Sse2>(g.rows[2]), _mm_srli_epi16(texel, 11),
                                                 _mm_and_si128(_mm_srli_epi16(texel, 6), _mm_set1_epi16(31)),
                                                 _mm_and_si128(texel, _mm_set1_epi16(31)), lit);
        ASSERT_EQ(took, allowed) << "kinds " << int(kinds[0]) << int(kinds[1]) << int(kinds[2]);
        Lit direct{};
        _mm_storeu_si128(reinterpret_cast<__m128i*>(direct.lanes.data()), lit);
        if (took) {
            for (int k = 0; k < 8; ++k)
                ASSERT_EQ(direct.lanes[k], litOne(table, g, k)) << "shuffled, texel " << std::hex << g.texel[k];
        }
        (took ? shuffled : fellBack) += 1;
    }
    if (kx::hostShufflesBytes) {
        // Both outcomes came up (8 of the 27 combinations have no spread channel).
        EXPECT_GT(shuffled, 2000);
        EXPECT_GT(fellBack, 4000);
    }
}

}  // namespace
