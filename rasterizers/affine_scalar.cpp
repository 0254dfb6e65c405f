// The entries of the scalar affine members: in the tables the AVX2 form of each where the
// processor has it, else the SSE2 form (both kept for tests and benchmarks), and the portable
// reference twin. The AVX2 forms: affine_scalar_avx2.cpp.
#include "entry/cpu_features.h"
#include "rasterizers/affine_scalar_spans.h"
#include "rasterizers/affine_triangle.h"

namespace kx {

// The AVX2 forms need every call of their draw inlined into one AVX2 function, which GCC does
// (affine_triangle.h). Clang leaves some of them calls, across which 256-bit values would pass
// the wrong way: builds with it (the fuzz harnesses) keep the SSE2 forms.
#if defined(__clang__)
const RowLanes ChosenRowLanes = RowLanes::Sse2;
#else
const RowLanes ChosenRowLanes = hostSupportsAvx2() ? RowLanes::Avx2 : RowLanes::Sse2;
#endif

constinit const FamilyEntries ScalarEntries =
    familyEntries<SpanFamily::Scalar, AffineChosenEntry, AffineReferenceMember>();
constinit const FamilyEntries ScalarSse2Entries = familyEntries<SpanFamily::Scalar, AffineMember>();

}  // namespace kx
