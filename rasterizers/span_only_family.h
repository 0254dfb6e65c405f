// SpanOnlyFamily: the device's own triangle walk with no interpolants, for tools that only need to
// know which pixels a triangle covers.
#pragma once

#include <cstdint>

#include "primitive_records.h"
#include "rasterizers/row_walk.h"
#include "rasterizers/span_state.h"

namespace kx {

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

}  // namespace kx
