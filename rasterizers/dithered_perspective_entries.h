// The two forms of the dithered perspective members: the tables take the AVX2 form where the
// processor has it (the choice of the affine members, ChosenRowLanes), else the SSE2 form. Both
// stay reachable for tests and benchmarks.
#pragma once

#include "rasterizers/dithered_perspective_setup.h"
#include "rasterizers/member_table.h"

namespace kx {

extern const FamilyEntries DitheredPerspectiveSse2Entries;  // dithered_perspective.cpp
extern const FamilyEntries DitheredPerspectiveAvx2Entries;  // dithered_perspective_avx2.cpp

// The span routine of the AVX2 form of each member (null in the rows of other families), for
// tests; called only where the processor has AVX2.
using DitheredSpanRoutine = void (*)(DitheredPerspectiveState& s, int32_t first, int32_t end);
struct DitheredSpanRoutines {
    DitheredSpanRoutine span[kMemberCount];
};
extern const DitheredSpanRoutines DitheredPerspectiveAvx2Spans;  // dithered_perspective_avx2.cpp

}  // namespace kx
