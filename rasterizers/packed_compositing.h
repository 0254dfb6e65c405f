// The five compositing stages of the packed rasterizers: they read whole aligned groups of four
// staged texels and four frame pixels, shade each lane, keep the frame pixel where the staged
// texel is 0 and write the group back.
//
// Each stage exists twice: a portable reference that computes lane by lane exactly as written
// below, and an SSE2 path that does the same arithmetic on eight lanes (two groups) per step and
// four lanes for a last odd group. Tests compare the two bit for bit.
//
// Lane notation: a texel or pixel word w has components R(w) = bits 11-15, G(w) = bits 6-10 and
// B(w) = bits 0-4. A low multiply keeps the low 16 bits of a lane product, a high multiply bits
// 16-31 of the signed product; lane additions wrap modulo 65536.
#pragma once

#include <emmintrin.h>

#include "kx_abi.h"

namespace kx {

enum class Composite : uint8_t {
    FlatMultiply,          // o = R(s)·MR·64 & F800 | (G(s)·MG·64 & F800) >> 5 | B(s)·MB·64 >> 11, + fog word
    Blend,                 // c = (c(s)·a + c(d)·(2047 - a)) >> 11, a = opacity × 8
    FlatMultiplyBlend,     // as Blend with c(s) scaled by M'c = (Mc × a) >> 5, + fog word
    GouraudMultiply,       // per-lane multipliers m = lane / 4, + fog lane × fog colour
    GouraudMultiplyBlend,  // high multiplies by A = a × 16 and Bw = (2047 - a) × 16, sum bits 9-13
};

// Which implementation of the lane arithmetic a packed span loop runs.
enum class LanePath : uint8_t { Sse2, Portable };

// What a stage needs for one call of a span routine.
struct CompositeConstants {
    uint16_t mulR = 0, mulG = 0, mulB = 0;  // FlatMultiply: Mc × 64; FlatMultiplyBlend: M'c
    uint16_t texelWeight = 0;               // Blend: a; GouraudMultiplyBlend: A = a × 16
    uint16_t frameWeight = 0;               // Blend, FlatMultiplyBlend: 2047 - a; GouraudMultiplyBlend: Bw
    uint16_t fogWord = 0;                   // flat stages: added to every lit lane
    bool fogOn = false;                     // Gouraud stages: add the fog colour term
    uint16_t fogRed = 0, fogGreen = 0, fogBlue = 0;  // Gouraud stages: fog colour levels 0..31
};

// The Gouraud multipliers of one row: lane k of the first group, and the per-group increment.
struct GouraudLanes {
    int16_t red[4], green[4], blue[4], fog[4];
    int16_t redStep, greenStep, blueStep, fogStep;
};

// One row's work: `groups` aligned groups starting at the group that holds pixel first.
struct CompositeRow {
    uint16_t* frame;        // first pixel of the first group (8-byte aligned)
    const uint16_t* staged; // the staging entries of the same group
    int32_t groups;
    GouraudLanes light;     // Gouraud stages only
};

// ---- reference ------------------------------------------------------------------------------

namespace lane {
constexpr uint16_t R(uint16_t w) { return static_cast<uint16_t>(w >> 11); }
constexpr uint16_t G(uint16_t w) { return static_cast<uint16_t>((w >> 6) & 31); }
constexpr uint16_t B(uint16_t w) { return static_cast<uint16_t>(w & 31); }
constexpr uint16_t mullo(uint32_t a, uint32_t b) { return static_cast<uint16_t>(a * b); }
constexpr uint16_t mulhi(uint16_t a, uint16_t b) {
    return static_cast<uint16_t>((static_cast<int32_t>(static_cast<int16_t>(a)) * static_cast<int16_t>(b)) >> 16);
}
constexpr uint16_t add(uint32_t a, uint32_t b) { return static_cast<uint16_t>(a + b); }
// Red, green and blue parts of three 5.11 sums (bits 11-15 of each), as one pixel.
constexpr uint16_t reassemble(uint16_t red, uint16_t green, uint16_t blue) {
    return static_cast<uint16_t>((red & 0xF800) | ((green & 0xF800) >> 5) | (blue >> 11));
}
}  // namespace lane

// One lane of a stage: staged texel s, frame pixel d, lane k's multipliers (Gouraud stages).
template <Composite C>
constexpr uint16_t compositeLane(const CompositeConstants& k, uint16_t s, uint16_t d, int16_t mR, int16_t mG,
                                 int16_t mB, int16_t mF) {
    using namespace lane;
    if (s == 0) return d;
    if constexpr (C == Composite::FlatMultiply) {
        return add(reassemble(mullo(R(s), k.mulR), mullo(G(s), k.mulG), mullo(B(s), k.mulB)), k.fogWord);
    } else if constexpr (C == Composite::Blend) {
        const uint16_t a = k.texelWeight, b = k.frameWeight;
        return reassemble(add(mullo(R(s), a), mullo(R(d), b)), add(mullo(G(s), a), mullo(G(d), b)),
                          add(mullo(B(s), a), mullo(B(d), b)));
    } else if constexpr (C == Composite::FlatMultiplyBlend) {
        const uint16_t b = k.frameWeight;
        const uint16_t o = reassemble(add(mullo(R(s), k.mulR), mullo(R(d), b)),
                                      add(mullo(G(s), k.mulG), mullo(G(d), b)),
                                      add(mullo(B(s), k.mulB), mullo(B(d), b)));
        return add(o, k.fogWord);
    } else if constexpr (C == Composite::GouraudMultiply) {
        uint16_t o = reassemble(mullo(R(s), static_cast<uint16_t>(mR)), mullo(G(s), static_cast<uint16_t>(mG)),
                                mullo(B(s), static_cast<uint16_t>(mB)));
        if (k.fogOn) {
            const uint16_t f = static_cast<uint16_t>(mF);
            o = add(o, reassemble(mullo(k.fogRed, f), mullo(k.fogGreen, f), mullo(k.fogBlue, f)));
        }
        return o;
    } else {
        const uint16_t bw = k.frameWeight;
        auto term = [](uint16_t c, int16_t m) { return mulhi(static_cast<uint16_t>(c * 1024), static_cast<uint16_t>(m)); };
        uint16_t red = add(term(R(s), mR), mulhi(static_cast<uint16_t>(R(d) * 1024), bw));
        uint16_t green = add(term(G(s), mG), mulhi(static_cast<uint16_t>(G(d) * 1024), bw));
        uint16_t blue = add(term(B(s), mB), mulhi(static_cast<uint16_t>(B(d) * 1024), bw));
        if (k.fogOn) {
            red = add(red, term(k.fogRed, mF));
            green = add(green, term(k.fogGreen, mF));
            blue = add(blue, term(k.fogBlue, mF));
        }
        return static_cast<uint16_t>(((red & 0x3E00) << 2) | ((green & 0x3E00) >> 3) | ((blue & 0x3E00) >> 9));
    }
}

template <Composite C>
inline void compositeRowPortable(const CompositeConstants& k, const CompositeRow& row) {
    GouraudLanes m = row.light;
    for (int32_t g = 0; g < row.groups; ++g) {
        uint16_t* frame = row.frame + 4 * g;
        const uint16_t* staged = row.staged + 4 * g;
        for (int i = 0; i < 4; ++i)
            frame[i] = compositeLane<C>(k, staged[i], frame[i], m.red[i], m.green[i], m.blue[i], m.fog[i]);
        for (int i = 0; i < 4; ++i) {
            m.red[i] = static_cast<int16_t>(m.red[i] + m.redStep);
            m.green[i] = static_cast<int16_t>(m.green[i] + m.greenStep);
            m.blue[i] = static_cast<int16_t>(m.blue[i] + m.blueStep);
            m.fog[i] = static_cast<int16_t>(m.fog[i] + m.fogStep);
        }
    }
}

// ---- SSE2 -----------------------------------------------------------------------------------

namespace sse {

inline __m128i splat(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }

// Two groups of multipliers: lanes 0-3 the current group, lanes 4-7 the next one.
inline __m128i pairOfGroups(const int16_t (&lanes)[4], int16_t step) {
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lanes));
    const __m128i next = _mm_add_epi16(first, splat(static_cast<uint16_t>(step)));
    return _mm_unpacklo_epi64(first, next);
}

