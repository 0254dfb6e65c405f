// Drawing world-space primitives through the device as an engine host does: the vertices go
// through the device's transform entry with the clip test, polygons and lines that cross the
// view volume are clipped by the host (host/clip.h), faces turned away are culled or flipped, and
// what is left goes to a primitive entry with every vertex inside the viewport.
#pragma once

#include <cstdint>
#include <vector>

#include "camera_record.h"
#include "device_record.h"
#include "host/clip.h"
#include "host/view.h"
#include "primitive_records.h"

namespace host {

// A vertex of the world: position in metres, texture coordinates (1.0 = one repeat) and light
// levels 0..31 (used by the vertex-lit kinds).
struct WorldVertex {
    Vec3 position;
    double u = 0, v = 0;
    double red = 0, green = 0, blue = 0;
};

struct Light {
    double red = 23, green = 23, blue = 23;
};

// Faces whose vertices run clockwise on screen are culled (Front) or drawn reversed (Both).
enum class Facing { Front, Both };

struct DrawCounts {
    uint32_t submitted = 0, clipped = 0, culled = 0, outside = 0;
};

// The records a WorldDrawer works in. The device copies what it defers, so they are reused at once;
// a host that draws many frames keeps them from one frame to the next, so that a frame allocates
// nothing once they have grown.
struct WorldScratch {
    std::vector<VertexRecord> vertices;   // the points, transformed
    std::vector<VertexRecord> projected;  // clipped vertices, projected
    std::vector<VertexRecord> part;       // a record's share of a polygon of many vertices
    std::vector<VertexRecord> source;     // a line's vertices while its segments are clipped
    std::vector<ClipVertex> clipped, clipNext;
    std::vector<uint8_t> polygonBytes;
};

// One camera's frame being drawn.
struct WorldDrawer {
    DeviceRecord& record;
    CameraRecord& camera;
    View view;
    DrawCounts counts{};
    WorldScratch scratch{};

    // A convex polygon through `entry` (a filled kind).
    void polygon(PrimitiveFn entry, MaterialRecord* material, const std::vector<WorldVertex>& points, Light face = {},
                 Facing facing = Facing::Front);
    // The same, its light worked out only for a polygon that is drawn: `light` sets the face light
    // and the light levels of the transformed vertices (one record per point, in their order), as
    // the points' own levels would have been set.
    using LightFn = void (*)(void* context, Light& face, VertexRecord* vertices, size_t count);
    void polygon(PrimitiveFn entry, MaterialRecord* material, const std::vector<WorldVertex>& points, LightFn light,
                 void* context, Facing facing);
    // Each point inside the view, through a point kind, in records of at most 255 points.
    void points(PrimitiveFn entry, MaterialRecord* material, const std::vector<WorldVertex>& points, Light face = {});
    // A closed outline (closed) or an open polyline through `entry`; when part of it leaves the
    // view it is drawn as clipped two-point segments through `segmentEntry` (a polyline kind).
    void lines(PrimitiveFn entry, PrimitiveFn segmentEntry, MaterialRecord* material,
               const std::vector<WorldVertex>& points, bool closed, Light face = {});

    // Hands `count` projected vertices to `entry` as one polygon record.
    void submit(PrimitiveFn entry, MaterialRecord* material, VertexRecord* first, size_t count, Light face,
                int32_t reversed);

private:
    // Transforms the points with the clip test; returns the AND and OR of their clip bits.
    void transform(const std::vector<WorldVertex>& points, uint8_t& allOutside, uint8_t& anyOutside);
};

// Twice the signed area of the projected polygon, in pixels: negative when its vertices run as
// the rasterizers draw them (counter-clockwise on a screen whose y grows downward).
double screenArea(const VertexRecord* vertices, size_t count);

}  // namespace host
