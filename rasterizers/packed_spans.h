// Span routines of the packed members (128 × 128 textures): per row a fetch stage copies the
// span's texels (after the depth test, in depth members) into the staging line, then a compositing
// stage shades whole aligned groups of four against the frame (packed_compositing.h).
#pragma once

#include <type_traits>
#include <utility>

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
inline CompositeConstants compositeConstants(const SpanState& s, uint16_t fogWord) {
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
        k.fogWord = fogWord;
    } else if constexpr (C == Composite::Blend) {
        k.texelWeight = a, k.frameWeight = b;
    } else {
        if constexpr (C == Composite::GouraudMultiplyBlend)
            k.texelWeight = static_cast<uint16_t>(a * 16), k.frameWeight = static_cast<uint16_t>(b * 16);
        k.fogOn = fogWord != 0;
        k.fogRed = static_cast<uint16_t>(raster.fogRed), k.fogGreen = static_cast<uint16_t>(raster.fogGreen),
        k.fogBlue = static_cast<uint16_t>(raster.fogBlue);
    }
    return k;
}

// What the Gouraud multipliers of every row of a triangle share, from the light pixel steps:
// per channel lane k × step (lanes 0-3, again in lanes 4-7), the increment from one group to
// the next, the step (multiply) or (high(step × A), plus 1 when the step is negative) × 32
// (multiply and blend), in every lane, and that increment in lanes 4-7 only (0 in lanes 0-3).
template <class L>
struct GouraudSteps {
    MultiplierLanes<L> laneStep;
    MultiplierLanes<L> groupStep;
    MultiplierLanes<L> nextGroup;
};

template <Composite C, class L>
inline GouraudSteps<L> gouraudSteps(const CompositeConstants& k, uint32_t rgStep, uint32_t fbStep) {
    using V = typename L::Vec;
    const V index = L::joinGroups(L::set(0, 1, 2, 3), L::set(0, 1, 2, 3));
    const V weight = L::splat(k.texelWeight);
    auto channel = [&](uint16_t step, V& laneStep, V& groupStep, V& nextGroup) {
        const V st = L::splat(step);
        laneStep = L::mullo(index, st);
        if constexpr (C == Composite::GouraudMultiply) groupStep = st;
        else groupStep = L::template sll<5>(L::add(L::mulhi(st, weight), L::template srl<15>(st)));
        nextGroup = L::joinGroups(L::zero(), groupStep);
    };
    GouraudSteps<L> g;
    channel(highLane(rgStep), g.laneStep.red, g.groupStep.red, g.nextGroup.red);
    channel(lowLane(rgStep), g.laneStep.green, g.groupStep.green, g.nextGroup.green);
    channel(lowLane(fbStep), g.laneStep.blue, g.groupStep.blue, g.nextGroup.blue);
    channel(highLane(fbStep), g.laneStep.fog, g.groupStep.fog, g.nextGroup.fog);
    return g;
}

// The Gouraud multipliers of a row whose first drawn pixel sits at lane `position` of its group,
// from the light pairs at that pixel: step back to lane 0, form lane k = value + k × step, then
// m = lane / 4 rounded toward zero (multiply) or m = high(lane × A) × 8 (multiply and blend).
// Lanes 4-7 are the next group's: one group step more.
template <Composite C, class L>
inline MultiplierLanes<L> gouraudMultipliers(const CompositeConstants& k, const GouraudSteps<L>& g, uint32_t rg,
                                             uint32_t fb, uint32_t rgStep, uint32_t fbStep, int32_t position) {
    using V = typename L::Vec;
    rg -= static_cast<uint32_t>(position) * rgStep;
    fb -= static_cast<uint32_t>(position) * fbStep;
    // The four light lanes, [green, red, blue, fog]: each high lane takes back the borrow of its
    // signed low lane (one more where bit 15 of the low lane is set).
    V pairs = L::words(rg, fb);
    pairs = L::add(pairs, L::template sll32<16>(L::template srl<15>(pairs)));
    auto channel = [&](V value, V laneStep, V nextGroup) {
        const V v = L::add(value, laneStep);
        V m;
        if constexpr (C == Composite::GouraudMultiply)
            m = L::template sra<2>(L::add(v, L::template srl<14>(L::template sra<15>(v))));  // + 3 below 0
        else
            m = L::template sll<3>(L::mulhi(v, L::splat(k.texelWeight)));
        return L::add(m, nextGroup);
    };
    return {channel(L::template broadcast<1>(pairs), g.laneStep.red, g.nextGroup.red),
            channel(L::template broadcast<0>(pairs), g.laneStep.green, g.nextGroup.green),
            channel(L::template broadcast<2>(pairs), g.laneStep.blue, g.nextGroup.blue),
            channel(L::template broadcast<3>(pairs), g.laneStep.fog, g.nextGroup.fog)};
}

