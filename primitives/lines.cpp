// Closed outlines and open polylines of one-pixel lines in one colour, and the two line drawers.
#include "primitives/lines.h"

#include <algorithm>

#include "primitives/renderers.h"
#include "rasterizers/solid_colour.h"
#include "raster/depth_buffer.h"
#include "rasterizers/fixed_point.h"

namespace kx {
namespace {

// C++ division truncates toward zero, so an inexact quotient with operands of differing sign is
// lowered by one: floorDiv(-7, 2) is -3 - 1 = -4.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t ceilDiv(int64_t a, int64_t b) { return a / b + ((a % b != 0) && ((a < 0) == (b < 0))); }

// The steps k of p(k) = p0 + k × step (exact, 16.16) whose pixel lies in [0, limit), narrowed
// into [kFirst, kLast].
void clipSteps(int32_t p0, int32_t step, int32_t limit, int64_t& kFirst, int64_t& kLast) {
    const int64_t low = 0, high = int64_t(limit) * 65536 - 1;  // allowed range of p(k)
    if (step == 0) {
        if (p0 < low || p0 > high) kLast = kFirst - 1;
        return;
    }
    // Solving 0 <= p0 + k × step <= high for k rounds the lower bound up and the upper bound down.
    // With p0 = -3 × 65536, step = 65536 and limit = 640, k runs from 3 to 642, which are pixels 0
    // to 639. A negative step turns the inequality round, so the two bounds trade places.
    if (step > 0) {
        kFirst = std::max(kFirst, ceilDiv(low - p0, step));
        kLast = std::min(kLast, floorDiv(high - p0, step));
    } else {
        kFirst = std::max(kFirst, ceilDiv(high - p0, step));
        kLast = std::min(kLast, floorDiv(low - p0, step));
    }
}

// Snaps both ends to whole pixels, orders them left to right, and walks n equal steps along the
// longer axis. The step range is clipped before the loop, so the loop itself needs no bounds test.
template <bool Depth>
void drawEdge(const VertexRecord* current, const VertexRecord* previous, const MaterialRecord* material, LightTriple light) {
    const uint16_t pixel = litPixel(material->colour, light.red, light.green, light.blue);

    Fixed x0 = floorPixel(fromRaw(current->screenX)), y0 = floorPixel(fromRaw(current->screenY));
    Fixed x1 = floorPixel(fromRaw(previous->screenX)), y1 = floorPixel(fromRaw(previous->screenY));
    const Fixed bias = depthBiasOf(material);
    Fixed z0 = fromRaw(current->screenZ) + bias, z1 = fromRaw(previous->screenZ) + bias;
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        std::swap(z0, z1);
    }

    // Right and bottom limits: end points may lie exactly on them.
    const Fixed limitX = fromRaw(raster.ClipLimitX), limitY = fromRaw(raster.ClipLimitY);
    const auto magnitude = [](Fixed f) { return f.raw < 0 ? -int64_t(f.raw) : int64_t(f.raw); };
    // A line lying wholly on the right limit has no visible column. For a steep line the end moves
    // back by one raw unit, which leaves the step count to the y extent.
    if (x1 == limitX) {
        if (x0 == limitX) return;
        if (magnitude(y1 - y0) > (x1 - x0).raw) x1 -= fromRaw(1);
    }
    if (y0 == limitY || y1 == limitY) {
        if (y1 == y0) return;
        // Step 0 draws at y0 itself, so a start on the bottom limit must drop into the last row:
        // 480 × 65536 less one raw unit is in row 479.
        if (y0 == limitY) y0 -= fromRaw(1);
        else if ((y1 - y0).raw < (x1 - x0).raw) y1 -= fromRaw(1);
    }

    const int32_t dx = (x1 - x0).raw, dy = (y1 - y0).raw;
    const int32_t a = static_cast<int16_t>(std::abs(int64_t(whole(fromRaw(dy)))));
    const int32_t b = static_cast<int16_t>(whole(fromRaw(dx)));
    // Both extents were cut to 16 bits, so very long ones can wrap negative; when both do, nothing
    // is drawn.
    int32_t n = std::max(a, b);
    int32_t sx = 0, sy = 0, sz = 0;
    if (n < 0) return;
    if (n != 0) {
        sx = dx / n;
        sy = dy / n;
        sz = wrapSub(z1.raw, z0.raw) / n;
    } else {
        // Both ends share a pixel: one step with zero increments draws that pixel and avoids
        // dividing by zero.
        n = 1;
    }

    // Steps whose pixel lies inside the viewport (and the DepthBuffer): every step for lines within it.
    int32_t columns = whole(limitX), rows = whole(limitY);
    // The depth stride is in bytes and its entries are 16 bits wide, hence the halving.
    if constexpr (Depth) {
        columns = std::min(columns, depthBuffer.stride / 2);
        rows = std::min(rows, depthBuffer.rows);
    }
    // Step n, the far end, is left out: a level line from column 2 to column 5 has n = 3 and draws
    // columns 2, 3 and 4.
    int64_t kFirst = 0, kLast = n - 1;
    clipSteps(x0.raw, sx, columns, kFirst, kLast);
    clipSteps(y0.raw, sy, rows, kFirst, kLast);
    if (kFirst > kLast) return;

