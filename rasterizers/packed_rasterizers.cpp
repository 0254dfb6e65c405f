// The entries of the packed members: in the tables the AVX2 form of each where the processor has it
// (packed_rasterizers_avx2.cpp), else the SSE2 form (both kept for tests and benchmarks), and the
// portable reference twin.
#include "rasterizers/packed_spans.h"
#include "rasterizers/affine_triangle.h"

namespace kx {

constinit const FamilyEntries PackedEntries =
    familyEntries<SpanFamily::Packed, AffineChosenEntry, AffineReferenceMember>();
constinit const FamilyEntries PackedSse2Entries = familyEntries<SpanFamily::Packed, AffineMember>();

}  // namespace kx