// The multipliers of a row and their increment from one group to the next.
template <Composite C, class L>
inline GouraudRow<L> gouraudLanes(const CompositeConstants& k, uint32_t rg, uint32_t fb, uint32_t rgStep,
                                  uint32_t fbStep, int32_t position) {
    const GouraudSteps<L> g = gouraudSteps<C, L>(k, rgStep, fbStep);
    return {gouraudMultipliers<C, L>(k, g, rg, fb, rgStep, fbStep, position), g.groupStep};
}

// Lanes lo … hi − 1 of group g of a row: used for a group that reaches past either end of the
// frame row, whose outside pixels are neither read nor written.
template <Composite C, class L>
inline void compositeGroupLanes(const CompositeConstants& k, const CompositeRow<L>& row, int32_t g, int lo, int hi) {
    uint16_t* frame = row.frame + 4 * g;
    alignas(16) uint16_t inside[4] = {0, 0, 0, 0};
    for (int i = lo; i < hi; ++i) inside[i] = frame[i];
    CompositeRow<L> one{inside, row.staged + 4 * g, 1, row.light};
    if constexpr (isGouraud(C)) one.light.m = advanceGroups(row.light, g);
    compositeRow<C, L>(k, one);
    for (int i = lo; i < hi; ++i) frame[i] = inside[i];
}

// Lane j × the depth step zs, modulo 2^32: lanes 0-3 in low, 4-7 in high.
template <class L>
inline void depthLaneSteps(int32_t zs, typename L::Wide& low, typename L::Wide& high) {
    low = L::wideSet(0, zs, wrapMul(zs, 2), wrapMul(zs, 3));
    high = L::wideAdd(low, L::wideSplat(wrapMul(zs, 4)));
}

// The depth of a one-pass row's lanes (lane j: pixel first stepped j − position times), kept
// as the depth of lane 0, a number (the eight lanes' depths are made from it at each step),
// which leaves the few vector registers to the shading; and the DepthBuffer from the row's first
// group on. `test` keeps the texels of the lanes whose depth passes under rule R (the others 0)
// and writes the depths of those shown (`two`: both groups, else lanes 0-3).
template <class L, Depth R>
struct RowDepthLanes {
    using V = typename L::Vec;
    using W = typename L::Wide;
    uint16_t* depth;
    uint32_t z, zEight;

    RowDepthLanes(const SpanState& s, int32_t first, int32_t position)
        : depth(reinterpret_cast<uint16_t*>(s.depthRow) + (first - position)),
          z(static_cast<uint32_t>(s.z.raw) - static_cast<uint32_t>(position) * static_cast<uint32_t>(s.zPixelStep.raw)),
          zEight(static_cast<uint32_t>(s.zPixelStep.raw) * 8) {}

    [[gnu::always_inline]] V test(V t, W zLaneLow, W zLaneHigh, bool two) {
        const W lane0 = L::wideSplat(static_cast<int32_t>(z));
        const V incoming = L::highHalves(L::wideAdd(lane0, zLaneLow), L::wideAdd(lane0, zLaneHigh));
        const V stored = two ? L::loadTwo(depth) : L::load(depth);
        t = depthShownLanes<L, R>(incoming, stored, t);
        const V written = L::select(L::cmpeq(t, L::zero()), stored, incoming);
        if (two) L::storeTwo(depth, written);
        else L::store(depth, written);
        depth += 8;
        z += zEight;
        return t;
    }
};

// ---- the span routine ------------------------------------------------------------------------

template <MemberFeatures F, class L>
struct AffineSpans<SpanFamily::Packed, F, L> {
    static constexpr bool kDepth = F.usesDepth();
    static constexpr bool kDither = false;
    static constexpr Composite C = compositeOf<F>();
    static constexpr bool kGouraud = F.light == Light::Vertex;

    static void stepAccumulators(SpanState& s) { stepAffineAccumulators<F>(s); }

