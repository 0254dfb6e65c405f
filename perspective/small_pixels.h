// The per-pixel work of the 16 × 16 perspective span loops, on a span whose texel registers the walk
// has written into a register line: the work of the small-texture members (screen door, depth
// test, texel, face or Gouraud light through the LightTable, write). The members take eight
// pixels at a time on the lane backend L, without a branch per pixel; a span of eight or more ends
// with its last eight pixels once more (a pixel drawn twice from the same register, depth, light
// and dither byte ends as drawn once). Shorter spans, and the face-lit members where the face
// light has no byte shuffles, go pixel by pixel.
//
// The dither word of pixel first + k is that of first stepped k times by d ^= d >> 6; eight steps
// give the word back (the seed sequences are cyclic under the step), so pixel first + k takes the
// dither byte of k mod 8 and one vector of bytes serves every group of a span. (The row byte XORed
// into the column seed alternates between two values under the step, so eight steps give it back
// too.)
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "perspective/small_light.h"
#include "perspective/texel_runs.h"
#include "rasterizers/small_texture_spans.h"

namespace kx {

// The low bytes of d stepped 0 … 7 times by d ^= d >> 6 (nextPixelDither), in eight 16-bit lanes.
// Over the bits a step is 1 + S (S the shift by 6), so k steps are (1 + S)^k: two steps d ^ d >> 12,
// four d ^ d >> 24; lane k takes the steps of its bits 0, 1 and 2.
inline __m128i pixelDitherBytes(uint32_t d) {
    __m128i x = _mm_set1_epi32(static_cast<int32_t>(d));
    x = _mm_xor_si128(x, _mm_and_si128(_mm_srli_epi32(x, 6), _mm_setr_epi32(0, -1, 0, -1)));
    x = _mm_xor_si128(x, _mm_and_si128(_mm_srli_epi32(x, 12), _mm_setr_epi32(0, 0, -1, -1)));
    const __m128i later = _mm_xor_si128(x, _mm_srli_epi32(x, 24));
    const __m128i byte = _mm_set1_epi32(0xFF);
    return _mm_packs_epi32(_mm_and_si128(x, byte), _mm_and_si128(later, byte));
}

template <MemberFeatures F, class L>
struct PerspSmallPixels {
    using V = typename L::Vec;
    using W = typename L::Wide;
    static constexpr bool kDepth = F.usesDepth();
    static constexpr bool kGouraud = F.light == Light::Vertex;
    static constexpr bool kDither = F.translucent || kGouraud;

    // LightTable row of an 8.8 level, kept inside 0..31 (gouraudRow).
    static V lightRow(V level) {
        V row = L::template sra<8>(level);
        row = L::andnot(L::cmpgt(L::zero(), row), row);
        return L::select(L::cmpgt(row, L::splat(31)), L::splat(31), row);
    }

    // The per-span state of eight lanes from pixel i of the span on, and its steps over eight pixels.
    struct Lanes {
        W zLow, zHigh, rgLow, rgHigh, zEight, rgEight;
        V blue, blueEight, dither;
        void advance() {
            if constexpr (kDepth) zLow = L::wideAdd(zLow, zEight), zHigh = L::wideAdd(zHigh, zEight);
            if constexpr (kGouraud)
                rgLow = L::wideAdd(rgLow, rgEight), rgHigh = L::wideAdd(rgHigh, rgEight),
                blue = L::add(blue, blueEight);
        }
    };

