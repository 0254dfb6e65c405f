// Vertex order, snapping to whole pixels, and the three setup cases a snapped triangle falls in,
// with the orientation cull.
#pragma once

#include <cstdint>

#include "primitive_records.h"
#include "rasterizers/edge_steps.h"
#include "rasterizers/fixed_point.h"

namespace kx {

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

}  // namespace kx
