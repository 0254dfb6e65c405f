// The eight solid-colour polygon renderers: each splits its polygon into a fan and fills every
// triangle with its own fixed filler.
#include "primitives/fan_split.h"
#include "primitives/renderers.h"
#include "primitives/solid_fillers.h"
#include "primitives/triangle_guard.h"

namespace kx {

// The entries' fillers take the whole setup, its rows and spans into one body: at some 50 pixels
// a triangle, calls between them cost as much as the pixels.
template <class Family>
[[gnu::flatten]] void KX_CDECL fillTriangle(PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
    TriangleSetup<Family>::draw(polygon, a, b, c);
}

template <SolidFeatures F>
constexpr TriangleRasterizer kFiller = &fillTriangle<SolidFamily<F, lanes::Sse2, SolidSpanForm::Eight>>;
template <SolidFeatures F>
constexpr TriangleRasterizer kReferenceFiller = &rasterizeTriangle<SolidFamily<F, lanes::Portable, SolidSpanForm::Groups>>;

const TriangleRasterizer kSolidFillers[8] = {
    kFiller<kSolidFlat>, kFiller<kSolidFlatDepth>, kFiller<kSolidSmooth>, kFiller<kSolidSmoothDepth>,
    kFiller<kSolidFlatTranslucent>, kFiller<kSolidFlatTranslucentDepth>, kFiller<kSolidSmoothTranslucent>,
    kFiller<kSolidSmoothTranslucentDepth>,
};
const TriangleRasterizer kSolidReferenceFillers[8] = {
    kReferenceFiller<kSolidFlat>, kReferenceFiller<kSolidFlatDepth>, kReferenceFiller<kSolidSmooth>,
    kReferenceFiller<kSolidSmoothDepth>, kReferenceFiller<kSolidFlatTranslucent>,
    kReferenceFiller<kSolidFlatTranslucentDepth>, kReferenceFiller<kSolidSmoothTranslucent>,
    kReferenceFiller<kSolidSmoothTranslucentDepth>,
};
static_assert(kSolidMembers[int(SolidKind::SmoothTranslucentDepth)].smooth && kSolidMembers[int(SolidKind::FlatDepth)].depth);

namespace {
template <SolidKind K>
int32_t fillPolygon(PolygonRecord* polygon, int32_t reversed) {
    fanSplit(polygon, reversed, guardedTriangles(kFiller<kSolidMembers[int(K)]>, false));
    return 0;
}
}  // namespace

// The entries realign the stack (the helper above is inlined into them, so it cannot).
using enum SolidKind;
KX_REALIGN_STACK int32_t KX_CDECL SolidFlat(PolygonRecord* p, int32_t r) { return fillPolygon<Flat>(p, r); }
KX_REALIGN_STACK int32_t KX_CDECL SolidFlatDepth(PolygonRecord* p, int32_t r) { return fillPolygon<FlatDepth>(p, r); }
KX_REALIGN_STACK int32_t KX_CDECL SolidSmooth(PolygonRecord* p, int32_t r) { return fillPolygon<Smooth>(p, r); }
KX_REALIGN_STACK int32_t KX_CDECL SolidSmoothDepth(PolygonRecord* p, int32_t r) { return fillPolygon<SmoothDepth>(p, r); }
KX_REALIGN_STACK int32_t KX_CDECL SolidFlatTranslucent(PolygonRecord* p, int32_t r) { return fillPolygon<FlatTranslucent>(p, r); }
KX_REALIGN_STACK int32_t KX_CDECL SolidFlatTranslucentDepth(PolygonRecord* p, int32_t r) { return fillPolygon<FlatTranslucentDepth>(p, r); }
KX_REALIGN_STACK int32_t KX_CDECL SolidSmoothTranslucent(PolygonRecord* p, int32_t r) { return fillPolygon<SmoothTranslucent>(p, r); }
KX_REALIGN_STACK int32_t KX_CDECL SolidSmoothTranslucentDepth(PolygonRecord* p, int32_t r) { return fillPolygon<SmoothTranslucentDepth>(p, r); }

}  // namespace kx
