// Span routines of the packed members (128 × 128 textures): per row a fetch stage copies the
// span's texels (after the depth test, in depth members) into the staging line, then a compositing
// stage shades whole aligned groups of four against the frame (packed_compositing.h).
#pragma once

#include "rasterizers/affine_setup.h"
#include "rasterizers/packed_compositing.h"
#include "rasterizers/packed_lanes.h"

namespace kx {

// The staging line and its addressing are shared with the packed solid spans
// (rasterizers/packed_lanes.h): the entry of pixel x lies where frame pixel x lies within its
// 8-byte group, and the line holds every span of non-negative 16-bit columns.
inline void zeroGroup(uint16_t* group) { group[0] = group[1] = group[2] = group[3] = 0; }

// ---- per member ------------------------------------------------------------------------------

template <MemberFeatures F>
constexpr Composite compositeOf() {
    if constexpr (F.light == Light::Face) return F.translucent ? Composite::FlatMultiplyBlend : Composite::FlatMultiply;
    else if constexpr (F.light == Light::Vertex)
        return F.translucent ? Composite::GouraudMultiplyBlend : Composite::GouraudMultiply;
    else return Composite::Blend;
}

// The multiplier levels (MR, MG, MB) from the face-light row addresses: W = (R row) × 64 OR
// (G row) × 2 OR (B row) / 32, offsets from the LightTable. The green and blue rows lie 1024 and
// 2048 bytes in, so MR and MG come with their lowest bit set.
struct FlatLevels {
    uint16_t red, green, blue;
};
inline FlatLevels flatLevels(const SpanState& s) {
    const uint8_t* table = raster.LightTable;
    const uint32_t w = static_cast<uint32_t>(s.lightRowR - table) * 64 | static_cast<uint32_t>(s.lightRowG - table) * 2 |
                       static_cast<uint32_t>(s.lightRowB - table) / 32;
    return {static_cast<uint16_t>((w >> 11) & 31), static_cast<uint16_t>((w >> 6) & 31), static_cast<uint16_t>(w & 31)};
}

// What a compositing stage needs for one call of a span routine.
template <Composite C>
inline CompositeConstants compositeConstants(const AffineState& s) {
    CompositeConstants k;
    const uint16_t a = static_cast<uint16_t>((s.opacity & 0xFF) * 8);  // 0..2040
    const uint16_t b = static_cast<uint16_t>(a ^ 0x7FF);              // 2047 - a
    if constexpr (C == Composite::FlatMultiply || C == Composite::FlatMultiplyBlend) {
        const FlatLevels m = flatLevels(s);
        if constexpr (C == Composite::FlatMultiply) {
            k.mulR = static_cast<uint16_t>(m.red * 64), k.mulG = static_cast<uint16_t>(m.green * 64),
            k.mulB = static_cast<uint16_t>(m.blue * 64);
        } else {
            k.mulR = static_cast<uint16_t>((m.red * a) >> 5), k.mulG = static_cast<uint16_t>((m.green * a) >> 5),
            k.mulB = static_cast<uint16_t>((m.blue * a) >> 5);
            k.frameWeight = b;
        }
        k.fogWord = s.fogWord;
    } else if constexpr (C == Composite::Blend) {
        k.texelWeight = a, k.frameWeight = b;
    } else {
        if constexpr (C == Composite::GouraudMultiplyBlend)
            k.texelWeight = static_cast<uint16_t>(a * 16), k.frameWeight = static_cast<uint16_t>(b * 16);
        k.fogOn = s.fogWord != 0;
        k.fogRed = static_cast<uint16_t>(raster.fogRed), k.fogGreen = static_cast<uint16_t>(raster.fogGreen),
        k.fogBlue = static_cast<uint16_t>(raster.fogBlue);
    }
    return k;
}

// The Gouraud multipliers of a row whose first drawn pixel sits at lane `position` of its group,
// from the light pairs at that pixel: step back to lane 0, form lane k = value + k × step, then
// m = lane / 4 (multiply) or m = high(lane × A) × 8 (multiply and blend).
template <Composite C>
inline GouraudLanes gouraudLanes(const CompositeConstants& k, uint32_t rg, uint32_t fb, uint32_t rgStep,
                                 uint32_t fbStep, int32_t position) {
    rg -= static_cast<uint32_t>(position) * rgStep;
    fb -= static_cast<uint32_t>(position) * fbStep;
    const uint16_t value[4] = {high_lane(rg), low_lane(rg), low_lane(fb), high_lane(fb)};
    const uint16_t step[4] = {high_lane(rgStep), low_lane(rgStep), low_lane(fbStep), high_lane(fbStep)};
    GouraudLanes l{};
    int16_t* lanes[4] = {l.red, l.green, l.blue, l.fog};
    int16_t* steps[4] = {&l.redStep, &l.greenStep, &l.blueStep, &l.fogStep};
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i < 4; ++i) {
            const int16_t v = static_cast<int16_t>(value[c] + i * step[c]);
            if constexpr (C == Composite::GouraudMultiply) lanes[c][i] = static_cast<int16_t>(v / 4);
            else lanes[c][i] = static_cast<int16_t>(lane::mulhi(static_cast<uint16_t>(v), k.texelWeight) * 8);
        }
        const int16_t st = static_cast<int16_t>(step[c]);
        if constexpr (C == Composite::GouraudMultiply) *steps[c] = st;
        else
            *steps[c] = static_cast<int16_t>((static_cast<int16_t>(lane::mulhi(step[c], k.texelWeight)) + (st < 0 ? 1 : 0)) * 32);
    }
    return l;
}

