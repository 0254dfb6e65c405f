// The AVX2 forms of the staging-line perspective members (members.h): the SSE2 form's draw
// encoded for AVX2 with every call inlined into the entry. Built as the packed members' AVX2
// forms are (CMakeLists.txt: on Linux without the stack realignment option, which GCC inlines
// into an entry of another target only without); the entries realign the stack themselves.
#include "perspective/members.h"

namespace kx {

constinit const FamilyEntries PerspStagingAvx2Entries =
    familyEntries<SpanFamily::PerspStaging, PerspStagingAvx2Entry>();

}  // namespace kx
