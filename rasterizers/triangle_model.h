// The triangle model every filler and rasterizer shares: vertex order, snapping, edge slopes,
// interpolant steps, the three setup cases with the orientation cull, the run split at the middle
// vertex, the SpanState handed to span routines, the fill rule and the dither step.
//
// A family writes only what it adds: its per-triangle constants, its interpolant channels (loaded
// per vertex, then packed into its state) and its span work per row. `rasterizeTriangle<Family>`
// does the rest:
//
//   struct MyFamily {
//       using State = ...;                             // optional: a record that starts with a
//                                                      // SpanState (default: SpanState itself)
//       static constexpr bool kDepth = ...;            // z, zBias, depthRow and depthStride set up
//       static constexpr bool kDither = ...;           // ditherRow seeded from the top row
//       static constexpr int kChannels = ...;          // interpolants besides depth (0 allowed)
//       static constexpr std::array<PixelStepRule, kChannels> kRules;  // general-case pixel step rule
//       (the four hooks below on channels are needed only when kChannels > 0)
//       static void begin(State&, const PolygonRecord*);              // colour, texels, opacity...
//       static void load(const State&, const PolygonRecord*, const VertexRecord*, Channels<kChannels>&);
//       static void publishStart(State&, const Channels<kChannels>&);      // left-edge values
//       static void publishRowSteps(State&, const Channels<kChannels>&);   // also at the middle vertex
//       static void publishPixelSteps(State&, const Channels<kChannels>&);
//       (optional, for interpolants that travel along both edges in a form of their own)
//       static void prepare(State&, const OrderedVertices&);          // after begin, once per triangle
//       static void edge(State&, Edge, const VertexRecord* from, const VertexRecord* to, int32_t rows);
//       static void span(State&);                      // the span routine, usually walkSpans<...>
//   };
//
// The state lives for one draw call, on the stack of the setup, zeroed before begin. Span
// routines commonly use `walkSpans<Rows>`, where Rows supplies kDepth, kDither,
// stepAccumulators(State&) and drawSpan(State&, first, end).
#pragma once

#include <array>
#include <type_traits>

#include "primitive_records.h"
#include "raster/depth_buffer.h"
#include "raster/raster_state.h"
#include "rasterizers/fixed_point.h"
#include "rasterizers/pixel_kernels.h"

namespace kx {

// ---- SpanState -----------------------------------------------------------------------------

// The one record through which a triangle setup hands edges, row addresses and interpolants to its
// span routine, made afresh for every triangle. A family that needs more keeps its own fields in
// a record of its own that starts with a SpanState (struct MyState : SpanState { ... }), whose
// fields follow zBias.
struct SpanState {
    Fixed xLeft;                  // x of the left edge
    Fixed xRight;                 // x of the right edge
    Fixed xRightStep;             // change of xRight per row
    Fixed xLeftStep;              // change of xLeft per row
    int32_t rows;                 // rows left in the current run (≥ 1 on entry to a span routine)
    uint8_t* frameRow;            // first pixel of the current frame row
    int32_t frameStride;          // bytes from one frame row to the next
    uint8_t* depthRow;            // first entry of the current DepthBuffer row
    int32_t depthStride;          // bytes from one DepthBuffer row to the next
    uint32_t ditherRow;           // current row dither word
    uint32_t opacity;             // material opacity 0..255
    uint32_t solidColour;         // pixel value of untextured fills (low 16 bits)
    const uint16_t* texels;       // first texel of the material's texture
    const uint8_t* lightRowR;     // LightTable rows of the face light (flat-lit paths)
    const uint8_t* lightRowG;
    const uint8_t* lightRowB;
    uint32_t uv;                  // packed texture coordinate at the left edge (solid smooth: red | green)
    uint32_t uvRowStep;
    uint32_t uvPixelStep;
    uint32_t lightRG;             // red (high lane) | green (low lane), 8.8 (solid smooth: blue in the low lane)
    uint32_t lightRGRowStep;
    uint32_t lightRGPixelStep;
    uint32_t lightFB;             // fog (high lane) | blue (low lane), 8.8
    uint32_t lightFBRowStep;
    uint32_t lightFBPixelStep;
    Fixed z;                      // depth at the left edge, bias included
    Fixed zRowStep;
    Fixed zPixelStep;
    Fixed zBias;                  // 0xFF0000 with the material's DepthBias flag, else 0
};
static_assert(offsetof(SpanState, rows) == 16 && offsetof(SpanState, ditherRow) == 36);
static_assert(offsetof(SpanState, uv) == 64 && offsetof(SpanState, z) == 100);
static_assert(offsetof(SpanState, zBias) == 112 && sizeof(SpanState) == 116);

// The calling form of every triangle filler and rasterizer: (polygon, a, b, c).
using TriangleRasterizer = void(KX_CDECL*)(PolygonRecord*, VertexRecord*, VertexRecord*, VertexRecord*);

// ---- packed lane pairs ---------------------------------------------------------------------

// Two 16-bit lanes in one word: high × 65536 + low, the low lane taken as signed, so that one 32-bit
// addition of a packed step advances both lanes exactly.
//
//   bit 31          16 15           0
//      [ high lane     | low lane     ]   (a negative low lane borrows one from the high lane)
constexpr uint32_t pack_lanes(int32_t high, int32_t low) {
    return (static_cast<uint32_t>(high) << 16) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(low)));
}
constexpr uint16_t low_lane(uint32_t word) { return static_cast<uint16_t>(word); }
constexpr uint16_t high_lane(uint32_t word) {
    return static_cast<uint16_t>((word - static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(word)))) >> 16);
}
static_assert(high_lane(pack_lanes(0x1F00, -5)) == 0x1F00 && low_lane(pack_lanes(0x1F00, -5)) == 0xFFFB);

