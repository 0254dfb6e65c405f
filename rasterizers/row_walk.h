// The fill rule's row walk shared by the span routines.
#pragma once

#include <cstdint>

#include "rasterizers/fixed_point.h"

namespace kx {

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

}  // namespace kx
