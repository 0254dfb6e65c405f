// The five compositing stages of the packed rasterizers: they read whole aligned groups of four
// staged texels and four frame pixels, shade each lane, keep the frame pixel where the staged
// texel is 0 and write the group back.
//
// Each stage is written once over a lane backend (rasterizers/packed_lanes.h): eight lanes (two
// groups) per step and four for a last odd group. Run over lanes::Portable it is the reference,
// over lanes::Sse2 the fast path; tests compare the two bit for bit.
//
// Lane notation: a texel or pixel word w has components R(w) = bits 11-15, G(w) = bits 6-10 and
// B(w) = bits 0-4. A low multiply keeps the low 16 bits of a lane product, a high multiply bits
// 16-31 of the signed product; lane additions wrap modulo 65536.
#pragma once

#include "kx_abi.h"
#include "rasterizers/packed_lanes.h"

namespace kx {

enum class Composite : uint8_t {
    FlatMultiply,          // o = R(s)·MR·64 & F800 | (G(s)·MG·64 & F800) >> 5 | B(s)·MB·64 >> 11, + fog word
    Blend,                 // c = (c(s)·a + c(d)·(2047 - a)) >> 11, a = opacity × 8
    FlatMultiplyBlend,     // as Blend with c(s) scaled by M'c = (Mc × a) >> 5, + fog word
    GouraudMultiply,       // per-lane multipliers m = lane / 4, + fog lane × fog colour
    GouraudMultiplyBlend,  // high multiplies by A = a × 16 and Bw = (2047 - a) × 16, sum bits 9-13
};

// What a stage needs for one call of a span routine.
struct CompositeConstants {
    uint16_t mulR = 0, mulG = 0, mulB = 0;  // FlatMultiply: Mc × 64; FlatMultiplyBlend: M'c
    uint16_t texelWeight = 0;               // Blend: a; GouraudMultiplyBlend: A = a × 16
    uint16_t frameWeight = 0;               // Blend, FlatMultiplyBlend: 2047 - a; GouraudMultiplyBlend: Bw
    uint16_t fogWord = 0;                   // flat stages: added to every lit lane
    bool fogOn = false;                     // Gouraud stages: add the fog colour term
    uint16_t fogRed = 0, fogGreen = 0, fogBlue = 0;  // Gouraud stages: fog colour levels 0..31
};

// ---- the stages -----------------------------------------------------------------------------

// Red, green and blue parts of three 5.11 sums (bits 11-15 of each), as one pixel.
template <class L>
inline typename L::Vec reassemble(typename L::Vec red, typename L::Vec green, typename L::Vec blue) {
    const typename L::Vec top = L::splat(0xF800);
    return L::or_(L::or_(L::and_(red, top), L::template srl<5>(L::and_(green, top))), L::template srl<11>(blue));
}

// The Gouraud multipliers of the lanes of a vector.
template <class L>
struct MultiplierLanes {
    typename L::Vec red, green, blue, fog;
};

// The Gouraud multipliers of one row: in `m` lanes 0-3 those of the group holding the row's first
// pixel, lanes 4-7 those of the next group; `groupStep` what they add from one group to the next,
// in every lane.
template <class L>
struct GouraudRow {
    MultiplierLanes<L> m;
    MultiplierLanes<L> groupStep;
};

// One row's work: `groups` aligned groups starting at the group that holds pixel first.
template <class L>
struct CompositeRow {
    uint16_t* frame;         // first pixel of the first group (8-byte aligned)
    const uint16_t* staged;  // the staging entries of the same group
    int32_t groups;
    GouraudRow<L> light;     // Gouraud stages only
};

constexpr bool isGouraud(Composite c) { return c == Composite::GouraudMultiply || c == Composite::GouraudMultiplyBlend; }

// The constants of a stage in every lane of a vector, made once per call of a span routine (or
// of a row of groups) so that the loops over groups do not rebuild them.
template <class L>
struct StageVectors {
    typename L::Vec mulR, mulG, mulB;         // flat stages
    typename L::Vec texelWeight, frameWeight; // blend stages
    typename L::Vec fogWord;                  // flat stages
    typename L::Vec fogRed, fogGreen, fogBlue;  // Gouraud stages: the levels (multiply), × 1024 (blend)
    bool fogOn;
};

template <Composite C, class L>
inline StageVectors<L> stageVectors(const CompositeConstants& k) {
    // Only what the stage reads is spread over the lanes (made once per triangle on small ones).
    StageVectors<L> v{L::zero(), L::zero(), L::zero(), L::zero(), L::zero(), L::zero(),
                      L::zero(), L::zero(), L::zero(), k.fogOn};
    if constexpr (C == Composite::FlatMultiply || C == Composite::FlatMultiplyBlend) {
        v.mulR = L::splat(k.mulR), v.mulG = L::splat(k.mulG), v.mulB = L::splat(k.mulB);
        v.fogWord = L::splat(k.fogWord);
    }
    if constexpr (C == Composite::Blend) v.texelWeight = L::splat(k.texelWeight);
    if constexpr (C == Composite::Blend || C == Composite::FlatMultiplyBlend || C == Composite::GouraudMultiplyBlend)
        v.frameWeight = L::splat(k.frameWeight);
    if constexpr (isGouraud(C)) {
        const int fogShift = C == Composite::GouraudMultiplyBlend ? 10 : 0;
        v.fogRed = L::splat(static_cast<uint16_t>(k.fogRed << fogShift));
        v.fogGreen = L::splat(static_cast<uint16_t>(k.fogGreen << fogShift));
        v.fogBlue = L::splat(static_cast<uint16_t>(k.fogBlue << fogShift));
    }
    return v;
}

// A stage on the lanes of staged texels s and frame pixels d, with multipliers m (Gouraud stages).
template <Composite C, class L>
inline typename L::Vec shade(const StageVectors<L>& k, typename L::Vec s, typename L::Vec d,
                             const MultiplierLanes<L>& m) {
    using V = typename L::Vec;
    const V five = L::splat(31);
    const V sR = L::template srl<11>(s), sG = L::and_(L::template srl<6>(s), five), sB = L::and_(s, five);
    V o;
    if constexpr (C == Composite::FlatMultiply) {
        o = reassemble<L>(L::mullo(sR, k.mulR), L::mullo(sG, k.mulG), L::mullo(sB, k.mulB));
        o = L::add(o, k.fogWord);
    } else if constexpr (C == Composite::Blend || C == Composite::FlatMultiplyBlend) {
        const V dR = L::template srl<11>(d), dG = L::and_(L::template srl<6>(d), five), dB = L::and_(d, five);
        const V b = k.frameWeight;
        V aR, aG, aB;
        if constexpr (C == Composite::Blend) aR = aG = aB = k.texelWeight;
        else aR = k.mulR, aG = k.mulG, aB = k.mulB;
        o = reassemble<L>(L::add(L::mullo(sR, aR), L::mullo(dR, b)), L::add(L::mullo(sG, aG), L::mullo(dG, b)),
                          L::add(L::mullo(sB, aB), L::mullo(dB, b)));
        if constexpr (C == Composite::FlatMultiplyBlend) o = L::add(o, k.fogWord);
    } else if constexpr (C == Composite::GouraudMultiply) {
        o = reassemble<L>(L::mullo(sR, m.red), L::mullo(sG, m.green), L::mullo(sB, m.blue));
        if (k.fogOn)
            o = L::add(o, reassemble<L>(L::mullo(k.fogRed, m.fog), L::mullo(k.fogGreen, m.fog), L::mullo(k.fogBlue, m.fog)));
    } else {
        const V dR = L::template srl<11>(d), dG = L::and_(L::template srl<6>(d), five), dB = L::and_(d, five);
        const V bw = k.frameWeight;
        const auto term = [](V c, V w) { return L::mulhi(L::template sll<10>(c), w); };
        V red = L::add(term(sR, m.red), term(dR, bw));
        V green = L::add(term(sG, m.green), term(dG, bw));
        V blue = L::add(term(sB, m.blue), term(dB, bw));
        if (k.fogOn) {
            red = L::add(red, L::mulhi(k.fogRed, m.fog));
            green = L::add(green, L::mulhi(k.fogGreen, m.fog));
            blue = L::add(blue, L::mulhi(k.fogBlue, m.fog));
        }
        const V field = L::splat(0x3E00);
        o = L::or_(L::or_(L::template sll<2>(L::and_(red, field)), L::template srl<3>(L::and_(green, field))),
                   L::template srl<9>(L::and_(blue, field)));
    }
    // Lanes whose staged texel is 0 keep the frame pixel.
    return L::select(L::cmpeq(s, L::zero()), d, o);
}

// One pixel of a stage through the portable lanes: staged texel s, frame pixel d, multipliers.
template <Composite C>
inline uint16_t compositeLane(const CompositeConstants& k, uint16_t s, uint16_t d, int16_t mR, int16_t mG,
                              int16_t mB, int16_t mF) {
    using L = lanes::Portable;
    const auto one = [](auto v) { return L::set(static_cast<uint16_t>(v), 0, 0, 0); };
    return L::lane(shade<C, L>(stageVectors<C, L>(k), one(s), one(d), {one(mR), one(mG), one(mB), one(mF)}), 0);
}

// The multipliers of lanes advanced by `groups` groups.
template <class L>
inline MultiplierLanes<L> advanceGroups(const GouraudRow<L>& l, int32_t groups) {
    const typename L::Vec n = L::splat(static_cast<uint16_t>(groups));
    const MultiplierLanes<L>& g = l.groupStep;
    return {L::add(l.m.red, L::mullo(n, g.red)), L::add(l.m.green, L::mullo(n, g.green)),
            L::add(l.m.blue, L::mullo(n, g.blue)), L::add(l.m.fog, L::mullo(n, g.fog))};
}

// Multipliers m stepped on by `step`, lane by lane, in place.
template <class L>
[[gnu::always_inline]] inline void stepMultipliers(MultiplierLanes<L>& m, const MultiplierLanes<L>& step) {
    m.red = L::add(m.red, step.red);
    m.green = L::add(m.green, step.green);
    m.blue = L::add(m.blue, step.blue);
    m.fog = L::add(m.fog, step.fog);
}
// What multipliers add over two groups.
template <class L>
inline MultiplierLanes<L> twoGroupSteps(const MultiplierLanes<L>& g) {
    return {L::add(g.red, g.red), L::add(g.green, g.green), L::add(g.blue, g.blue), L::add(g.fog, g.fog)};
}

// A stage over the `groups` whole groups of a row.
template <Composite C, class L>
[[gnu::always_inline]] inline void compositeRow(const CompositeConstants& constants, const CompositeRow<L>& row) {
    const StageVectors<L> k = stageVectors<C, L>(constants);
    // The steps written out rather than through the helpers above: with them GCC builds the SSE2
    // affine rows that inline this measurably slower (AffineSmooth, large triangles: 7 %).
    MultiplierLanes<L> m{}, twoSteps{};
    if constexpr (isGouraud(C)) {
        m = row.light.m;
        const MultiplierLanes<L>& g = row.light.groupStep;
        twoSteps = {L::add(g.red, g.red), L::add(g.green, g.green), L::add(g.blue, g.blue), L::add(g.fog, g.fog)};
    }
    uint16_t* frame = row.frame;
    const uint16_t* staged = row.staged;
    int32_t groups = row.groups;
    for (; groups >= 2; groups -= 2, frame += 8, staged += 8) {
        L::storeTwo(frame, shade<C, L>(k, L::loadTwo(staged), L::loadTwo(frame), m));
        if constexpr (isGouraud(C)) {
            m.red = L::add(m.red, twoSteps.red);
            m.green = L::add(m.green, twoSteps.green);
            m.blue = L::add(m.blue, twoSteps.blue);
            m.fog = L::add(m.fog, twoSteps.fog);
        }
    }
    if (groups == 1) L::store(frame, shade<C, L>(k, L::load(staged), L::load(frame), m));
}

}  // namespace kx
