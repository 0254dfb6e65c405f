// The four direct perspective members (PerspUnlit, PerspUnlitDepth, Persp16Unlit,
// Persp16UnlitDepth): the span routine fetches and writes the texels itself, eight pixels per
// step on SSE2 lanes (the table entry) or on the portable lanes (its reference twin).
#include "perspective/members.h"

namespace kx {

constinit const FamilyEntries PerspDirectEntries = familyEntries<SpanFamily::PerspDirect, PerspMember, PerspReferenceMember>();

}  // namespace kx
