// The ten staging-line perspective members (128 × 128, lit or translucent): in the tables the AVX2
// form of each where the processor has it (staging_members_avx2.cpp), else the SSE2 form (both kept
// for tests and benchmarks), and the portable reference twin.
#include "perspective/members.h"

namespace kx {

constinit const FamilyEntries PerspStagingEntries =
    familyEntries<SpanFamily::PerspStaging, PerspStagingChosenEntry, PerspReferenceMember>();
constinit const FamilyEntries PerspStagingSse2Entries = familyEntries<SpanFamily::PerspStaging, PerspMember>();

}  // namespace kx
