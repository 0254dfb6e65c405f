/*
 * Paints the scene's textures from arithmetic alone, so each run yields the same texels. A painter
 * maps a column and row to one 5-6-5 texel, usually by scaling a base colour with hash or grain
 * values, and paint calls it for the whole square. The painters have their texture size written
 * into their own arithmetic, so the sizes in makeSceneTextures must agree with them.
 */
#include "host/scene_textures.h"

#include <algorithm>
#include <cmath>
#include "host/repeatable_math.h"

namespace host {
namespace {

uint16_t rgb(double r, double g, double b) {
    // Rounds to the nearest level and clamps, so painters may overshoot 0..1: 0.5 of 31 gives 16,
    // and 1.2 gives 31.
    auto c = [](double v, int top) { return uint16_t(std::clamp(int(v * top + 0.5), 0, top)); };
    // 5-6-5 with a 6-bit green; never 0, which would be transparent.
    const uint16_t p = uint16_t((c(r, 31) << 11) | (c(g, 63) << 5) | c(b, 31));
    return p ? p : 0x0001;
}

// Repeatable value noise in 0..1 over a wrapping grid of `period` cells.
double hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}
double noise(double x, double y, int32_t period, uint32_t seed) {
    const int32_t x0 = int32_t(std::floor(x)), y0 = int32_t(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    // The double remainder also wraps negative indices: with period 8, index -1 becomes 7 and
    // index 8 becomes 0, so opposite edges of a texture meet without a seam.
    auto at = [&](int32_t i, int32_t j) { return hash(((i % period) + period) % period, ((j % period) + period) % period, seed); };
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    const double a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    const double sx = smooth(fx), sy = smooth(fy);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}
// Two octaves over a texture of `size` texels, wrapping.
double grain(int32_t u, int32_t v, int32_t size, int32_t cells, uint32_t seed) {
    // With 8 cells over 128 texels, a cell spans 16 texels and 8 in the second octave. The two
    // weights add up to 1, which keeps the result in 0..1.
    const double s = double(cells) / size;
    return 0.65 * noise(u * s, v * s, cells, seed) + 0.35 * noise(u * s * 2, v * s * 2, cells * 2, seed + 1);
}

template <class Paint>
Texture paint(int32_t size, Paint texel) {
    Texture t;
    t.size = size;
    t.texels.resize(size_t(size) * size);
    for (int32_t v = 0; v < size; ++v)
        for (int32_t u = 0; u < size; ++u) t.texels[size_t(v) * size + u] = texel(u, v);
    return t;
}

// Four flagstones of 64 texels, each a shade of its own, with dark joints.
uint16_t stone(int32_t u, int32_t v) {
    const int32_t su = u / 64, sv = v / 64, x = u % 64, y = v % 64;
    const double n = grain(u, v, 128, 8, 11);
    if (x < 2 || y < 2) return rgb(0.18 + 0.05 * n, 0.17 + 0.05 * n, 0.16 + 0.05 * n);
    const double tone = 0.5 + 0.12 * hash(su, sv, 5) + 0.25 * (n - 0.5);
    // Darkens the left and top rims and lightens the right and bottom ones; where they meet, the
    // dark test comes first and wins.
    const double edge = (x < 4 || y < 4) ? 0.85 : (x > 61 || y > 61) ? 1.08 : 1.0;
    return rgb(tone * 1.02 * edge, tone * 0.97 * edge, tone * 0.88 * edge);
}

// Bricks of 32 x 16 texels in pale mortar, rows offset by half a brick.
uint16_t brick(int32_t u, int32_t v) {
    // The remainder keeps a brick cut by the texture's edge in one shade: in an odd row, u = 120
    // becomes 136, then 8, the same brick as u = 0 at x = 16.
    const int32_t row = v / 16, x = (u + (row & 1) * 16) % 128, y = v % 16;
    const double n = grain(u, v, 128, 16, 21);
    if (x % 32 < 2 || y < 2) return rgb(0.62 + 0.1 * n, 0.6 + 0.1 * n, 0.55 + 0.1 * n);
    const double tone = 0.75 + 0.25 * hash(x / 32, row, 7) + 0.2 * (n - 0.5);
    return rgb(0.62 * tone, 0.3 * tone, 0.2 * tone);
}

// Planks with a frame and a diagonal brace.
uint16_t crate(int32_t u, int32_t v) {
    const double n = grain(u, v, 128, 4, 31);
    const bool frame = u < 12 || u > 115 || v < 12 || v > 115;
    const bool brace = std::abs(u - v) < 9;
    const bool seam = !frame && !brace && (v % 26) < 2;
    double tone = 0.6 + 0.3 * n + 0.08 * repeatableSin(u * 0.9 + 9 * n);
    if (frame || brace) tone *= 0.78;
    if (seam) tone *= 0.45;
    const bool nail = frame && ((u % 104) - 6) * ((u % 104) - 6) + ((v % 104) - 6) * ((v % 104) - 6) < 6;
    if (nail) return rgb(0.25, 0.25, 0.27);
    return rgb(0.72 * tone, 0.5 * tone, 0.28 * tone);
}

// Rippled blue-green water with bright crests.
uint16_t water(int32_t u, int32_t v) {
    // Over 128 texels these factors give very nearly 2, 3 or 4 whole waves, so the ripples join up
    // when the texture repeats. The sum lies in -2..2, and only values above 1.2 become crests.
    const double w = repeatableSin((u + 8 * repeatableSin(v * 0.098)) * 0.196) + repeatableSin((v + 6 * repeatableSin(u * 0.147)) * 0.147);
    const double n = grain(u, v, 128, 8, 41);
    const double crest = std::max(0.0, w - 1.2) * 0.9;
    return rgb(0.12 + crest + 0.1 * n, 0.42 + crest + 0.15 * n, 0.55 + crest + 0.2 * n);
}

// Veined white marble.
uint16_t marble(int32_t u, int32_t v) {
    const double vein = std::abs(repeatableSin((u + v * 0.5) * 0.8 + 3 * hash(u / 4, v / 4, 51)));
    const double tone = 0.78 + 0.2 * vein - 0.08 * hash(u, v, 53);
    return rgb(tone, tone * 0.97, tone * 0.92);
}

// Blue and gold tesserae.
uint16_t mosaic(int32_t u, int32_t v) {
    if (u % 4 == 0 || v % 4 == 0) return rgb(0.3, 0.28, 0.25);
    const double h = hash(u / 4, v / 4, 61);
    // Among the 4 x 4 tesserae, index sums of 0 and 4 are gold: four of the sixteen.
    if ((u / 4 + v / 4) % 4 == 0) return rgb(0.85, 0.68 + 0.1 * h, 0.2);
    return rgb(0.1, 0.25 + 0.15 * h, 0.6 + 0.3 * h);
}

// Leaded panes: coloured glass in a dark frame, with two clear panes (transparent texels).
uint16_t glass(int32_t u, int32_t v) {
    if (u % 8 == 0 || v % 8 == 0) return rgb(0.08, 0.08, 0.1);
    // Numbers the panes 0 and 1 in the top row, 2 and 3 below. The clear ones return 0 directly,
    // because rgb never yields it.
    const int32_t pane = (u / 8) + 2 * (v / 8);
    switch (pane) {
        case 0: return rgb(0.85, 0.15, 0.12);
        case 1: return 0;
        case 2: return 0;
        default: return rgb(0.2, 0.35, 0.9);
    }
}

}  // namespace

SceneTextures makeSceneTextures() {
    SceneTextures t;
    t.stone = paint(128, stone);
    t.brick = paint(128, brick);
    t.crate = paint(128, crate);
    t.water = paint(128, water);
    t.marble = paint(16, marble);
    t.mosaic = paint(16, mosaic);
    t.glass = paint(16, glass);
    return t;
}

}  // namespace host
