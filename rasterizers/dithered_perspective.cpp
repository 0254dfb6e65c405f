// The entries of the dithered perspective members: in the tables the AVX2 form of each where the
// processor has it, else the SSE2 form. The AVX2 forms: dithered_perspective_avx2.cpp.
#include "rasterizers/affine_triangle.h"  // ChosenRowLanes, memberIndexOf
#include "rasterizers/dithered_perspective_entries.h"
#include "rasterizers/dithered_perspective_spans.h"
#include "rasterizers/member_entries.h"

namespace kx {

template <MemberFeatures F>
struct DitheredPerspectiveMember {
    static void KX_CDECL draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        TriangleSetup<DitheredPerspectiveFamily<F>>::draw(polygon, a, b, c);
    }
};

template <MemberFeatures F>
struct DitheredPerspectiveChosenMember {
    static void KX_CDECL draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        constexpr int kIndex = memberIndexOf<F>();
        static_assert(kIndex >= 0);
        if (ChosenRowLanes == RowLanes::Avx2) DitheredPerspectiveAvx2Entries.entry[kIndex](polygon, a, b, c);
        else DitheredPerspectiveMember<F>::draw(polygon, a, b, c);
    }
};

constinit const FamilyEntries DitheredPerspectiveEntries =
    familyEntries<SpanFamily::DitheredPerspective, DitheredPerspectiveChosenMember>();
constinit const FamilyEntries DitheredPerspectiveSse2Entries =
    familyEntries<SpanFamily::DitheredPerspective, DitheredPerspectiveMember>();

}  // namespace kx
