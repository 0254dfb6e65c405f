// The four direct perspective members (PerspUnlit, PerspUnlitDepth, Persp16Unlit,
// Persp16UnlitDepth): the span routine fetches and writes the texels itself, eight pixels per
// step on SSE2 lanes (the table entry) or on the portable lanes (its reference twin). The table
// entry draws through the AVX2 form (direct_members_avx2.cpp) where the processor has AVX2.
#include "perspective/members.h"
#include "rasterizers/affine_triangle.h"

namespace kx {

namespace {

template <MemberFeatures F>
using PerspChosenMember = ChosenFormEntry<F, PerspDirectAvx2Entries, PerspMember>;

}  // namespace

constinit const FamilyEntries PerspDirectSse2Entries = familyEntries<SpanFamily::PerspDirect, PerspMember, PerspReferenceMember>();
constinit const FamilyEntries PerspDirectEntries = familyEntries<SpanFamily::PerspDirect, PerspChosenMember, PerspReferenceMember>();

}  // namespace kx