// ---- edges and steps -------------------------------------------------------------------------


// Slope of an edge that moves dx whole pixels over n ≥ 1 rows.
inline Fixed EdgeSlope(int32_t dx, int32_t n) {
    if (n == 1) return from_int(dx);
    if (n == 2) return from_raw(wrap_mul(dx, 32768));
    if (n <= 31 && dx >= -31 && dx <= 31) return from_raw(reciprocalEntry(dx, n));
    return from_raw(div_fraction(dx, n));
}

// Step of an interpolant that changes by delta over n ≥ 1 rows or pixels.
constexpr int32_t RowStep(int32_t delta, int32_t n) {
    if (delta == 0 || n == 1) return delta;
    if (n == 2) return delta >> 1;
    return delta / n;
}

// How a channel's per-pixel step is made from its left and right row steps in the general case.
enum class PixelStepRule {
    Fraction,  // texture coordinates: FixDiv(eR - eL, D)
    Depth,     // depth: (Δ / (D >> 6)) × 1024, or Δ when D >> 6 is 0
    Lane,      // 16-bit colour and light lanes: low 16 bits of (Δ × 65536) / D
};

constexpr int32_t generalPixelStep(PixelStepRule rule, int32_t eLeft, int32_t eRight, Fixed slopeDifference) {
    const int32_t delta = wrap_sub(eRight, eLeft);
    if (delta == 0) return 0;
    const int32_t d = slopeDifference.raw;
    switch (rule) {
    case PixelStepRule::Fraction: return FixDiv(from_raw(delta), slopeDifference).raw;
    case PixelStepRule::Depth: {
        const int32_t s = d >> 6;
        return s != 0 ? wrap_mul(delta / s, 1024) : delta;
    }
    case PixelStepRule::Lane: return static_cast<int16_t>(div_fraction(delta, d));
    }
    return 0;
}

// ---- vertex order ----------------------------------------------------------------------------

// The triangle's vertices rotated so that the top vertex comes first: T, its successor N, then P.
struct OrderedVertices {
    const VertexRecord* top;
    const VertexRecord* next;
    const VertexRecord* previous;
};

