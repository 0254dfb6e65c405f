// The primitive renderers that the two banks are filled with, by kind and depth mode. Each takes
// (polygon, reversed) and returns 0.
#pragma once

#include <array>

#include "device_record.h"
#include "primitive_records.h"
#include "rasterizers/packed_lanes.h"  // KX_REALIGN_STACK
#include "rasterizers/solid_members.h"

namespace kx {

// Points.
int32_t KX_CDECL PointsFlat(PolygonRecord* polygon, int32_t reversed);
// Larger depth is nearer: the material's bias is added before the high 16 bits are compared, and a
// point equal to the stored depth is rejected.
int32_t KX_CDECL PointsFlatDepth(PolygonRecord* polygon, int32_t reversed);
// The LightTable lookup runs again for each vertex drawn, whereas the flat forms do it once,
// before the loop.
int32_t KX_CDECL PointsSmooth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL PointsSmoothDepth(PolygonRecord* polygon, int32_t reversed);

// Closed outlines and open polylines.
int32_t KX_CDECL OutlineFlat(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL OutlineFlatDepth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL OutlineSmooth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL OutlineSmoothDepth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL PolylineFlat(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL PolylineFlatDepth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL PolylineSmooth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL PolylineSmoothDepth(PolygonRecord* polygon, int32_t reversed);

// Solid-colour polygons: one renderer per row of SolidMembers (rasterizers/solid_members.h).
template <SolidMemberId K>
KX_REALIGN_STACK int32_t KX_CDECL SolidPolygon(PolygonRecord* polygon, int32_t reversed);  // solid_polygons.cpp
// Entry i is SolidPolygon<SolidMemberId(i)>, so the order of the ids fixes the index. The array is
// constinit, so other static initialisers can already read it.
extern const std::array<PrimitiveFn, kSolidMemberCount> SolidRenderers;  // by row, from the table
inline constexpr PrimitiveFn SolidFlat = &SolidPolygon<SolidMemberId::Flat>;
inline constexpr PrimitiveFn SolidFlatDepth = &SolidPolygon<SolidMemberId::FlatDepth>;
inline constexpr PrimitiveFn SolidSmooth = &SolidPolygon<SolidMemberId::Smooth>;
inline constexpr PrimitiveFn SolidSmoothDepth = &SolidPolygon<SolidMemberId::SmoothDepth>;
// Source and destination parts are truncated separately, so blending can darken: at opacity 128,
// channel 31 over 31 gives 15 + 15 = 30.
inline constexpr PrimitiveFn SolidFlatTranslucent = &SolidPolygon<SolidMemberId::FlatTranslucent>;
inline constexpr PrimitiveFn SolidFlatTranslucentDepth = &SolidPolygon<SolidMemberId::FlatTranslucentDepth>;
// The lit vertex colours are interpolated as 8.8 lanes and scaled by opacity, with a negative step
// rounded towards zero.
inline constexpr PrimitiveFn SolidSmoothTranslucent = &SolidPolygon<SolidMemberId::SmoothTranslucent>;
inline constexpr PrimitiveFn SolidSmoothTranslucentDepth = &SolidPolygon<SolidMemberId::SmoothTranslucentDepth>;

// Textured polygons: one dispatcher per RasterizerTable (0..7).
int32_t KX_CDECL DispatchTable0(PolygonRecord* polygon, int32_t reversed);
// The number picks only the table; the column is renderMode AND RasterizerMask AND 15, so mode
// 0x35 under mask 7 gives column 5. The mask is read on every call, so a change applies from the
// next polygon.
int32_t KX_CDECL DispatchTable1(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL DispatchTable2(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL DispatchTable3(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL DispatchTable4(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL DispatchTable5(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL DispatchTable6(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL DispatchTable7(PolygonRecord* polygon, int32_t reversed);

}  // namespace kx
