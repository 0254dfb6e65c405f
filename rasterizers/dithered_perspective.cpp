// The entries of the dithered perspective members.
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

// No reference template is passed, so both arrays hold the same entries; other families' rows are
// null.
constinit const FamilyEntries DitheredPerspectiveEntries =
    familyEntries<SpanFamily::DitheredPerspective, DitheredPerspectiveMember>();

}  // namespace kx
