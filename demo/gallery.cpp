/*
 * Draws one small scene once per rasterizer member and pastes the results, labelled, into a single
 * sheet. A list of tiles says which bank, primitive kind and render mode reach each member;
 * writeGallery walks it, drawing every tile into the same camera frame, reading it back and
 * copying it to its cell. The camera, the materials and the fog are shared by all tiles, so
 * drawTile sets the background, depth and render mode afresh each time. Galleries need an open
 * session, and the camera list is emptied again after the last tile.
 */
#include "demo/gallery.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/bitmap_font.h"
#include "host/view.h"
#include "host/world_draw.h"

namespace demo {
namespace {

// Eight columns match the tile list: each group of 16 textured members fills exactly two rows, and
// the eight solid fillers fill one.
constexpr int32_t kTileWidth = 180, kTileHeight = 128, kLabelHeight = 13, kColumns = 8;
// Also the margin around the sheet, hence the extra kGap in its width and height.
constexpr int32_t kGap = 4;

// Takes all three channels as 0..31. Green is shifted by 6 into its 6-bit field, leaving the
// field's lowest bit 0: rgb(4, 6, 14) is 0x218E.
constexpr uint16_t rgb(int r, int g, int b) { return uint16_t((r << 11) | (g << 6) | b); }

// ---- the members and how a host reaches each ----------------------------------------------------

// Which bank and kind serve a rasterizer table (the textured kinds with depth buffering on).
struct TableEntry {
    // True takes the entry from scenePrimitives, false from directPrimitives; in the table below
    // it agrees with depth in every row.
    bool sceneBank;
    PrimitiveKind kind;
    bool faceLight;   // tables 0..3 light by the face, 4..7 by the vertices
    bool opaque;
    bool depth;
};
// Indexed by table number, so the order of the rows is part of the data: memberName and
// galleryTiles both look up by it.
constexpr TableEntry kTables[8] = {
    {true, PrimitiveKind::TexturedFlat, true, true, true},
    {false, PrimitiveKind::TexturedFlat, true, true, false},
    {true, PrimitiveKind::TexturedFlatTranslucent, true, false, true},
    {false, PrimitiveKind::TexturedFlatTranslucent, true, false, false},
    {true, PrimitiveKind::TexturedSmoothTranslucent, false, false, true},
    {false, PrimitiveKind::TexturedSmooth, false, true, false},
    {false, PrimitiveKind::TexturedSmoothTranslucent, false, false, false},
    {true, PrimitiveKind::TexturedSmooth, false, true, true},
};

// The member in table t at column i, named by the rules of the rasterizer tables.
std::string memberName(int t, int i) {
    // Bits of i: 1 is lit, 2 perspective, 4 dither, 8 the "16" names. Table 0 with i = 5 gives
    // "AffineFlatDitherDepth".
    const TableEntry& e = kTables[t];
    std::string name = (i & 2) ? "Persp" : "Affine";
    if (i & 8) name += "16";
    const bool lit = i & 1;
    name += !lit ? "Unlit" : e.faceLight ? "Flat" : "Smooth";
    // Dither enters the name just for opaque members that are unlit or lit by the face; smooth and
    // translucent ones keep the same name with or without bit 4.
    if ((i & 4) && e.opaque && (!lit || e.faceLight)) name += "Dither";
    if (!e.opaque) name += "Translucent";
    if (e.depth) name += "Depth";
    return name;
}

// What drawTile needs to reach one member: bank and kind select the entry, renderMode goes into
// the material. Tiles listed without a draw value are drawn as polygons.
struct Tile {
    std::string name;
    bool sceneBank;
    PrimitiveKind kind;
    uint8_t renderMode;
    enum class Draw { Polygons, Points, Outlines, Polylines } draw = Draw::Polygons;
};

// Textured members in four groups (Affine, Affine16, Persp, Persp16) of the same 16 feature sets,
// one row of the sheet per half group; then the solid fillers; then points and lines.
std::vector<Tile> galleryTiles() {
    // (table, feature bits of the column without perspective and size) in the order shown.
    constexpr int kSets[16][2] = {{1, 0}, {0, 0}, {1, 4}, {0, 4}, {1, 1}, {0, 1}, {1, 5}, {0, 5},
                                  {5, 1}, {7, 1}, {3, 0}, {2, 0}, {3, 1}, {2, 1}, {6, 1}, {4, 1}};
    // The sets above come in pairs, the same features without depth and then with it, so the two
    // land side by side on the sheet.
    std::vector<Tile> tiles;
    for (int group : {0, 8, 2, 10})
        for (const auto& set : kSets) {
            // Group bits (2 and 8) and set bits (1 and 4) do not overlap, so the OR loses nothing:
            // set {0, 5} in group 10 gives i = 15, "Persp16FlatDitherDepth".
            const int t = set[0], i = set[1] | group;
            tiles.push_back({memberName(t, i), kTables[t].sceneBank, kTables[t].kind, uint8_t(i)});
        }
    struct Solid {
        const char* name;
        PrimitiveKind kind;
    };
    for (const Solid& s : {Solid{"SolidFlat", PrimitiveKind::SolidFlat}, Solid{"SolidSmooth", PrimitiveKind::SolidSmooth},
                           Solid{"SolidFlatTranslucent", PrimitiveKind::SolidFlatTranslucent},
                           Solid{"SolidSmoothTranslucent", PrimitiveKind::SolidSmoothTranslucent}})
        for (bool depth : {false, true})
            tiles.push_back({std::string(s.name) + (depth ? "Depth" : ""), depth, s.kind, 0});
    // Points and lines are all taken from the scene bank. With them the list has 64 + 8 + 6 = 78
    // tiles.
    tiles.push_back({"PointsFlatDepth", true, PrimitiveKind::PointsFlat, 0, Tile::Draw::Points});
    tiles.push_back({"PointsSmoothDepth", true, PrimitiveKind::PointsSmooth, 0, Tile::Draw::Points});
    tiles.push_back({"OutlineFlatDepth", true, PrimitiveKind::OutlineFlat, 0, Tile::Draw::Outlines});
    tiles.push_back({"OutlineSmoothDepth", true, PrimitiveKind::OutlineSmooth, 0, Tile::Draw::Outlines});
    tiles.push_back({"PolylineFlatDepth", true, PrimitiveKind::PolylineFlat, 0, Tile::Draw::Polylines});
    tiles.push_back({"PolylineSmoothDepth", true, PrimitiveKind::PolylineSmooth, 0, Tile::Draw::Polylines});
    return tiles;
}

// ---- the tile's scene -----------------------------------------------------------------------------

struct Quad {
    // withLight hands out texture coordinates by this order and facePoints interpolates by it, so
    // a quad listed differently would get a turned texture and light.
    host::Vec3 corner[4];  // top-left, bottom-left, bottom-right, top-right seen from the front
    double light;          // face light level
};

// A floor of 2 x 3 cells receding from the camera, a back wall and a box, farthest first.
std::vector<Quad> tileScene() {
    // The order is what hides surfaces in members without depth, where later faces simply cover
    // earlier ones; translucent faces likewise need what lies behind them drawn first.
    std::vector<Quad> q;
    q.push_back({{{-2, 2.4, 4}, {-2, 0, 4}, {0, 0, 4}, {0, 2.4, 4}}, 24});
    q.push_back({{{0, 2.4, 4}, {0, 0, 4}, {2, 0, 4}, {2, 2.4, 4}}, 20});
    for (int row = 2; row >= 0; --row)
        for (int col = 0; col < 2; ++col) {
            const double x = -2 + 2 * col, z = -2 + 2 * row;
            // Neighbouring cells alternate between light 16 and 19, so the grid shows even in
            // untextured tiles.
            q.push_back({{{x, 0, z + 2}, {x, 0, z}, {x + 2, 0, z}, {x + 2, 0, z + 2}}, 16.0 + 3 * ((row + col) % 2)});
        }
    const double x0 = -0.9, x1 = 0.3, z0 = -0.4, z1 = 0.8, y1 = 1.1;
    q.push_back({{{x0, y1, z1}, {x0, 0, z1}, {x0, 0, z0}, {x0, y1, z0}}, 12});  // west side
    q.push_back({{{x0, y1, z0}, {x0, 0, z0}, {x1, 0, z0}, {x1, y1, z0}}, 22});  // south side
    q.push_back({{{x1, y1, z0}, {x1, 0, z0}, {x1, 0, z1}, {x1, y1, z1}}, 27});  // east side
    q.push_back({{{x0, y1, z1}, {x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}}, 30});  // top
    return q;
}

std::vector<host::WorldVertex> withLight(const Quad& q, double fade) {
    std::vector<host::WorldVertex> v;
    const double uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int k = 0; k < 4; ++k) {
        // One corner is raised by 6 and the opposite one lowered by 6, so smooth members show a
        // gradient that flat ones lack. The box top at 30 would reach 36 and is capped at 31; the
        // darkest face, 12 at fade 0.5, ends at 0, so a darker quad would go negative.
        const double level = std::min(31.0, q.light * fade + (k == 0 ? 6 : k == 2 ? -6 : 0));
        v.push_back({q.corner[k], uv[k][0], uv[k][1], level, level * 0.9, level * 0.75});
    }
    return v;
}

// Points over each face on a grid, lit like the face.
std::vector<host::WorldVertex> facePoints(const Quad& q) {
    std::vector<host::WorldVertex> points;
    // Both ends are included, giving 9 x 9 = 81 points per face. s runs along the top and bottom
    // edges, t from top to bottom between them, and the level drops by 8 on the way down: 24 to 16
    // on the left half of the back wall.
    for (int a = 0; a <= 8; ++a)
        for (int b = 0; b <= 8; ++b) {
            const double s = a / 8.0, t = b / 8.0;
            const host::Vec3 top = q.corner[0] + (q.corner[3] - q.corner[0]) * s;
            const host::Vec3 bottom = q.corner[1] + (q.corner[2] - q.corner[1]) * s;
            const host::Vec3 p = top + (bottom - top) * t;
            const double level = q.light - 8 * t;
            points.push_back({p, 0, 0, level, level * 0.9, level * 0.8});
        }
    return points;
}

struct GalleryMaterials {
    std::unique_ptr<host::Material> large, small, colour;
};

// The tiles' lens; the camera holds it from before the first begin update, which reads its far
// distance for the fog.
const host::Lens kTileLens{1.15, 0.3, 12};

// Runs between beginUpdate and endUpdate. The bands and the depth clear come before the faces, as
// they wipe what the previous tile left in the shared frame.
void drawTile(DeviceRecord& r, CameraRecord& camera, const Tile& tile, GalleryMaterials& m) {
    const host::Lens& lens = kTileLens;
    host::Pose pose;
    pose.eye = {0.2, 1.6, -4.2};
    pose.yaw = -0.12;
    pose.pitch = -0.28;
    host::WorldDrawer d{r, camera, host::makeView(pose, lens, camera.width, camera.height), {}, {}};

    // Two bands behind the scene, so that translucency shows.
    const int32_t top[4] = {0, 0, camera.width, camera.height / 2};
    // The lower band takes the remainder, so an odd height is covered too: 129 rows split into 64
    // and 65.
    const int32_t bottom[4] = {0, camera.height / 2, camera.width, camera.height - camera.height / 2};
    const int32_t all[4] = {0, 0, camera.width, camera.height};
    camera.backgroundPixel = rgb(4, 6, 14);
    r.fillRectangle(&camera, top);
    camera.backgroundPixel = rgb(12, 9, 6);
    r.fillRectangle(&camera, bottom);
    r.clearDepth(all);

    host::Material* material = m.colour.get();
    // Relies on the order of PrimitiveKind: the kinds from TexturedFlat on are the textured ones,
    // and the others use the plain colour.
    if (tile.kind >= PrimitiveKind::TexturedFlat) material = (tile.renderMode & RenderSmallTexture) ? m.small.get() : m.large.get();
    // Written for every tile because the material still carries the mode of the last tile that
    // used it.
    material->record.renderMode = tile.renderMode;
    const PrimitiveFn entry = bankEntry(tile.sceneBank ? r.scenePrimitives : r.directPrimitives, tile.kind);
    // Used by outline tiles alone, which need a polyline entry beside their own; polyline tiles
    // pass their own entry for both.
    const PrimitiveFn polyline = bankEntry(r.scenePrimitives, tile.kind == PrimitiveKind::OutlineSmooth
                                                                  ? PrimitiveKind::PolylineSmooth
                                                                  : PrimitiveKind::PolylineFlat);
    for (const Quad& q : tileScene()) {
        // Dims a face by the depth of its first corner: full light up to depth 2, 0.75 at depth 6,
        // and half from depth 10 on.
        const double fade = 1 - 0.5 * std::clamp((d.view.depthOf(q.corner[0]) - 2) / 8, 0.0, 1.0);
        const host::Light face{q.light * fade, q.light * fade * 0.9, q.light * fade * 0.75};
        switch (tile.draw) {
            case Tile::Draw::Polygons: d.polygon(entry, &material->record, withLight(q, fade), face); break;
            case Tile::Draw::Points: d.points(entry, &material->record, facePoints(q), face); break;
            case Tile::Draw::Outlines: d.lines(entry, polyline, &material->record, withLight(q, fade), true, face); break;
            case Tile::Draw::Polylines: d.lines(entry, entry, &material->record, withLight(q, fade), false, face); break;
        }
    }
}

// Does no clipping, so the tile must lie wholly inside the sheet; writeGallery's cell arithmetic
// ensures that.
void blit(host::Image565& sheet, const host::Image565& tile, int32_t x, int32_t y) {
    for (int32_t row = 0; row < tile.height; ++row)
        for (int32_t col = 0; col < tile.width; ++col)
            sheet.pixels[size_t(y + row) * sheet.width + x + col] = tile.pixels[size_t(row) * tile.width + col];
}

}  // namespace

