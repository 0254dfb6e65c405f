// The entries of the small-texture members.
#include "rasterizers/small_texture_spans.h"
#include "rasterizers/affine_triangle.h"

namespace kx {

constinit const FamilyEntries SmallEntries = familyEntries<SpanFamily::Small, AffineMember>();

}  // namespace kx
