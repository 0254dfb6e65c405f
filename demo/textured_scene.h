// The textured part of the demo scene, drawn through the device's primitive entries as a host
// would: a lit, fogged brick box (vertex light), a floor with dithered texture sampling, three
// quads with 16 × 16 textures, and translucent textured panels in front of the box, which the
// device defers to the end of the update. Positions scale with the viewport, so the same scene
// serves the 640 × 480 demo, a small golden image and the Windows test program.
//
// The materials live as long as the program: the deferred queue keeps pointers to them until the
// end of the update.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "camera_record.h"
#include "engine_instance.h"
#include "host/engine_host.h"

namespace demo {

namespace textured {

inline uint16_t rgb(int r, int g, int b) { return static_cast<uint16_t>((r << 11) | (g << 6) | b); }

// Red-brown bricks of 32 × 16 texels in grey mortar, rows offset by half a brick.
inline uint16_t brickTexel(int32_t u, int32_t v) {
    const int32_t row = v / 16, x = (u + (row & 1) * 16) % 32, y = v % 16;
    if (x < 2 || y < 2) return rgb(18, 18, 17);
    const int32_t shade = ((u / 32 + row * 3) % 4) * 2;
    return rgb(22 + shade, 9 + shade / 2, 6);
}
// Large stone tiles of 16 texels with a darker border.
inline uint16_t tileTexel(int32_t u, int32_t v) {
    const bool border = (u % 16) == 0 || (v % 16) == 0;
    const bool dark = ((u / 16) + (v / 16)) & 1;
    if (border) return rgb(8, 8, 9);
    return dark ? rgb(14, 15, 17) : rgb(24, 24, 22);
}
// A 16 × 16 face: yellow disc with eyes and a mouth, transparent corners.
inline uint16_t faceTexel(int32_t u, int32_t v) {
    const int32_t dx = 2 * u - 15, dy = 2 * v - 15;
    if (dx * dx + dy * dy > 15 * 15) return 0;
    if ((v == 5 || v == 6) && (u == 5 || u == 10)) return rgb(2, 2, 4);
    if (v == 11 && u >= 5 && u <= 10) return rgb(20, 2, 2);
    return rgb(31, 28, 4);
}
// A 16 × 16 checker of two blues.
inline uint16_t checkerTexel(int32_t u, int32_t v) { return ((u / 4 + v / 4) & 1) ? rgb(4, 12, 28) : rgb(20, 26, 31); }
// A 16 × 16 diagonal stripe.
inline uint16_t stripeTexel(int32_t u, int32_t v) { return ((u + v) / 3) & 1 ? rgb(30, 12, 2) : rgb(30, 26, 18); }
// Tinted glass with a frame and four panes; the panes' centres are clear (transparent).
inline uint16_t glassTexel(int32_t u, int32_t v) {
    const int32_t x = u % 64, y = v % 64;
    if (x < 6 || y < 6) return rgb(10, 6, 2);
    if (x > 24 && x < 44 && y > 24 && y < 44) return 0;
    return rgb(6, 22, 26);
}

struct Assets {
    std::unique_ptr<host::Material> brick = host::makeTexturedMaterial(128, brickTexel, 1);
    std::unique_ptr<host::Material> floor = host::makeTexturedMaterial(128, tileTexel, 1 | 4);
    std::unique_ptr<host::Material> face = host::makeTexturedMaterial(16, faceTexel, 1 | 8);
    std::unique_ptr<host::Material> checker = host::makeTexturedMaterial(16, checkerTexel, 4 | 8);
    std::unique_ptr<host::Material> stripe = host::makeTexturedMaterial(16, stripeTexel, 1 | 8);
    std::unique_ptr<host::Material> glass = host::makeTexturedMaterial(128, glassTexel, 0, 120);
    std::unique_ptr<host::Material> screen = host::makeTexturedMaterial(16, checkerTexel, 1 | 8, 150);
};
inline Assets& assets() {
    static Assets a;
    return a;
}

struct View {
    double width, height;
    double sx() const { return width / 640.0; }
    double sy() const { return height / 480.0; }
};

// A camera-space point projected: screen position, depth value (larger nearer) and view depth.
inline host::VertexPlacement project(const View& view, double x, double y, double z) {
    host::VertexPlacement s;
    const double f = 420.0;
    s.x = std::min(view.width - 1.0, std::max(0.0, (320.0 + f * x / z) * view.sx()));
    s.y = std::min(view.height - 1.0, std::max(0.0, (240.0 - f * y / z) * view.sy()));
    s.z = 60000.0 / z;
    s.viewDepth = static_cast<float>(z * 100.0);
    return s;
}

// A screen-space quad with texture corners (u0, v0) .. (u1, v1), wound for drawing.
inline std::vector<host::VertexPlacement> quad(const View& view, double x0, double y0, double x1, double y1, double z,
                                          double u0, double v0, double u1, double v1) {
    auto at = [&](double x, double y, double u, double v) {
        host::VertexPlacement s;
        s.x = x * view.sx(), s.y = y * view.sy(), s.z = z, s.u = u, s.v = v;
        s.viewDepth = static_cast<float>(60000.0 / z * 100.0);
        return s;
    };
    return {at(x0, y0, u0, v0), at(x0, y1, u0, v1), at(x1, y1, u1, v1), at(x1, y0, u1, v0)};
}

inline void setLight(std::vector<host::VertexPlacement>& v, double r, double g, double b) {
    for (auto& s : v) s.red = r, s.green = g, s.blue = b;
}

// The brick box: six faces of a rotated cube, those facing the camera drawn with vertex light.
inline void drawBox(DeviceRecord& record, const View& view) {
    // Turned by 0.62 (yaw) and 0.42 (pitch) radians; the cosines and sines are written out so that
    // every platform computes the same vertices (no library trigonometry).
    const double cosYaw = 0.8138784566625339, sinYaw = 0.5810351605373051;
    const double cosPitch = 0.9130889403123083, sinPitch = 0.40776045305957015;
    const double cx = -1.15, cy = 0.05, cz = 6.2;
    auto corner = [&](int i, double& x, double& y, double& z) {
        double px = (i & 1) ? 1 : -1, py = (i & 2) ? 1 : -1, pz = (i & 4) ? 1 : -1;
        const double x1 = px * cosYaw + pz * sinYaw, z1 = -px * sinYaw + pz * cosYaw;
        const double y2 = py * cosPitch - z1 * sinPitch, z2 = py * sinPitch + z1 * cosPitch;
        x = cx + x1, y = cy + y2, z = cz + z2;
    };
    static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const double light[3] = {-0.45, 0.7, -0.55};  // towards the light, camera space
    for (const auto& face : faces) {
        std::vector<host::VertexPlacement> v;
        double p[4][3];
        for (int k = 0; k < 4; ++k) corner(face[k], p[k][0], p[k][1], p[k][2]);
        // Outward normal from the cube's centre through the face's centre; only faces turned
        // towards the camera are drawn.
        double nx = 0, ny = 0, nz = 0;
        for (int k = 0; k < 4; ++k) nx += p[k][0] / 4, ny += p[k][1] / 4, nz += p[k][2] / 4;
        const double fx = nx, fy = ny, fz = nz;
        nx -= cx, ny -= cy, nz -= cz;
        const double toCamera = -(nx * fx + ny * fy + nz * fz);
        if (toCamera <= 0) continue;
        const double uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int k = 0; k < 4; ++k) {
            host::VertexPlacement s = project(view, p[k][0], p[k][1], p[k][2]);
            s.u = uv[k][0], s.v = uv[k][1];
            const double lambert = std::max(0.0, nx * light[0] + ny * light[1] + nz * light[2]);
            const double level = 6 + 18 * lambert + 1.5 * k;  // a little variation across the face
            s.red = level, s.green = level, s.blue = level * 0.9;
            v.push_back(s);
        }
        // Project-space winding: draw in the orientation the rasterizers accept.
        const double cross = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
        auto polygon = host::makePolygon(&assets().brick->record, v);
        record.scenePrimitives.texturedSmooth(polygon->record(), cross > 0 ? 1 : 0);
    }
}

}  // namespace textured