    // Eight pixels of the depth-tested fetch at once: the texels are read one by one into the
    // lanes, the depth test, the staging entries and the DepthBuffer update run on eight lanes.
    // zLow and zHigh hold the running depth of lanes 0-3 and 4-7; zEight is eight pixel steps.
    using V = typename L::Vec;
    using W = typename L::Wide;
    [[gnu::always_inline]] static void fetchDepthEight(const uint16_t* texels, uint32_t& uv, uint32_t step, W& zLow, W& zHigh, W zEight,
                                uint16_t* staged, uint16_t* depth) {
        V texel = L::zero();
        [&]<int... K>(std::integer_sequence<int, K...>) __attribute__((always_inline)) {
            ((texel = L::template insert<K>(texel, texels[texelIndex128(uv)]), uv = addUV(uv, step)), ...);
        }(std::make_integer_sequence<int, 8>{});
        const V incoming = L::highHalves(zLow, zHigh);
        zLow = L::wideAdd(zLow, zEight);
        zHigh = L::wideAdd(zHigh, zEight);
        const V stored = L::loadTwo(depth);
        const V shown = depthTested(texel, incoming, stored);
        L::storeTwo(staged, shown);
        L::storeTwo(depth, L::select(L::cmpeq(shown, L::zero()), stored, incoming));
    }

    // The texels that pass the depth test of their lanes (the others 0): new against stored.
    static V depthTested(V texel, V incoming, V stored) {
        return depthShownLanes<L, F.depth>(incoming, stored, texel);
    }

    // Fetch stage for pixels first … end − 1 of the row.
    [[gnu::always_inline]] static void fetch(const SpanState& s, int32_t first, int32_t end) {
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
        if constexpr (kDepth) {
            if (end - x >= 8) {
                const int32_t zs = s.zPixelStep.raw;
                W zLow = L::wideAdd(L::wideSplat(z.raw), L::wideSet(0, zs, wrapMul(zs, 2), wrapMul(zs, 3)));
                W zHigh = L::wideAdd(zLow, L::wideSplat(wrapMul(zs, 4)));
                const W zEight = L::wideSplat(wrapMul(zs, 8));
                for (; end - x >= 8; x += 8, staged += 8, depth += 8)
                    fetchDepthEight(texels, uv, step, zLow, zHigh, zEight, staged, depth);
                z.raw = L::wideFirst(zLow);
            }
        }
        for (; x < end; ++x, ++staged) {
            uint16_t texel = texels[texelIndex128(uv)];
            if constexpr (kDepth) {
                const uint16_t incoming = highBits(z);
                if (!depthPasses<F>(incoming, *depth)) texel = 0;
                else if (texel != 0) *depth = incoming;
                ++depth;
                z += s.zPixelStep;
            }
            *staged = texel;
            uv = addUV(uv, step);
        }
    }

    // The Gouraud steps of a row's lanes, which depend only on the light pixel steps and the
    // opacity weight: kept from the last row that had the same (the rows of a triangle share them;
    // the perspective members call the stage once per row). Scratch of the one rendering thread,
    // like the staging line.
    struct KeptSteps {
        uint32_t rgStep, fbStep;
        uint16_t weight;
        bool made;
        GouraudSteps<L> steps;
    };
    static inline KeptSteps keptSteps{};
    static const GouraudSteps<L>& rowSteps(const CompositeConstants& k, uint32_t rgStep, uint32_t fbStep) {
        KeptSteps& kept = keptSteps;
        if (!kept.made || kept.rgStep != rgStep || kept.fbStep != fbStep || kept.weight != k.texelWeight)
            kept = {rgStep, fbStep, k.texelWeight, true, gouraudSteps<C, L>(k, rgStep, fbStep)};
        return kept.steps;
    }

    // Compositing stage over the groups holding pixels first … end − 1.
    [[gnu::always_inline]] static void composite(const SpanState& s, const CompositeConstants& k, int32_t first,
                                                 int32_t end) {
        uint16_t* rowStart = reinterpret_cast<uint16_t*>(s.frameRow);
        uint16_t* rowEnd = rowStart + (raster.ClipLimitX >> 16);
        uint16_t* frameGroup = groupOf(rowStart + first);
        uint16_t* lastGroup = groupOf(rowStart + end - 1);
        const uint16_t* frameEnd = rowStart + end;
        CompositeRow<L> row{frameGroup, groupOf(stagingEntry(frameEnd, end, first)),
                            static_cast<int32_t>((lastGroup - frameGroup) / 4) + 1, {}};
        if constexpr (kGouraud) {
            const GouraudSteps<L>& g = rowSteps(k, s.lightRGPixelStep, s.lightFBPixelStep);
            row.light = {gouraudMultipliers<C, L>(k, g, s.lightRG, s.lightFB, s.lightRGPixelStep, s.lightFBPixelStep,
                                                  static_cast<int32_t>(rowStart + first - frameGroup)),
                         g.groupStep};
        }
        // Groups reaching past either end of the row are done lane by lane inside the row.
        const int lo = frameGroup < rowStart ? static_cast<int>(rowStart - frameGroup) : 0;
        const int hi = lastGroup + 4 > rowEnd ? static_cast<int>(rowEnd - lastGroup) : 4;
        if (lo == 0 && hi == 4) {
            compositeRow<C, L>(k, row);
            return;
        }
        if (row.groups == 1) {
            compositeGroupLanes<C, L>(k, row, 0, lo, hi);
            return;
        }
        if (lo > 0) compositeGroupLanes<C, L>(k, row, 0, lo, 4);
        if (hi < 4) compositeGroupLanes<C, L>(k, row, row.groups - 1, 0, hi);
        CompositeRow<L> middle = row;
        const int32_t skip = lo > 0 ? 1 : 0;
        middle.frame += 4 * skip;
        middle.staged += 4 * skip;
        middle.groups = row.groups - skip - (hi < 4 ? 1 : 0);
        if constexpr (kGouraud) middle.light.m = advanceGroups(row.light, skip);
        if (middle.groups > 0) compositeRow<C, L>(k, middle);
    }

