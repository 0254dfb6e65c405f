// The entries of the scalar affine members, each with its SSE2 span loop (the table entry) and
// its portable reference twin.
#include "rasterizers/affine_scalar_spans.h"
#include "rasterizers/affine_triangle.h"

namespace kx {

constinit const FamilyEntries ScalarEntries =
    familyEntries<SpanFamily::Scalar, AffineMember, AffineReferenceMember>();

}  // namespace kx
