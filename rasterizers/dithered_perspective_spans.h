// The span routine of the dithered perspective members. Per row both edges are stepped and divided
// out, which gives exact texture coordinates at the two ends of the span; the span is then drawn
// from its nearer end toward its farther one, stepping the coordinates linearly where q hardly
// changes and by exact rational increments (second-order forward differences through the LogTable
// and ExpTable) where it does.
//
// The running coordinates keep the texel position in their upper 16 bits with 9 fraction bits:
//
//   bit 31       25 24          16 15                0
//      [ texel 0..127 | fraction     | below the sample ]     (16 × 16 texels: bits 25..28)
#pragma once

#include "rasterizers/affine_scalar_spans.h"
#include "rasterizers/dithered_perspective_setup.h"

namespace kx {

// The values at one end of a span.
struct SpanEnd {
    int32_t u, v, q;
};

// ---- sampling ----------------------------------------------------------------------------------

// Dither byte b moves the u sample by (b XOR 0xAA) and the v sample by b, both as signed bytes in
// 1/512 texel.
constexpr int32_t perspectiveDitherU(uint8_t b) { return static_cast<int8_t>(b ^ 0xAA); }
constexpr int32_t perspectiveDitherV(uint8_t b) { return static_cast<int8_t>(b); }

template <TextureSize T>
constexpr uint32_t perspectiveTexelIndex(uint32_t u, uint32_t v, uint8_t b) {
    constexpr uint32_t mask = T == TextureSize::Texels16 ? 15 : 127;
    const uint32_t column = (((u >> 16) + static_cast<uint32_t>(perspectiveDitherU(b))) >> 9) & mask;
    const uint32_t row = (((v >> 16) + static_cast<uint32_t>(perspectiveDitherV(b))) >> 9) & mask;
    return row * (mask + 1) + column;
}
static_assert(perspectiveTexelIndex<TextureSize::Texels128>(0x0A000000 | 1u << 24, 0x12000000 | 1u << 24, 0xAA) ==
              9 * 128 + 5);  // texel (5.5, 9.5), v moved 86/512 texel up
static_assert(perspectiveTexelIndex<TextureSize::Texels128>(0, 0, 0xAA + 1) == 127 * 128 + 0);

// ---- stepping ----------------------------------------------------------------------------------

// A coordinate of 16.16 (1.0 = one repeat) as a running coordinate: its low 16 bits moved up, so
// that whole repeats fall away.
constexpr uint32_t runningCoordinate(int32_t c) { return static_cast<uint32_t>(c) << 16; }

// Linear step over w pixels: ((end − start) × 256 / w, truncated) × 256. The difference is taken
// in 64 bits, so that a span crossing more than 128 repeats still wraps like the texture.
constexpr uint32_t linearStep(int32_t start, int32_t end, int32_t w) {
    const int64_t perPixel = (int64_t(end) - start) * 256 / w;
    return static_cast<uint32_t>(perPixel) * 256u;
}

// Whether a span steps linearly: q grows toward its end, or both ends agree in q bits 22..31.
constexpr bool stepsLinearly(int32_t qStart, int32_t qEnd) {
    return qEnd > qStart || (static_cast<uint32_t>(qStart) >> 22) == (static_cast<uint32_t>(qEnd) >> 22);
}

// ExpTable entry j, about 2^24 × 2^(−j/256). Increments below 2^-7 (past the written part of the
// table) are 0, as the table's last written entries are; larger ones than the table holds take its
// first entry. Only extreme spans reach either end.
inline int32_t expEntry(int32_t j) {
    if (j > 7935) return 0;
    return raster.ExpTable[std::max(j, -8192)];
}

// Exact rational stepping: P is (n·q at pixel k) × (n·q at pixel k + 1), kept normalised with its
// leading bit in bit 31, and K / P is the change of a coordinate from one pixel to the next.
struct RationalStepper {
    uint32_t p, firstDifference, secondDifference;
    int32_t a;                    // LogTable of the previous P
    int32_t baseU, baseV;         // ExpTable index of K / P, less a
    bool negativeU, negativeV;

    static int32_t exponent(float f) { return floatExponent(std::bit_cast<uint32_t>(f)); }
    static uint32_t mantissa8(float f) { return floatMantissa(std::bit_cast<uint32_t>(f)) << 8; }
    // A difference in P's scale: its mantissa shifted by its distance below P's exponent.
    static uint32_t aligned(float f, int32_t e) {
        const int32_t below = std::max(e - exponent(f), 0);
        return below > 31 ? 0 : mantissa8(f) >> below;
    }
    static int32_t logOf(float k) {
        const uint32_t bits = std::bit_cast<uint32_t>(k);
        return 256 * floatExponent(bits) + raster.LogTable[256 + ((bits >> 15) & 0xFF)];
    }

    // K of one coordinate difference (a zero difference counts as 1).
    static float numerator(int64_t difference, int32_t n, int32_t qStart, int32_t qEnd) {
        const float magnitude = static_cast<float>(difference == 0 ? 1 : std::abs(difference));
        return magnitude * static_cast<float>(n) * static_cast<float>(qStart) * static_cast<float>(qEnd);
    }

