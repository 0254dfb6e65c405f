#include "host/view.h"

#include <cmath>
#include <utility>
#include "host/repeatable_math.h"

namespace host {

Vec3 normalised(Vec3 v) {
    const double length = std::sqrt(dot(v, v));
    return length > 0 ? v * (1.0 / length) : v;
}

View makeView(const Pose& pose, const Lens& lens, int32_t width, int32_t height) {
    View view;
    view.eye = pose.eye;
    view.farDistance = lens.farDistance;
    const double cy = repeatableCos(pose.yaw), sy = repeatableSin(pose.yaw);
    const double cp = repeatableCos(pose.pitch), sp = repeatableSin(pose.pitch);
    view.forward = {sy * cp, sp, cy * cp};
    view.right = {cy, 0, -sy};
    view.down = cross(view.right, view.forward);
    // Camera space: x = xv / (2 tx) + z / 2, y = yv / (2 ty) + z / 2, z = zv, where (xv, yv, zv)
    // are the right, down and forward components and tx, ty the tangents of the half angles.
    const double tx = repeatableTan(lens.horizontalFov / 2);
    const double ty = tx * height / width;
    const Vec3 rows[3] = {view.right * (1 / (2 * tx)) + view.forward * 0.5, view.down * (1 / (2 * ty)) + view.forward * 0.5,
                          view.forward};
    for (int r = 0; r < 3; ++r) {
        view.matrix[0 + r] = float(rows[r].x);
        view.matrix[4 + r] = float(rows[r].y);
        view.matrix[8 + r] = float(rows[r].z);
        view.matrix[12 + r] = float(-dot(rows[r], pose.eye));
    }
    view.matrix[15] = 1;
    return view;
}

ViewPlanes viewPlanes(const View& view, double nearDistance, double farDistance) {
    const std::array<float, 16>& m = view.matrix;
    // Camera-space x, y and z as functions a . p + b of the world point p.
    const auto axis = [&](int k) { return std::pair{Vec3{m[0 + k], m[4 + k], m[8 + k]}, double(m[12 + k])}; };
    const auto [ax, bx] = axis(0);
    const auto [ay, by] = axis(1);
    const auto [az, bz] = axis(2);
    const std::pair<Vec3, double> planes[6] = {
        {ax, bx}, {az - ax, bz - bx}, {ay, by}, {az - ay, bz - by}, {az, bz - nearDistance}, {az * -1.0, farDistance - bz},
    };
    ViewPlanes v;
    for (int i = 0; i < 6; ++i) {
        const double length = std::sqrt(dot(planes[i].first, planes[i].first));
        v.normal[i] = planes[i].first * (1 / length);
        v.offset[i] = planes[i].second / length;
    }
    return v;
}

bool ballOutside(const ViewPlanes& planes, Vec3 centre, double radius) {
    constexpr double kMargin = 1e-3;  // metres; the float transform is good to some 1e-5 here
    for (int i = 0; i < 6; ++i)
        if (dot(planes.normal[i], centre) + planes.offset[i] + radius < -kMargin) return true;
    return false;
}

void setCameraLens(CameraRecord& camera, const Lens& lens) {
    camera.xScale = float(camera.width * 65536.0);
    camera.yScale = float(camera.height * 65536.0);
    camera.nearDistance = float(lens.nearDistance);
    camera.farDistance = float(lens.farDistance);
    // screenZ = (D0 - z) / z * Ds + 256: 0 at the far distance, 32000 at the near one.
    camera.depthOffset = float(lens.farDistance);
    camera.depthScale = float(32000.0 * 65536.0 / (lens.farDistance / lens.nearDistance - 1.0));
    camera.projection = ProjectionPerspective;
}

}  // namespace host
