// The entries of the scalar affine members.
#include "rasterizers/affine_scalar_spans.h"
#include "rasterizers/affine_triangle.h"

namespace kx {

constinit const FamilyEntries ScalarEntries = familyEntries<SpanFamily::Scalar, AffineMember>();

}  // namespace kx
