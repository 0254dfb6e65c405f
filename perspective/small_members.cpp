// The ten 16 × 16 perspective members with span loops of their own: the truncating walk with the
// per-pixel work of the small-texture members. In the tables the AVX2 form of each where the
// processor has it, else the SSE2 form (small_forms.h); the reference twins on the x87 unit and
// the portable lanes.
#include "perspective/small_forms.h"

namespace kx {

constinit const FamilyEntries PerspSmallEntries =
    familyEntries<SpanFamily::PerspSmall, PerspSmallChosenEntry, PerspReferenceMember>();
constinit const FamilyEntries PerspSmallSse2Entries = familyEntries<SpanFamily::PerspSmall, PerspMember>();

}  // namespace kx
