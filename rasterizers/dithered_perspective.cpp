// The entries of the dithered perspective members: in the tables the AVX2 form of each where the
// processor has it, else the SSE2 form. The AVX2 forms: dithered_perspective_avx2.cpp.
#include "rasterizers/affine_triangle.h"  // ChosenFormEntry
#include "rasterizers/dithered_perspective_entries.h"
#include "rasterizers/dithered_perspective_spans.h"
#include "rasterizers/member_entries.h"

namespace kx {

// Runs the shared triangle setup with the integer perspective family, compiled separately for each
// distinct feature set.
template <MemberFeatures F>
struct DitheredPerspectiveMember {
    static void KX_CDECL draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        TriangleSetup<DitheredPerspectiveFamily<F>>::draw(polygon, a, b, c);
    }
};

template <MemberFeatures F>
using DitheredPerspectiveChosenMember = ChosenFormEntry<F, DitheredPerspectiveAvx2Entries, DitheredPerspectiveMember>;

constinit const FamilyEntries DitheredPerspectiveEntries =
    familyEntries<SpanFamily::DitheredPerspective, DitheredPerspectiveChosenMember>();
constinit const FamilyEntries DitheredPerspectiveSse2Entries =
    familyEntries<SpanFamily::DitheredPerspective, DitheredPerspectiveMember>();

}  // namespace kx
