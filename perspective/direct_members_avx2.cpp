// The AVX2 forms of the four direct perspective members: the same draw as their SSE2 forms
// (direct_members.cpp), on lanes::Sse2Vex, with the whole draw compiled for AVX2 and inlined
// into the entry, so that its SSE2 operations take the three-operand encoding (fewer register
// copies and spills in the walk and the pixel loops). Built as rasterizers/affine_scalar_avx2.cpp
// is (CMakeLists.txt); reached only where the processor has AVX2 (PerspChosenMember).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "perspective/members.h"
#include "rasterizers/packed_lanes_avx2.h"

namespace kx {

template <MemberFeatures F>
struct PerspAvx2Member {
    [[gnu::target(KX_AVX2_ENTRY_TARGET), gnu::flatten]] KX_REALIGN_STACK static void KX_CDECL
    draw(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        PerspEntry<F, lanes::Sse2Vex, Sse2Unit>::draw(polygon, a, b, c);
    }
};

constinit const FamilyEntries PerspDirectAvx2Entries =
    familyEntries<SpanFamily::PerspDirect, PerspAvx2Member, PerspReferenceMember>();

}  // namespace kx
