// The perspective triangle setup: the triangle model of the affine members (vertex order, snapping,
// the three cases and their culls, edge slopes, depth, light, fog and opacity fields), with the
// texture coordinate carried instead as q, u·q and v·q along both edges, in floating point, and
// restarted at the middle vertex.
//
//   qT = dN·dP, qN = dT·dP, qP = dT·dN         (d: camera depth, so q is proportional to 1/d)
//   uqX = float(uX) · TexCoordScale · qX       (TexCoordScale 2^-9 for 128 × 128, 2^-12 for 16 × 16)
//
// Edge steps are (value at the lower vertex − value at the upper one) × (1/n), 1/n computed once
// per edge. Everything is computed in the float unit's double precision (float_units.h) and
// stored in single precision.
#pragma once

#include <cstddef>

#include "perspective/float_units.h"
#include "rasterizers/affine_setup.h"
#include "rasterizers/member_features.h"
#include "rasterizers/triangle_model.h"

namespace kx {

// One edge's perspective values as a span routine finds them: each value one row step above the
// first row of the run.
struct PerspEdge {
    float q, qStep;
    float uq, uqStep;
    float vq, vqStep;
};

// q, u·q and v·q of one vertex.
struct PerspVertex {
    float q, uq, vq;
};

// Both edges' perspective values as the row loop steps them, laid out by lanes: q of the left and
// right edge side by side, u·q and v·q of the left edge then of the right one, and their steps in
// the same order. One row's six additions are then three packed ones.
struct alignas(16) PerspEdges {
    float uv[4];      // left u·q, left v·q, right u·q, right v·q
    float uvStep[4];
    float q[2];       // left q, right q
    float qStep[2];
};
static_assert(sizeof(PerspEdges) == 48 && offsetof(PerspEdges, q) == 32);

inline void setPerspEdge(PerspEdges& e, Edge side, const PerspEdge& x) {
    const int i = side == Edge::Left ? 0 : 1;
    e.q[i] = x.q, e.qStep[i] = x.qStep;
    e.uv[2 * i] = x.uq, e.uvStep[2 * i] = x.uqStep;
    e.uv[2 * i + 1] = x.vq, e.uvStep[2 * i + 1] = x.vqStep;
}
inline PerspEdge perspEdgeOf(const PerspEdges& e, Edge side) {
    const int i = side == Edge::Left ? 0 : 1;
    return {e.q[i], e.qStep[i], e.uv[2 * i], e.uvStep[2 * i], e.uv[2 * i + 1], e.uvStep[2 * i + 1]};
}

// The state of one perspective draw: the affine counterpart's state (the SpanState, and the fog
// word and compositing constants of its setup and compositing stage), then the perspective block,
// both edges, and the setup's per-vertex quantities of T, N and P (no span routine reads them).
struct PerspSpanState : AffineState {
    PerspEdges edges;
    PerspVertex vertex[3];          // T, N, P
    const VertexRecord* record[3];  // which vertex an edge starts and ends at
    int32_t line;                   // the register line of the current row (0 or 1)
};

// The affine member whose setup makes a perspective member's light, opacity, depth and fog fields:
// the same features, projected affinely, drawn by the affine family of its texture and shading.
constexpr MemberFeatures affineCounterpart(MemberFeatures f) {
    const bool direct = f.light == Light::Unlit && !f.translucent;
    f.projection = Projection::Affine;
    f.span = f.texture == TextureSize::Texels16 ? SpanFamily::Small : direct ? SpanFamily::Scalar : SpanFamily::Packed;
    return f;
}

// TexCoordScale of a texture size: one repeat becomes 128 × 512 or 16 × 512 units after the
// spans' factor 512.
constexpr double texCoordScale(TextureSize t) { return t == TextureSize::Texels16 ? 0.000244140625 : 0.001953125; }

// The per-vertex quantities of T, N and P. The depth products and the products with q are exact
// in double precision (24-bit factors, a power-of-two scale), so each stored value is rounded once.
template <class Real>
inline void perspectiveQuantities(const OrderedVertices& v, Real scale, PerspVertex& t, PerspVertex& n,
                                  PerspVertex& p) {
    using Ext = Real;
    const float dT = v.top->viewDepth, dN = v.next->viewDepth, dP = v.previous->viewDepth;
    t.q = static_cast<float>(Ext(dN) * dP);
    n.q = static_cast<float>(Ext(dT) * dP);
    p.q = static_cast<float>(Ext(dT) * dN);
    auto products = [scale](PerspVertex& x, const VertexRecord* r) {
        x.uq = static_cast<float>(Ext(static_cast<float>(r->texU)) * scale * x.q);
        x.vq = static_cast<float>(Ext(static_cast<float>(r->texV)) * scale * x.q);
    };
    products(t, v.top);
    products(n, v.next);
    products(p, v.previous);
}

// The edge from x down to y over n ≥ 1 rows.
template <class Real>
inline PerspEdge perspEdge(const PerspVertex& x, const PerspVertex& y, int32_t n) {
    using Ext = Real;
    const Ext inverse = Ext(1) / n;
    return {x.q, static_cast<float>((Ext(y.q) - x.q) * inverse), x.uq, static_cast<float>((Ext(y.uq) - x.uq) * inverse),
            x.vq, static_cast<float>((Ext(y.vq) - x.vq) * inverse)};
}

// The family of a perspective member on the triangle model's setup skeleton. Variant is the affine
// family of its counterpart: its light, opacity, fog, depth and texels, and its interpolants, which
// continue across the middle vertex as they do there; U the float unit; Spans its span routine,
// taking the PerspSpanState. The texture coordinate travels along the edges instead, as q, u·q and
// v·q from the vertices (prepare), an edge set up at each edge and restart (edge).
template <MemberFeatures F, class Variant, class U, class Spans>
struct PerspFamily {
    using State = PerspSpanState;
    using Real = typename U::Real;
    static constexpr bool kDepth = Variant::kDepth;
    static constexpr bool kDither = Variant::kDither;
    static constexpr int kChannels = Variant::kChannels;
    static constexpr auto kRules = Variant::kRules;

