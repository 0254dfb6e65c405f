// The body of every affine member: the shared setup skeleton over the member's family. Only the
// family files include this, each instantiating its own members, so that no other file
// instantiates a member whose span routine it cannot see.
#pragma once

#include "rasterizers/affine_setup.h"

namespace kx {

template <AffineFeatures F, LanePath P>
void KX_CDECL AffineTriangle(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
    TriangleSetup<AffineFamily<F, P>>::draw(polygon, a, b, c);
}

}  // namespace kx
