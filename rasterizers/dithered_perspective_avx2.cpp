// The AVX2 forms of the dithered perspective members: linear spans sixteen pixels at a time
// (dithered_perspective_avx2.h), the rest as the SSE2 form draws it, encoded for AVX2. Each entry
// has its whole draw flattened into it; built without the stack realignment option as
// affine_scalar_avx2.cpp is (CMakeLists.txt), the entries realigning the stack themselves.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "rasterizers/dithered_perspective_entries.h"
#include "rasterizers/dithered_perspective_spans.h"
#include "rasterizers/member_entries.h"
#include "rasterizers/packed_lanes_avx2.h"

namespace kx {

template <MemberFeatures F>
struct DitheredPerspectiveAvx2Member {
    [[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::flatten]] KX_REALIGN_STACK static void KX_CDECL
    draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        TriangleSetup<DitheredPerspectiveFamily<F, DitherLanes::Avx2>>::draw(polygon, a, b, c);
    }
};

constinit const FamilyEntries DitheredPerspectiveAvx2Entries =
    familyEntries<SpanFamily::DitheredPerspective, DitheredPerspectiveAvx2Member>();

template <MemberFeatures F>
struct DitheredPerspectiveAvx2Span {
    [[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::flatten]] KX_REALIGN_STACK static void draw(DitheredPerspectiveState& s,
                                                                                        int32_t first, int32_t end) {
        DitheredPerspectiveSpans<F, DitherLanes::Avx2>::drawSpan(s, first, end);
    }
};

constinit const DitheredSpanRoutines DitheredPerspectiveAvx2Spans = []<size_t... I>(std::index_sequence<I...>) {
    auto routine = []<size_t K>() -> DitheredSpanRoutine {
        if constexpr (Members[K].features.span == SpanFamily::DitheredPerspective)
            return &DitheredPerspectiveAvx2Span<Members[K].features>::draw;
        else return nullptr;
    };
    return DitheredSpanRoutines{{routine.template operator()<I>()...}};
}(std::make_index_sequence<kMemberCount>{});

}  // namespace kx
