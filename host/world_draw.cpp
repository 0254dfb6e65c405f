/*
 * Turns world-space points into primitive records for the device, clipping on the host whatever
 * crosses the view volume. Polygons, points and lines start alike: the device transforms the
 * points into scratch records, and the AND and OR of their clip bits tell whether to drop, clip or
 * pass them on. What remains is packed into variable-length polygon records and given to the
 * primitive entry. The scratch vectors are shared by these calls, so each call overwrites the
 * records of the one before.
 */
#include "host/world_draw.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "host/engine_host.h"

namespace host {

double screenArea(const VertexRecord* v, size_t count) {
    double area = 0;
    for (size_t i = 0; i < count; ++i) {
        const VertexRecord& a = v[i];
        const VertexRecord& b = v[i + 1 < count ? i + 1 : 0];
        area += double(a.screenX) * double(b.screenY) - double(b.screenX) * double(a.screenY);
    }
    return area / (65536.0 * 65536.0);
}

void WorldDrawer::transform(const std::vector<WorldVertex>& points, uint8_t& allOutside, uint8_t& anyOutside) {
    static_assert(std::is_trivially_copyable_v<VertexRecord>);
    std::vector<VertexRecord>& vertices = scratch.vertices;
    // Every record zero before it is filled: those kept from the last call cleared, the new ones
    // made zero.
    const size_t kept = std::min(vertices.size(), points.size());
    if (kept) std::memset(static_cast<void*>(vertices.data()), 0, kept * sizeof(VertexRecord));
    vertices.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        VertexRecord& v = vertices[i];
        const WorldVertex& p = points[i];
        v.objectX = float(p.position.x);
        v.objectY = float(p.position.y);
        v.objectZ = float(p.position.z);
        v.texU = fixed(p.u);
        v.texV = fixed(p.v);
        v.vertexRed = fixed(p.red);
        v.vertexGreen = fixed(p.green);
        v.vertexBlue = fixed(p.blue);
    }
    // With no points the AND keeps all its bits, so an empty list counts as outside, and the
    // device is not called for it.
    allOutside = kClipPlaneBits;
    anyOutside = 0;
    if (vertices.empty()) return;
    record.transformVertices(vertices.data(), int32_t(vertices.size()), view.matrix.data(), &camera, 2);
    // A bit left in the AND means that every vertex is beyond the same plane, so nothing can be
    // visible. Vertices beyond different planes leave the AND at zero even if none is inside;
    // those primitives go on to the clipper.
    for (const VertexRecord& v : vertices) {
        allOutside &= v.clipFlags & kClipPlaneBits;
        anyOutside |= v.clipFlags & kClipPlaneBits;
    }
}

void WorldDrawer::submit(PrimitiveFn entry, MaterialRecord* material, VertexRecord* first, size_t count, Light face,
                         int32_t reversed) {
    // The record's length depends on the vertex count, so it is built in a byte buffer, zeroed
    // each time to clear the previous record. The count is stored in 8 bits: callers must pass at
    // most 255 vertices.
    std::vector<uint8_t>& polygonBytes = scratch.polygonBytes;
    polygonBytes.assign(polygonRecordBytes(uint32_t(count)), 0);
    auto* p = reinterpret_cast<PolygonRecord*>(polygonBytes.data());
    p->material = material;
    p->lightRed = fixed(face.red);
    p->lightGreen = fixed(face.green);
    p->lightBlue = fixed(face.blue);
    p->count = uint8_t(count);
    for (size_t i = 0; i < count; ++i) {
        VertexRecord* v = first + i;
        // The record holds pointers to the vertices, not copies, so the caller's array must stay
        // in place until the entry returns. The 4-byte step requires 4-byte pointers.
        std::memcpy(polygonBytes.data() + 60 + 4 * i, &v, sizeof v);
    }
    ++counts.submitted;
    entry(p, reversed);
}

void WorldDrawer::polygon(PrimitiveFn entry, MaterialRecord* material, const std::vector<WorldVertex>& points,
                          Light face, Facing facing) {
    // Wraps a fixed light as a callback that sets the face light alone; the vertices keep the
    // levels that transform gave them.
    struct Given {
        static void light(void* context, Light& face, VertexRecord*, size_t) { face = *static_cast<const Light*>(context); }
    };
    polygon(entry, material, points, &Given::light, &face, facing);
}