// A rotation of (a, b, c) by the full 16.16 rows: a wins ties against b and c, c wins a tie against b
// when both lie above a.
inline OrderedVertices orderVertices(const VertexRecord* a, const VertexRecord* b, const VertexRecord* c) {
    if (b->screenY >= a->screenY) return c->screenY >= a->screenY ? OrderedVertices{a, b, c} : OrderedVertices{c, a, b};
    return c->screenY > b->screenY ? OrderedVertices{b, c, a} : OrderedVertices{c, a, b};
}

// Whole-pixel columns and rows of T, N and P.
struct SnappedTriangle {
    int32_t xT, yT, xN, yN, xP, yP;
};

inline SnappedTriangle snap(const OrderedVertices& v) {
    return {vertexColumn(v.top), vertexRow(v.top), vertexColumn(v.next), vertexRow(v.next),
            vertexColumn(v.previous), vertexRow(v.previous)};
}

// ---- setup cases -----------------------------------------------------------------------------

enum class SetupCase {
    Nothing,     // culled or empty
    NOnTopRow,   // T and N share the top row: one run from N down to P
    POnTopRow,   // T and P share the top row: one run from T down to N
    General,     // two runs split at the middle vertex
};

// The case of a snapped triangle, with its culls: a flat top whose N is not left of T, a zero-height
// triangle, and in the general case a slope difference D ≤ 0 (clockwise or collinear); in the
// general case with the slopes sL (T to N) and sR (T to P) it was decided by.
struct Classified {
    SetupCase kind;
    Fixed left, right;
};
inline Classified classifyWithSlopes(const SnappedTriangle& t) {
    const int32_t h1 = t.yN - t.yT, h2 = t.yP - t.yT;
    if (h1 == 0) return {(t.xT - t.xN > 0 && t.yP - t.yN != 0) ? SetupCase::NOnTopRow : SetupCase::Nothing, {}, {}};
    if (h2 == 0) return {t.xP - t.xT > 0 ? SetupCase::POnTopRow : SetupCase::Nothing, {}, {}};
    const Fixed sL = EdgeSlope(t.xN - t.xT, h1), sR = EdgeSlope(t.xP - t.xT, h2);
    return {(sR - sL).raw > 0 ? SetupCase::General : SetupCase::Nothing, sL, sR};
}

// ---- span traversal --------------------------------------------------------------------------

// The fill rule: for each of `rows` rows step the edges and accumulators, draw pixels
// first … end − 1 (first = xLeft >> 16, end = xRight >> 16) when first < end, then advance the row
// addresses and the dither word. Leaves SpanState advanced past the run.
// drawSpan(s, first, end) draws the pixels of a row; by default Rows::drawSpan.
template <class Rows, class State, class DrawSpan>
inline void walkSpans(State& s, DrawSpan&& drawSpan) {
    do {
        s.xLeft += s.xLeftStep;
        s.xRight += s.xRightStep;
        if constexpr (Rows::kDepth) s.z += s.zRowStep;
        Rows::stepAccumulators(s);
        const int32_t first = whole(s.xLeft), end = whole(s.xRight);
        if (first < end) drawSpan(s, first, end);
        s.frameRow += s.frameStride;
        if constexpr (Rows::kDepth) s.depthRow += s.depthStride;
        if constexpr (Rows::kDither) s.ditherRow ^= s.ditherRow >> 6;
    } while (--s.rows > 0);
}
template <class Rows, class State>
inline void walkSpans(State& s) {
    walkSpans<Rows>(s, [](State& state, int32_t first, int32_t end) { Rows::drawSpan(state, first, end); });
}

// The dither word of the first pixel of a row: column seed of `first` XOR the row word's low byte.
inline uint32_t firstPixelDither(const SpanState& s, int32_t first) {
    return raster.columnDitherBase[first & 7] ^ (s.ditherRow & 0xFF);
}
constexpr uint32_t nextPixelDither(uint32_t d) { return d ^ (d >> 6); }

// ---- the setup skeleton ----------------------------------------------------------------------

template <int N>
using Channels = std::array<int32_t, N>;

// The state record of a family: its own State, or SpanState.
template <class Family>
struct FamilyStateOf {
    using type = SpanState;
};
template <class Family>
    requires requires { typename Family::State; }
struct FamilyStateOf<Family> {
    using type = typename Family::State;
};

