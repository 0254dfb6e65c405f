// The ten staging-line perspective members (128 × 128, lit or translucent), each with its SSE2
// depth pass and compositing stage (the table entry) and its portable reference twin.
#include "perspective/members.h"

namespace kx {

constinit const FamilyEntries PerspStagingEntries =
    familyEntries<SpanFamily::PerspStaging, PerspMember, PerspReferenceMember>();

}  // namespace kx
