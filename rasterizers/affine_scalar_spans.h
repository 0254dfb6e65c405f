// Span routines of the scalar affine members (128 × 128 textures): the texel copied or shaded
// through the face-light rows of the LightTable, plain or dithered sampling, with or without depth.
// Per pixel: depth test, texel fetch (0 is transparent), write, then every pixel advances uv, z and
// the dither word whether it was drawn or not.
//
// The row is drawn eight pixels at a time on the lane backend L (packed_lanes.h), or sixteen on
// AVX2 (packed_lanes_avx2.h): lane k of a group is pixel x + k. The texel coordinates, indices,
// depth test and the choice between the new and the old pixel run on the lanes; the texels (and
// face-lit components) are read one lane at a time. The groups of a row end at its last pixel; the
// first group (of eight) reaches back up to seven pixels before the span, whose pixels it leaves as
// they were.
#pragma once

#include <type_traits>
#include <utility>

#include "rasterizers/affine_setup.h"
#include "rasterizers/packed_lanes.h"

namespace kx {

// The face-lit pixel of a texel: each component looked up in its LightTable row.
inline uint16_t faceLitTexel(const SpanState& s, uint16_t texel) {
    return static_cast<uint16_t>((s.lightRowR[texel >> 11] << 11) | (s.lightRowG[(texel >> 6) & 31] << 6) |
                                 s.lightRowB[texel & 31]);
}

// The dither bytes of the first sixteen pixels of a row starting from dither word d. Stepping
// d ^= d >> 6 eight times gives d back (over the bits, eight steps add the word shifted by 48), so
// pixel first + k uses byte k mod 8 of this list.
struct RowDither {
    uint16_t u[16];  // u offsets, signed, in 1/256 texel
    uint16_t v[16];  // v offsets, signed, in 1/256 texel
};
inline RowDither rowDither(uint32_t d) {
    RowDither r;
    for (int k = 0; k < 8; ++k, d = nextPixelDither(d)) {
        const uint8_t b = static_cast<uint8_t>(d);
        r.u[k] = r.u[k + 8] = static_cast<uint16_t>(ditherOffsetU(b));
        r.v[k] = r.v[k + 8] = static_cast<uint16_t>(ditherOffsetV(b));
    }
    return r;
}

// L is the lane backend of the rows: eight lanes (the portable reference, SSE2) or sixteen
// (AVX2, whose loops draw a span's first group, and an odd one after it, as eight lanes of its
// Half backend).
template <MemberFeatures F, class L>
struct AffineSpans<SpanFamily::Scalar, F, L> {
    static constexpr bool kDepth = F.usesDepth();
    static constexpr bool kDither = F.dither;
    static constexpr bool kWide = L::kLanes > 8;
    using Eight = std::conditional_t<kWide, typename L::Half, L>;  // the backend of groups of eight

    static void stepAccumulators(SpanState& s) { stepAffineAccumulators<F>(s); }

    // The running values of the lanes of a group (eight or sixteen, backend B) and their steps from
    // one group to the next. u and v are the two 15-bit lanes of the packed coordinate: adding a
    // packed step (whose guard bits are clear) and clearing the guard bits steps each of them
    // modulo 2^15. The 16-bit lanes step them modulo 2^16 instead, which leaves bits 0-14 the same:
    // the texel bits 8-14 are taken from them, and the guard bit is cleared where a packed word is
    // made again.
    template <class B>
    struct Group {
        typename B::Vec u, v, uGroup, vGroup;
        typename B::Vec ditherU, ditherV;
        // Depth: that of lane 0 as a number (stepped by a group's worth), and what the lower and
        // upper half of the lanes add to it; the lanes' depths are made from it at each group,
        // which leaves the few vector registers to the coordinates.
        uint32_t z, zGroup;
        typename B::Wide zLaneLow, zLaneHigh;
        const uint16_t* texels;  // the texture, kept here so that the frame stores do not reload it
    };