    const SpanState& s;
    const uint32_t* regs;
    uint16_t* pixel;
    uint16_t* depth;
    alignas(16) uint16_t bytes[16];  // dither bytes of pixels k mod 8
    Lanes at(int32_t i) const {
        Lanes l{};
        if constexpr (kDepth) {
            const int32_t z = wrapAdd(s.z.raw, wrapMul(s.zPixelStep.raw, i)), zs = s.zPixelStep.raw;
            l.zLow = L::wideSet(z, wrapAdd(z, zs), wrapAdd(z, wrapMul(zs, 2)), wrapAdd(z, wrapMul(zs, 3)));
            l.zHigh = L::wideAdd(l.zLow, L::wideSplat(wrapMul(zs, 4)));
            l.zEight = L::wideSplat(wrapMul(zs, 8));
        }
        if constexpr (kGouraud) {
            const uint32_t rg = s.lightRG + uint32_t(i) * s.lightRGPixelStep, step = s.lightRGPixelStep;
            l.rgLow = L::wideSet(int32_t(rg), int32_t(rg + step), int32_t(rg + 2 * step), int32_t(rg + 3 * step));
            l.rgHigh = L::wideAdd(l.rgLow, L::wideSplat(int32_t(4 * step)));
            l.rgEight = L::wideSplat(int32_t(8 * step));
            const uint16_t blueStep = lowLane(s.lightFBPixelStep);
            const uint16_t blue = static_cast<uint16_t>(lowLane(s.lightFB) + uint32_t(i) * blueStep);
            alignas(16) uint16_t lanes[8];
            for (int k = 0; k < 8; ++k) lanes[k] = static_cast<uint16_t>(blue + k * blueStep);
            l.blue = L::loadTwo(lanes);
            l.blueEight = L::splat(static_cast<uint16_t>(8 * blueStep));
        }
        if constexpr (kDither) l.dither = L::loadTwo(bytes + (i & 7));
        return l;
    }

    // The texel indexes of pixels i … i + 7 (the SSE2 lanes' own form for every backend built on them).
    V indexes(int32_t i) const {
        if constexpr (std::is_base_of_v<lanes::Sse2, L>)
            return perspTexelIndexes<TextureSize::Texels16, lanes::Sse2>(loadWide<lanes::Sse2>(regs + i),
                                                                         loadWide<lanes::Sse2>(regs + i + 4));
        else return perspTexelIndexes<TextureSize::Texels16, L>(loadWide<L>(regs + i), loadWide<L>(regs + i + 4));
    }

    void group(int32_t i, const Lanes& l) const {
        const V texel = L::gather(s.texels, indexes(i));
        V drawn = L::andnot(L::cmpeq(texel, L::zero()), L::splat(0xFFFF));
        if constexpr (F.translucent)
            drawn = L::and_(drawn, L::cmpgt(L::splat(static_cast<uint16_t>(s.opacity)), l.dither));
        V incoming{}, stored{};
        if constexpr (kDepth) {
            incoming = L::highHalves(l.zLow, l.zHigh), stored = L::loadTwo(depth + i);
            drawn = depthShownLanes<L, F.depth>(incoming, stored, drawn);
        }
        V shaded = texel;
        const V red = L::template srl<11>(texel), green = L::and_(L::template srl<6>(texel), L::splat(31)),
                blue = L::and_(texel, L::splat(31));
        if constexpr (F.light == Light::Face) shaded = faceLit(texel);
        if constexpr (kGouraud) {
            // Red in the high lanes of rg (plus the borrow of a negative low lane), green in the low
            // lanes, with the dither byte added (a level past 32512 plus a byte is past row 31).
            const V low = L::lowHalves(l.rgLow, l.rgHigh);
            const V redLevel = L::add(L::highHalves(l.rgLow, l.rgHigh), L::template srl<15>(low));
            const V greenRow =
                L::select(L::cmpgt(low, L::splat(32767 - 255)), L::splat(31), lightRow(L::add(low, l.dither)));
            shaded =
                gouraudLitLanes<L>(raster.LightTable, lightRow(redLevel), greenRow, lightRow(l.blue), red, green, blue);
        }
        if constexpr (kDepth) L::storeTwo(depth + i, L::select(drawn, incoming, stored));
        L::storeTwo(pixel + i, L::select(drawn, shaded, L::loadTwo(pixel + i)));
    }