// The edges as the setup hands them to a family's edge hook.
enum class Edge : uint8_t { Left, Right };

template <class Family>
struct TriangleSetup {
    using State = typename FamilyStateOf<Family>::type;
    static_assert(std::is_base_of_v<SpanState, State> || std::is_same_v<SpanState, State>);
    static constexpr int kN = Family::kChannels;
    static constexpr int kAll = kN + (Family::kDepth ? 1 : 0);  // depth, when present, is the last channel
    using All = Channels<kAll>;

    static All load(const State& s, const PolygonRecord* polygon, const VertexRecord* v) {
        All all{};
        if constexpr (kN > 0 && kN == kAll) {
            Family::load(s, polygon, v, all);
        } else if constexpr (kN > 0) {
            Channels<kN> own{};
            Family::load(s, polygon, v, own);
            for (int i = 0; i < kN; ++i) all[i] = own[i];
        }
        if constexpr (Family::kDepth) all[kN] = (from_raw(v->screenZ) + s.zBias).raw;
        return all;
    }

    static constexpr PixelStepRule rule(int i) {
        if constexpr (kN > 0) {
            if (i < kN) return Family::kRules[i];
        }
        return PixelStepRule::Depth;
    }

    static void publish(State& s, const All& start, const All& rowStep, const All& pixelStep) {
        if constexpr (kN > 0 && kN == kAll) {
            Family::publishStart(s, start);
            Family::publishRowSteps(s, rowStep);
            Family::publishPixelSteps(s, pixelStep);
        } else if constexpr (kN > 0) {
            Channels<kN> a{}, b{}, c{};
            for (int i = 0; i < kN; ++i) a[i] = start[i], b[i] = rowStep[i], c[i] = pixelStep[i];
            Family::publishStart(s, a);
            Family::publishRowSteps(s, b);
            Family::publishPixelSteps(s, c);
        }
        if constexpr (Family::kDepth) {
            s.z = from_raw(start[kN]);
            s.zRowStep = from_raw(rowStep[kN]);
            s.zPixelStep = from_raw(pixelStep[kN]);
        }
    }

    static void publishRowSteps(State& s, const All& rowStep) {
        if constexpr (kN > 0 && kN == kAll) {
            Family::publishRowSteps(s, rowStep);
        } else if constexpr (kN > 0) {
            Channels<kN> b{};
            for (int i = 0; i < kN; ++i) b[i] = rowStep[i];
            Family::publishRowSteps(s, b);
        }
        if constexpr (Family::kDepth) s.zRowStep = from_raw(rowStep[kN]);
    }

    // Row steps over n rows from `from` to `to`, or pixel steps over n pixels.
    static All steps(const All& from, const All& to, int32_t n) {
        All out{};
        for (int i = 0; i < kAll; ++i) out[i] = RowStep(wrap_sub(to[i], from[i]), n);
        return out;
    }

    // The family's edge hook, for families that have one.
    static void edge(State& s, Edge side, const VertexRecord* from, const VertexRecord* to, int32_t rows) {
        if constexpr (requires { Family::edge(s, side, from, to, rows); }) Family::edge(s, side, from, to, rows);
    }

    static void run(State& s, int32_t rows) {
        s.rows = rows;
        Family::span(s);
    }

