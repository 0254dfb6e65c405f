// The ten 16 × 16 perspective members with span loops of their own: the truncating walk with the
// per-pixel work of the small-texture members, on SSE2 doubles (the table entry) or on the x87
// unit (its reference twin).
#include "perspective/members.h"

namespace kx {

constinit const FamilyEntries PerspSmallEntries = familyEntries<SpanFamily::PerspSmall, PerspMember, PerspReferenceMember>();

}  // namespace kx
