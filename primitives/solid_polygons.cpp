// The solid-colour polygon renderers: each splits its polygon into a fan and fills every triangle
// with the filler of its row of SolidMembers (its reference twin in a reference build).
#include <type_traits>

#include "primitives/fan_split.h"
#include "primitives/renderers.h"
#include "primitives/triangle_guard.h"
#include "rasterizers/rasterizer_tables.h"
#include "rasterizers/solid_fillers.h"

namespace kx {

namespace {
template <SolidMemberId K>
int32_t fillPolygon(PolygonRecord* polygon, int32_t reversed) {
    constexpr SolidFeatures F = solidFeaturesOf(K);
    using Filler = std::conditional_t<kDispatchToReferences, SolidReferenceFiller<F>, SolidFiller<F>>;
    fanSplit(polygon, reversed, guardedTriangles(&Filler::draw, false));
    return 0;
}
}  // namespace

// The renderers realign the stack (the helper above is inlined into them, so it cannot): the
// fillers keep 16-byte values there.
template <SolidMemberId K>
KX_REALIGN_STACK int32_t KX_CDECL SolidPolygon(PolygonRecord* polygon, int32_t reversed) {
    return fillPolygon<K>(polygon, reversed);
}

// Every row's renderer, instantiated here.
constinit const std::array<PrimitiveFn, kSolidMemberCount> SolidRenderers = []<size_t... I>(std::index_sequence<I...>) {
    return std::array<PrimitiveFn, kSolidMemberCount>{&SolidPolygon<SolidMemberId(I)>...};
}(std::make_index_sequence<kSolidMemberCount>{});

}  // namespace kx
