// Host-side clipping: the device draws only vertices inside the camera's viewport, so a host
// clips what crosses the edges of the view before it hands it over. Polygons and segments are
// clipped in camera space against the view volume of the perspective transform (0 <= x <= z,
// 0 <= y <= z, near <= z <= far), carrying their texture coordinates and light with them, and the
// new vertices are projected through the device's own transform entry.
#pragma once

#include <cstdint>
#include <vector>

#include "camera_record.h"
#include "device_record.h"
#include "primitive_records.h"

namespace host {

// A vertex in camera space with the attributes that are interpolated along clipped edges.
struct ClipVertex {
    double x = 0, y = 0, z = 0;
    double u = 0, v = 0;
    double red = 0, green = 0, blue = 0;
};

// The six planes of the view volume, in the order of the transform's clip bits.
enum class ClipPlane { Left, Right, Top, Bottom, Near, Far };
inline constexpr int kClipPlaneCount = 6;

// Signed distance-like value of v to the plane: >= 0 inside.
double planeDistance(ClipPlane plane, const ClipVertex& v, double nearDistance, double farDistance);

// Sutherland-Hodgman against every plane of the volume; the result is empty when nothing is left.
std::vector<ClipVertex> clipPolygon(std::vector<ClipVertex> polygon, double nearDistance, double farDistance);
// The same in place: `polygon` becomes the clipped polygon (empty when nothing is left), `scratch`
// is worked in; neither allocates once they have grown.
void clipPolygonInPlace(std::vector<ClipVertex>& polygon, std::vector<ClipVertex>& scratch, double nearDistance,
                        double farDistance);

// Clips the segment a-b in place; false when nothing of it is inside.
bool clipSegment(ClipVertex& a, ClipVertex& b, double nearDistance, double farDistance);

// Camera-space vertex with the attributes of a transformed VertexRecord.
ClipVertex clipVertexOf(const VertexRecord& v);

// Projects camera-space vertices through the device's transform entry (identity matrix, no clip
// test, so every vertex gets screen coordinates), copies their attributes, and clamps the screen
// position onto the viewport 0..width, 0..height (the right and bottom limits included), which
// only absorbs the last bit of rounding of points that lie on an edge.
void projectClipped(DeviceRecord& record, CameraRecord& camera, const std::vector<ClipVertex>& in,
                    std::vector<VertexRecord>& out);

// Clamps a projected vertex onto the viewport.
void clampToViewport(VertexRecord& v, const CameraRecord& camera);

// True when the vertex's screen position lies inside the viewport or on its right or bottom limit.
bool insideViewport(const VertexRecord& v, const CameraRecord& camera);

}  // namespace host