    static void draw(PolygonRecord* polygon, const VertexRecord* a, const VertexRecord* b, const VertexRecord* c) {
        const OrderedVertices v = orderVertices(a, b, c);
        const SnappedTriangle t = snap(v);
        const Classified classified = classifyWithSlopes(t);
        const SetupCase kind = classified.kind;
        if (kind == SetupCase::Nothing) return;

        State s{};
        s.frameStride = raster.frameStride;
        s.frameRow = raster.RowTable[t.yT];
        if constexpr (Family::kDepth) {
            s.depthStride = depthBuffer.stride;
            s.depthRow = reinterpret_cast<uint8_t*>(depthBuffer.base) + t.yT * depthBuffer.stride;
            s.zBias = depthBiasOf(polygon->material);
        }
        if constexpr (Family::kDither) s.ditherRow = raster.rowDitherBase[t.yT & 7];
        Family::begin(s, polygon);
        if constexpr (requires { Family::prepare(s, v); }) Family::prepare(s, v);

        const All iT = load(s, polygon, v.top), iN = load(s, polygon, v.next), iP = load(s, polygon, v.previous);
        const int32_t h1 = t.yN - t.yT, h2 = t.yP - t.yT;

        if (kind == SetupCase::NOnTopRow) {
            const int32_t n = t.yP - t.yN;
            s.xLeft = from_int(t.xN);
            s.xLeftStep = EdgeSlope(t.xP - t.xN, n);
            s.xRight = from_int(t.xT);
            s.xRightStep = EdgeSlope(t.xP - t.xT, n);
            edge(s, Edge::Left, v.next, v.previous, n);
            edge(s, Edge::Right, v.top, v.previous, n);
            publish(s, iN, steps(iN, iP, n), steps(iN, iT, t.xT - t.xN));
            run(s, n);
            return;
        }
        if (kind == SetupCase::POnTopRow) {
            s.xLeft = from_int(t.xT);
            s.xLeftStep = EdgeSlope(t.xN - t.xT, h1);
            s.xRight = from_int(t.xP);
            s.xRightStep = EdgeSlope(t.xN - t.xP, h1);
            edge(s, Edge::Left, v.top, v.next, h1);
            edge(s, Edge::Right, v.previous, v.next, h1);
            publish(s, iT, steps(iT, iN, h1), steps(iT, iP, t.xP - t.xT));
            run(s, h1);
            return;
        }

        const Fixed sL = classified.left, sR = classified.right;
        const Fixed d = sR - sL;
        s.xLeft = s.xRight = from_int(t.xT);
        s.xLeftStep = sL;
        s.xRightStep = sR;
        edge(s, Edge::Left, v.top, v.next, h1);
        edge(s, Edge::Right, v.top, v.previous, h2);
        const All eL = steps(iT, iN, h1), eR = steps(iT, iP, h2);
        All pixelStep{};
        for (int i = 0; i < kAll; ++i) pixelStep[i] = generalPixelStep(rule(i), eL[i], eR[i], d);
        publish(s, iT, eL, pixelStep);

        if (h2 > h1) {
            run(s, h1);
            s.xLeft = from_int(t.xN);
            s.xLeftStep = EdgeSlope(t.xP - t.xN, h2 - h1);
            edge(s, Edge::Left, v.next, v.previous, h2 - h1);
            // The interpolants carry on from where the first run left them: only their row
            // steps change, and only those of the left edge, on which they are accumulated.
            publishRowSteps(s, steps(iN, iP, h2 - h1));
            run(s, h2 - h1);
            return;
        }
        run(s, h2);
        if (h1 == h2) return;
        s.xRight = from_int(t.xP);
        s.xRightStep = EdgeSlope(t.xN - t.xP, h1 - h2);
        edge(s, Edge::Right, v.previous, v.next, h1 - h2);
        // The interpolants are accumulated along the left edge only: a new right edge changes
        // none of their steps.
        run(s, h1 - h2);
    }
};

// A family with no interpolants whose rows hand each span to Draw::span(s, first, end): the
// device's own walk, for tools that only need to know which pixels a triangle covers.
template <class Draw>
struct SpanOnlyFamily {
    static constexpr bool kDepth = false;
    static constexpr bool kDither = false;
    static constexpr int kChannels = 0;
    static void begin(SpanState&, const PolygonRecord*) {}
    struct Rows {
        static constexpr bool kDepth = false;
        static constexpr bool kDither = false;
        static void stepAccumulators(SpanState&) {}
        static void drawSpan(SpanState& s, int32_t first, int32_t end) { Draw::span(s, first, end); }
    };
    static void span(SpanState& s) { walkSpans<Rows>(s); }
};

// The entry form of a family: a triangle rasterizer to put in a table.
template <class Family>
void KX_CDECL rasterizeTriangle(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
    TriangleSetup<Family>::draw(polygon, a, b, c);
}

}  // namespace kx