    static void drawSpan(AffineState& s, int32_t first, int32_t end) {
        fetch(s, first, end);
        composite(s, s.composite, first, end);
    }

    // The fast path: one pass over the row, eight pixels at a time. The texel coordinates of the
    // eight lanes are stepped as 16-bit u and v lanes (each wraps modulo one repeat, as the packed
    // word does), the texels are read into the lanes, the lanes outside the span cleared; depth
    // members test the lanes' depths against the DepthBuffer, clear the lanes that fail and write
    // the depths of the lanes shown; then the lanes are shaded against the frame as the compositing
    // stage does. Rows whose groups reach past either end of the frame row take the staging line.
    static constexpr bool kOnePass = !std::is_same_v<L, lanes::Portable>;
    // Longer depth-tested rows are quicker in the two stages, whose loops each keep fewer vectors
    // live (measured: the one pass is 25-45 % quicker on rows of up to a few dozen pixels, up to
    // 10 % slower on rows of hundreds).
    static constexpr int32_t kOnePassDepthSpan = 64;

    // What the rows of one run share: the stage constants, the u and v parts of lane j × the
    // pixel step and of eight steps, the Gouraud lane steps, and in depth members lane j × the
    // depth step (lanes 0-3 and 4-7).
    struct RunLanes {
        StageVectors<L> stage;
        V uLaneStep, vLaneStep, uEight, vEight;
        GouraudSteps<L> light;
        MultiplierLanes<L> twoGroups;
        W zLaneLow, zLaneHigh;
    };

    static RunLanes runLanes(const AffineState& s) {
        RunLanes r;
        r.stage = stageVectors<C, L>(s.composite);
        const V index = L::joinGroups(L::set(0, 1, 2, 3), L::set(4, 5, 6, 7));
        const uint16_t uStep = static_cast<uint16_t>(s.uvPixelStep & 0x7FFF), vStep = static_cast<uint16_t>(s.uvPixelStep >> 16);
        r.uLaneStep = L::mullo(index, L::splat(uStep));
        r.vLaneStep = L::mullo(index, L::splat(vStep));
        r.uEight = L::splat(static_cast<uint16_t>(uStep * 8));
        r.vEight = L::splat(static_cast<uint16_t>(vStep * 8));
        if constexpr (kGouraud) {
            r.light = gouraudSteps<C, L>(s.composite, s.lightRGPixelStep, s.lightFBPixelStep);
            r.twoGroups = twoGroupSteps<L>(r.light.groupStep);
        }
        if constexpr (kDepth) depthLaneSteps<L>(s.zPixelStep.raw, r.zLaneLow, r.zLaneHigh);
        return r;
    }