inline void advanceGroups(GouraudLanes& l, int32_t groups) {
    for (int i = 0; i < 4; ++i) {
        l.red[i] = static_cast<int16_t>(l.red[i] + groups * l.redStep);
        l.green[i] = static_cast<int16_t>(l.green[i] + groups * l.greenStep);
        l.blue[i] = static_cast<int16_t>(l.blue[i] + groups * l.blueStep);
        l.fog[i] = static_cast<int16_t>(l.fog[i] + groups * l.fogStep);
    }
}

// Lanes lo … hi − 1 of group g of a row, through the reference lane arithmetic: used for a group
// that reaches past either end of the frame row, whose outside pixels are not touched.
template <Composite C>
inline void compositeGroupLanes(const CompositeConstants& k, const CompositeRow& row, int32_t g, int lo, int hi) {
    GouraudLanes m = row.light;
    advanceGroups(m, g);
    uint16_t* frame = row.frame + 4 * g;
    const uint16_t* staged = row.staged + 4 * g;
    for (int i = lo; i < hi; ++i)
        frame[i] = compositeLane<C>(k, staged[i], frame[i], m.red[i], m.green[i], m.blue[i], m.fog[i]);
}

// ---- the span routine ------------------------------------------------------------------------

template <MemberFeatures F, LanePath P>
struct AffineSpans<SpanFamily::Packed, F, P> {
    static constexpr bool kDepth = F.usesDepth();
    static constexpr bool kDither = false;
    static constexpr Composite C = compositeOf<F>();
    static constexpr bool kGouraud = F.light == Light::Vertex;

    static void stepAccumulators(SpanState& s) { stepAffineAccumulators<F>(s); }

