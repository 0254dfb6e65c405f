// The solid part of the demo scene, drawn through the device's primitive entries as a host would:
// stars (points), hills (a Gouraud polygon), a flat pentagon pierced by a Gouraud triangle, its
// outline, a yellow square behind a translucent blue pane that is submitted first, a translucent
// Gouraud triangle over a depth-biased bar, a polyline, and a frame around the picture through the
// direct bank, which replays the deferred queue first. Drawn with depth buffering on, so the
// translucent polygons wait in the queue until the end of the update. Positions are laid out on a
// 640 x 480 frame and scale with the viewport, so the same scene serves the demo, a small golden
// image and the Windows test program. The caller fills the background and clears the depth first.
#pragma once

#include <memory>
#include <vector>

#include "camera_record.h"
#include "engine_instance.h"
#include "host/engine_host.h"

namespace demo {

namespace solid {

inline constexpr double kLayoutWidth = 640, kLayoutHeight = 480;

struct Layout {
    double sx, sy;
};

// Light level 23 passes a colour unchanged; lower levels darken it, higher ones move it to white.
inline constexpr double kTrue = 23;

// A vertex on the 640 x 480 layout: position, depth and light levels (0..31).
struct Point {
    double x, y, z;
    double red = kTrue, green = kTrue, blue = kTrue;
};

// Materials outlive the frame, as an engine's do: the queue keeps copies of translucent polygons
// and their vertices, not of their materials, and replays them at end update.
inline std::vector<std::unique_ptr<host::Material>> materials;

struct Scene {
    DeviceRecord& record;
    Layout at;

    // Submits one primitive through `entry`; the polygon and its vertices go away right after the
    // call (translucent scene primitives are copied into the device's queue).
    void draw(PrimitiveFn entry, uint16_t colour, const std::vector<Point>& points, uint8_t renderMode = 0,
              uint8_t opacity = 255, double face = kTrue, int32_t reversed = 0) {
        materials.push_back(host::makeMaterial(colour, renderMode, opacity));
        host::Material* material = materials.back().get();
        std::vector<host::VertexPlacement> vertices;
        for (const Point& p : points) {
            host::VertexPlacement v;
            v.x = p.x * at.sx;
            v.y = p.y * at.sy;
            v.z = p.z;
            v.red = p.red, v.green = p.green, v.blue = p.blue;
            vertices.push_back(v);
        }
        auto polygon = host::makePolygon(&material->record, vertices, face, face, face);
        entry(polygon->record(), reversed);
    }
};

}  // namespace solid

inline void drawSolidScene(EngineInstance& engine, CameraRecord& camera) {
    using namespace solid;
    DeviceRecord& record = engine.device;
    materials.clear();  // the previous frame has been replayed
    const Layout at{camera.width / kLayoutWidth, camera.height / kLayoutHeight};
    Scene scene{record, at};
    const PrimitiveBank& bank = record.scenePrimitives;
    constexpr uint16_t kWhite = 0xFFFF, kRed = 0xF800, kBlue = 0x001F, kYellow = 0xFFC0, kGrey = 0xC618;

    // Stars: points lit by their own vertex light.
    std::vector<Point> stars;
    for (int32_t i = 0; i < 48; ++i)
        stars.push_back({double((i * 137) % 640), double((i * 59) % 200 + 4), 5, double(16 + (i * 7) % 16),
                         double(16 + (i * 11) % 16), 31});
    scene.draw(bank.pointsSmooth, kWhite, stars);

    // Hills along the horizon: a Gouraud polygon far behind everything.
    scene.draw(bank.solidSmooth, kGrey,
               {{0, 300, 20, 4, 10, 4}, {640, 300, 20, 4, 10, 4}, {640, 230, 20, 8, 16, 8},
                {470, 190, 20, 16, 23, 12}, {250, 240, 20, 10, 19, 10}, {90, 200, 20, 20, 26, 16}});

    // Translucent blue pane, submitted first but near: the queue draws it after the yellow square
    // behind it, so the square shows through.
    scene.draw(bank.solidFlatTranslucent, kBlue, {{330, 60, 500}, {330, 200, 500}, {520, 200, 500}, {520, 60, 500}},
               0, 150);
    scene.draw(bank.solidFlat, kYellow, {{380, 30, 250}, {380, 150, 250}, {600, 150, 250}, {600, 30, 250}});

    // A red flat pentagon pierced by a Gouraud triangle whose depth runs through it.
    const std::vector<Point> pentagon = {{150, 130, 300}, {80, 200, 300}, {110, 290, 300}, {200, 290, 300}, {230, 200, 300}};
    scene.draw(bank.solidFlat, kRed, pentagon);
    scene.draw(bank.solidSmooth, kWhite, {{60, 150, 150, 23, 4, 4}, {120, 330, 450, 4, 23, 4}, {270, 240, 450, 4, 4, 23}});
    // Its outline, nearer than both, and drawn once more reversed on a single-sided material (culled).
    scene.draw(bank.outlineFlat, kWhite, {{150, 130, 600}, {80, 200, 600}, {110, 290, 600}, {200, 290, 600}, {230, 200, 600}});
    scene.draw(bank.outlineFlat, kRed, {{140, 140, 700}, {140, 280, 700}, {220, 280, 700}}, 0, 255, kTrue, 1);

    // Translucent Gouraud triangle over the field, the green panel and a depth-biased white bar.
    scene.draw(bank.solidFlat, kWhite, {{270, 380, 100}, {270, 400, 100}, {620, 400, 100}, {620, 380, 100}}, RenderDepthBias);
    scene.draw(bank.solidSmoothTranslucent, kWhite, {{300, 150, 200, 26, 8, 8}, {230, 450, 200, 8, 26, 8}, {620, 440, 200, 8, 8, 26}},
               0, 110);

    // A polyline across the field in the light of its first vertex.
    scene.draw(bank.polylineSmooth, kWhite,
               {{20, 470, 700, 23, 23, 0}, {70, 330, 700}, {120, 470, 700}, {170, 330, 700}, {220, 470, 700}});

    // A frame around the picture through the direct bank: the queue is replayed first.
    const double right = (camera.width - 0.5) / at.sx, bottom = (camera.height - 0.5) / at.sy;
    scene.draw(record.directPrimitives.outlineSmooth, kWhite,
               {{0, 0, 0, 23, 18, 0}, {0, bottom, 0}, {right, bottom, 0}, {right, 0, 0}});
}

}  // namespace demo
