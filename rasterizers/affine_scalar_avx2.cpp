// The AVX2 forms of the scalar affine members (affine_triangle.h). Each entry here must have its
// whole draw inlined into it; on Linux GCC does that only without the stack realignment option of
// the other files, so this file alone is built without it there (CMakeLists.txt). The entries
// realign the stack themselves, and nothing else in this file is called from outside it.
// The lane helpers that take or give 256-bit values are always_inline, so they never pass them
// through a call (GCC fails the build rather than leave one out of line): the note on the ABI of
// 256-bit values without AVX does not apply to them.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "rasterizers/affine_scalar_spans.h"
#include "rasterizers/affine_triangle.h"

namespace kx {

constinit const FamilyEntries ScalarAvx2Entries = familyEntries<SpanFamily::Scalar, AffineAvx2Entry>();

}  // namespace kx
