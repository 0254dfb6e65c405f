// The span routines of the perspective members, over the row loop they share:
//
//   for each row: add the six perspective steps (stored back in single precision, the sums kept
//   in register precision for the row's divisions), step the edges and the affine accumulators
//   (z, light), draw pixels first … end − 1, advance the row addresses and the row dither word.
//
// Direct routines (PerspSpan, PerspSpanDepth, Persp16Span, Persp16SpanDepth) fetch and write
// texels themselves. The staging-line routines fill the staging line by the walk
// (PerspFetchLine), test depth on it (LineDepthPass) and composite it as the packed affine
// members do; on SIMD lanes the rows inside the frame row do all three in one pass. The 16 × 16 loops run the per-pixel work of the small-texture members.
#pragma once

#include <type_traits>
#include <utility>

#include "perspective/line_depth.h"
#include "perspective/setup.h"
#include "perspective/small_pixels.h"
#include "perspective/small_pixels_avx2.h"
#include "perspective/small_walk.h"
#include "perspective/staging_row.h"
#include "perspective/texel_runs.h"
#include "perspective/walk.h"
#include "rasterizers/packed_spans.h"
#include "rasterizers/small_texture_spans.h"

namespace kx {

// Row stepping of the six perspective values: each sum stored in single precision, and handed to
// the walk as the unit's register holds it. On the SSE2 unit the six additions are three packed
// ones in the walk's lanes (the same sums, lane by lane).
template <class U>
[[gnu::always_inline]] inline auto stepPerspRow(PerspEdges& e) {
    if constexpr (std::is_same_v<U, Sse2Unit>) {
        // Each value loaded as wide as it was stored the row before (a wider load would wait for
        // the store to complete instead of taking its bytes from it).
        auto loadPair = [](const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); };
        const __m128 uv = _mm_load_ps(e.uv), uvStep = _mm_load_ps(e.uvStep);
        const __m128d left = _mm_add_pd(_mm_cvtps_pd(uv), _mm_cvtps_pd(uvStep));
        const __m128d right = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(uv, uv)), _mm_cvtps_pd(_mm_movehl_ps(uvStep, uvStep)));
        const __m128d qs = _mm_add_pd(_mm_cvtps_pd(loadPair(e.q)), _mm_cvtps_pd(loadPair(e.qStep)));
        _mm_store_ps(e.uv, _mm_movelh_ps(_mm_cvtpd_ps(left), _mm_cvtpd_ps(right)));
        _mm_storel_pi(reinterpret_cast<__m64*>(e.q), _mm_cvtpd_ps(qs));
        return PerspRowLanes(qs, left, right);
    } else {
        using Real = typename U::Real;
        auto step = [](float& value, float increment) {
            const Real sum = Real(RowSum{value, increment});
            value = static_cast<float>(sum);
            return sum;
        };
        RowValues<Real> r;
        r.leftQ = step(e.q[0], e.qStep[0]);
        r.leftUQ = step(e.uv[0], e.uvStep[0]);
        r.leftVQ = step(e.uv[1], e.uvStep[1]);
        r.rightQ = step(e.q[1], e.qStep[1]);
        r.rightUQ = step(e.uv[2], e.uvStep[2]);
        r.rightVQ = step(e.uv[3], e.uvStep[3]);
        return r;
    }
}

// The row walk of every perspective span routine: the triangle model's walk (walkSpans) with a
// per-row hook. Rows supplies kDepth, kDither, kLight (Gouraud lanes stepped per row),
// walkRow(const RowValues&, first, end, firstPixel, line), which writes the texel registers of
// a row's pixels into a register line, and drawRow(PerspSpanState&, first, end, line).
//
// The walk of each row is made one row ahead of its pixels: the hook of row k walks row k + 1,
// whose divisions are thus issued before row k's pixels are drawn and complete while those are.
// The six values are stepped once per row all the same, and every other field in the row's turn.
template <class Rows>
struct PerspRows {
    static constexpr bool kDepth = Rows::kDepth;
    static constexpr bool kDither = Rows::kDither;

