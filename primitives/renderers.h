// The primitive renderers that the two banks are filled with, by kind and depth mode. Each takes
// (polygon, reversed) and returns 0.
#pragma once

#include "device_record.h"
#include "primitive_records.h"

namespace kx {

// Points.
int32_t KX_CDECL PointsFlat(PolygonRecord* polygon, int32_t reversed);
// An incoming depth equal to the stored one fails, so drawing the same point twice changes nothing
// the second time.
int32_t KX_CDECL PointsFlatDepth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL PointsSmooth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL PointsSmoothDepth(PolygonRecord* polygon, int32_t reversed);

// Closed outlines and open polylines.
int32_t KX_CDECL OutlineFlat(PolygonRecord* polygon, int32_t reversed);
// Unlike the points, lines pass on equal depth: a later outline at the same depth replaces the
// earlier pixels.
int32_t KX_CDECL OutlineFlatDepth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL OutlineSmooth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL OutlineSmoothDepth(PolygonRecord* polygon, int32_t reversed);
// Polylines ignore `reversed` and are never culled by it, whatever the material's double-sided bit
// says.
int32_t KX_CDECL PolylineFlat(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL PolylineFlatDepth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL PolylineSmooth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL PolylineSmoothDepth(PolygonRecord* polygon, int32_t reversed);

// Solid-colour polygons.
int32_t KX_CDECL SolidFlat(PolygonRecord* polygon, int32_t reversed);
// kSolidFlatDepth requires a strictly larger depth, whereas kSolidSmoothDepth also accepts an
// equal one.
int32_t KX_CDECL SolidFlatDepth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL SolidSmooth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL SolidSmoothDepth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL SolidFlatTranslucent(PolygonRecord* polygon, int32_t reversed);
// Also runs from the deferred queue, where `polygon` is the copied header inside the queue's block
// and its vertex pointers lead to the copies behind it.
int32_t KX_CDECL SolidFlatTranslucentDepth(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL SolidSmoothTranslucent(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL SolidSmoothTranslucentDepth(PolygonRecord* polygon, int32_t reversed);

// Textured polygons: one dispatcher per RasterizerTable (0..7).
int32_t KX_CDECL DispatchTable0(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL DispatchTable1(PolygonRecord* polygon, int32_t reversed);
// The queue replays textured flat translucent polygons through this entry, and the smooth ones
// through DispatchTable4. The rasterizer column is therefore chosen at replay, under the mask in
// force then.
int32_t KX_CDECL DispatchTable2(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL DispatchTable3(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL DispatchTable4(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL DispatchTable5(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL DispatchTable6(PolygonRecord* polygon, int32_t reversed);
int32_t KX_CDECL DispatchTable7(PolygonRecord* polygon, int32_t reversed);

}  // namespace kx