void WorldDrawer::polygon(PrimitiveFn entry, MaterialRecord* material, const std::vector<WorldVertex>& points,
                          LightFn light, void* context, Facing facing) {
    uint8_t allOutside = 0, anyOutside = 0;
    transform(points, allOutside, anyOutside);
    if (points.size() < 3 || allOutside) {
        ++counts.outside;
        return;
    }
    Light face;
    std::vector<VertexRecord>* drawn = &scratch.vertices;
    if (anyOutside) {
        // Clipping carries the vertices' light to the new vertices: light them first.
        light(context, face, scratch.vertices.data(), scratch.vertices.size());
        std::vector<ClipVertex>& clipped = scratch.clipped;
        clipped.clear();
        for (const VertexRecord& v : scratch.vertices) clipped.push_back(clipVertexOf(v));
        clipPolygonInPlace(clipped, scratch.clipNext, camera.nearDistance, camera.farDistance);
        // A polygon can miss the view without all its vertices being beyond one plane, for
        // instance by passing a corner; only clipping finds that out.
        if (clipped.empty()) {
            ++counts.outside;
            return;
        }
        projectClipped(record, camera, clipped, scratch.projected);
        drawn = &scratch.projected;
        ++counts.clipped;
    } else {
        for (VertexRecord& v : scratch.vertices) clampToViewport(v, camera);
    }
    const double area = screenArea(drawn->data(), drawn->size());
    // Negative area is the front side. Zero area is dropped for either facing, while a positive
    // one survives only with Facing::Both and is then submitted with the reversed flag set. A
    // clipped polygon culled here is counted under both clipped and culled.
    if (area == 0 || (area > 0 && facing == Facing::Front)) {
        ++counts.culled;
        return;
    }
    // Lighting waits until the cull test is passed, so the callback does not run for unclipped
    // polygons that are dropped. The clipped ones were lit above and must not be lit again.
    if (!anyOutside) light(context, face, scratch.vertices.data(), scratch.vertices.size());
    // A polygon of more vertices than a record holds goes as a fan of records around vertex 0.
    const size_t n = drawn->size();
    if (n <= 255) {
        submit(entry, material, drawn->data(), n, face, area > 0);
        return;
    }
    std::vector<VertexRecord>& part = scratch.part;
    // Each part is vertex 0 plus up to 254 others, 255 in all. The step is one less than 254, so
    // that neighbouring parts share a vertex and leave no gap: 300 vertices give 0, 1..254 and
    // then 0, 254..299. The loop condition guarantees every part at least three vertices.
    for (size_t start = 1; start + 1 < n; start += 253) {
        const size_t end = std::min(n, start + 254);
        part.assign(1, (*drawn)[0]);
        part.insert(part.end(), drawn->begin() + start, drawn->begin() + end);
        submit(entry, material, part.data(), part.size(), face, area > 0);
    }
}

void WorldDrawer::points(PrimitiveFn entry, MaterialRecord* material, const std::vector<WorldVertex>& points,
                         Light face) {
    uint8_t allOutside = 0, anyOutside = 0;
    transform(points, allOutside, anyOutside);
    // The points inside, moved to the front of the transformed records.
    std::vector<VertexRecord>& vertices = scratch.vertices;
    // Compacts in place: `kept` never runs ahead of the vertex being read, so no unread record is
    // overwritten.
    size_t kept = 0;
    for (VertexRecord& v : vertices)
        if ((v.clipFlags & kClipPlaneBits) == 0) {
            clampToViewport(v, camera);
            if (&vertices[kept] != &v) vertices[kept] = v;
            ++kept;
        }
    vertices.resize(kept);
    std::vector<VertexRecord>& inside = vertices;
    // 600 points inside go out as records of 255, 255 and 90; with none inside, nothing is
    // submitted.
    for (size_t start = 0; start < inside.size(); start += 255)
        submit(entry, material, inside.data() + start, std::min<size_t>(255, inside.size() - start), face, 0);
}

void WorldDrawer::lines(PrimitiveFn entry, PrimitiveFn segmentEntry, MaterialRecord* material,
                        const std::vector<WorldVertex>& points, bool closed, Light face) {
    uint8_t allOutside = 0, anyOutside = 0;
    transform(points, allOutside, anyOutside);
    if (points.size() < 2 || allOutside) {
        ++counts.outside;
        return;
    }
    std::vector<VertexRecord>& vertices = scratch.vertices;
    // `closed` has no effect on this path: whether an unclipped outline is joined up depends on
    // the entry that the caller chose.
    if (!anyOutside) {
        for (VertexRecord& v : vertices) clampToViewport(v, camera);
        submit(entry, material, vertices.data(), std::min<size_t>(255, vertices.size()), face, 0);
        return;
    }
    ++counts.clipped;
    std::vector<VertexRecord>& source = scratch.source;
    source = vertices;
    // A closed outline has one more edge, from the last point back to the first: four points give
    // 4 edges closed and 3 open.
    const size_t edges = closed ? source.size() : source.size() - 1;
    for (size_t i = 0; i < edges; ++i) {
        // Both ends are made afresh from the unclipped vertices for each edge, so a cut on one
        // edge does not move the start of the next.
        ClipVertex a = clipVertexOf(source[i]), b = clipVertexOf(source[(i + 1) % source.size()]);
        if (!clipSegment(a, b, camera.nearDistance, camera.farDistance)) continue;
        std::vector<ClipVertex>& ends = scratch.clipped;
        ends.assign({a, b});
        projectClipped(record, camera, ends, scratch.projected);
        submit(segmentEntry, material, scratch.projected.data(), 2, face, 0);
    }
}

}  // namespace host