    // The row below the current one (edges one step on) into register line `index`.
    [[gnu::always_inline]] static void walkRow(PerspSpanState& p, const uint8_t* frameRow, int32_t index) {
        const auto row = stepPerspRow<typename Rows::Unit>(p.edges);
        const int32_t first = whole(p.xLeft + p.xLeftStep), end = whole(p.xRight + p.xRightStep);
        if (first < end)
            Rows::walkRow(row, first, end, reinterpret_cast<const uint16_t*>(frameRow) + first, PerspRegisterLines[index]);
    }
    [[gnu::always_inline]] static void stepAccumulators(PerspSpanState& p) {
        if constexpr (Rows::kLight) {
            p.lightRG += p.lightRGRowStep;
            p.lightFB += p.lightFBRowStep;
        }
        p.line ^= 1;
        if (p.rows > 1) walkRow(p, p.frameRow + p.frameStride, p.line ^ 1);
    }
    static void drawSpan(PerspSpanState& p, int32_t first, int32_t end) {
        Rows::drawRow(p, first, end, PerspRegisterLines[p.line]);
    }
    static void span(PerspSpanState& p) {
        walkRow(p, p.frameRow, 0);  // the first row, into the line its hook turns to
        p.line = 1;
        walkSpans<PerspRows>(p);
    }
};

// The 2-pixel lead-in of the long walk: the first pixel's address is 2 modulo 4.
inline bool needsLeadIn(const uint16_t* firstPixel) { return (reinterpret_cast<uintptr_t>(firstPixel) & 3) == 2; }

// L is the lane backend, U the float unit (float_units.h).
template <MemberFeatures F, class L, class U, SpanFamily S = F.span>
struct PerspSpans;

// ---- direct routines -------------------------------------------------------------------------

template <MemberFeatures F, class L, class U>
struct PerspSpans<F, L, U, SpanFamily::PerspDirect> {
    using Unit = U;
    static constexpr bool kDepth = F.usesDepth();
    static constexpr bool kDither = false;
    static constexpr bool kLight = false;

    template <class Row>
    [[gnu::always_inline]] static void walkRow(const Row& row, int32_t first, int32_t end, const uint16_t* firstPixel,
                                               uint32_t* line) {
        RegisterLine<L> registers{line};
        walkPerspective<U>(row, end - first, needsLeadIn(firstPixel), registers);
    }

    [[gnu::always_inline]] static void drawRow(PerspSpanState& p, int32_t first, int32_t end, const uint32_t* line) {
        const SpanState& s = p;
        uint16_t* pixel = reinterpret_cast<uint16_t*>(s.frameRow) + first;
        uint16_t* depth = kDepth ? reinterpret_cast<uint16_t*>(s.depthRow) + first : nullptr;
        drawPerspRegisters<F.texture, F.depth, L>(s.texels, line, pixel, depth, s.z, s.zPixelStep, end - first);
    }

    static void span(PerspSpanState& p) { PerspRows<PerspSpans>::span(p); }
};

// ---- staging-line routines -------------------------------------------------------------------

template <MemberFeatures F, class L, class U>
struct PerspSpans<F, L, U, SpanFamily::PerspStaging> {
    using Unit = U;
    static constexpr bool kDepth = F.usesDepth();
    static constexpr bool kDither = false;
    static constexpr bool kLight = F.light == Light::Vertex;
    // The compositing stage of the affine counterpart.
    using Packed = AffineSpans<SpanFamily::Packed, affineCounterpart(F), L>;

    template <class Row>
    [[gnu::always_inline]] static void walkRow(const Row& row, int32_t first, int32_t end, const uint16_t* firstPixel,
                                               uint32_t* line) {
        RegisterLine<L> registers{line};
        walkPerspective<U>(row, end - first, needsLeadIn(firstPixel), registers);
    }

    // PerspFetchLine: every texel of the span into the staging line, transparent ones included,
    // with the groups of the first and last pixel cleared first.
    static void fetchLine(const SpanState& s, const uint32_t* line, int32_t first, int32_t end) {
        const uint16_t* rowStart = reinterpret_cast<const uint16_t*>(s.frameRow);
        uint16_t* staged = stagingEntry(rowStart + end, end, first);
        zeroGroup(groupOf(staged));
        zeroGroup(groupOf(stagingEntry(rowStart + end, end, end - 1)));
        fetchPerspRegisters<F.texture, L>(s.texels, line, staged, end - first);
    }

