// The six scalar affine members.
#include "rasterizers/affine_scalar_spans.h"
#include "rasterizers/affine_triangle.h"

namespace kx {

#define KX_AFFINE_MEMBER(name) \
    template void KX_CDECL AffineTriangle<affineFeatures(#name), LanePath::Sse2>(PolygonRecord*, VertexRecord*, VertexRecord*, VertexRecord*);

KX_AFFINE_MEMBER(AffineUnlit)
KX_AFFINE_MEMBER(AffineUnlitDepth)
KX_AFFINE_MEMBER(AffineUnlitDither)
KX_AFFINE_MEMBER(AffineUnlitDitherDepth)
KX_AFFINE_MEMBER(AffineFlatDither)
KX_AFFINE_MEMBER(AffineFlatDitherDepth)

}  // namespace kx