    // The group whose lane 0 lies `before` pixels left of pixel `first` (d: the dither word of
    // `first`); `before` is negative for a group that starts right of it.
    template <class B>
    [[gnu::always_inline]] static Group<B> start(const SpanState& s, uint32_t d, int32_t before) {
        const typename B::Vec lane = B::sub(B::loadTwo(kLaneNumbers), B::splat(static_cast<uint16_t>(before)));
        const uint16_t su = static_cast<uint16_t>(s.uvPixelStep & 0x7FFF);
        const uint16_t sv = static_cast<uint16_t>((s.uvPixelStep >> 16) & 0x7FFF);
        Group<B> g{};
        g.texels = s.texels;
        g.u = B::add(B::splat(static_cast<uint16_t>(s.uv & 0x7FFF)), B::mullo(lane, B::splat(su)));
        g.v = B::add(B::splat(static_cast<uint16_t>((s.uv >> 16) & 0x7FFF)), B::mullo(lane, B::splat(sv)));
        g.uGroup = B::splat(static_cast<uint16_t>(su * B::kLanes));
        g.vGroup = B::splat(static_cast<uint16_t>(sv * B::kLanes));
        if constexpr (kDither) {
            // Lane 0 lies `before` pixels left of first: 8 - before steps on, the sequence being cyclic.
            for (int32_t k = (8 - before) & 7; k > 0; --k) d = nextPixelDither(d);
            const RowDither r = rowDither(d);
            g.ditherU = B::loadTwo(r.u);
            g.ditherV = B::loadTwo(r.v);
        }
        if constexpr (kDepth) {
            const int32_t zs = s.zPixelStep.raw;
            g.z = static_cast<uint32_t>(s.z.raw);
            g.zGroup = static_cast<uint32_t>(wrapMul(zs, B::kLanes));
            g.zLaneLow = B::wideRamp(zs, -before);
            g.zLaneHigh = B::wideRamp(zs, B::kLanes / 2 - before);
        }
        return g;
    }

    template <class B>
    [[gnu::always_inline]] static void advance(Group<B>& g) {
        g.u = B::add(g.u, g.uGroup);
        g.v = B::add(g.v, g.vGroup);
        if constexpr (kDepth) g.z += g.zGroup;
    }

    // Texel indices of the lanes: row bits 8-14 of v, column bits 8-14 of u, each moved by its
    // dither offset (modulo 2^16, as the 32-bit sums of the packed word give in those bits).
    template <class B>
    [[gnu::always_inline]] static typename B::Vec texelIndices(const Group<B>& g) {
        typename B::Vec u = g.u, v = g.v;
        if constexpr (kDither) u = B::add(u, g.ditherU), v = B::add(v, g.ditherV);
        return B::or_(B::and_(B::template srl<1>(v), B::splat(0x3F80)), B::and_(B::template srl<8>(u), B::splat(0x7F)));
    }

    // The texels of eight lanes, read one by one, and what the member writes for them.
    template <class B, int... K>
    [[gnu::always_inline]] static void gatherEight(std::integer_sequence<int, K...>, const SpanState& s,
                                                   const uint16_t* texels, const uint16_t* index, typename B::Vec& texel,
                                                   typename B::Vec& shaded) {
        texel = B::zero();
        ((texel = B::template insert<K>(texel, texels[index[K]])), ...);
        if constexpr (F.light == Light::Face) {
            shaded = B::zero();
            ((shaded = B::template insert<K>(shaded, faceLitTexel(s, texels[index[K]]))), ...);
        } else {
            shaded = texel;
        }
    }
    // The same for the lanes of a group of backend B: sixteen lanes as two halves of eight.
    template <class B>
    [[gnu::always_inline]] static void gather(const SpanState& s, const uint16_t* texels, const uint16_t* index,
                                              typename B::Vec& texel, typename B::Vec& shaded) {
        if constexpr (B::kLanes == 8) {
            gatherEight<B>(std::make_integer_sequence<int, 8>{}, s, texels, index, texel, shaded);
        } else {
            using H = typename B::Half;
            typename H::Vec texelLow, texelHigh, shadedLow, shadedHigh;
            gatherEight<H>(std::make_integer_sequence<int, 8>{}, s, texels, index, texelLow, shadedLow);
            gatherEight<H>(std::make_integer_sequence<int, 8>{}, s, texels, index + 8, texelHigh, shadedHigh);
            texel = B::combine(texelLow, texelHigh);
            shaded = F.light == Light::Face ? B::combine(shadedLow, shadedHigh) : texel;
        }
    }

