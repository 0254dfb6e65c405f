// The AVX2 forms of the dithered perspective members: linear spans sixteen pixels at a time
// (dithered_perspective_avx2.h), the rest of the spans as the SSE2 form draws them, encoded for
// AVX2. The rows of a triangle are one AVX2 function with its whole span routine inlined; built
// without the stack realignment option as affine_scalar_avx2.cpp is (CMakeLists.txt), so that
// GCC inlines into it, the entries realigning the stack themselves.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "rasterizers/dithered_perspective_entries.h"
#include "rasterizers/dithered_perspective_spans.h"
#include "rasterizers/member_entries.h"
#include "rasterizers/packed_lanes_avx2.h"

namespace kx {

// The span routine and the row walk of the AVX2 form, with every call in them inlined into one
// AVX2 function; the setup around them is the SSE2 form's.
template <MemberFeatures F>
struct DitheredPerspectiveAvx2Rows {
    using Spans = DitheredPerspectiveSpans<F, DitherLanes::Avx2>;
    [[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::flatten, gnu::noinline]] static void span(DitheredPerspectiveState& s) {
        walkSpans<Spans>(s);
    }
    // One span alone, for tests.
    [[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::flatten]] KX_REALIGN_STACK static void draw(DitheredPerspectiveState& s,
                                                                                        int32_t first, int32_t end) {
        Spans::drawSpan(s, first, end);
    }
};

// The entry realigns the stack for the 32-byte lanes the rows spill.
template <MemberFeatures F>
struct DitheredPerspectiveAvx2Member {
    KX_REALIGN_STACK static void KX_CDECL draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        TriangleSetup<DitheredPerspectiveFamily<F, DitherLanes::Avx2>>::draw(polygon, a, b, c);
    }
};

constinit const FamilyEntries DitheredPerspectiveAvx2Entries =
    familyEntries<SpanFamily::DitheredPerspective, DitheredPerspectiveAvx2Member>();

constinit const DitheredSpanRoutines DitheredPerspectiveAvx2Spans = []<size_t... I>(std::index_sequence<I...>) {
    auto routine = []<size_t K>() -> DitheredSpanRoutine {
        if constexpr (Members[K].features.span == SpanFamily::DitheredPerspective)
            return &DitheredPerspectiveAvx2Rows<Members[K].features>::draw;
        else return nullptr;
    };
    return DitheredSpanRoutines{{routine.template operator()<I>()...}};
}(std::make_index_sequence<kMemberCount>{});

}  // namespace kx