    // The counterpart's interpolants without its texture coordinate (channels 0 and 1, u and v):
    // zero channels cost no divisions in the edge and pixel steps.
    static_assert(kChannels >= 2 && kRules[0] == PixelStepRule::Fraction && kRules[1] == PixelStepRule::Fraction);
    static void load(const State& s, const PolygonRecord* polygon, const VertexRecord* v, Channels<kChannels>& c) {
        Variant::load(s, polygon, v, c);
        c[0] = c[1] = 0;
    }
    // The three vertices together where the counterpart loads them so (its fog lanes).
    static constexpr bool kLoadsTriangle = requires(const State& s, const PolygonRecord* p, const OrderedVertices& v,
                                                    Channels<kChannels>& c) { Variant::loadTriangle(s, p, v, c, c, c); };
    static void loadTriangle(const State& s, const PolygonRecord* polygon, const OrderedVertices& v,
                             Channels<kChannels>& top, Channels<kChannels>& next, Channels<kChannels>& previous)
        requires kLoadsTriangle
    {
        Variant::loadTriangle(s, polygon, v, top, next, previous);
        top[0] = top[1] = next[0] = next[1] = previous[0] = previous[1] = 0;
    }
    static void publishStart(State& s, const Channels<kChannels>& c) { Variant::publishStart(s, c); }
    static void publishRowSteps(State& s, const Channels<kChannels>& c) { Variant::publishRowSteps(s, c); }
    static void publishPixelSteps(State& s, const Channels<kChannels>& c) { Variant::publishPixelSteps(s, c); }

    static void begin(State& s, const PolygonRecord* polygon) { Variant::begin(s, polygon); }

    static void prepare(State& s, const OrderedVertices& v) {
        s.record[0] = v.top, s.record[1] = v.next, s.record[2] = v.previous;
        perspectiveQuantities(v, Real(texCoordScale(F.texture)), s.vertex[0], s.vertex[1], s.vertex[2]);
    }
    static const PerspVertex& quantitiesOf(const State& s, const VertexRecord* x) {
        return s.vertex[x == s.record[0] ? 0 : x == s.record[1] ? 1 : 2];
    }
    // Every edge, and at the middle vertex the restarted one, from the exact values of its upper
    // vertex: what a first run accumulated on an edge that restarts is not carried over.
    static void edge(State& s, Edge side, const VertexRecord* from, const VertexRecord* to, int32_t rows) {
        setPerspEdge(s.edges, side, perspEdge<Real>(quantitiesOf(s, from), quantitiesOf(s, to), rows));
    }

    static void span(State& s) { Spans::span(s); }
};

// The entry of a perspective member: the skeleton's setup of its family at 53-bit precision with
// round to nearest, whatever the host set (x87.h).
template <class Family>
inline void drawPerspective(PolygonRecord* polygon, const VertexRecord* a, const VertexRecord* b, const VertexRecord* c) {
    const x87::DrawPrecision precision;
    TriangleSetup<Family>::draw(polygon, a, b, c);
}

}  // namespace kx
