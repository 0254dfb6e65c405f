// The setup skeleton every filler and rasterizer shares: it orders and snaps the vertices, picks
// the setup case, steps the edges and interpolants and hands each run of rows to the family's span
// routine.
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
//       (optional, for channels cheaper made for the three vertices together; replaces load)
//       static void loadTriangle(const State&, const PolygonRecord*, const OrderedVertices&,
//                                Channels<kChannels>& top, Channels<kChannels>& next, Channels<kChannels>& previous);
//       static void edge(State&, Edge, const VertexRecord* from, const VertexRecord* to, int32_t rows);
//       static void span(State&);                      // the span routine, usually walkSpans<...>
//   };
//
// The state lives for one draw call, on the stack of the setup, zeroed before begin. Span
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "primitive_records.h"
#include "raster/depth_buffer.h"
#include "raster/raster_state.h"
#include "rasterizers/edge_steps.h"
#include "rasterizers/fixed_point.h"
#include "rasterizers/pixel_kernels.h"
#include "rasterizers/setup_cases.h"
#include "rasterizers/span_state.h"

namespace kx {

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
        if constexpr (Family::kDepth) all[kN] = depthOf(s, v);
        return all;
    }
    static int32_t depthOf(const State& s, const VertexRecord* v) { return (fromRaw(v->screenZ) + s.zBias).raw; }

    // The channels of the three vertices: by the family's loadTriangle where it has one (straight
    // into the setup's arrays where depth does not follow: measured, the copy is not free).
    static void loadTriangle(const State& s, const PolygonRecord* polygon, const OrderedVertices& v, All& iT, All& iN,
                             All& iP) {
        constexpr bool kTogether = requires(Channels<kN> & c) { Family::loadTriangle(s, polygon, v, c, c, c); };
        if constexpr (kN > 0 && kTogether && kN == kAll) {
            iT = iN = iP = All{};
            Family::loadTriangle(s, polygon, v, iT, iN, iP);
        } else if constexpr (kN > 0 && kTogether) {
            Channels<kN> t{}, n{}, p{};
            Family::loadTriangle(s, polygon, v, t, n, p);
            iT = iN = iP = All{};
            for (int i = 0; i < kN; ++i) iT[i] = t[i], iN[i] = n[i], iP[i] = p[i];
            iT[kN] = depthOf(s, v.top), iN[kN] = depthOf(s, v.next), iP[kN] = depthOf(s, v.previous);
        } else {
            iT = load(s, polygon, v.top), iN = load(s, polygon, v.next), iP = load(s, polygon, v.previous);
        }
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
            s.z = fromRaw(start[kN]);
            s.zRowStep = fromRaw(rowStep[kN]);
            s.zPixelStep = fromRaw(pixelStep[kN]);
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
        if constexpr (Family::kDepth) s.zRowStep = fromRaw(rowStep[kN]);
    }

    // Row steps over n rows from `from` to `to`, or pixel steps over n pixels.
    static All steps(const All& from, const All& to, int32_t n) {
        All out{};
        for (int i = 0; i < kAll; ++i) out[i] = RowStep(wrapSub(to[i], from[i]), n);
        return out;
    }

    // The general case's pixel steps, each channel by its own rule (unrolled, so that no rule is
    // chosen at run time).
    template <size_t... I>
    static All pixelSteps([[maybe_unused]] const All& eL, [[maybe_unused]] const All& eR, [[maybe_unused]] Fixed d,
                          std::index_sequence<I...>) {
        return All{generalPixelStep(rule(I), eL[I], eR[I], d)...};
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

        All iT, iN, iP;
        loadTriangle(s, polygon, v, iT, iN, iP);
        const int32_t h1 = t.yN - t.yT, h2 = t.yP - t.yT;

        if (kind == SetupCase::NOnTopRow) {
            const int32_t n = t.yP - t.yN;
            s.xLeft = fromInt(t.xN);
            s.xLeftStep = EdgeSlope(t.xP - t.xN, n);
            s.xRight = fromInt(t.xT);
            s.xRightStep = EdgeSlope(t.xP - t.xT, n);
            edge(s, Edge::Left, v.next, v.previous, n);
            edge(s, Edge::Right, v.top, v.previous, n);
            publish(s, iN, steps(iN, iP, n), steps(iN, iT, t.xT - t.xN));
            run(s, n);
            return;
        }
        if (kind == SetupCase::POnTopRow) {
            s.xLeft = fromInt(t.xT);
            s.xLeftStep = EdgeSlope(t.xN - t.xT, h1);
            s.xRight = fromInt(t.xP);
            s.xRightStep = EdgeSlope(t.xN - t.xP, h1);
            edge(s, Edge::Left, v.top, v.next, h1);
            edge(s, Edge::Right, v.previous, v.next, h1);
            publish(s, iT, steps(iT, iN, h1), steps(iT, iP, t.xP - t.xT));
            run(s, h1);
            return;
        }

        const Fixed sL = classified.left, sR = classified.right;
        const Fixed d = sR - sL;
        s.xLeft = s.xRight = fromInt(t.xT);
        s.xLeftStep = sL;
        s.xRightStep = sR;
        edge(s, Edge::Left, v.top, v.next, h1);
        edge(s, Edge::Right, v.top, v.previous, h2);
        const All eL = steps(iT, iN, h1), eR = steps(iT, iP, h2);
        publish(s, iT, eL, pixelSteps(eL, eR, d, std::make_index_sequence<kAll>{}));

        if (h2 > h1) {
            run(s, h1);
            s.xLeft = fromInt(t.xN);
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
        s.xRight = fromInt(t.xP);
        s.xRightStep = EdgeSlope(t.xN - t.xP, h1 - h2);
        edge(s, Edge::Right, v.previous, v.next, h1 - h2);
        // The interpolants are accumulated along the left edge only: a new right edge changes
        // none of their steps.
        run(s, h1 - h2);
    }
};

// The entry form of a family: a triangle rasterizer to put in a table.
template <class Family>
void KX_CDECL rasterizeTriangle(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
    TriangleSetup<Family>::draw(polygon, a, b, c);
}

}  // namespace kx
