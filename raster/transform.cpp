// The vertex transform. Perspective runs in single precision throughout (the reciprocal is one
// short division per vertex); parallel projection runs in double precision. Screen values are
// rounded to the nearest integer, ties to even, as the processor's conversion does.
#include "raster/transform.h"

#include <emmintrin.h>

#include <bit>

#include "camera_record.h"
#include "primitive_records.h"

namespace kx {
namespace {

// Turns object-space vertices into screen positions in one pass. Each vertex goes through the
// matrix to camera space, is optionally tested against six planes, and is then scaled to screen x,
// y and depth. Perspective and parallel projection have separate paths because their view volumes,
// precision and depth formulas differ. With clip testing on, a vertex outside any plane stops
// before projection, so its clip bits must be read before its screen fields are used.
enum ClipBit : uint8_t {
    ClipLeft = 1 << 0, ClipRight = 1 << 1, ClipTop = 1 << 2, ClipBottom = 1 << 3, ClipNear = 1 << 4, ClipFar = 1 << 5,
};
constexpr int32_t kDepthFloor = 0x1000000;  // 256.0: every projected depth lies above the bias of 255

// Ties go to even under the default rounding mode: 2.5 gives 2 and 3.5 gives 4. A value outside
// the 32-bit range gives 0x80000000.
int32_t nearest(float value) { return _mm_cvtss_si32(_mm_set_ss(value)); }
int32_t nearest(double value) { return _mm_cvtsd_si32(_mm_set_sd(value)); }
int32_t bitsOf(float value) { return std::bit_cast<int32_t>(value); }

template <class Real>
struct Point { Real x, y, z; };

template <class Real>
Point<Real> toCamera(const VertexRecord& v, const float* m) {
    // Real sets the precision of the whole sum: with double, each float matrix element is widened
    // before it is multiplied.
    const Real x = v.objectX, y = v.objectY, z = v.objectZ;
    return {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
            x * m[2] + y * m[6] + z * m[10] + m[14]};
}

// Perspective: near and far compare as signed bit patterns (every negative z is nearer than
// near); a negative zero x or y counts as below 0.
uint8_t perspectiveClip(const Point<float>& p, const CameraRecord& c) {
    uint8_t bits = 0;
    if (bitsOf(p.x) < 0) bits |= ClipLeft;
    // The side planes widen with depth, which keeps x / z within 0..1 for an inside vertex. At z =
    // 2, x = 2 is still inside and x = 3 sets ClipRight.
    if (p.x > p.z) bits |= ClipRight;
    if (bitsOf(p.y) < 0) bits |= ClipTop;
    if (p.y > p.z) bits |= ClipBottom;
    if (bitsOf(p.z) < bitsOf(c.nearDistance)) bits |= ClipNear;
    if (bitsOf(p.z) > bitsOf(c.farDistance)) bits |= ClipFar;
    return bits;
}

// Parallel: each test is written so that a NaN coordinate fails it, and so counts as outside.
uint8_t parallelClip(const Point<double>& p, const CameraRecord& c) {
    uint8_t bits = 0;
    if (!(p.x >= 0)) bits |= ClipLeft;
    if (!(p.x <= 1)) bits |= ClipRight;
    if (!(p.y >= 0)) bits |= ClipTop;
    if (!(p.y <= 1)) bits |= ClipBottom;
    if (!(p.z >= c.nearDistance)) bits |= ClipNear;
    if (!(p.z <= c.farDistance)) bits |= ClipFar;
    return bits;
}

// A projected parallel vertex whose screen value the frame cannot hold (a camera scale that is
// NaN, infinite or negative) is outside too: below 0 on the low side, at 2^31 (past every
// viewport, which 16.16 limits to 32767 pixels) or NaN on both.
uint8_t parallelScreenClip(double screenX, double screenY, double screenZ) {
    constexpr double kPast = 2147483648.0;
    uint8_t bits = 0;
    if (!(screenX >= 0)) bits |= ClipLeft;
    if (!(screenX < kPast)) bits |= ClipRight;
    if (!(screenY >= 0)) bits |= ClipTop;
    if (!(screenY < kPast)) bits |= ClipBottom;
    if (!(screenZ > -kPast && screenZ < kPast)) bits |= ClipNear | ClipFar;
    return bits;
}

int32_t withDepthFloor(int32_t depth) {
    // Added as unsigned so that an extreme depth wraps rather than overflowing a signed integer.
    return static_cast<int32_t>(static_cast<uint32_t>(depth) + kDepthFloor);
}

// Replaces the plane bits of an earlier transform and keeps the other flags in the byte.
void setClipBits(VertexRecord& v, uint8_t bits) { v.clipFlags = static_cast<uint8_t>((v.clipFlags & ~kClipPlaneBits) | bits); }

void transformPerspective(VertexRecord& v, const float* m, const CameraRecord& c, bool clipTest) {
    const Point<float> p = toCamera<float>(v, m);
    if (clipTest) {
        const uint8_t bits = perspectiveClip(p, c);
        setClipBits(v, bits);
        // Stored before the early return, so an outside vertex still has current camera-space
        // values beside its old screen fields.
        v.cameraX = p.x;
        v.cameraY = p.y;
        v.viewDepth = p.z;
        if (bits) return;
    } else {
        setClipBits(v, 0);
        v.viewDepth = p.z;
    }
    // Without the clip test nothing has checked z, so the caller answers for it being nonzero.
    const float q = 1.0f / p.z;
    v.screenX = nearest(p.x * q * c.xScale);
    v.screenY = nearest(p.y * q * c.yScale);
    // Depth is not linear in z: with depthOffset 100, z = 10 and z = 50 give about 9 and 1 times
    // depthScale, before the floor is added.
    v.screenZ = withDepthFloor(nearest((c.depthOffset - p.z) * q * c.depthScale));
}

void transformParallel(VertexRecord& v, const float* m, const CameraRecord& c, bool clipTest) {
    const Point<double> p = toCamera<double>(v, m);
    const double screenX = p.x * c.xScale, screenY = p.y * c.yScale, screenZ = (c.depthOffset - p.z) * c.depthScale;
    if (clipTest) {
        uint8_t bits = parallelClip(p, c);
        if (!bits) bits = parallelScreenClip(screenX, screenY, screenZ);
        setClipBits(v, bits);
        v.cameraX = static_cast<float>(p.x);
        v.cameraY = static_cast<float>(p.y);
        v.viewDepth = static_cast<float>(p.z);
        if (bits) return;
    } else {
        setClipBits(v, 0);
        v.viewDepth = static_cast<float>(p.z);
        v.cameraX = static_cast<float>(p.x);
    }
    v.screenX = nearest(screenX);
    v.screenY = nearest(screenY);
    v.screenZ = withDepthFloor(nearest(screenZ));
}

}  // namespace

void KX_CDECL TransformVertices(VertexRecord* vertices, int32_t count, const float* matrix, CameraRecord* camera,
                                int32_t mode) {
    if (!vertices || !matrix || !camera) return;
    // Only the low byte counts, so 0x102 also asks for the clip test.
    const bool clipTest = (mode & 0xFF) == 2;
    // Any projection value other than perspective takes the parallel path.
    const bool perspective = (camera->projection & 0xFF) == ProjectionPerspective;
    for (int32_t i = 0; i < count; ++i) {
        if (perspective) transformPerspective(vertices[i], matrix, *camera, clipTest);
        else transformParallel(vertices[i], matrix, *camera, clipTest);
    }
}

}  // namespace kx
