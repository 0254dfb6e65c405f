// Span routines of the scalar affine members (128 × 128 textures): the texel copied or shaded
// through the face-light rows of the LightTable, plain or dithered sampling, with or without depth.
// Per pixel: depth test, texel fetch (0 is transparent), write, then every pixel advances uv, z and
// the dither word whether it was drawn or not.
//
// The row is drawn eight pixels at a time on the lane backend L (packed_lanes.h): lane k of a group
// is pixel x + k. The texel coordinates, indices, depth test and the choice between the new and the
// old pixel run on eight lanes; the texels (and face-lit components) are read one lane at a time.
// The groups of a row end at its last pixel; the first group reaches back up to seven pixels
// before the span, whose pixels it leaves as they were.
#pragma once

#include <utility>

#include "rasterizers/affine_setup.h"
#include "rasterizers/packed_lanes.h"

namespace kx {

// The face-lit pixel of a texel: each component looked up in its LightTable row.
inline uint16_t faceLitTexel(const SpanState& s, uint16_t texel) {
    return static_cast<uint16_t>((s.lightRowR[texel >> 11] << 11) | (s.lightRowG[(texel >> 6) & 31] << 6) |
                                 s.lightRowB[texel & 31]);
}

// The dither bytes of the first eight pixels of a row starting from dither word d. Stepping
// d ^= d >> 6 eight times gives d back (over the bits, eight steps add the word shifted by 48), so
// pixel first + k uses byte k mod 8 of this list.
struct RowDither {
    uint16_t u[8];  // u offsets, signed, in 1/256 texel
    uint16_t v[8];  // v offsets, signed, in 1/256 texel
};
inline RowDither rowDither(uint32_t d) {
    RowDither r;
    for (int k = 0; k < 8; ++k, d = nextPixelDither(d)) {
        const uint8_t b = static_cast<uint8_t>(d);
        r.u[k] = static_cast<uint16_t>(ditherOffsetU(b));
        r.v[k] = static_cast<uint16_t>(ditherOffsetV(b));
    }
    return r;
}

template <MemberFeatures F, class L>
struct AffineSpans<SpanFamily::Scalar, F, L> {
    static constexpr bool kDepth = F.usesDepth();
    static constexpr bool kDither = F.dither;
    using V = typename L::Vec;
    using W = typename L::Wide;

    static void stepAccumulators(SpanState& s) { stepAffineAccumulators<F>(s); }

    // The running values of the eight lanes of a group and their steps from one group to the next.
    // u and v are the two 15-bit lanes of the packed coordinate: adding a packed step (whose guard
    // bits are clear) and clearing the guard bits steps each of them modulo 2^15. The 16-bit lanes
    // step them modulo 2^16 instead, which leaves bits 0-14 the same: the texel bits 8-14 are
    // taken from them, and the guard bit is cleared where a packed word is made again.
    struct Group {
        V u, v, uEight, vEight;
        V ditherU, ditherV;
        W zLow, zHigh, zEight;  // depth of lanes 0-3 and 4-7
    };

    // The group whose lane `before` is pixel `first` (d: the dither word of `first`).
    static Group start(const SpanState& s, uint32_t d, int32_t before) {
        const V lane = L::sub(L::loadTwo(kLaneNumbers), L::splat(static_cast<uint16_t>(before)));
        const uint16_t su = static_cast<uint16_t>(s.uvPixelStep & 0x7FFF);
        const uint16_t sv = static_cast<uint16_t>((s.uvPixelStep >> 16) & 0x7FFF);
        Group g{};
        g.u = L::add(L::splat(static_cast<uint16_t>(s.uv & 0x7FFF)), L::mullo(lane, L::splat(su)));
        g.v = L::add(L::splat(static_cast<uint16_t>((s.uv >> 16) & 0x7FFF)), L::mullo(lane, L::splat(sv)));
        g.uEight = L::splat(static_cast<uint16_t>(su * 8));
        g.vEight = L::splat(static_cast<uint16_t>(sv * 8));
        if constexpr (kDither) {
            // Lane 0 lies `before` pixels left of first: 8 - before steps on, the sequence being cyclic.
            for (int32_t k = (8 - before) & 7; k > 0; --k) d = nextPixelDither(d);
            const RowDither r = rowDither(d);
            g.ditherU = L::loadTwo(r.u);
            g.ditherV = L::loadTwo(r.v);
        }
        if constexpr (kDepth) {
            const int32_t z = s.z.raw, zs = s.zPixelStep.raw;
            g.zLow = L::wideAdd(L::wideSplat(z), L::wideSet(wrap_mul(zs, -before), wrap_mul(zs, 1 - before),
                                                            wrap_mul(zs, 2 - before), wrap_mul(zs, 3 - before)));
            g.zHigh = L::wideAdd(g.zLow, L::wideSplat(wrap_mul(zs, 4)));
            g.zEight = L::wideSplat(wrap_mul(zs, 8));
        }
        return g;
    }