    // Draws the lanes' pixels at frame and depth (the depth row only in depth members); in a
    // partial group the first `before` lanes keep their pixel and depth.
    template <class B, bool kPartial>
    [[gnu::always_inline]] static void drawGroup(const SpanState& s, const Group<B>& g, uint16_t* frame, uint16_t* depth,
                                                 int32_t before = 0) {
        using V = typename B::Vec;
        using W = typename B::Wide;
        alignas(32) uint16_t index[B::kLanes];
        B::storeTwo(index, texelIndices(g));
        V texel, shaded;
        gather<B>(s, g.texels, index, texel, shaded);
        V hidden = B::cmpeq(texel, B::zero());
        if constexpr (kPartial)
            hidden = B::or_(hidden, B::cmpgt(B::splat(static_cast<uint16_t>(before)), B::loadTwo(kLaneNumbers)));
        if constexpr (kDepth) {
            const W lane0 = B::wideSplat(static_cast<int32_t>(g.z));
            const V incoming = B::highHalves(B::wideAdd(lane0, g.zLaneLow), B::wideAdd(lane0, g.zLaneHigh));
            const V stored = B::loadTwo(depth);
            if constexpr (F.depth == Depth::PassGreaterOrEqual) {
                // The saturating difference stored − incoming is zero exactly where the test passes.
                hidden = B::or_(hidden, B::xor_(B::cmpeq(B::subsu(stored, incoming), B::zero()), B::splat(0xFFFF)));
                B::storeTwo(depth, B::select(hidden, stored, incoming));
            } else {
                // The saturating difference incoming − stored is nonzero exactly where the test
                // passes, and then stored plus it is incoming: kept in the lanes shown, it gives
                // the depth to write and (where it is nonzero) the lanes shown.
                const V shownStep = B::andnot(hidden, B::subsu(incoming, stored));
                B::storeTwo(depth, B::add(stored, shownStep));
                hidden = B::cmpeq(shownStep, B::zero());
            }
        }
        B::storeTwo(frame, B::select(hidden, B::loadTwo(frame), shaded));
    }

    // The first group of a span near column 0, whose lanes before `first` would lie left of the
    // row: the same body on a copy of the pixels from first on.
    static void drawCopied(const SpanState& s, const Group<Eight>& g, uint16_t* frame, uint16_t* depth, int32_t before) {
        alignas(16) uint16_t pixels[8] = {}, depths[8] = {};
        for (int32_t k = before; k < 8; ++k) {
            pixels[k] = frame[k - before];
            if constexpr (kDepth) depths[k] = depth[k - before];
        }
        drawGroup<Eight, true>(s, g, pixels, depths, before);
        for (int32_t k = before; k < 8; ++k) {
            frame[k - before] = pixels[k];
            if constexpr (kDepth) depth[k - before] = depths[k];
        }
    }

    // The groups of eight end at `end`; the first one starts up to seven pixels left of `first`,
    // inside the row where it can (those pixels are read and written back as they were), on a copy
    // otherwise. Wide backends draw the groups after it sixteen lanes at a time, the first of them
    // as eight when their number is odd. first < end, as walkSpans calls it.
    static void drawSpan(SpanState& s, int32_t first, int32_t end) {
        uint16_t* row = reinterpret_cast<uint16_t*>(s.frameRow);
        uint16_t* depthRow = reinterpret_cast<uint16_t*>(s.depthRow);
        int32_t x = end - 8 * ((end - first + 7) / 8);
        const int32_t before = first - x;
        const uint32_t d = kDither ? firstPixelDither(s, first) : 0;
        Group<Eight> g = start<Eight>(s, d, before);
        if (x >= 0) drawGroup<Eight, true>(s, g, row + x, kDepth ? depthRow + x : nullptr, before);
        else drawCopied(s, g, row + first, kDepth ? depthRow + first : nullptr, before);
        x += 8;
        if constexpr (kWide) {
            if (((end - x) / 8) & 1) {
                advance(g);
                drawGroup<Eight, false>(s, g, row + x, kDepth ? depthRow + x : nullptr);
                x += 8;
            }
            if (x < end) {
                Group<L> w = start<L>(s, d, first - x);
                for (;;) {
                    drawGroup<L, false>(s, w, row + x, kDepth ? depthRow + x : nullptr);
                    if ((x += 16) >= end) break;
                    advance(w);
                }
            }
        } else {
            for (; x < end; x += 8) {
                advance(g);
                drawGroup<Eight, false>(s, g, row + x, kDepth ? depthRow + x : nullptr);
            }
        }
    }

    static void span(SpanState& s) { walkSpans<AffineSpans>(s); }

    alignas(32) static constexpr uint16_t kLaneNumbers[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
};

}  // namespace kx