    [[gnu::always_inline]] static void drawRowInLanes(AffineState& s, const RunLanes& r, int32_t first, int32_t end) {
        uint16_t* rowStart = reinterpret_cast<uint16_t*>(s.frameRow);
        uint16_t* frame = groupOf(rowStart + first);
        uint16_t* lastGroup = groupOf(rowStart + end - 1);
        if (frame < rowStart || lastGroup + 4 > rowStart + (raster.ClipLimitX >> 16) ||
            (kDepth && end - first > kOnePassDepthSpan)) {
            drawSpan(s, first, end);
            return;
        }
        const int32_t position = static_cast<int32_t>(rowStart + first - frame);
        int32_t groups = static_cast<int32_t>((lastGroup - frame) / 4) + 1;
        MultiplierLanes<L> m{};
        if constexpr (kGouraud)
            m = gouraudMultipliers<C, L>(s.composite, r.light, s.lightRG, s.lightFB, s.lightRGPixelStep,
                                         s.lightFBPixelStep, position);
        // Lane j holds pixel first + j − position: its coordinate is that of pixel first stepped
        // j − position times. The lanes step u and v modulo 2^16 rather than 2^15 (the packed
        // word's lanes), which leaves bits 0-14 and so the texel bits 8-14 the same.
        const uint32_t back = static_cast<uint32_t>(position);
        V u = L::add(L::splat(static_cast<uint16_t>(s.uv - back * s.uvPixelStep)), r.uLaneStep);
        V v = L::add(L::splat(static_cast<uint16_t>((s.uv >> 16) - back * (s.uvPixelStep >> 16))), r.vLaneStep);
        // Per lane pixel − first (−3 … 7 in the first two groups), plus 0x8000: the lane is drawn
        // when pixel − first lies in 0 … end − first − 1, that is when it is below end − first as
        // an unsigned number, which the signed comparison of the two plus 0x8000 decides.
        V column = L::sub(L::joinGroups(L::set(0x8000, 0x8001, 0x8002, 0x8003), L::set(0x8004, 0x8005, 0x8006, 0x8007)),
                          L::splat(static_cast<uint16_t>(position)));
        const V count = L::splat(static_cast<uint16_t>(end - first + 0x8000));
        const uint16_t* texels = s.texels;
        // The texels of the lanes (`two`: both groups; else lanes 0-3, the others 0).
        auto texelsOf = [&](bool two) {
            // Texel index: v texel row × 128 + u texel column.
            const V index = L::or_(L::template srl<1>(L::and_(v, L::splat(0x7F00))),
                                   L::and_(L::template srl<8>(u), L::splat(0x7F)));
            V t = L::zero();
            t = L::template insert<0>(t, texels[L::template extract<0>(index)]);
            t = L::template insert<1>(t, texels[L::template extract<1>(index)]);
            t = L::template insert<2>(t, texels[L::template extract<2>(index)]);
            t = L::template insert<3>(t, texels[L::template extract<3>(index)]);
            if (two) {
                t = L::template insert<4>(t, texels[L::template extract<4>(index)]);
                t = L::template insert<5>(t, texels[L::template extract<5>(index)]);
                t = L::template insert<6>(t, texels[L::template extract<6>(index)]);
                t = L::template insert<7>(t, texels[L::template extract<7>(index)]);
            }
            return L::and_(t, L::cmpgt(count, column));
        };
        // Depth members: the lanes' depths from lane 0's.
        auto depth = [&] {
            if constexpr (kDepth) return RowDepthLanes<L, F.depth>(s, first, position);
            else return nullptr;
        }();
        // The texels of the lanes, depth-tested in depth members (`two`: both groups, else lanes 0-3).
        auto shownOf = [&](bool two) {
            V t = texelsOf(two);
            if constexpr (kDepth) t = depth.test(t, r.zLaneLow, r.zLaneHigh, two);
            return t;
        };
        for (; groups >= 2; groups -= 2, frame += 8) {
            L::storeTwo(frame, shade<C, L>(r.stage, shownOf(true), L::loadTwo(frame), m));
            u = L::add(u, r.uEight);
            v = L::add(v, r.vEight);
            column = L::add(column, L::splat(8));
            if constexpr (kGouraud) {
                m.red = L::add(m.red, r.twoGroups.red);
                m.green = L::add(m.green, r.twoGroups.green);
                m.blue = L::add(m.blue, r.twoGroups.blue);
                m.fog = L::add(m.fog, r.twoGroups.fog);
            }
        }
        if (groups == 1) L::store(frame, shade<C, L>(r.stage, shownOf(false), L::load(frame), m));
    }

    // What the runs of one triangle share, made by its first run: the second run of a triangle
    // changes only row steps. Scratch of the one rendering thread, like the staging line.
    static inline RunLanes triangleLanes;

    static void span(AffineState& s) {
        if (!s.runPrepared) {
            s.composite = compositeConstants<C>(s, s.fogWord);
            if constexpr (kOnePass) triangleLanes = runLanes(s);
            s.runPrepared = true;
        }
        if constexpr (kOnePass) {
            const RunLanes& r = triangleLanes;
            walkSpans<AffineSpans>(s, [&r](AffineState& state, int32_t first, int32_t end) {
                drawRowInLanes(state, r, first, end);
            });
        } else {
            walkSpans<AffineSpans>(s);
        }
    }
};

}  // namespace kx