    static void advance(Group& g) {
        g.u = L::add(g.u, g.uEight);
        g.v = L::add(g.v, g.vEight);
        if constexpr (kDepth) g.zLow = L::wideAdd(g.zLow, g.zEight), g.zHigh = L::wideAdd(g.zHigh, g.zEight);
    }

    // Texel indices of the eight lanes: row bits 8-14 of v, column bits 8-14 of u, each moved by
    // its dither offset (modulo 2^16, as the 32-bit sums of the packed word give in those bits).
    static V texelIndices(const Group& g) {
        V u = g.u, v = g.v;
        if constexpr (kDither) u = L::add(u, g.ditherU), v = L::add(v, g.ditherV);
        return L::or_(L::and_(L::template srl<1>(v), L::splat(0x3F80)), L::and_(L::template srl<8>(u), L::splat(0x7F)));
    }

    // The texels of the eight lanes, read one by one, and what the member writes for them.
    template <int... K>
    [[gnu::always_inline]] static void gather(std::integer_sequence<int, K...>, const SpanState& s,
                                              const uint16_t* index, V& texel, V& shaded) {
        const uint16_t* texels = s.texels;
        texel = L::zero();
        ((texel = L::template insert<K>(texel, texels[index[K]])), ...);
        if constexpr (F.light == Light::Face) {
            shaded = L::zero();
            ((shaded = L::template insert<K>(shaded, faceLitTexel(s, texels[index[K]]))), ...);
        } else {
            shaded = texel;
        }
    }

    // Draws the eight pixels at frame and depth (the depth row only in depth members); in a
    // partial group the first `before` lanes keep their pixel and depth.
    template <bool kPartial>
    [[gnu::always_inline]] static void drawGroup(const SpanState& s, const Group& g, uint16_t* frame, uint16_t* depth,
                                                 int32_t before = 0) {
        alignas(16) uint16_t index[8];
        L::storeTwo(index, texelIndices(g));
        V texel, shaded;
        gather(std::make_integer_sequence<int, 8>{}, s, index, texel, shaded);
        V hidden = L::cmpeq(texel, L::zero());
        if constexpr (kPartial)
            hidden = L::or_(hidden, L::cmpgt(L::splat(static_cast<uint16_t>(before)), L::loadTwo(kLaneNumbers)));
        if constexpr (kDepth) {
            const V incoming = L::highHalves(g.zLow, g.zHigh);
            const V stored = L::loadTwo(depth);
            // Saturating differences are zero exactly where the test fails.
            V fail;
            if constexpr (F.depth == Depth::PassGreaterOrEqual)
                fail = L::xor_(L::cmpeq(L::subsu(stored, incoming), L::zero()), L::splat(0xFFFF));
            else fail = L::cmpeq(L::subsu(incoming, stored), L::zero());
            hidden = L::or_(hidden, fail);
            L::storeTwo(depth, L::select(hidden, stored, incoming));
        }
        L::storeTwo(frame, L::select(hidden, L::loadTwo(frame), shaded));
    }

    // The first group of a span near column 0, whose lanes before `first` would lie left of the
    // row: the same body on a copy of the pixels from first on.
    static void drawCopied(const SpanState& s, const Group& g, uint16_t* frame, uint16_t* depth, int32_t before) {
        alignas(16) uint16_t pixels[8] = {}, depths[8] = {};
        for (int32_t k = before; k < 8; ++k) {
            pixels[k] = frame[k - before];
            if constexpr (kDepth) depths[k] = depth[k - before];
        }
        drawGroup<true>(s, g, pixels, depths, before);
        for (int32_t k = before; k < 8; ++k) {
            frame[k - before] = pixels[k];
            if constexpr (kDepth) depth[k - before] = depths[k];
        }
    }

    // The groups end at `end`; the first one starts up to seven pixels left of `first`, inside the
    // row where it can (those pixels are read and written back as they were), on a copy otherwise.
    // first < end, as walkSpans calls it.
    static void drawSpan(SpanState& s, int32_t first, int32_t end) {
        uint16_t* row = reinterpret_cast<uint16_t*>(s.frameRow);
        uint16_t* depthRow = reinterpret_cast<uint16_t*>(s.depthRow);
        int32_t x = end - 8 * ((end - first + 7) / 8);
        const int32_t before = first - x;
        Group g = start(s, kDither ? firstPixelDither(s, first) : 0, before);
        if (x >= 0) drawGroup<true>(s, g, row + x, kDepth ? depthRow + x : nullptr, before);
        else drawCopied(s, g, row + first, kDepth ? depthRow + first : nullptr, before);
        for (x += 8; x < end; x += 8) {
            advance(g);
            drawGroup<false>(s, g, row + x, kDepth ? depthRow + x : nullptr);
        }
    }

    static void span(SpanState& s) { walkSpans<AffineSpans>(s); }

    alignas(16) static constexpr uint16_t kLaneNumbers[8] = {0, 1, 2, 3, 4, 5, 6, 7};
};

}  // namespace kx
