// The ten packed members, each with its SSE2 span loop (the table entry) and its portable
// reference twin.
#include "rasterizers/packed_spans.h"
#include "rasterizers/affine_triangle.h"

namespace kx {

#define KX_PACKED_MEMBER(name)                                                                              \
    template void KX_CDECL AffineTriangle<affineFeatures(#name), LanePath::Sse2>(PolygonRecord*, VertexRecord*, \
                                                                                 VertexRecord*, VertexRecord*); \
    template void KX_CDECL AffineTriangle<affineFeatures(#name), LanePath::Portable>(                          \
        PolygonRecord*, VertexRecord*, VertexRecord*, VertexRecord*);

KX_PACKED_MEMBER(AffineFlat)
KX_PACKED_MEMBER(AffineFlatDepth)
KX_PACKED_MEMBER(AffineSmooth)
KX_PACKED_MEMBER(AffineSmoothDepth)
KX_PACKED_MEMBER(AffineUnlitTranslucent)
KX_PACKED_MEMBER(AffineUnlitTranslucentDepth)
KX_PACKED_MEMBER(AffineFlatTranslucent)
KX_PACKED_MEMBER(AffineFlatTranslucentDepth)
KX_PACKED_MEMBER(AffineSmoothTranslucent)
KX_PACKED_MEMBER(AffineSmoothTranslucentDepth)

}  // namespace kx
