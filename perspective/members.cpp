// The 24 float perspective members: every row of PerspMembers instantiated with its span routine.
#include "perspective/members.h"

#include <utility>

#include "perspective/spans.h"

namespace kx {

// Turns each row of PerspMembers into a draw function with its features fixed at compile time, and
// collects the pointers in two tables indexed like PerspMembers.
template <PerspFeatures F, LanePath P>
void KX_CDECL PerspTriangle(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
    PerspSetup<F, AffineFamily<F.counterpart(), P>, PerspSpans<F, P>>::draw(polygon, a, b, c);
}

namespace {
template <LanePath P, size_t... I>
constexpr PerspEntryTable makePerspEntries(std::index_sequence<I...>) {
    // Only Staging rows follow P; any other row takes the Sse2 instantiation, so its entry is the
    // same function in both tables.
    return {&PerspTriangle<PerspMembers[I].features,
                           PerspMembers[I].features.span == PerspSpanKind::Staging ? P : LanePath::Sse2>...};
}
}  // namespace

const PerspEntryTable PerspEntries = makePerspEntries<LanePath::Sse2>(std::make_index_sequence<PerspMemberCount>{});
const PerspEntryTable PerspReferenceEntries =
    makePerspEntries<LanePath::Portable>(std::make_index_sequence<PerspMemberCount>{});

}  // namespace kx