bool writeGallery(DeviceSession& s, const host::SceneTextures& textures, const std::string& path, std::string& error) {
    const std::vector<Tile> tiles = galleryTiles();
    // Rounds up so that a part-filled last row gets its space: (78 + 7) / 8 = 10 rows.
    const int32_t rows = int32_t(tiles.size() + kColumns - 1) / kColumns;
    host::Image565 sheet;
    sheet.width = kColumns * (kTileWidth + kGap) + kGap;
    sheet.height = rows * (kTileHeight + kLabelHeight + kGap) + kGap;
    sheet.pixels.assign(size_t(sheet.width) * sheet.height, rgb(3, 3, 4));

    GalleryMaterials m;
    m.large = host::makeMaterial(0, 0, 170);
    // The descriptor points at the caller's texels without copying them, so the textures must
    // outlive the materials.
    m.large->descriptor.texels = const_cast<uint16_t*>(textures.brick.texels.data());
    m.small = host::makeMaterial(0, 0, 170);
    m.small->descriptor.texels = const_cast<uint16_t*>(textures.mosaic.texels.data());
    m.colour = host::makeMaterial(rgb(20, 26, 31), 0, 150);

    auto camera = host::makeCamera(kTileWidth, kTileHeight);
    host::setCameraLens(camera->record, kTileLens);
    host::setCameraList(*s.engine, {camera.get()});
    DeviceRecord& r = s.record();
    if (!r.createFrameBuffer(&camera->record, kTileWidth, kTileHeight)) {
        error = "no frame buffer for the gallery's tiles";
        return false;
    }
    const int32_t haze[3] = {0x6000, 0x5800, 0x6800};
    ShadeSet* fog = r.createShadeSet(haze);
    // Fog is optional: without a shade set the tiles are still drawn, and the cleanup below skips
    // it.
    if (fog) r.selectShadeSet(fog);
    r.setFogStart(2.0f);
    bool ok = true;
    for (size_t i = 0; i < tiles.size(); ++i) {
        r.beginUpdate(&camera->record, nullptr);
        drawTile(r, camera->record, tiles[i], m);
        r.endUpdate(&camera->record);
        // Read before the next pass, which draws over the same frame buffer.
        const host::Image565 image = readFrame(s, *camera);
        // An image of another width, such as the empty one from a failed read, must not reach
        // blit. Leaving by break instead of return lets the cleanup after the loop run.
        if (image.width != kTileWidth) {
            ok = false;
            error = "could not read the tile of " + tiles[i].name;
            break;
        }
        // Tile 9 sits in column 1 of row 1: x = 4 + 184 = 188, and y = 4 + 145 = 149.
        const int32_t x = kGap + int32_t(i % kColumns) * (kTileWidth + kGap);
        const int32_t y = kGap + int32_t(i / kColumns) * (kTileHeight + kLabelHeight + kGap);
        blit(sheet, image, x, y);
        // Centres the label under its tile; a name wider than 180 pixels starts to the left of the
        // tile's edge.
        const int32_t labelX = x + (kTileWidth - host::textWidth(tiles[i].name)) / 2;
        host::drawText(sheet, labelX, y + kTileHeight + 3, tiles[i].name, rgb(28, 28, 26));
    }
    if (fog) {
        // Deselected first, so the device is not left with a destroyed set selected.
        r.selectShadeSet(nullptr);
        r.destroyShadeSet(fog);
    }
    r.destroyFrameBuffer(&camera->record);
    // The camera is destroyed on return, so the engine's list must let go of it here.
    host::setCameraList(*s.engine, {});
    // Skipped after a failed tile, so an incomplete sheet is not written and the earlier message
    // survives.
    if (ok && !host::writePng(path, sheet)) {
        ok = false;
        error = "could not write " + path;
    }
    return ok;
}

}  // namespace demo