    // The staging line, its depth pass and the compositing stage.
    [[gnu::always_inline]] static void drawRowStaged(PerspSpanState& p, int32_t first, int32_t end, const uint32_t* line) {
        SpanState& s = p;
        fetchLine(s, line, first, end);
        if constexpr (kDepth) {
            const uint16_t* rowStart = reinterpret_cast<const uint16_t*>(s.frameRow);
            lineDepthPass<L, F.depth>(stagingEntry(rowStart + end, end, first),
                                      reinterpret_cast<uint16_t*>(s.depthRow) + first, end - first, s.z, s.zPixelStep);
        }
        Packed::composite(s, p.composite, first, end);
    }

    // The SIMD lanes draw a row in one pass (staging_row.h) where its groups lie inside the frame
    // row; the reference twins take the staging line always.
    static constexpr bool kOnePass = !std::is_same_v<L, lanes::Portable>;
    static inline StagingRowLanes<L> runLanes;  // of the triangle being drawn: scratch of the one rendering thread

    [[gnu::always_inline]] static void drawRow(PerspSpanState& p, int32_t first, int32_t end, const uint32_t* line) {
        if constexpr (kOnePass) {
            uint16_t* rowStart = reinterpret_cast<uint16_t*>(p.frameRow);
            uint16_t* frame = groupOf(rowStart + first);
            uint16_t* lastGroup = groupOf(rowStart + end - 1);
            if (frame >= rowStart && lastGroup + 4 <= rowStart + (raster.ClipLimitX >> 16)) {
                drawStagingRowInLanes<F, Packed::C, L>(p, p.composite, runLanes, line, frame,
                                                       static_cast<int32_t>(rowStart + first - frame),
                                                       static_cast<int32_t>((lastGroup - frame) / 4) + 1, first, end);
                return;
            }
        }
        drawRowStaged(p, first, end, line);
    }

    // What the rows share is made by a triangle's first run: its second changes only row steps.
    static void span(PerspSpanState& p) {
        if (!p.runPrepared) {
            p.composite = compositeConstants<Packed::C>(p, p.fogWord);
            if constexpr (kOnePass) prepareStagingRowLanes<Packed::C, kDepth, L>(runLanes, p, p.composite);
            p.runPrepared = true;
        }
        PerspRows<PerspSpans>::span(p);
    }
};

// ---- 16 × 16 span loops ----------------------------------------------------------------------

// L: lanes::Portable (the reference twins), lanes::Sse2 (the SSE2 forms) or lanes::Avx2 (the AVX2
// forms, small_members_avx2.cpp). On SSE2 doubles the walk takes u and v side by side
// (small_walk.h).
template <MemberFeatures F, class L, class U>
struct PerspSpans<F, L, U, SpanFamily::PerspSmall> {
    using Unit = U;
    static constexpr bool kDepth = F.usesDepth();
    static constexpr bool kGouraud = F.light == Light::Vertex;
    static constexpr bool kDither = F.translucent || kGouraud;
    static constexpr bool kLight = kGouraud;

    [[gnu::always_inline]] static void walkRow(const RowValues<typename U::Real>& row, int32_t first, int32_t end, const uint16_t*,
                                               uint32_t* line) {
        if constexpr (std::is_same_v<U, Sse2Unit>) {
            walkSmallRow(row, end - first, line);
        } else {
            RegisterLine<L> registers{line};
            walkPerspectiveSmall<U>(row, end - first,
                                    [&](uint32_t reg, uint32_t step, int32_t count) { registers.append(reg, step, count); });
        }
    }

    [[gnu::always_inline]] static void drawRow(PerspSpanState& p, int32_t first, int32_t end, const uint32_t* line) {
        if constexpr (std::is_same_v<L, lanes::Avx2>) PerspSmallPixelsAvx2<F>::draw(p, line, first, end);
        else PerspSmallPixels<F, L>::draw(p, line, first, end);
    }

    static void span(PerspSpanState& p) {
        if constexpr (std::is_same_v<L, lanes::Avx2>) spanAvx2(p);
        else PerspRows<PerspSpans>::span(p);
    }
    // The AVX2 form's rows in a function of their own, compiled for AVX2 with every call inlined
    // into it: the entry's setup calls it once per run.
    [[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::flatten, gnu::noinline]] static void spanAvx2(PerspSpanState& p) {
        PerspRows<PerspSpans>::span(p);
    }
};

}  // namespace kx
