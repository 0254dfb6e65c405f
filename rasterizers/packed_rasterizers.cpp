// The entries of the packed members, each with its SSE2 span loop (the table entry) and its
// portable reference twin.
#include "rasterizers/packed_spans.h"
#include "rasterizers/affine_triangle.h"

namespace kx {

constinit const FamilyEntries PackedEntries =
    familyEntries<SpanFamily::Packed, AffineMember, AffineReferenceMember>();

}  // namespace kx
