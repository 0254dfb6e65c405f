// The setup of the dithered perspective members: their perspective method is entirely integer at
// the span level. Along each edge they carry q (proportional to the reciprocal of camera depth),
// u·q and v·q as integers; the span routine (dithered_perspective_spans.h) divides at both ends of
// every row and steps between the ends, drawing each span from its nearer end.
//
// Per triangle: the vertex q values in one common fixed point, the direction in which spans are
// drawn, and for every edge (and the restarted edge at the middle vertex) its q, u·q, v·q
// accumulators and per-row steps.
#pragma once

#include <algorithm>
#include <bit>

#include "rasterizers/light_level.h"
#include "rasterizers/pixel_kernels.h"
#include "rasterizers/member_features.h"
#include "rasterizers/triangle_model.h"

namespace kx {

// The running values of one edge.
struct DitheredPerspectiveEdge {
    int32_t uq, uqStep;           // u·q and its change per row
    int32_t vq, vqStep;           // v·q and its change per row
    int32_t q, qStep;             // q and its change per row
    uint8_t shift;                // coordinates enter u·q and v·q shifted right by this much
    int32_t u, v;                 // texture coordinates at this edge's end of the current row (16.16)
};

// The state of one dithered perspective draw: the SpanState and the perspective block.
struct DitheredPerspectiveState : SpanState {
    int32_t q[3];                 // q of T, N, P in the common fixed point
    int32_t u[3], v[3];           // texture coordinates of T, N, P (16.16; 16 × 16 members: shifted by 3)
    float depth[3];               // camera depths of T, N, P
    float product[3];             // qT = dN × dP, qN = dT × dP, qP = dT × dN
    int32_t commonExponent;       // exponent of the largest product
    int32_t exponentBelowP;       // the largest exponent minus that of P
    DitheredPerspectiveEdge left, right;
    uint32_t rightToLeft;         // 1 when the spans of this triangle are drawn right to left
    const VertexRecord* vertex[3];  // T, N, P: which vertex an edge starts and ends at
};

// ---- q in a common fixed point ---------------------------------------------------------------

constexpr int32_t floatExponent(uint32_t bits) { return static_cast<int32_t>((bits >> 23) & 0xFF) - 127; }
constexpr uint32_t floatMantissa(uint32_t bits) { return (bits & 0x7FFFFF) | 0x800000; }

// The three products as integers: each 24-bit mantissa shifted right by its distance to the
// largest exponent, then left by 7, so that the largest lies in [2^30, 2^31). A value whose upper
// 16 bits are 0 becomes 65536, so that q shifted right 16 is never 0 at a vertex.
struct CommonQ {
    int32_t q[3];
    int32_t exponent;             // of the largest product
};

inline CommonQ commonFixedQ(const float (&product)[3]) {
    int32_t largest = std::bit_cast<int32_t>(product[0]);
    for (float p : product) largest = std::max(largest, std::bit_cast<int32_t>(p));
    CommonQ out{};
    out.exponent = floatExponent(static_cast<uint32_t>(largest));
    for (int i = 0; i < 3; ++i) {
        const uint32_t bits = std::bit_cast<uint32_t>(product[i]);
        // (Only a product of another sign, outside the host's contract, can lie above the largest.)
        const int32_t below = std::max(out.exponent - floatExponent(bits), 0);
        const uint32_t q = below < 24 ? (floatMantissa(bits) >> below) << 7 : 0;
        out.q[i] = (q >> 16) == 0 ? 65536 : static_cast<int32_t>(q);
    }
    return out;
}

// ---- direction ---------------------------------------------------------------------------------

// 1 when spans run right to left: the sign of (yN − yT)(zP − zN) − (yP − yN)(zN − zT) on the full
// 16.16 screen values. With the orientation the cull leaves, it is positive when screen depth
// grows (the triangle comes nearer) to the right.
//
// The depth differences are 32-bit wrap-around differences, as the rest of the 32-bit depth
// arithmetic is: the depth buffer takes z as unsigned, so a triangle whose screenZ values lie on
// both sides of 0x80000000 (depths around 32768) has small depth differences, not differences of
// nearly 2^32 of the other sign, and its flag says where depth grows. The row differences are
// exact (rows lie inside the viewport).
inline uint32_t spansRunRightToLeft(const VertexRecord* t, const VertexRecord* n, const VertexRecord* p) {
    const int64_t a1 = int64_t(n->screenY) - t->screenY, a2 = wrapSub(p->screenZ, n->screenZ);
    const int64_t b1 = int64_t(p->screenY) - n->screenY, b2 = wrapSub(n->screenZ, t->screenZ);
    const int signA = (a1 > 0) - (a1 < 0), signB = (b1 > 0) - (b1 < 0);
    const int productA = signA * ((a2 > 0) - (a2 < 0)), productB = signB * ((b2 > 0) - (b2 < 0));
    if (productA != productB) return productA > productB;
    // Same signs: compare the magnitudes in floating point.
    return double(a1) * double(a2) - double(b1) * double(b2) > 0.0;
}

// ---- edges -------------------------------------------------------------------------------------

// Significant bits of a whole-repeat count: 0 for 0, 1 for 1, 2 for 2..3, ... 8 for 128..255.
// Counts outside 0..255 use the bit length of their magnitude, which keeps u·q within 32 bits.
constexpr int32_t bitLength(int32_t whole) {
    const uint32_t magnitude = whole < 0 ? 0u - static_cast<uint32_t>(whole) : static_cast<uint32_t>(whole);
    return static_cast<int32_t>(std::bit_width(magnitude));
}
static_assert(bitLength(0) == 0 && bitLength(1) == 1 && bitLength(3) == 2 && bitLength(255) == 8);

// The change of q over n rows, rounded to nearest (half by arithmetic shift).
constexpr int32_t qRowStep(int32_t from, int32_t to, int32_t n) {
    const int32_t difference = to - from;
    return difference >= 0 ? (difference + (n >> 1)) / n : (difference - (n >> 1)) / n;
}

// q shifted right 16 as the divisor of a span end. A q stepped past a vertex of q 65536 by the
// rounded row step can fall below 65536 on the edge's last row; the divisor is kept at 1 there,
// where the quotient is that vertex's own coordinate.
constexpr int32_t qDivisor(int32_t q) { return std::max<int32_t>((static_cast<uint32_t>(q) >> 16) & 0xFFFF, 1); }

// Edge from vertex index `from` to `to` over n ≥ 1 rows.
inline void buildEdge(DitheredPerspectiveEdge& e, const DitheredPerspectiveState& s, int from, int to, int32_t n) {
    const int32_t qS = s.q[from], qE = s.q[to];
    e.q = qS;
    e.qStep = qRowStep(qS, qE, n);
    e.shift = static_cast<uint8_t>(1 + bitLength((s.u[from] | s.v[from] | s.u[to] | s.v[to]) >> 16));
    // Products stay within 31 bits for every triangle the coordinate wrap leaves in range; they
    // wrap, as the machine words do, for one whose coordinates span more than 32768 repeats.
    const int32_t qs16 = qS >> 16, qe16 = qE >> 16;
    e.uq = wrapMul(qs16, s.u[from] >> e.shift);
    e.uqStep = wrapSub(wrapMul(qe16, s.u[to] >> e.shift), e.uq) / n;
    e.vq = wrapMul(qs16, s.v[from] >> e.shift);
    e.vqStep = wrapSub(wrapMul(qe16, s.v[to] >> e.shift), e.vq) / n;
}

// One row down an edge: its accumulators stepped, then its coordinates divided out.
inline void stepEdge(DitheredPerspectiveEdge& e) {
    e.q = wrapAdd(e.q, e.qStep);
    e.uq = wrapAdd(e.uq, e.uqStep);
    e.vq = wrapAdd(e.vq, e.vqStep);
    const int32_t divisor = qDivisor(e.q);
    e.u = static_cast<int32_t>(static_cast<uint32_t>(e.uq / divisor) << e.shift);
    e.v = static_cast<int32_t>(static_cast<uint32_t>(e.vq / divisor) << e.shift);
}

// ---- texture coordinates -----------------------------------------------------------------------

// Coordinates whose whole-repeat count (of the loaded, for 16 × 16 members shifted, values) lies
// in 0..255 are used as they are. A triangle with any coordinate outside that range is moved by
// whole texture repeats (65536, or 8192 after the shift by 3) so that its smallest u and v lie in
// the first repeat: the texels are those of the affine members, which wrap, and the integer
// arithmetic stays in its range.
inline void wrapIntoRange(int32_t (&c)[3], int32_t repeat) {
    bool inside = true;
    for (int32_t x : c) inside = inside && x >= 0 && (x >> 16) <= 255;
    if (inside) return;
    const int32_t smallest = std::min({c[0], c[1], c[2]});
    const int64_t start = smallest >= 0 ? smallest / repeat : -((repeat - 1 - int64_t(smallest)) / repeat);
    const uint32_t offset = static_cast<uint32_t>(start) * static_cast<uint32_t>(repeat);
    for (int32_t& x : c) x = static_cast<int32_t>(static_cast<uint32_t>(x) - offset);
}

// ---- the family ---------------------------------------------------------------------------------

// The vector width of a span's linear groups: eight lanes of SSE2, or sixteen of AVX2 where the
// processor has it (dithered_perspective_avx2.cpp).
enum class DitherLanes : uint8_t { Sse2, Avx2 };

template <MemberFeatures F, DitherLanes W = DitherLanes::Sse2>
struct DitheredPerspectiveSpans;  // dithered_perspective_spans.h
// The rows of the AVX2 form: one AVX2 function with the span routine inlined into it.
template <MemberFeatures F>
struct DitheredPerspectiveAvx2Rows;  // dithered_perspective_avx2.cpp

template <MemberFeatures F, DitherLanes W = DitherLanes::Sse2>
struct DitheredPerspectiveFamily {
    using State = DitheredPerspectiveState;
    static constexpr bool kSmall = F.texture == TextureSize::Texels16;
    static constexpr bool kDepth = F.usesDepth();
    static constexpr bool kDither = true;
    static constexpr int kChannels = 0;  // the texture coordinates travel along the edges instead