inline __m128i reassemble(__m128i red, __m128i green, __m128i blue) {
    const __m128i top = splat(0xF800);
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(red, top), _mm_srli_epi16(_mm_and_si128(green, top), 5)),
                        _mm_srli_epi16(blue, 11));
}

struct Lanes {
    __m128i red, green, blue, fog;
};

template <Composite C>
inline __m128i shade(const CompositeConstants& k, __m128i s, __m128i d, const Lanes& m) {
    const __m128i five = splat(31);
    const __m128i sR = _mm_srli_epi16(s, 11), sG = _mm_and_si128(_mm_srli_epi16(s, 6), five), sB = _mm_and_si128(s, five);
    __m128i o;
    if constexpr (C == Composite::FlatMultiply) {
        o = reassemble(_mm_mullo_epi16(sR, splat(k.mulR)), _mm_mullo_epi16(sG, splat(k.mulG)),
                       _mm_mullo_epi16(sB, splat(k.mulB)));
        o = _mm_add_epi16(o, splat(k.fogWord));
    } else if constexpr (C == Composite::Blend || C == Composite::FlatMultiplyBlend) {
        const __m128i dR = _mm_srli_epi16(d, 11), dG = _mm_and_si128(_mm_srli_epi16(d, 6), five), dB = _mm_and_si128(d, five);
        const __m128i b = splat(k.frameWeight);
        __m128i aR, aG, aB;
        if constexpr (C == Composite::Blend) aR = aG = aB = splat(k.texelWeight);
        else aR = splat(k.mulR), aG = splat(k.mulG), aB = splat(k.mulB);
        o = reassemble(_mm_add_epi16(_mm_mullo_epi16(sR, aR), _mm_mullo_epi16(dR, b)),
                       _mm_add_epi16(_mm_mullo_epi16(sG, aG), _mm_mullo_epi16(dG, b)),
                       _mm_add_epi16(_mm_mullo_epi16(sB, aB), _mm_mullo_epi16(dB, b)));
        if constexpr (C == Composite::FlatMultiplyBlend) o = _mm_add_epi16(o, splat(k.fogWord));
    } else if constexpr (C == Composite::GouraudMultiply) {
        o = reassemble(_mm_mullo_epi16(sR, m.red), _mm_mullo_epi16(sG, m.green), _mm_mullo_epi16(sB, m.blue));
        if (k.fogOn)
            o = _mm_add_epi16(o, reassemble(_mm_mullo_epi16(splat(k.fogRed), m.fog),
                                            _mm_mullo_epi16(splat(k.fogGreen), m.fog),
                                            _mm_mullo_epi16(splat(k.fogBlue), m.fog)));
    } else {
        const __m128i dR = _mm_srli_epi16(d, 11), dG = _mm_and_si128(_mm_srli_epi16(d, 6), five), dB = _mm_and_si128(d, five);
        const __m128i bw = splat(k.frameWeight);
        __m128i red = _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(sR, 10), m.red), _mm_mulhi_epi16(_mm_slli_epi16(dR, 10), bw));
        __m128i green = _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(sG, 10), m.green), _mm_mulhi_epi16(_mm_slli_epi16(dG, 10), bw));
        __m128i blue = _mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(sB, 10), m.blue), _mm_mulhi_epi16(_mm_slli_epi16(dB, 10), bw));
        if (k.fogOn) {
            red = _mm_add_epi16(red, _mm_mulhi_epi16(splat(static_cast<uint16_t>(k.fogRed << 10)), m.fog));
            green = _mm_add_epi16(green, _mm_mulhi_epi16(splat(static_cast<uint16_t>(k.fogGreen << 10)), m.fog));
            blue = _mm_add_epi16(blue, _mm_mulhi_epi16(splat(static_cast<uint16_t>(k.fogBlue << 10)), m.fog));
        }
        const __m128i field = splat(0x3E00);
        o = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(red, field), 2), _mm_srli_epi16(_mm_and_si128(green, field), 3)),
                         _mm_srli_epi16(_mm_and_si128(blue, field), 9));
    }
    // Lanes whose staged texel is 0 keep the frame pixel.
    const __m128i transparent = _mm_cmpeq_epi16(s, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(transparent, d), _mm_andnot_si128(transparent, o));
}

}  // namespace sse

