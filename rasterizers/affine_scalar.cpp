// The entries of the scalar affine members: in the tables the AVX2 form of each where the
// processor has it, else the SSE2 form (both kept for tests and benchmarks), and the portable
// reference twin. The AVX2 forms: affine_scalar_avx2.cpp.
#include "entry/cpu_features.h"
#include "rasterizers/affine_scalar_spans.h"
#include "rasterizers/affine_triangle.h"

namespace kx {

const RowLanes ChosenRowLanes = HostSupportsAvx2() ? RowLanes::Avx2 : RowLanes::Sse2;

constinit const FamilyEntries ScalarEntries =
    familyEntries<SpanFamily::Scalar, AffineChosenEntry, AffineReferenceMember>();
constinit const FamilyEntries ScalarSse2Entries = familyEntries<SpanFamily::Scalar, AffineMember>();

}  // namespace kx
