// The ten 16 × 16 perspective members with span loops of their own: the truncating walk with the
// per-pixel work of the small-texture members. Scalar, no SIMD stage.
#include "perspective/members.h"

namespace kx {

constinit const FamilyEntries PerspSmallEntries = familyEntries<SpanFamily::PerspSmall, PerspMember>();

}  // namespace kx