    Fixed x = fromRaw(static_cast<int32_t>(x0.raw + kFirst * sx)), y = fromRaw(static_cast<int32_t>(y0.raw + kFirst * sy));
    // Starts z at the first visible step, as if the skipped steps had been walked.
    Fixed z = z0 + fromRaw(wrapMul(static_cast<int32_t>(kFirst), sz));
    for (int64_t k = kFirst; k <= kLast; ++k) {
        const int32_t column = whole(x), row = whole(y);
        if constexpr (Depth) {
            uint16_t* stored = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(depthBuffer.base) +
                                                           row * depthBuffer.stride) + column;
            const int32_t w = whole(z);
            // Larger values win and ties pass, so of two lines at equal depth the later one shows.
            // A negative w never passes, because stored values are unsigned.
            if (int32_t(*stored) <= w) {
                *stored = static_cast<uint16_t>(w);
                reinterpret_cast<uint16_t*>(raster.RowTable[row])[column] = pixel;
            }
            z += fromRaw(sz);
        } else {
            reinterpret_cast<uint16_t*>(raster.RowTable[row])[column] = pixel;
        }
        x += fromRaw(sx);
        y += fromRaw(sy);
    }
}

enum class LineShape { Closed, Open };
enum class LineLight { Face, VertexZero };

// With VertexZero, the light of vertex 0 is written into the caller's polygon record and stays
// there after the call, even when the figure is then culled. With Face, the light already in the
// record is used.
template <LineShape Shape, LineLight Light, bool Depth>
int32_t drawFigure(PolygonRecord* polygon, int32_t reversed) {
    const uint32_t n = polygon->count;
    if constexpr (Light == LineLight::VertexZero) {
        if (n == 0) return 0;
        const VertexRecord* v0 = polygonVertex(polygon, 0);
        polygon->lightRed = v0->vertexRed;
        polygon->lightGreen = v0->vertexGreen;
        polygon->lightBlue = v0->vertexBlue;
    }
    const MaterialRecord* material = polygon->material;
    if constexpr (Shape == LineShape::Closed) {
        if ((material->renderMode & RenderDoubleSided) == 0 && reversed != 0) return 0;
    }
    const LightTriple light{polygon->lightRed, polygon->lightGreen, polygon->lightBlue};
    const auto edge = [&](const VertexRecord* earlier, const VertexRecord* later) {
        // Only an edge with both ends outside one common plane is dropped here; other edges
        // crossing the border are cut step by step in drawEdge.
        if ((earlier->clipFlags & later->clipFlags & kClipPlaneBits) != 0) return;  // trivial rejection
        drawEdge<Depth>(later, earlier, material, light);
    };
    if constexpr (Shape == LineShape::Closed) {
        // The closing edge comes first. With a single vertex it joins that vertex to itself and
        // gives one pixel, whereas an open figure of one vertex draws nothing.
        if (n >= 1) edge(polygonVertex(polygon, n - 1), polygonVertex(polygon, 0));
    }
    for (uint32_t i = 1; i < n; ++i) edge(polygonVertex(polygon, i - 1), polygonVertex(polygon, i));
    return 0;
}

}  // namespace

// Callers supply the light directly; neither the facing test nor the clip flag test of drawFigure
// applies here.
void drawLine(const VertexRecord* current, const VertexRecord* previous, const MaterialRecord* material, LightTriple light) {
    drawEdge<false>(current, previous, material, light);
}
void drawLineDepth(const VertexRecord* current, const VertexRecord* previous, const MaterialRecord* material,
                   LightTriple light) {
    drawEdge<true>(current, previous, material, light);
}

using enum LineShape;
using enum LineLight;
int32_t KX_CDECL OutlineFlat(PolygonRecord* p, int32_t r) { return drawFigure<Closed, Face, false>(p, r); }
int32_t KX_CDECL OutlineFlatDepth(PolygonRecord* p, int32_t r) { return drawFigure<Closed, Face, true>(p, r); }
int32_t KX_CDECL OutlineSmooth(PolygonRecord* p, int32_t r) { return drawFigure<Closed, VertexZero, false>(p, r); }
int32_t KX_CDECL OutlineSmoothDepth(PolygonRecord* p, int32_t r) { return drawFigure<Closed, VertexZero, true>(p, r); }
// Open figures have no facing, so the polyline entries ignore the reversed argument.
int32_t KX_CDECL PolylineFlat(PolygonRecord* p, int32_t r) { return drawFigure<Open, Face, false>(p, r); }
int32_t KX_CDECL PolylineFlatDepth(PolygonRecord* p, int32_t r) { return drawFigure<Open, Face, true>(p, r); }
int32_t KX_CDECL PolylineSmooth(PolygonRecord* p, int32_t r) { return drawFigure<Open, VertexZero, false>(p, r); }
int32_t KX_CDECL PolylineSmoothDepth(PolygonRecord* p, int32_t r) { return drawFigure<Open, VertexZero, true>(p, r); }

}  // namespace kx