    // Face light on eight lanes by byte shuffles: where the SSE2 form's processor has them, and
    // always in the AVX2 form's eight lanes. Elsewhere the face-lit members go pixel by pixel, their
    // three lookups per pixel costing less one by one than inserted into lanes.
    static bool faceLanes() {
        if constexpr (std::is_same_v<L, lanes::Sse2>) return hostShufflesBytes;
        else return std::is_same_v<L, lanes::Sse2Vex>;
    }
    V faceLit(V texel) const {
        if constexpr (std::is_same_v<L, lanes::Sse2>)
            return faceLitLanesBy<ShuffleBySse2>(s.lightRowR, s.lightRowG, s.lightRowB, texel);
        else if constexpr (std::is_same_v<L, lanes::Sse2Vex>)
            return faceLitLanesBy<ShuffleByAvx2>(s.lightRowR, s.lightRowG, s.lightRowB, texel);
        else return L::each([&](int k) { return faceLitTexel(s, L::lane(texel, k)); });
    }

    // Pixel by pixel: spans shorter than eight, and the face-lit members without face lanes.
    void pixels(int32_t count, uint32_t d) const {
        Fixed z = s.z;
        uint32_t rg = s.lightRG;
        uint16_t blue = lowLane(s.lightFB);
        const uint16_t blueStep = lowLane(s.lightFBPixelStep);
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t b = static_cast<uint8_t>(d);
            do {
                if constexpr (F.translucent)
                    if (b >= s.opacity) break;  // screen door
                uint16_t incoming = 0;
                if constexpr (kDepth) {
                    incoming = highBits(z);
                    if (!depthPasses<F>(incoming, depth[i])) break;
                }
                const uint16_t texel = s.texels[perspTexelIndex16(regs[i])];
                if (texel == 0) break;
                if constexpr (F.light == Light::Face) pixel[i] = faceLitTexel(s, texel);
                else if constexpr (kGouraud) pixel[i] = gouraudLitTexel(texel, highLane(rg), lowLane(rg), blue, b);
                else pixel[i] = texel;
                if constexpr (kDepth) depth[i] = incoming;
            } while (false);
            if constexpr (kDepth) z += s.zPixelStep;
            if constexpr (kGouraud) {
                rg += s.lightRGPixelStep;
                blue = static_cast<uint16_t>(blue + blueStep);
            }
            if constexpr (kDither) d = nextPixelDither(d);
        }
    }

    // Pixels first … end − 1 of the current row.
    static void draw(const SpanState& s, const uint32_t* regs, int32_t first, int32_t end) {
        PerspSmallPixels p{s,
                           regs,
                           reinterpret_cast<uint16_t*>(s.frameRow) + first,
                           kDepth ? reinterpret_cast<uint16_t*>(s.depthRow) + first : nullptr,
                           {}};
        const int32_t count = end - first;
        const uint32_t d0 = kDither ? firstPixelDither(s, first) : 0;
        if (count < 8 || (F.light == Light::Face && !faceLanes())) return p.pixels(count, d0);
        if constexpr (kDither && std::is_base_of_v<lanes::Sse2, L>) {
            const __m128i bytes = pixelDitherBytes(d0);
            _mm_store_si128(reinterpret_cast<__m128i*>(p.bytes), bytes);
            _mm_store_si128(reinterpret_cast<__m128i*>(p.bytes + 8), bytes);
        } else if constexpr (kDither) {
            uint32_t d = d0;
            for (int k = 0; k < 8; ++k, d = nextPixelDither(d)) p.bytes[k] = p.bytes[k + 8] = static_cast<uint8_t>(d);
        }
        Lanes lanes = p.at(0);
        int32_t i = 0;
        for (; i + 8 <= count; i += 8, lanes.advance()) p.group(i, lanes);
        if (i < count) p.group(count - 8, p.at(count - 8));
    }
};

}  // namespace kx