// Draws the textured scene into the current frame of `camera` (after begin update, before end
// update; depth buffering on, so the translucent panels wait for the end of the update).
inline void drawTexturedScene(EngineInstance& engine, CameraRecord& camera) {
    using namespace textured;
    DeviceRecord& record = engine.device;
    const View view{double(camera.width), double(camera.height)};
    Assets& a = assets();

    // The floor: big tiles with dithered sampling under a face light.
    {
        auto v = quad(view, 0, 330, 640, 479, 200, 0, 0, 1.5, 0.45);
        auto polygon = host::makePolygon(&a.floor->record, v, 21, 21, 19);
        record.scenePrimitives.texturedFlat(polygon->record(), 0);
    }

    // The box, lit per vertex and fogged: the shade set's colour is the fog colour.
    const int32_t haze[3] = {0x6000, 0x8000, 0xC000};
    ShadeSet* fog = record.createShadeSet ? record.createShadeSet(haze) : nullptr;
    if (fog) record.selectShadeSet(fog);
    drawBox(record, view);
    if (fog) {
        record.selectShadeSet(nullptr);
        record.destroyShadeSet(fog);
    }

    // Three quads with 16 × 16 textures: face-lit, dithered unlit, vertex-lit.
    {
        auto v = quad(view, 400, 40, 500, 140, 400, 0, 0, 1, 1);
        auto polygon = host::makePolygon(&a.face->record, v, 23, 22, 20);
        record.scenePrimitives.texturedFlat(polygon->record(), 0);
    }
    {
        auto v = quad(view, 515, 40, 615, 140, 400, 0, 0, 1.25, 1.25);
        auto polygon = host::makePolygon(&a.checker->record, v);
        record.scenePrimitives.texturedFlat(polygon->record(), 0);
    }
    {
        auto v = quad(view, 400, 160, 615, 250, 400, 0, 0, 3, 1.25);
        setLight(v, 24, 20, 10);
        v[1].red = 8, v[2].green = 26, v[2].blue = 26;
        auto polygon = host::makePolygon(&a.stripe->record, v);
        record.scenePrimitives.texturedSmooth(polygon->record(), 0);
    }

    // Translucent panels in front of the box: blended glass with clear panes, and a screen-door
    // panel with a 16 × 16 texture under vertex light.
    {
        auto v = quad(view, 60, 120, 300, 300, 20000, 0, 0, 1, 1);
        auto polygon = host::makePolygon(&a.glass->record, v);
        record.scenePrimitives.texturedFlatTranslucent(polygon->record(), 0);
    }
    {
        auto v = quad(view, 230, 250, 420, 400, 21000, 0, 0, 2, 1.5);
        setLight(v, 23, 23, 23);
        v[0].red = 10, v[3].blue = 12;
        auto polygon = host::makePolygon(&a.screen->record, v);
        record.scenePrimitives.texturedSmoothTranslucent(polygon->record(), 0);
    }
}

}  // namespace demo
