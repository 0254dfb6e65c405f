/*
 * Cuts polygons and segments in camera space against six planes, then turns the surviving vertices
 * back into device records. Both clippers measure the ends of an edge with planeDistance, replace
 * an outside end by the crossing point, and finish by settling rounding errors. clipVertexOf leads
 * from a transformed record into this form, and projectClipped leads back out through the device's
 * transform. Nothing is kept between calls, since the working buffers belong to the caller.
 */
#include "host/clip.h"

#include <algorithm>
#include <cstring>

#include "host/engine_host.h"
#include "host/view.h"

namespace host {
namespace {

ClipVertex mix(const ClipVertex& a, const ClipVertex& b, double t) {
    auto lerp = [t](double p, double q) { return p + (q - p) * t; };
    return {lerp(a.x, b.x), lerp(a.y, b.y), lerp(a.z, b.z), lerp(a.u, b.u), lerp(a.v, b.v),
            lerp(a.red, b.red), lerp(a.green, b.green), lerp(a.blue, b.blue)};
}

// The point where a-b meets the plane, computed from the inside end so that both edges that
// share a crossing get the same vertex.
ClipVertex crossing(const ClipVertex& inside, const ClipVertex& outside, double dInside, double dOutside) {
    // dInside is >= 0 and dOutside < 0, so the divisor is positive. Distances 3 and -1 give t =
    // 0.75, three quarters of the way to the outside end.
    return mix(inside, outside, dInside / (dInside - dOutside));
}

// Pulls a vertex that rounding left a hair outside back onto the volume's faces.
void settle(ClipVertex& v, double nearDistance, double farDistance) {
    // z is settled first because it is the upper limit for x and y. The clamps need 0 <=
    // nearDistance <= farDistance.
    v.z = std::clamp(v.z, nearDistance, farDistance);
    v.x = std::clamp(v.x, 0.0, v.z);
    v.y = std::clamp(v.y, 0.0, v.z);
}

constexpr ClipPlane kPlanes[kClipPlaneCount] = {ClipPlane::Near, ClipPlane::Far, ClipPlane::Left,
                                                ClipPlane::Right, ClipPlane::Top, ClipPlane::Bottom};

}  // namespace

double planeDistance(ClipPlane plane, const ClipVertex& v, double nearDistance, double farDistance) {
    // Right and Bottom are not true lengths, which does no harm: callers use only the sign and the
    // ratio of two values for the same plane.
    switch (plane) {
        case ClipPlane::Left: return v.x;
        case ClipPlane::Right: return v.z - v.x;
        case ClipPlane::Top: return v.y;
        case ClipPlane::Bottom: return v.z - v.y;
        case ClipPlane::Near: return v.z - nearDistance;
        case ClipPlane::Far: return farDistance - v.z;
    }
    return 0;
}

std::vector<ClipVertex> clipPolygon(std::vector<ClipVertex> polygon, double nearDistance, double farDistance) {
    std::vector<ClipVertex> next;
    clipPolygonInPlace(polygon, next, nearDistance, farDistance);
    return polygon;
}

void clipPolygonInPlace(std::vector<ClipVertex>& polygon, std::vector<ClipVertex>& next, double nearDistance,
                        double farDistance) {
    // Near and far first: the side planes meet at the eye, where z = 0.
    for (ClipPlane plane : kPlanes) {
        if (polygon.size() < 3) {
            polygon.clear();
            return;
        }
        next.clear();
        for (size_t i = 0; i < polygon.size(); ++i) {
            const ClipVertex& a = polygon[i];
            const ClipVertex& b = polygon[i + 1 < polygon.size() ? i + 1 : 0];
            const double da = planeDistance(plane, a, nearDistance, farDistance);
            const double db = planeDistance(plane, b, nearDistance, farDistance);
            // With near = 1, an edge from z = 3 to z = 0.5 has distances 2 and -0.5: a is kept,
            // and the crossing at t = 0.8 lands on z = 1.
            if (da >= 0) next.push_back(a);
            // A vertex exactly on the plane counts as inside, so an edge leaving from it adds a
            // second vertex at the same place.
            if ((da >= 0) != (db >= 0)) next.push_back(da >= 0 ? crossing(a, b, da, db) : crossing(b, a, db, da));
        }
        // The swap exchanges storage, so the two arguments must be different vectors, and `next`
        // holds leftovers on return.
        polygon.swap(next);
    }
    if (polygon.size() < 3) {
        polygon.clear();
        return;
    }
    for (ClipVertex& v : polygon) settle(v, nearDistance, farDistance);
}

bool clipSegment(ClipVertex& a, ClipVertex& b, double nearDistance, double farDistance) {
    for (ClipPlane plane : kPlanes) {
        const double da = planeDistance(plane, a, nearDistance, farDistance);
        const double db = planeDistance(plane, b, nearDistance, farDistance);
        // Earlier planes may already have moved a or b, so after false the endpoints are not
        // necessarily the caller's originals.
        if (da < 0 && db < 0) return false;
        if (da < 0) a = crossing(b, a, db, da);
        else if (db < 0) b = crossing(a, b, da, db);
    }
    settle(a, nearDistance, farDistance);
    settle(b, nearDistance, farDistance);
    return true;
}

ClipVertex clipVertexOf(const VertexRecord& v) {
    // Texture coordinates and light are 16.16 fixed point: 98304 becomes 1.5.
    constexpr double kUnit = 1.0 / 65536.0;
    return {v.cameraX, v.cameraY, v.viewDepth, v.texU * kUnit, v.texV * kUnit,
            v.vertexRed * kUnit, v.vertexGreen * kUnit, v.vertexBlue * kUnit};
}

void clampToViewport(VertexRecord& v, const CameraRecord& camera) {
    // Limits are in 1/65536 pixel and computed in 64 bits, as a width of 32768 would already
    // overflow 32.
    v.screenX = std::clamp<int64_t>(v.screenX, 0, int64_t(camera.width) * 65536);
    v.screenY = std::clamp<int64_t>(v.screenY, 0, int64_t(camera.height) * 65536);
}

bool insideViewport(const VertexRecord& v, const CameraRecord& camera) {
    return v.screenX >= 0 && v.screenY >= 0 && int64_t(v.screenX) <= int64_t(camera.width) * 65536 &&
           int64_t(v.screenY) <= int64_t(camera.height) * 65536;
}

void projectClipped(DeviceRecord& record, CameraRecord& camera, const std::vector<ClipVertex>& in,
                    std::vector<VertexRecord>& out) {
    out.resize(in.size());
    // resize keeps old elements of a reused vector, so whole records are zeroed to carry nothing
    // over from an earlier call.
    if (!out.empty()) std::memset(static_cast<void*>(out.data()), 0, out.size() * sizeof(VertexRecord));
    for (size_t i = 0; i < in.size(); ++i) {
        VertexRecord& v = out[i];
        v.objectX = float(in[i].x);
        v.objectY = float(in[i].y);
        v.objectZ = float(in[i].z);
        // Under the identity matrix, object space and camera space coincide.
        v.cameraX = v.objectX;
        v.cameraY = v.objectY;
        v.texU = fixed(in[i].u);
        v.texV = fixed(in[i].v);
        v.vertexRed = fixed(in[i].red);
        v.vertexGreen = fixed(in[i].green);
        v.vertexBlue = fixed(in[i].blue);
    }
    if (!out.empty())
        record.transformVertices(out.data(), int32_t(out.size()), kIdentityMatrix.data(), &camera, 0);
    // Must follow the transform, which supplies the screen positions.
    for (VertexRecord& v : out) clampToViewport(v, camera);
}

}  // namespace host
