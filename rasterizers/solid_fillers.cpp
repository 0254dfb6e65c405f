// The entries of the solid fillers, one instantiation per row of SolidMembers, and their SSE2
// forms (the AVX2 forms: solid_fillers_avx2.cpp).
#include "rasterizers/solid_fillers.h"

namespace kx {

constinit const SolidEntries SolidFillerEntries = solidEntries<SolidFiller, SolidReferenceFiller>();

constinit const std::array<TriangleRasterizer, kSolidMemberCount> SolidSse2Fillers = solidFillers<SolidSse2Filler>();

}  // namespace kx
