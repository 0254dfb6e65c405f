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

// SpanState with the perspective block appended after zBias: left edge, then right edge; then
// what the affine counterpart's setup and compositing stage keep for the draw.
struct PerspSpanState {
    SpanState span;
    PerspEdge left;
    PerspEdge right;
    uint16_t fogWord;              // the counterpart's fog word
    CompositeConstants composite;  // staging-line members: the compositing stage's constants
};
static_assert(offsetof(PerspSpanState, left) == sizeof(SpanState) && offsetof(PerspSpanState, left) == 116);
static_assert(offsetof(PerspSpanState, right) == 140 && offsetof(PerspSpanState, fogWord) == 164);

// The affine member whose setup makes a perspective member's light, opacity, depth and fog fields:
// the same features, projected affinely, drawn by the affine family of its texture and shading.
constexpr MemberFeatures affineCounterpart(MemberFeatures f) {
    const bool direct = f.light == Light::Unlit && !f.translucent;
    f.projection = Projection::Affine;
    f.span = f.texture == TextureSize::Texels16 ? SpanFamily::Small : direct ? SpanFamily::Scalar : SpanFamily::Packed;
    return f;
}

// q, u·q and v·q of one vertex.
struct PerspVertex {
    float q, uq, vq;
};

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

// The setup of a perspective member. Variant is the affine family of its counterpart (light,
// opacity, fog, depth and texels, and the interpolants that continue across the middle vertex as
// they do there); U the float unit; Spans its span routine, taking the PerspSpanState.
template <MemberFeatures F, class Variant, class U, class Spans>
struct PerspSetup {
    using Affine = TriangleSetup<Variant>;
    using Real = typename U::Real;
    using All = typename Affine::All;

    // The counterpart's interpolants without its texture coordinate (channels 0 and 1, u and v):
    // the perspective spans take theirs from q, u·q and v·q, and zero channels cost no divisions
    // in the edge and pixel steps.
    static_assert(Variant::kChannels >= 2 && Variant::kRules[0] == PixelStepRule::Fraction &&
                  Variant::kRules[1] == PixelStepRule::Fraction);
    static All load(const SpanState& s, const PolygonRecord* polygon, const VertexRecord* vertex) {
        All all = Affine::load(s, polygon, vertex);
        all[0] = all[1] = 0;
        return all;
    }

    static void run(PerspSpanState& p, int32_t rows) {
        p.span.rows = rows;
        Spans::span(p);
    }

    static void draw(PolygonRecord* polygon, const VertexRecord* a, const VertexRecord* b, const VertexRecord* c) {
        const OrderedVertices v = orderVertices(a, b, c);
        const SnappedTriangle t = snap(v);
        const SetupCase kind = classify(t);
        if (kind == SetupCase::Nothing) return;
        // The precision reading: 53 bits, round to nearest, whatever the host set (x87.h).
        const x87::DrawPrecision precision;

        PerspSpanState p{};  // the state of this one draw call
        SpanState& s = p.span;
        s.frameStride = raster.frameStride;
        s.frameRow = raster.RowTable[t.yT];
        if constexpr (F.usesDepth()) {
            s.depthStride = depthBuffer.stride;
            s.depthRow = reinterpret_cast<uint8_t*>(depthBuffer.base) + t.yT * depthBuffer.stride;
            s.zBias = from_raw((polygon->material->renderMode & RenderDepthBias) ? kDepthBias : 0);
        }
        if constexpr (Variant::kDither) s.ditherRow = raster.rowDitherBase[t.yT & 7];
        Variant::begin(s, p.fogWord, polygon);

        PerspVertex qT, qN, qP;
        perspectiveQuantities(v, Real(texCoordScale(F.texture)), qT, qN, qP);
        const All iT = load(s, polygon, v.top), iN = load(s, polygon, v.next), iP = load(s, polygon, v.previous);
        const int32_t h1 = t.yN - t.yT, h2 = t.yP - t.yT;

        if (kind == SetupCase::NOnTopRow) {
            const int32_t n = t.yP - t.yN;
            s.xLeft = from_int(t.xN);
            s.xLeftStep = EdgeSlope(t.xP - t.xN, n);
            s.xRight = from_int(t.xT);
            s.xRightStep = EdgeSlope(t.xP - t.xT, n);
            Affine::publish(s, iN, Affine::steps(iN, iP, n), Affine::steps(iN, iT, t.xT - t.xN));
            p.left = perspEdge<Real>(qN, qP, n);
            p.right = perspEdge<Real>(qT, qP, n);
            run(p, n);
            return;
        }
        if (kind == SetupCase::POnTopRow) {
            s.xLeft = from_int(t.xT);
            s.xLeftStep = EdgeSlope(t.xN - t.xT, h1);
            s.xRight = from_int(t.xP);
            s.xRightStep = EdgeSlope(t.xN - t.xP, h1);
            Affine::publish(s, iT, Affine::steps(iT, iN, h1), Affine::steps(iT, iP, t.xP - t.xT));
            p.left = perspEdge<Real>(qT, qN, h1);
            p.right = perspEdge<Real>(qP, qN, h1);
            run(p, h1);
            return;
        }

        const Fixed sL = EdgeSlope(t.xN - t.xT, h1), sR = EdgeSlope(t.xP - t.xT, h2);
        const Fixed d = sR - sL;
        s.xLeft = s.xRight = from_int(t.xT);
        s.xLeftStep = sL;
        s.xRightStep = sR;
        const All eL = Affine::steps(iT, iN, h1), eR = Affine::steps(iT, iP, h2);
        All pixelStep{};
        for (int i = 0; i < Affine::kAll; ++i) pixelStep[i] = generalPixelStep(Affine::rule(i), eL[i], eR[i], d);
        Affine::publish(s, iT, eL, pixelStep);
        p.left = perspEdge<Real>(qT, qN, h1);
        p.right = perspEdge<Real>(qT, qP, h2);

        if (h2 > h1) {
            run(p, h1);
            // The left edge restarts at N: x, q, u·q and v·q from N's exact values; the affine
            // interpolants keep what the first run accumulated and change only their row steps.
            s.xLeft = from_int(t.xN);
            s.xLeftStep = EdgeSlope(t.xP - t.xN, h2 - h1);
            Affine::publishRowSteps(s, Affine::steps(iN, iP, h2 - h1));
            p.left = perspEdge<Real>(qN, qP, h2 - h1);
            run(p, h2 - h1);
            return;
        }
        run(p, h2);
        if (h1 == h2) return;
        s.xRight = from_int(t.xP);
        s.xRightStep = EdgeSlope(t.xN - t.xP, h1 - h2);
        p.right = perspEdge<Real>(qP, qN, h1 - h2);
        run(p, h1 - h2);
    }
};

}  // namespace kx
