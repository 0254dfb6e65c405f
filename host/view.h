// A host's view of its world: a camera pose in world space (metres, y up) turned into the
// camera matrix and the CameraRecord fields that the device's vertex transform reads. The
// matrix maps the viewport onto the pyramid 0 <= x <= z, 0 <= y <= z of camera space, so that
// the transform's clip bits are the viewport's edges and its projection lands on pixels.
#pragma once

#include <array>

#include "camera_record.h"

namespace host {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 normalised(Vec3 v);

// Where the camera stands and where it looks: yaw 0 looks along +z, positive yaw turns toward
// +x; positive pitch looks up.
struct Pose {
    Vec3 eye;
    double yaw = 0, pitch = 0;
};

struct Lens {
    double horizontalFov = 1.2;   // radians
    double nearDistance = 0.3;    // metres
    double farDistance = 40.0;
};

// The camera matrix (16 floats, row-major, as the transform entry reads it) and the view's axes.
struct View {
    std::array<float, 16> matrix{};
    Vec3 eye, right, down, forward;  // world-space axes of the unnormalised view
    double farDistance = 0;
    // Camera-space depth of a world point: the value the transform stores as viewDepth.
    double depthOf(Vec3 p) const { return dot(p - eye, forward); }
};

View makeView(const Pose& pose, const Lens& lens, int32_t width, int32_t height);

// The six planes of the view volume of a view's matrix (0 <= x <= z, 0 <= y <= z, near <= z <= far
// in camera space) in world space, each as a unit normal n and offset d: n . p + d is the distance
// of the world point p from the plane, positive inside.
struct ViewPlanes {
    Vec3 normal[6];
    double offset[6];
};
ViewPlanes viewPlanes(const View& view, double nearDistance, double farDistance);

// True when the ball around `centre` of `radius` lies wholly outside one of the planes, by more
// than the transform's rounding could move it: every point of it gets that plane's clip bit, so a
// host can leave a face inside it out without transforming its vertices.
bool ballOutside(const ViewPlanes& planes, Vec3 centre, double radius);

// Writes the lens into the camera: x and y scales for its viewport, near and far, and a depth
// mapping that spreads near..far over the 16-bit depth range (nearer is larger) while keeping
// every depth, bias included, below 32768 so that depth steps never overflow.
void setCameraLens(CameraRecord& camera, const Lens& lens);

// The identity as a camera matrix: for vertices already in camera space.
inline constexpr std::array<float, 16> kIdentityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace host