template <Composite C>
inline void compositeRowSse2(const CompositeConstants& k, const CompositeRow& row) {
    constexpr bool gouraud = C == Composite::GouraudMultiply || C == Composite::GouraudMultiplyBlend;
    sse::Lanes m{};
    __m128i twoSteps[4]{};
    if constexpr (gouraud) {
        const GouraudLanes& l = row.light;
        m = {sse::pairOfGroups(l.red, l.redStep), sse::pairOfGroups(l.green, l.greenStep),
             sse::pairOfGroups(l.blue, l.blueStep), sse::pairOfGroups(l.fog, l.fogStep)};
        twoSteps[0] = sse::splat(static_cast<uint16_t>(2 * l.redStep));
        twoSteps[1] = sse::splat(static_cast<uint16_t>(2 * l.greenStep));
        twoSteps[2] = sse::splat(static_cast<uint16_t>(2 * l.blueStep));
        twoSteps[3] = sse::splat(static_cast<uint16_t>(2 * l.fogStep));
    }
    uint16_t* frame = row.frame;
    const uint16_t* staged = row.staged;
    int32_t groups = row.groups;
    for (; groups >= 2; groups -= 2, frame += 8, staged += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(staged));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame), sse::shade<C>(k, s, d, m));
        if constexpr (gouraud) {
            m.red = _mm_add_epi16(m.red, twoSteps[0]);
            m.green = _mm_add_epi16(m.green, twoSteps[1]);
            m.blue = _mm_add_epi16(m.blue, twoSteps[2]);
            m.fog = _mm_add_epi16(m.fog, twoSteps[3]);
        }
    }
    if (groups == 1) {
        const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(staged));
        const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(frame), sse::shade<C>(k, s, d, m));
    }
}

template <Composite C, LanePath P>
inline void compositeRow(const CompositeConstants& k, const CompositeRow& row) {
    if constexpr (P == LanePath::Sse2) compositeRowSse2<C>(k, row);
    else compositeRowPortable<C>(k, row);
}

}  // namespace kx