    RationalStepper(const SpanEnd& start, const SpanEnd& end, int32_t n) {
        const float d = static_cast<float>(start.q - end.q);
        const float nq = static_cast<float>(n) * static_cast<float>(start.q);
        const float p0 = nq * (nq - d);
        const float d1 = 2.0f * d * nq - 2.0f * d * d;
        const float d2 = 2.0f * d * d;
        // K = |u(end) − u(start)| × n × q(start) × q(end), multiplied in the order written:
        // ((|Δu| × n) × q(start)) × q(end), each product rounded to single precision.
        const int64_t du = int64_t(end.u) - start.u, dv = int64_t(end.v) - start.v;
        const float ku = numerator(du, n, start.q, end.q), kv = numerator(dv, n, start.q, end.q);
        const int32_t e = exponent(p0);
        p = mantissa8(p0);
        firstDifference = aligned(d1, e);
        secondDifference = aligned(d2, e);
        baseU = 2048 - logOf(ku) + 256 * e;
        baseV = 2048 - logOf(kv) + 256 * e;
        negativeU = du < 0;
        negativeV = dv < 0;
        a = raster.LogTable[p >> 23];
    }

    // Advances the coordinates to the next position, before a pixel is fetched.
    void advance(uint32_t& u, uint32_t& v) {
        p -= firstDifference;
        const uint32_t du = static_cast<uint32_t>(expEntry(baseU + a)), dv = static_cast<uint32_t>(expEntry(baseV + a));
        u = negativeU ? u - du : u + du;
        v = negativeV ? v - dv : v + dv;
        if (static_cast<int32_t>(p) >= 0) {  // the leading bit is lost
            p <<= 1;
            firstDifference <<= 1;
            secondDifference <<= 1;
            baseU -= 256;
            baseV -= 256;
        }
    }
    // After the pixel.
    void next() {
        firstDifference -= secondDifference;
        a = raster.LogTable[p >> 23];
    }
};

// ---- the span routine --------------------------------------------------------------------------

template <MemberFeatures F>
struct DitheredPerspectiveSpans {
    using State = DitheredPerspectiveState;
    static constexpr bool kDepth = F.usesDepth();
    static constexpr bool kDither = true;

    static void stepAccumulators(State& s) {
        stepEdge(s.left);
        stepEdge(s.right);
    }

    // One pixel at column x with running coordinates (u, v) and dither word d.
    static void drawPixel(State& s, int32_t x, uint32_t u, uint32_t v, uint32_t d, Fixed z) {
        uint16_t incoming = 0;
        if constexpr (kDepth) {
            incoming = high_bits(z);
            if (!depthPasses<F.depth>(incoming, reinterpret_cast<uint16_t*>(s.depthRow)[x])) return;
        }
        const uint16_t texel = s.texels[perspectiveTexelIndex<F.texture>(u, v, static_cast<uint8_t>(d))];
        if (texel == 0) return;
        uint16_t* pixel = reinterpret_cast<uint16_t*>(s.frameRow) + x;
        if constexpr (F.light == Light::Face) *pixel = faceLitTexel(s, texel);
        else *pixel = texel;
        if constexpr (kDepth) reinterpret_cast<uint16_t*>(s.depthRow)[x] = incoming;
    }

    static void drawSpan(State& s, int32_t first, int32_t end) {
        const int32_t w = end - first;
        const SpanEnd left{s.left.u, s.left.v, s.left.q}, right{s.right.u, s.right.v, s.right.q};
        const bool backward = s.rightToLeft != 0;
        const SpanEnd& from = backward ? right : left;
        const SpanEnd& to = backward ? left : right;
        int32_t x = backward ? end - 1 : first;
        const int32_t dx = backward ? -1 : 1;
        uint32_t d = backward ? raster.columnDitherAltBase[end & 7] ^ (s.ditherRow & 0xFF) : firstPixelDither(s, first);
        // Depth at column x is z + (x − first) × zPixelStep in either direction.
        Fixed z{}, zStep{};
        if constexpr (kDepth) {
            z = from_raw(wrap_add(s.z.raw, wrap_mul(x - first, s.zPixelStep.raw)));
            zStep = from_raw(backward ? wrap_sub(0, s.zPixelStep.raw) : s.zPixelStep.raw);
        }
        uint32_t u = runningCoordinate(from.u), v = runningCoordinate(from.v);

        if (stepsLinearly(from.q, to.q)) {
            const uint32_t uStep = linearStep(from.u, to.u, w), vStep = linearStep(from.v, to.v, w);
            for (int32_t k = 0; k < w; ++k, x += dx) {
                drawPixel(s, x, u, v, d, z);
                u += uStep, v += vStep;
                d = nextPixelDither(d);
                if constexpr (kDepth) z += zStep;
            }
            return;
        }
        // Pixel k samples the coordinates of position k + 1: the last one samples the far end.
        RationalStepper stepper(from, to, w);
        for (int32_t k = 0; k < w; ++k, x += dx) {
            stepper.advance(u, v);
            drawPixel(s, x, u, v, d, z);
            d = nextPixelDither(d);
            if constexpr (kDepth) z += zStep;
            stepper.next();
        }
    }

    static void span(State& s) { walkSpans<DitheredPerspectiveSpans>(s); }
};

}  // namespace kx
