// The sixteen small-texture members.
#include "rasterizers/small_texture_spans.h"
#include "rasterizers/affine_triangle.h"

namespace kx {

#define KX_SMALL_MEMBER(name) \
    template void KX_CDECL AffineTriangle<affineFeatures(#name), LanePath::Sse2>(PolygonRecord*, VertexRecord*, VertexRecord*, VertexRecord*);

KX_SMALL_MEMBER(Affine16Unlit)
KX_SMALL_MEMBER(Affine16UnlitDepth)
KX_SMALL_MEMBER(Affine16Flat)
KX_SMALL_MEMBER(Affine16FlatDepth)
KX_SMALL_MEMBER(Affine16Smooth)
KX_SMALL_MEMBER(Affine16SmoothDepth)
KX_SMALL_MEMBER(Affine16UnlitTranslucent)
KX_SMALL_MEMBER(Affine16UnlitTranslucentDepth)
KX_SMALL_MEMBER(Affine16FlatTranslucent)
KX_SMALL_MEMBER(Affine16FlatTranslucentDepth)
KX_SMALL_MEMBER(Affine16SmoothTranslucent)
KX_SMALL_MEMBER(Affine16SmoothTranslucentDepth)
KX_SMALL_MEMBER(Affine16UnlitDither)
KX_SMALL_MEMBER(Affine16UnlitDitherDepth)
KX_SMALL_MEMBER(Affine16FlatDither)
KX_SMALL_MEMBER(Affine16FlatDitherDepth)

}  // namespace kx