    // Eight pixels of the depth-tested fetch at once: the texels are read one by one into the
    // lanes, the depth test, the staging entries and the DepthBuffer update run on eight lanes.
    // zLow and zHigh hold the running depth of lanes 0-3 and 4-7; zEight is eight pixel steps.
    static void fetchDepthEight(const uint16_t* texels, uint32_t& uv, uint32_t step, __m128i& zLow, __m128i& zHigh,
                                __m128i zEight, uint16_t* staged, uint16_t* depth) {
        __m128i texel = _mm_setzero_si128();
        texel = _mm_insert_epi16(texel, texels[texelIndex128(uv)], 0), uv = addUV(uv, step);
        texel = _mm_insert_epi16(texel, texels[texelIndex128(uv)], 1), uv = addUV(uv, step);
        texel = _mm_insert_epi16(texel, texels[texelIndex128(uv)], 2), uv = addUV(uv, step);
        texel = _mm_insert_epi16(texel, texels[texelIndex128(uv)], 3), uv = addUV(uv, step);
        texel = _mm_insert_epi16(texel, texels[texelIndex128(uv)], 4), uv = addUV(uv, step);
        texel = _mm_insert_epi16(texel, texels[texelIndex128(uv)], 5), uv = addUV(uv, step);
        texel = _mm_insert_epi16(texel, texels[texelIndex128(uv)], 6), uv = addUV(uv, step);
        texel = _mm_insert_epi16(texel, texels[texelIndex128(uv)], 7), uv = addUV(uv, step);
        // Bits 16-31 of each z, taken as signed so that the signed pack keeps them exactly.
        const __m128i incoming = _mm_packs_epi32(_mm_srai_epi32(zLow, 16), _mm_srai_epi32(zHigh, 16));
        zLow = _mm_add_epi32(zLow, zEight);
        zHigh = _mm_add_epi32(zHigh, zEight);
        const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth));
        const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));  // unsigned order as signed
        const __m128i in = _mm_xor_si128(incoming, bias), st = _mm_xor_si128(stored, bias);
        __m128i fail;
        if constexpr (F.depth == Depth::PassGreaterOrEqual) fail = _mm_cmpgt_epi16(st, in);
        else fail = _mm_xor_si128(_mm_cmpgt_epi16(in, st), _mm_set1_epi16(-1));
        const __m128i shown = _mm_andnot_si128(fail, texel);
        const __m128i keep = _mm_cmpeq_epi16(shown, _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(staged), shown);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(depth),
                         _mm_or_si128(_mm_and_si128(keep, stored), _mm_andnot_si128(keep, incoming)));
    }

    // Fetch stage for pixels first … end − 1 of the row.
    static void fetch(const SpanState& s, int32_t first, int32_t end) {
        uint32_t uv = s.uv;
        Fixed z = s.z;
        const uint16_t* frameEnd = reinterpret_cast<const uint16_t*>(s.frameRow) + end;
        uint16_t* staged = stagingEntry(frameEnd, end, first);
        zeroGroup(groupOf(staged));
        zeroGroup(groupOf(stagingEntry(frameEnd, end, end - 1)));
        uint16_t* depth = kDepth ? reinterpret_cast<uint16_t*>(s.depthRow) + first : nullptr;
        const uint16_t* texels = s.texels;
        const uint32_t step = s.uvPixelStep;
        int32_t x = first;
        if constexpr (kDepth && P == LanePath::Sse2) {
            if (end - x >= 8) {
                const int32_t zs = s.zPixelStep.raw;
                __m128i zLow = _mm_add_epi32(_mm_set1_epi32(z.raw), _mm_setr_epi32(0, zs, wrap_mul(zs, 2), wrap_mul(zs, 3)));
                __m128i zHigh = _mm_add_epi32(zLow, _mm_set1_epi32(wrap_mul(zs, 4)));
                const __m128i zEight = _mm_set1_epi32(wrap_mul(zs, 8));
                for (; end - x >= 8; x += 8, staged += 8, depth += 8)
                    fetchDepthEight(texels, uv, step, zLow, zHigh, zEight, staged, depth);
                z.raw = _mm_cvtsi128_si32(zLow);
            }
        }
        for (; x < end; ++x, ++staged) {
            uint16_t texel = texels[texelIndex128(uv)];
            if constexpr (kDepth) {
                const uint16_t incoming = high_bits(z);
                if (!depthPasses<F>(incoming, *depth)) texel = 0;
                else if (texel != 0) *depth = incoming;
                ++depth;
                z += s.zPixelStep;
            }
            *staged = texel;
            uv = addUV(uv, step);
        }
    }

    // Compositing stage over the groups holding pixels first … end − 1.
    static void composite(const AffineState& s, int32_t first, int32_t end) {
        uint16_t* rowStart = reinterpret_cast<uint16_t*>(s.frameRow);
        uint16_t* rowEnd = rowStart + (raster.ClipLimitX >> 16);
        uint16_t* frameGroup = groupOf(rowStart + first);
        uint16_t* lastGroup = groupOf(rowStart + end - 1);
        const uint16_t* frameEnd = rowStart + end;
        CompositeRow row{frameGroup, groupOf(stagingEntry(frameEnd, end, first)),
                         static_cast<int32_t>((lastGroup - frameGroup) / 4) + 1, {}};
        if constexpr (kGouraud)
            row.light = gouraudLanes<C>(s.composite, s.lightRG, s.lightFB, s.lightRGPixelStep, s.lightFBPixelStep,
                                        static_cast<int32_t>(rowStart + first - frameGroup));
        // Groups reaching past either end of the row are done lane by lane inside the row.
        const int lo = frameGroup < rowStart ? static_cast<int>(rowStart - frameGroup) : 0;
        const int hi = lastGroup + 4 > rowEnd ? static_cast<int>(rowEnd - lastGroup) : 4;
        if (lo == 0 && hi == 4) {
            compositeRow<C, P>(s.composite, row);
            return;
        }
        if (row.groups == 1) {
            compositeGroupLanes<C>(s.composite, row, 0, lo, hi);
            return;
        }
        if (lo > 0) compositeGroupLanes<C>(s.composite, row, 0, lo, 4);
        if (hi < 4) compositeGroupLanes<C>(s.composite, row, row.groups - 1, 0, hi);
        CompositeRow middle = row;
        const int32_t skip = lo > 0 ? 1 : 0;
        middle.frame += 4 * skip;
        middle.staged += 4 * skip;
        middle.groups = row.groups - skip - (hi < 4 ? 1 : 0);
        if constexpr (kGouraud) advanceGroups(middle.light, skip);
        if (middle.groups > 0) compositeRow<C, P>(s.composite, middle);
    }

    static void drawSpan(AffineState& s, int32_t first, int32_t end) {
        fetch(s, first, end);
        composite(s, first, end);
    }

    static void span(AffineState& s) {
        s.composite = compositeConstants<C>(s);
        walkSpans<AffineSpans>(s);
    }
};

}  // namespace kx
