// The AVX2 forms of the packed members (affine_triangle.h): the eight-lane rows of the SSE2 form,
// encoded for AVX2 with the whole draw inlined. Built as affine_scalar_avx2.cpp is (CMakeLists.txt).
#include "rasterizers/packed_spans.h"
#include "rasterizers/affine_triangle.h"

namespace kx {

constinit const FamilyEntries PackedAvx2Entries = familyEntries<SpanFamily::Packed, AffineAvx2Entry>();

}  // namespace kx