    static void begin(State& s, const PolygonRecord* polygon) {
        s.texels = polygon->material->texture->texels;
        if constexpr (F.light == Light::Face) {
            s.lightRowR = lightLevelRow(LightChannel::Red, polygon->lightRed);
            s.lightRowG = lightLevelRow(LightChannel::Green, polygon->lightGreen);
            s.lightRowB = lightLevelRow(LightChannel::Blue, polygon->lightBlue);
        }
    }

    static void prepare(State& s, const OrderedVertices& v) {
        const VertexRecord* vertex[3] = {v.top, v.next, v.previous};
        for (int i = 0; i < 3; ++i) {
            s.vertex[i] = vertex[i];
            s.u[i] = kSmall ? vertex[i]->texU >> 3 : vertex[i]->texU;
            s.v[i] = kSmall ? vertex[i]->texV >> 3 : vertex[i]->texV;
            s.depth[i] = vertex[i]->viewDepth;
        }
        constexpr int32_t repeat = kSmall ? 8192 : 65536;
        wrapIntoRange(s.u, repeat);
        wrapIntoRange(s.v, repeat);
        s.product[0] = s.depth[1] * s.depth[2];
        s.product[1] = s.depth[0] * s.depth[2];
        s.product[2] = s.depth[0] * s.depth[1];
        const CommonQ common = commonFixedQ(s.product);
        for (int i = 0; i < 3; ++i) s.q[i] = common.q[i];
        s.commonExponent = common.exponent;
        s.exponentBelowP = common.exponent - floatExponent(std::bit_cast<uint32_t>(s.product[2]));
        s.rightToLeft = spansRunRightToLeft(v.top, v.next, v.previous);
    }

    static int vertexIndex(const State& s, const VertexRecord* x) {
        return x == s.vertex[0] ? 0 : x == s.vertex[1] ? 1 : 2;
    }

    // Every edge, and the edge rebuilt at the middle vertex, from its upper vertex to its lower one.
    static void edge(State& s, Edge side, const VertexRecord* from, const VertexRecord* to, int32_t rows) {
        buildEdge(side == Edge::Left ? s.left : s.right, s, vertexIndex(s, from), vertexIndex(s, to), rows);
    }

    static void span(State& s) {
        if constexpr (W == DitherLanes::Avx2) DitheredPerspectiveAvx2Rows<F>::span(s);
        else DitheredPerspectiveSpans<F>::span(s);
    }
};

}  // namespace kx
