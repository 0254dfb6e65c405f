#include "host/courtyard.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "host/engine_host.h"
#include "host/repeatable_math.h"

namespace host {
namespace {

constexpr double kTau = 2 * std::numbers::pi;
constexpr double kHalfWidth = 6, kHalfLength = 18, kWallHeight = 4;
constexpr double kFogStart = 5;
// Dusk haze: the fog colour and the shade colour that lighting darkens toward.
constexpr int32_t kHaze[3] = {0x8C00, 0x7000, 0x7800};
// Points from the scene toward the sun, so a positive dot product with a surface normal means the
// surface is sunlit.
const Vec3 kSun = normalised({-0.55, 0.55, -0.45});  // low in the west

// Packs three 5-bit levels (0..31) into a 5-6-5 pixel. Green is shifted by 6 rather than 5, which
// leaves the lowest bit of its six clear: rgb(31, 31, 31) gives 0xFFDF. Larger arguments would
// spill into the neighbouring channel.
constexpr uint16_t rgb(int r, int g, int b) { return uint16_t((r << 11) | (g << 6) | b); }

enum class Bank { Scene, Direct };

// What lights a face: one face light (the Flat kinds) or one light per vertex (the Smooth ones).
enum class Lighting { Face, Vertex };

struct Face {
    PrimitiveKind kind;
    Material* material;
    std::vector<WorldVertex> points;
    Lighting lighting = Lighting::Face;
    Facing facing = Facing::Front;
    // Light without fog, from the sun and the ambient sky, and from the lanterns (which flicker):
    // per vertex, or once (index 0) for face light.
    std::vector<Light> steady, lantern;
    // A ball around the points: a face whose ball lies outside the view is left out at once.
    Vec3 centre;
    double radius = 0;
};

struct Lantern {
    Vec3 position;
};

// A water drop of the spray: the direction it is thrown in and its speed, the same every frame.
struct Drop {
    double cosine, sine, speed;
};

// A point of the map's camera path: where the eye is and how bright the path is there.
struct PathPoint {
    double x, z, level;
};

}  // namespace

struct Courtyard {
    std::vector<std::unique_ptr<Material>> materials;
    std::vector<Face> opaque, translucent;
    std::vector<Lantern> lanterns;
    std::vector<Vec3> pillars;
    // Materials of the primitives made per frame.
    Material* water = nullptr;
    Material* spray = nullptr;
    Material* stars = nullptr;
    Material* sky = nullptr;
    Material* glow = nullptr;
    Material* rim = nullptr;
    Material* wire = nullptr;
    Material* mapPanel = nullptr;
    Material* mapLines = nullptr;
    Material* mapPath = nullptr;
    Material* mapMarks = nullptr;
    size_t waterFace = 0;  // index into translucent
    // What every frame draws the same way, worked out once: the stars' directions, the spray's
    // drops, the corners of a glow around its centre (cosine and sine), the basin's rim and the
    // map's camera path.
    std::vector<Vec3> starDirections;
    std::vector<Drop> drops;
    std::vector<std::pair<double, double>> glowCorners;
    std::vector<Vec3> rimRing;
    std::vector<PathPoint> path;
    // The host's scratch records, kept from frame to frame.
    WorldScratch scratch;
    std::vector<WorldVertex> points;
    std::vector<VertexRecord> screen;
    std::vector<std::pair<double, Face*>> order;
    std::vector<std::pair<double, std::vector<WorldVertex>>> glows;
};

namespace {

// Makes a material that the courtyard owns and returns a pointer to it. The descriptor refers to
// the texture's texels without copying them, so the textures must live as long as the courtyard is
// drawn.
Material* addMaterial(Courtyard& c, uint16_t colour, uint8_t renderMode, uint8_t opacity = 255,
                      const Texture* texture = nullptr) {
    c.materials.push_back(makeMaterial(colour, renderMode, opacity));
    Material* m = c.materials.back().get();
    if (texture) m->descriptor.texels = const_cast<uint16_t*>(texture->texels.data());
    return m;
}

// Light at a point with normal n: ambient sky, the low sun, darker toward the ground.
Light steadyLight(Vec3 p, Vec3 n) {
    const double sun = std::max(0.0, dot(n, kSun));
    // The factor climbs from 0.8 at the ground to 1 at a height of 2 and stays there. A surface
    // facing the sun squarely therefore gets 23 at height 2 but 18.4 at its foot.
    const double ground = 0.8 + 0.2 * std::min(1.0, p.y / 2.0);
    const double level = (8 + 15 * sun) * ground;
    return {level * 1.05, level * 0.95, level * 0.9};
}

Light lanternLight(const std::vector<Lantern>& lanterns, Vec3 p, Vec3 n) {
    Light sum{0, 0, 0};
    for (const Lantern& l : lanterns) {
        const Vec3 d = l.position - p;
        const double distance2 = dot(d, d);
        const double facing = std::max(0.0, dot(n, normalised(d)));
        // The 1 in the divisor keeps the level finite close to the lantern. A surface that faces
        // it gets 20 at distance 1 and 4 at distance 3.
        const double level = 40 * facing / (1 + distance2);
        sum.red += level, sum.green += level * 0.7, sum.blue += level * 0.3;
    }
    return sum;
}

void boundFace(Face& f) {
    Vec3 low = f.points[0].position, high = low;
    for (const WorldVertex& v : f.points) {
        low = {std::min(low.x, v.position.x), std::min(low.y, v.position.y), std::min(low.z, v.position.z)};
        high = {std::max(high.x, v.position.x), std::max(high.y, v.position.y), std::max(high.z, v.position.z)};
    }
    f.centre = (low + high) * 0.5;
    f.radius = 0;
    for (const WorldVertex& v : f.points) {
        const Vec3 d = v.position - f.centre;
        f.radius = std::max(f.radius, std::sqrt(dot(d, d)));
    }
}

void lightFace(const Courtyard& c, Face& f) {
    const Vec3 a = f.points[0].position, b = f.points[1].position, d = f.points[2].position;
    // Three points that are not in line fix the normal, and the sign depends on their order. For a
    // box's south side, b - a points down and d - a down and east, so the cross product points
    // north; the factor -1 turns it outward to the south. Reversing a face's points would light it
    // from behind.
    const Vec3 n = normalised(cross(b - a, d - a)) * -1.0;
    f.steady.clear();
    f.lantern.clear();
    if (f.lighting == Lighting::Vertex) {
        for (const WorldVertex& v : f.points) {
            f.steady.push_back(steadyLight(v.position, n));
            f.lantern.push_back(lanternLight(c.lanterns, v.position, n));
        }
    } else {
        Vec3 centre;
        // The average of the vertices, built up in equal shares, stands for the whole face.
        for (const WorldVertex& v : f.points) centre = centre + v.position * (1.0 / f.points.size());
        f.steady.push_back(steadyLight(centre, n));
        f.lantern.push_back(lanternLight(c.lanterns, centre, n));
    }
}

WorldVertex at(Vec3 p, double u, double v) { return {p, u, v}; }

// A quad a-b-c-d (counter-clockwise seen from its front) with one texture repeat per (su, sv).
std::vector<WorldVertex> quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, double su = 1, double sv = 1) {
    // Texture u runs from a to d and v from a to b, so with a at the top left the texture's origin
    // is there too.
    return {at(a, 0, 0), at(b, 0, sv), at(c, su, sv), at(d, su, 0)};
}

void add(Courtyard& c, PrimitiveKind kind, Material* m, std::vector<WorldVertex> points, Lighting lighting,
         Facing facing = Facing::Front, bool translucent = false) {
    Face f{kind, m, std::move(points), lighting, facing, {}, {}, {}, 0};
    (translucent ? c.translucent : c.opaque).push_back(std::move(f));
}

// A box from `low` to `high` (axis-aligned), its four sides and optionally its top.
void addBox(Courtyard& c, Vec3 low, Vec3 high, PrimitiveKind kind, Material* sides, Lighting lighting, double su,
            double sv, Material* top, PrimitiveKind topKind) {
    const double x0 = low.x, y0 = low.y, z0 = low.z, x1 = high.x, y1 = high.y, z1 = high.z;
    // Seen from outside, each side's vertices run top-left, bottom-left, bottom-right, top-right.
    add(c, kind, sides, quad({x0, y1, z0}, {x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, su, sv), lighting);  // south
    add(c, kind, sides, quad({x1, y1, z0}, {x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, su, sv), lighting);  // east
    add(c, kind, sides, quad({x1, y1, z1}, {x1, y0, z1}, {x0, y0, z1}, {x0, y1, z1}, su, sv), lighting);  // north
    add(c, kind, sides, quad({x0, y1, z1}, {x0, y0, z1}, {x0, y0, z0}, {x0, y1, z0}, su, sv), lighting);  // west
    // The top starts at its north-west corner and runs counter-clockwise seen from above, which
    // makes its normal point up.
    if (top) add(c, topKind, top, quad({x0, y1, z1}, {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}), Lighting::Face);
}

void buildCourt(Courtyard& c, const SceneTextures& t) {
    Material* stone = addMaterial(c, 0, RenderLit | RenderPerspective | RenderDither, 255, &t.stone);
    Material* brick = addMaterial(c, 0, RenderLit | RenderPerspective, 255, &t.brick);
    // The floor: flagstones in cells of 2 m, one texture repeat each.
    for (double x = -kHalfWidth; x < kHalfWidth; x += 2)
        for (double z = -kHalfLength; z < kHalfLength; z += 2)
            add(c, PrimitiveKind::TexturedFlat, stone, quad({x, 0, z + 2}, {x, 0, z}, {x + 2, 0, z}, {x + 2, 0, z + 2}),
                Lighting::Face);
    // The walls, facing inward, in panels of 2 x 2 m.
    const double e = kHalfWidth, n = kHalfLength;
    // Light is computed only at the vertices, so the panel size decides how finely the lanterns'
    // falloff shows on the walls. Two rows of 18 panels on each long wall and 6 on each end wall
    // make 96.
    for (double y = 0; y < kWallHeight; y += 2) {
        for (double z = -n; z < n; z += 2) {
            add(c, PrimitiveKind::TexturedSmooth, brick, quad({e, y + 2, z + 2}, {e, y, z + 2}, {e, y, z}, {e, y + 2, z}),
                Lighting::Vertex);
            add(c, PrimitiveKind::TexturedSmooth, brick, quad({-e, y + 2, z}, {-e, y, z}, {-e, y, z + 2}, {-e, y + 2, z + 2}),
                Lighting::Vertex);
        }
        for (double x = -e; x < e; x += 2) {
            add(c, PrimitiveKind::TexturedSmooth, brick, quad({x, y + 2, n}, {x, y, n}, {x + 2, y, n}, {x + 2, y + 2, n}),
                Lighting::Vertex);
            add(c, PrimitiveKind::TexturedSmooth, brick,
                quad({x + 2, y + 2, -n}, {x + 2, y, -n}, {x, y, -n}, {x, y + 2, -n}), Lighting::Vertex);
        }
    }
}

// Twelve pillars in two rows, with a gap at z = 0 where the fountain stands. The shaft gets no top
// because the wider cap, starting at the same height of 3.6, covers it.
void buildPillars(Courtyard& c, const SceneTextures& t) {
    Material* marble = addMaterial(c, 0, RenderLit | RenderPerspective | RenderSmallTexture, 255, &t.marble);
    Material* cap = addMaterial(c, rgb(24, 22, 20), 0);
    for (double z : {-15.0, -10.0, -5.0, 5.0, 10.0, 15.0})
        for (double x : {-4.0, 4.0}) {
            c.pillars.push_back({x, 0, z});
            addBox(c, {x - 0.35, 0, z - 0.35}, {x + 0.35, 3.6, z + 0.35}, PrimitiveKind::TexturedSmooth, marble,
                   Lighting::Vertex, 1, 5, nullptr, PrimitiveKind::SolidFlat);
            addBox(c, {x - 0.5, 3.6, z - 0.5}, {x + 0.5, 3.9, z + 0.5}, PrimitiveKind::SolidSmooth, cap, Lighting::Vertex,
                   1, 1, cap, PrimitiveKind::SolidFlat);
        }
}

void buildCrates(Courtyard& c, const SceneTextures& t) {
    Material* lit = addMaterial(c, 0, RenderLit, 255, &t.crate);
    Material* dithered = addMaterial(c, 0, RenderDither, 255, &t.crate);
    Material* litDithered = addMaterial(c, 0, RenderLit | RenderDither, 255, &t.crate);
    addBox(c, {-5.6, 0, -9}, {-4.4, 1.2, -7.8}, PrimitiveKind::TexturedFlat, lit, Lighting::Face, 1, 1, lit,
           PrimitiveKind::TexturedFlat);
    // Stands on the first crate, whose top is at 1.2. drawWireframes frames these two with fixed
    // coordinates, so moving either crate means changing the box there as well.
    addBox(c, {-5.5, 1.2, -8.9}, {-4.5, 2.2, -7.9}, PrimitiveKind::TexturedFlat, dithered, Lighting::Face, 1, 1, dithered,
           PrimitiveKind::TexturedFlat);
    addBox(c, {-5.7, 0, -7.4}, {-4.7, 1, -6.4}, PrimitiveKind::TexturedFlat, litDithered, Lighting::Face, 1, 1,
           litDithered, PrimitiveKind::TexturedFlat);
    addBox(c, {4.6, 0, 7.2}, {5.6, 1, 8.2}, PrimitiveKind::TexturedSmooth, lit, Lighting::Vertex, 1, 1, lit,
           PrimitiveKind::TexturedSmooth);
    addBox(c, {4.3, 0, 8.6}, {5.7, 1.4, 10}, PrimitiveKind::TexturedSmooth, lit, Lighting::Vertex, 1, 1, lit,
           PrimitiveKind::TexturedSmooth);
}

// An octagon of radius r at height y around the vertical axis through (x, z), clockwise seen from
// above (north up, east right).
std::vector<Vec3> octagon(double x, double z, double r, double y) {
    std::vector<Vec3> ring;
    for (int i = 0; i < 8; ++i) {
        // The half step puts the first vertex at 22.5 degrees, so flat sides rather than corners
        // face along the axes. z falls as the angle grows, which gives the clockwise order.
        const double a = kTau * (i + 0.5) / 8;
        ring.push_back({x + r * repeatableCos(a), y, z - r * repeatableSin(a)});
    }
    return ring;
}

void buildFountain(Courtyard& c, const SceneTextures& t) {
    Material* mosaic = addMaterial(c, 0, RenderLit | RenderSmallTexture | RenderDither, 255, &t.mosaic);
    Material* rimStone = addMaterial(c, rgb(25, 24, 22), 0);
    Material* column = addMaterial(c, 0, RenderLit | RenderSmallTexture, 255, &t.marble);
    constexpr double kRadius = 1.7, kHeight = 0.6;
    const std::vector<Vec3> lowOut = octagon(0, 0, kRadius, 0), highOut = octagon(0, 0, kRadius, kHeight);
    const std::vector<Vec3> highIn = octagon(0, 0, kRadius - 0.25, kHeight);
    // The inner wall reaches down to 0.3, below the water at 0.45, so no gap opens between them
    // where the surface meets the wall.
    const std::vector<Vec3> lowIn = octagon(0, 0, kRadius - 0.25, 0.3);
    for (int i = 0; i < 8; ++i) {
        // Wraps around so that the eighth side joins vertex 7 to vertex 0.
        const int j = (i + 1) % 8;
        // Outer wall, seen from outside: top of i, bottom of i, bottom of j, top of j.
        add(c, PrimitiveKind::TexturedFlat, mosaic, quad(highOut[j], lowOut[j], lowOut[i], highOut[i], 2, 1),
            Lighting::Face);
        add(c, PrimitiveKind::TexturedFlat, mosaic, quad(highIn[i], lowIn[i], lowIn[j], highIn[j], 2, 0.6),
            Lighting::Face);
        add(c, PrimitiveKind::SolidFlat, rimStone, quad(highOut[i], highIn[i], highIn[j], highOut[j]), Lighting::Face);
    }
    // The column passes through the water and ends at 1.5, the height from which drawSpray
    // launches its drops.
    addBox(c, {-0.18, 0, -0.18}, {0.18, 1.5, 0.18}, PrimitiveKind::TexturedSmooth, column, Lighting::Vertex, 1, 3,
           rimStone, PrimitiveKind::SolidFlat);
    // The water, translucent, just under the rim.
    c.water = addMaterial(c, 0, RenderLit | RenderPerspective, 150, &t.water);
    std::vector<WorldVertex> surface;
    for (const Vec3& p : octagon(0, 0, kRadius - 0.25, 0.45)) surface.push_back(at(p, p.x / 1.5, p.z / 1.5));
    // The octagon runs clockwise from above, which would give lightFace a downward normal and the
    // water no sun.
    std::reverse(surface.begin(), surface.end());  // seen from above
    // Must be read before the face is added. An index is kept instead of a pointer because later
    // additions to translucent can move its elements.
    c.waterFace = c.translucent.size();
    add(c, PrimitiveKind::TexturedFlatTranslucent, c.water, surface, Lighting::Face, Facing::Both, true);
    c.spray = addMaterial(c, rgb(26, 28, 31), 0);
    c.rim = addMaterial(c, rgb(31, 26, 10), RenderDepthBias);
}

// Each pane spans z from 5.4 to 9.6 on its side of the court and stops 0.05 short of the pillar
// shafts at 5 and 10. Both can be seen from either side, but lightFace gives a face a single
// normal, here toward +x, so the two sides show the same light.
void buildScreens(Courtyard& c, const SceneTextures& t) {
    Material* stained = addMaterial(c, 0, RenderLit | RenderPerspective | RenderSmallTexture, 190, &t.glass);
    Material* tint = addMaterial(c, rgb(8, 16, 28), 0, 90);
    // Between the pillars on either side: a stained-glass screen and a tinted pane.
    add(c, PrimitiveKind::TexturedSmoothTranslucent, stained,
        quad({-4, 3.2, -9.6}, {-4, 0.3, -9.6}, {-4, 0.3, -5.4}, {-4, 3.2, -5.4}, 3, 2), Lighting::Vertex, Facing::Both, true);
    add(c, PrimitiveKind::SolidFlatTranslucent, tint, quad({4, 3, 5.4}, {4, 0.3, 5.4}, {4, 0.3, 9.6}, {4, 3, 9.6}),
        Lighting::Face, Facing::Both, true);
}

// Records the lantern positions that lightFace and drawGlows use, and puts a small lamp box around
// each. A lantern lies behind all the faces of its own box, so it adds no light to them; their
// lantern light comes from the other lanterns.
void buildLanterns(Courtyard& c) {
    Material* lamp = addMaterial(c, rgb(31, 29, 16), 0);
    for (double z : {-7.5, 2.5, 12.5})
        for (double side : {-1.0, 1.0}) {
            const double x = side * (kHalfWidth - 0.25);
            c.lanterns.push_back({{x, 2.8, z}});
            addBox(c, {x - 0.15, 2.65, z - 0.15}, {x + 0.15, 2.95, z + 0.15}, PrimitiveKind::SolidFlat, lamp, Lighting::Face,
                   1, 1, lamp, PrimitiveKind::SolidFlat);
        }
    c.glow = addMaterial(c, rgb(31, 26, 12), 0, 70);
}

void buildOverlayMaterials(Courtyard& c) {
    c.stars = addMaterial(c, rgb(28, 28, 31), 0);
    c.sky = addMaterial(c, rgb(6, 9, 22), 0);
    c.wire = addMaterial(c, rgb(10, 31, 20), RenderDepthBias);
    c.mapPanel = addMaterial(c, rgb(2, 3, 6), 0, 150);
    c.mapLines = addMaterial(c, rgb(26, 26, 24), 0);
    c.mapPath = addMaterial(c, rgb(31, 20, 6), 0);
    c.mapMarks = addMaterial(c, rgb(20, 24, 31), 0);
}

// ---- per frame ----------------------------------------------------------------------------------

double fogFraction(const View& view, Vec3 p) {
    // Linear in depth, from 0 at kFogStart to 1 at the far distance, which must be the larger of
    // the two. With a far distance of 40, depth 22.5 gives 0.5.
    return std::clamp((view.depthOf(p) - kFogStart) / (view.farDistance - kFogStart), 0.0, 1.0);
}

Light lit(const Light& steady, const Light& lantern, double flicker, double fog) {
    const double keep = 1 - fog;
    // Flicker scales only the lantern part, while fog dims the sum. Steady 20, lantern 4, flicker
    // 1.1 and fog 0.25 give 24.4 * 0.75 = 18.3. The clamp holds the result in the light range
    // 0..31.
    auto level = [&](double s, double l) { return std::clamp((s + flicker * l) * keep, 0.0, 31.0); };
    return {level(steady.red, lantern.red), level(steady.green, lantern.green), level(steady.blue, lantern.blue)};
}

PrimitiveFn entryOf(DeviceRecord& record, Bank bank, PrimitiveKind kind) {
    return bankEntry(bank == Bank::Scene ? record.scenePrimitives : record.directPrimitives, kind);
}

// A face's light, worked out by the drawer only when the face is drawn.
struct FaceLight {
    const View& view;
    const Face& face;
    double flicker;

    static void light(void* context, Light& face, VertexRecord* v, size_t count) {
        const FaceLight& l = *static_cast<const FaceLight*>(context);
        const Face& f = l.face;
        if (f.lighting == Lighting::Vertex) {
            face = {};
            for (size_t i = 0; i < count; ++i) {
                const Light at = lit(f.steady[i], f.lantern[i], l.flicker, fogFraction(l.view, f.points[i].position));
                v[i].vertexRed = fixed(at.red), v[i].vertexGreen = fixed(at.green), v[i].vertexBlue = fixed(at.blue);
            }
        } else {
            // Flat fog follows the polygon's first vertex, as the device's does.
            face = lit(f.steady[0], f.lantern[0], l.flicker, fogFraction(l.view, f.points[0].position));
        }
    }
};

void drawFace(WorldDrawer& d, const ViewPlanes& planes, Face& f, double flicker) {
    if (ballOutside(planes, f.centre, f.radius)) {
        ++d.counts.outside;
        return;
    }
    FaceLight light{d.view, f, flicker};
    d.polygon(entryOf(d.record, Bank::Scene, f.kind), &f.material->record, f.points, &FaceLight::light, &light, f.facing);
}

// Screen-space vertex records for the sky and the map.
VertexRecord screenVertex(double x, double y, double z, Light light = {}) {
    VertexPlacement p;
    p.x = x, p.y = y, p.z = z;
    p.red = light.red, p.green = light.green, p.blue = light.blue;
    return makeVertex(p);
}

// The sky: deep blue at the top, the haze at the horizon, through a vertex-lit solid fill behind
// everything (depth 1, above the cleared 0 and below every projected depth).
void drawSky(WorldDrawer& d, Courtyard& c, const Pose& pose, const Lens& lens) {
    const double w = d.camera.width, h = d.camera.height;
    const double ty = repeatableTan(lens.horizontalFov / 2) * h / w;
    const double horizon = std::clamp(h * (0.5 + repeatableTan(pose.pitch) / (2 * ty)), 1.0, h);
    const Light top{22, 22, 23}, low{5, 5, 6};
    std::vector<VertexRecord>& v = c.screen;
    v.assign({screenVertex(0, 0, 1, top), screenVertex(0, horizon, 1, low), screenVertex(w, horizon, 1, low),
              screenVertex(w, 0, 1, top)});
    d.submit(d.record.scenePrimitives.solidSmooth, &c.sky->record, v.data(), v.size(), {}, 0);
    if (horizon < h) {
        v.assign({screenVertex(0, horizon, 1, low), screenVertex(0, h, 1, low), screenVertex(w, h, 1, low),
                  screenVertex(w, horizon, 1, low)});
        d.submit(d.record.scenePrimitives.solidSmooth, &c.sky->record, v.data(), v.size(), {}, 0);
    }
}

constexpr int kStars = 240, kDrops = 360, kGlowCorners = 9, kPathPoints = 49;

std::vector<Vec3> starDirections() {
    std::vector<Vec3> directions;
    for (int i = 0; i < kStars; ++i) {
        const double azimuth = kTau * std::fmod(i * 0.6180339887, 1.0);
        const double spread = std::fmod(i * 0.7548776662 + 0.3, 1.0);
        const double elevation = 0.12 + 1.3 * spread * spread;
        directions.push_back({repeatableCos(elevation) * repeatableSin(azimuth), repeatableSin(elevation),
                              repeatableCos(elevation) * repeatableCos(azimuth)});
    }
    return directions;
}

void drawStars(WorldDrawer& d, Courtyard& c) {
    std::vector<WorldVertex>& stars = c.points;
    stars.clear();
    for (const Vec3& direction : c.starDirections) stars.push_back({d.view.eye + direction * 32.0});
    d.points(d.record.scenePrimitives.pointsFlat, &c.stars->record, stars, {26, 26, 26});
}

std::vector<Drop> sprayDrops() {
    std::vector<Drop> drops;
    for (int i = 0; i < kDrops; ++i) {
        const double a = kTau * std::fmod(i * 0.6180339887, 1.0);
        drops.push_back({repeatableCos(a), repeatableSin(a), 0.9 + 0.5 * std::fmod(i * 0.4142135, 1.0)});
    }
    return drops;
}

// Water drops thrown up from the column in arcs; the cycle repeats six times around the loop.
void drawSpray(WorldDrawer& d, Courtyard& c, double phase) {
    std::vector<WorldVertex>& drops = c.points;
    drops.clear();
    for (int i = 0; i < kDrops; ++i) {
        const Drop& drop = c.drops[size_t(i)];
        const double tau = std::fmod(phase * 6 + i * 0.0277, 1.0);
        const double r = drop.speed * tau * 1.1, y = 1.5 + 1.6 * tau - 2.5 * tau * tau;
        if (y < 0.45) continue;
        WorldVertex v{{r * drop.cosine, y, r * drop.sine}};
        const double level = 30 - 12 * tau * (1 - fogFraction(d.view, v.position));
        v.red = level * 0.8, v.green = level * 0.9, v.blue = level;
        drops.push_back(v);
    }
    d.points(d.record.scenePrimitives.pointsSmooth, &c.spray->record, drops);
}

// Outlines in the world: the rim of the basin (its colour from vertex 0's light) and a wireframe
// box around the crate stack, both drawn over what they sit on by the depth bias.
void drawWireframes(WorldDrawer& d, Courtyard& c) {
    std::vector<WorldVertex>& rim = c.points;
    rim.clear();
    for (const Vec3& p : c.rimRing) rim.push_back({p, 0, 0, 28, 24, 12});
    d.lines(d.record.scenePrimitives.outlineSmooth, d.record.scenePrimitives.polylineSmooth, &c.rim->record, rim, true);
    const double x0 = -5.75, x1 = -4.25, y0 = 0, y1 = 2.35, z0 = -9.15, z1 = -7.65;
    const Vec3 corners[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1},
                             {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}};
    std::vector<WorldVertex>& square = c.points;
    for (int ring : {0, 4}) {
        square.clear();
        for (int i = 0; i < 4; ++i) square.push_back({corners[ring + i]});
        d.lines(d.record.scenePrimitives.outlineFlat, d.record.scenePrimitives.polylineFlat, &c.wire->record, square, true,
                {23, 23, 23});
    }
    std::vector<WorldVertex>& edge = c.points;
    for (int i = 0; i < 4; ++i) {
        edge.assign({{corners[i]}, {corners[i + 4]}});
        d.lines(d.record.scenePrimitives.polylineFlat, d.record.scenePrimitives.polylineFlat, &c.wire->record, edge, false,
                {23, 23, 23});
    }
}

std::vector<std::pair<double, double>> glowCorners() {
    std::vector<std::pair<double, double>> corners;
    for (int i = 0; i < kGlowCorners; ++i) {
        const double a = -kTau * i / 8;
        corners.push_back({repeatableCos(a), repeatableSin(a)});
    }
    return corners;
}

// A glow around each lantern: a translucent disc facing the camera, bright in the middle.
void drawGlows(WorldDrawer& d, Courtyard& c, double flicker, std::vector<std::pair<double, std::vector<WorldVertex>>>& out) {
    out.resize(c.lanterns.size());
    for (size_t k = 0; k < c.lanterns.size(); ++k) {
        const Lantern& l = c.lanterns[k];
        std::vector<WorldVertex>& disc = out[k].second;
        disc.clear();
        const double fog = fogFraction(d.view, l.position);
        const double level = (26 + 4 * flicker) * (1 - fog);
        disc.push_back({l.position, 0, 0, level, level, level});
        for (const auto& [cosine, sine] : c.glowCorners) {
            const Vec3 p = l.position + d.view.right * (0.7 * cosine) + d.view.down * (0.7 * sine);
            disc.push_back({p, 0, 0, 8 * (1 - fog), 7 * (1 - fog), 6 * (1 - fog)});
        }
        out[k].first = d.view.depthOf(l.position);
    }
}

std::vector<PathPoint> cameraPath() {
    std::vector<PathPoint> path;
    for (int i = 0; i < kPathPoints; ++i) {
        const Pose p = courtyardPose(i / 48.0);
        path.push_back({p.eye.x, p.eye.z, 10 + 13 * (0.5 + 0.5 * repeatableCos(kTau * i / 48.0))});
    }
    return path;
}

// The map in the top right corner, through the direct bank: a translucent panel, the court's
// outline, the pillars and the fountain as points, the camera's loop and its field of view.
void drawMap(WorldDrawer& d, Courtyard& c, const Pose& pose, const Lens& lens) {
    const double w = d.camera.width, h = d.camera.height;
    const double scale = h * 0.26 / (2 * kHalfLength);
    const double left = w - 2 * kHalfWidth * scale - 12, top = 10;
    auto toMap = [&](double x, double z) {
        return std::pair{left + (x + kHalfWidth) * scale, top + (kHalfLength - z) * scale};
    };
    auto vertex = [&](double x, double z, Light l = {}) {
        auto [sx, sy] = toMap(x, z);
        VertexRecord v = screenVertex(std::clamp(sx, 0.0, w), std::clamp(sy, 0.0, h), 0, l);
        return v;
    };
    DeviceRecord& r = d.record;
    std::vector<VertexRecord>& v = c.screen;
    v.assign({vertex(-kHalfWidth - 1.5, kHalfLength + 1.5), vertex(-kHalfWidth - 1.5, -kHalfLength - 1.5),
              vertex(kHalfWidth + 1.5, -kHalfLength - 1.5), vertex(kHalfWidth + 1.5, kHalfLength + 1.5)});
    d.submit(r.directPrimitives.solidFlatTranslucent, &c.mapPanel->record, v.data(), v.size(), {}, 0);
    v.assign({vertex(-kHalfWidth, kHalfLength), vertex(-kHalfWidth, -kHalfLength), vertex(kHalfWidth, -kHalfLength),
              vertex(kHalfWidth, kHalfLength)});
    d.submit(r.directPrimitives.outlineFlat, &c.mapLines->record, v.data(), v.size(), {20, 20, 20}, 0);
    v.clear();
    for (const Vec3& p : c.pillars) v.push_back(vertex(p.x, p.z));
    v.push_back(vertex(0, 0));
    d.submit(r.directPrimitives.pointsFlat, &c.mapMarks->record, v.data(), v.size(), {23, 23, 23}, 0);
    v.clear();
    for (const PathPoint& p : c.path) v.push_back(vertex(p.x, p.z, {p.level, p.level, p.level}));
    d.submit(r.directPrimitives.polylineSmooth, &c.mapPath->record, v.data(), v.size(), {}, 0);
    const double reach = 6, half = lens.horizontalFov / 2;
    auto ahead = [&](double a) {
        return vertex(pose.eye.x + reach * repeatableSin(pose.yaw + a), pose.eye.z + reach * repeatableCos(pose.yaw + a));
    };
    v.assign({ahead(-half), vertex(pose.eye.x, pose.eye.z), ahead(half)});
    d.submit(r.directPrimitives.polylineFlat, &c.mapLines->record, v.data(), v.size(), {27, 27, 27}, 0);
    v.assign({vertex(pose.eye.x, pose.eye.z, {31, 31, 31})});
    d.submit(r.directPrimitives.pointsSmooth, &c.mapPath->record, v.data(), v.size(), {}, 0);
}

}  // namespace

// Defined where Courtyard is a complete type, so that delete runs its destructor and frees the
// materials.
void destroyCourtyard(Courtyard* courtyard) { delete courtyard; }

CourtyardPtr makeCourtyard(const SceneTextures& textures) {
    CourtyardPtr c(new Courtyard);
    buildLanterns(*c);
    buildCourt(*c, textures);
    buildPillars(*c, textures);
    buildCrates(*c, textures);
    buildFountain(*c, textures);
    buildScreens(*c, textures);
    buildOverlayMaterials(*c);
    for (std::vector<Face>* faces : {&c->opaque, &c->translucent})
        for (Face& f : *faces) {
            lightFace(*c, f);
            boundFace(f);
        }
    c->starDirections = starDirections();
    c->drops = sprayDrops();
    c->glowCorners = glowCorners();
    c->rimRing = octagon(0, 0, 1.7, 0.6);
    c->path = cameraPath();
    return c;
}

// The far distance of 40 exceeds the court's floor diagonal of about 37.9.
Lens courtyardLens() { return {1.25, 0.3, 40.0}; }

Pose courtyardPose(double phase) {
    auto eyeAt = [](double s) {
        // An ellipse around the fountain with a slight bob in height. Phase 0 is (0, 1.65, 14); at
        // phase 0.25 the eye passes at x = 2.6, between the basin's edge at 1.7 and the pillar
        // caps, which begin at 3.5.
        return Vec3{2.6 * repeatableSin(kTau * s), 1.65 + 0.08 * repeatableSin(2 * kTau * s), 14 * repeatableCos(kTau * s)};
    };
    Pose pose;
    pose.eye = eyeAt(phase);
    // The camera looks at a point 0.16 of a loop ahead, drawn in toward the centre. At phase 0
    // this is about (1.65, 5.63) in x and z, so the yaw is about 2.95, almost due south.
    const Vec3 target = eyeAt(phase + 0.16) * 0.75;
    pose.yaw = repeatableAtan2(target.x - pose.eye.x, target.z - pose.eye.z);
    pose.pitch = -0.06 + 0.03 * repeatableSin(kTau * phase);
    return pose;
}

ShadeSet* createCourtyardHaze(DeviceRecord& record) { return record.createShadeSet(kHaze); }

DrawCounts drawCourtyard(Courtyard& c, EngineInstance& engine, CameraRecord& camera, double phase, void* window,
                         ShadeSet* keptHaze) {
    DeviceRecord& record = engine.device;
    const Lens lens = courtyardLens();
    const Pose pose = courtyardPose(phase);
    setCameraLens(camera, lens);
    record.setFogStart(float(kFogStart));
    record.beginUpdate(&camera, window);
    WorldDrawer d{record, camera, makeView(pose, lens, camera.width, camera.height), {}, std::move(c.scratch)};
    const ViewPlanes planes = viewPlanes(d.view, camera.nearDistance, camera.farDistance);

    const int32_t all[4] = {0, 0, camera.width, camera.height};
    camera.backgroundPixel = rgb(6, 6, 10);
    record.fillRectangle(&camera, all);
    record.clearDepth(all);

    // Fog: the shade set's colour is the haze, and lit surfaces darken toward it.
    ShadeSet* haze = keptHaze ? keptHaze : createCourtyardHaze(record);
    if (haze) record.selectShadeSet(haze);

    const double flicker = 1 + 0.15 * repeatableSin(kTau * 7 * phase) * repeatableSin(kTau * 3 * phase + 1);
    drawSky(d, c, pose, lens);
    drawStars(d, c);
    for (Face& f : c.opaque) drawFace(d, planes, f, flicker);
    drawSpray(d, c, phase);
    drawWireframes(d, c);

    // Translucent faces, farthest first: the device defers them and replays them in this order.
    Face& water = c.translucent[c.waterFace];
    const double drift = phase * 2;  // two repeats around the loop: the water flows seamlessly
    for (WorldVertex& v : water.points) {
        v.u = v.position.x / 1.5 + drift;
        v.v = v.position.z / 1.5 + 0.5 * repeatableSin(kTau * phase);
    }
    std::vector<std::pair<double, Face*>>& order = c.order;
    order.clear();
    for (Face& f : c.translucent) {
        Vec3 centre;
        for (const WorldVertex& v : f.points) centre = centre + v.position * (1.0 / f.points.size());
        order.push_back({d.view.depthOf(centre), &f});
    }
    std::vector<std::pair<double, std::vector<WorldVertex>>>& glows = c.glows;
    drawGlows(d, c, flicker, glows);
    std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::sort(glows.begin(), glows.end(), [](auto& a, auto& b) { return a.first > b.first; });
    size_t g = 0;
    for (auto& [depth, face] : order) {
        for (; g < glows.size() && glows[g].first > depth; ++g)
            d.polygon(record.scenePrimitives.solidSmoothTranslucent, &c.glow->record, glows[g].second, {}, Facing::Both);
        drawFace(d, planes, *face, flicker);
    }
    for (; g < glows.size(); ++g)
        d.polygon(record.scenePrimitives.solidSmoothTranslucent, &c.glow->record, glows[g].second, {}, Facing::Both);

    // The map goes through the direct bank, which first replays what the scene bank deferred.
    drawMap(d, c, pose, lens);
    record.endUpdate(&camera);
    if (haze) {
        record.selectShadeSet(nullptr);
        if (!keptHaze) record.destroyShadeSet(haze);
    }
    c.scratch = std::move(d.scratch);
    return d.counts;
}

}  // namespace host
