// The four direct perspective members (PerspUnlit, PerspUnlitDepth, Persp16Unlit,
// Persp16UnlitDepth): the span routine fetches and writes the texels itself, no SIMD stage.
#include "perspective/members.h"

namespace kx {

constinit const FamilyEntries PerspDirectEntries = familyEntries<SpanFamily::PerspDirect, PerspMember>();

}  // namespace kx
