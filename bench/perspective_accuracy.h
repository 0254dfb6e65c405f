// Texel accuracy of the textured rasterizers on receding planes: a floor, a wall and a steeply
// inclined plane, in seeded variations at 640 × 480, each drawn as two triangles through a member.
// For every pixel drawn, the texel it sampled is compared with the exact perspective-correct texel,
// computed in double precision from the same (snapped) vertices at the point the rasterizers
// sample: the left edge's x in the row below the pixel's top, plus the pixel's offset from the
// span's first pixel.
//
// The texel a pixel sampled is read back from the pixel: texel (u, v) of the texture holds its
// index v × size + u in three base-27 digits, one per colour component (component = digit + 2).
// The light, opacity and fog of the drawing are fixed (full light, opacity 255 over black, no fog),
// so each member maps a component to a component one to one; the map is measured per member by
// drawing solid textures (calibrate), and inverted.
//
// Used by `scripts/bench --accuracy` and by the accuracy test.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/engine_host.h"
#include "rasterizers/triangle_model.h"
#include "tests/raster_test_frame.h"

namespace accuracy {

constexpr int32_t kWidth = 640, kHeight = 480;

constexpr uint16_t rgb(int r, int g, int b) { return static_cast<uint16_t>((r << 11) | (g << 6) | b); }

// The texel that encodes texel index i.
constexpr uint16_t codeTexel(int32_t i) { return rgb(i % 27 + 2, i / 27 % 27 + 2, i / 729 + 2); }
static_assert(16383 / 729 + 2 <= 31);

// ---- planes --------------------------------------------------------------------------------

enum class PlaneKind { Floor, Wall, Steep };
constexpr const char* planeName(PlaneKind k) {
    return k == PlaneKind::Floor ? "floor" : k == PlaneKind::Wall ? "wall" : "steep";
}

// Where the texture coordinates of the planes start: inside the range of the perspective
// arithmetic, below 0, or beyond 128 repeats.
enum class CoordinateRange { Usual, Negative, Large };

// A plane as four vertices in fan order around a quadrilateral on the screen.
struct Plane {
    std::vector<host::VertexPlacement> corners;
};

// Camera: looking down +z, focal length in pixels, the frame's centre on the axis.
constexpr double kFocal = 420.0, kCentreX = kWidth / 2.0, kCentreY = kHeight / 2.0;

inline bool project(double x, double y, double z, host::VertexPlacement& out) {
    if (z <= 0.1) return false;
    out.x = kCentreX + kFocal * x / z;
    out.y = kCentreY + kFocal * y / z;
    out.viewDepth = static_cast<float>(z);
    out.z = std::min(32000.0, 30000.0 / z);  // screen depth in 16.16: whole units below 32768
    out.red = out.green = out.blue = 31;
    return out.x >= 0 && out.x < kWidth && out.y >= 0 && out.y < kHeight;
}

// A seeded plane of one kind: four 3-D corners of a parallelogram, projected; retried until all
// four corners lie inside the frame.
inline Plane makePlane(PlaneKind kind, CoordinateRange range, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    for (;;) {
        double p[4][3];
        const double nearZ = 1.0 + 3.0 * unit(rng);
        const double farZ = nearZ * (kind == PlaneKind::Steep ? 25.0 + 20.0 * unit(rng) : 4.0 + 8.0 * unit(rng));
        if (kind == PlaneKind::Floor || kind == PlaneKind::Steep) {
            // y = h below the eye; a steep plane is seen at a grazing angle from close above it.
            const double h = kind == PlaneKind::Steep ? 0.15 + 0.2 * unit(rng) : 0.6 + 0.5 * unit(rng);
            const double halfWidth = (0.3 + 0.45 * unit(rng)) * nearZ * kCentreX / kFocal;
            const double shift = (unit(rng) - 0.5) * 0.3 * halfWidth;
            const double corners[4][3] = {{-halfWidth + shift, h, nearZ}, {halfWidth + shift, h, nearZ},
                                          {halfWidth + shift, h, farZ}, {-halfWidth + shift, h, farZ}};
            std::copy(&corners[0][0], &corners[0][0] + 12, &p[0][0]);
        } else {
            // A wall to the left, receding.
            const double x = -(0.4 + 0.5 * unit(rng)) * nearZ * kCentreX / kFocal;
            const double half = (0.3 + 0.5 * unit(rng)) * nearZ * kCentreY / kFocal;
            const double corners[4][3] = {{x, -half, nearZ}, {x, -half, farZ}, {x, half, farZ}, {x, half, nearZ}};
            std::copy(&corners[0][0], &corners[0][0] + 12, &p[0][0]);
        }
        // A little rotation about the view axis keeps edges off the pixel grid's directions.
        const double angle = (unit(rng) - 0.5) * 0.2, c = std::cos(angle), s = std::sin(angle);
        const double repeatsU = 1 + unit(rng), repeatsV = 1 + 3 * unit(rng);
        double u0 = 4 * unit(rng), v0 = 4 * unit(rng);
        if (range == CoordinateRange::Negative) u0 -= 30 + 10 * unit(rng), v0 -= 30 + 10 * unit(rng);
        if (range == CoordinateRange::Large) u0 += 150 + 50 * unit(rng), v0 += 150 + 50 * unit(rng);
        const double uv[4][2] = {{u0, v0}, {u0 + repeatsU, v0}, {u0 + repeatsU, v0 + repeatsV}, {u0, v0 + repeatsV}};
        Plane plane;
        bool inside = true;
        for (int i = 0; i < 4 && inside; ++i) {
            host::VertexPlacement v;
            const double x = c * p[i][0] - s * p[i][1], y = s * p[i][0] + c * p[i][1];
            inside = project(x, y, p[i][2], v);
            v.u = uv[i][0], v.v = uv[i][1];
            plane.corners.push_back(v);
        }
        if (inside) return plane;
    }
}

// ---- the exact reference -----------------------------------------------------------------------

// Exact texel coordinates of every pixel a triangle covers, by the rasterizers' fill rule.
struct ExactPass {
    int32_t size = 128;           // texels per repeat
    double x[3], y[3], d[3], u[3], v[3];  // snapped vertices, camera depths, coordinates in texels
    std::vector<double>* exactU = nullptr;
    std::vector<double>* exactV = nullptr;
    std::vector<float>* footprint = nullptr;  // texels per pixel step, the larger of x and y
    uint8_t* const* rowTable = nullptr;
    int32_t stride = 0;
    int64_t covered = 0;

    void at(double px, double py, double& outU, double& outV) const {
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        const double l1 = ((px - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (py - y[0])) / area;
        const double l2 = ((x[1] - x[0]) * (py - y[0]) - (px - x[0]) * (y[1] - y[0])) / area;
        const double l0 = 1 - l1 - l2;
        const double w0 = l0 / d[0], w1 = l1 / d[1], w2 = l2 / d[2], w = w0 + w1 + w2;
        outU = (w0 * u[0] + w1 * u[1] + w2 * u[2]) / w;
        outV = (w0 * v[0] + w1 * v[1] + w2 * v[2]) / w;
    }
};
inline ExactPass exactPass;

struct ExactSpan {
    static void span(kx::SpanState& s, int32_t first, int32_t end) {
        ExactPass& e = exactPass;
        const int32_t row = static_cast<int32_t>((s.frameRow - e.rowTable[0]) / e.stride);
        const double left = s.xLeft.raw / 65536.0;
        for (int32_t x = first; x < end; ++x) {
            double u, v;
            e.at(left + (x - first), row + 1, u, v);
            (*e.exactU)[size_t(row) * kWidth + x] = u;
            (*e.exactV)[size_t(row) * kWidth + x] = v;
            double ux, vx, uy, vy;
            e.at(left + (x - first) + 1, row + 1, ux, vx);
            e.at(left + (x - first), row + 2, uy, vy);
            (*e.footprint)[size_t(row) * kWidth + x] = static_cast<float>(
                std::max({std::abs(ux - u), std::abs(vx - v), std::abs(uy - u), std::abs(vy - v)}));
            ++e.covered;
        }
    }
};
using ExactFamily = kx::SpanOnlyFamily<ExactSpan>;

// ---- measuring one member ----------------------------------------------------------------------

struct Result {
    int64_t pixels = 0;       // pixels drawn and compared
    int64_t undecoded = 0;    // drawn pixels whose value is no texel code (should stay 0)
    int32_t maxError = 0;     // texels
    int32_t maxErrorMagnified = 0;  // over the pixels where a pixel step moves at most one texel
    double sumError = 0;
    double mean() const { return pixels ? sumError / double(pixels) : 0.0; }
    void add(const Result& r) {
        pixels += r.pixels, undecoded += r.undecoded, sumError += r.sumError;
        maxError = std::max(maxError, r.maxError);
        maxErrorMagnified = std::max(maxErrorMagnified, r.maxErrorMagnified);
    }
};

struct Member {
    std::string name;
    kx::TriangleRasterizer entry;
    bool small;  // 16 × 16 texture
};

class Bench {
public:
    Bench() {
        for (int32_t size : {128, 16}) {
            auto& m = size == 128 ? large : small;
            m = host::makeTexturedMaterial(size, [](int32_t, int32_t) -> uint16_t { return 1; },
                                           size == 16 ? RenderSmallTexture : 0, 255);
            for (int32_t i = 0; i < size * size; ++i) m->texels[i] = codeTexel(i);
        }
        exactU.resize(size_t(kWidth) * kHeight);
        exactV.resize(size_t(kWidth) * kHeight);
        footprint.resize(size_t(kWidth) * kHeight);
    }

    // Seeded planes: `perKind` variations of each kind in the given coordinate range.
    static std::vector<Plane> planes(uint32_t seed, int perKind, CoordinateRange range) {
        std::mt19937 rng(seed);
        std::vector<Plane> out;
        for (PlaneKind k : {PlaneKind::Floor, PlaneKind::Wall, PlaneKind::Steep})
            for (int i = 0; i < perKind; ++i) out.push_back(makePlane(k, range, rng));
        return out;
    }

    // Texel errors of a member over the planes; false in `ok` when its shading could not be
    // inverted.
    Result measure(const Member& m, const std::vector<Plane>& planes, bool& ok) {
        ok = calibrate(m);
        Result total;
        if (!ok) return total;
        for (const Plane& p : planes) total.add(measurePlane(m, p));
        return total;
    }

private:
    kxtest::TestFrame frame{kWidth, kHeight, 0};
    std::unique_ptr<host::Material> large, small;
    std::unique_ptr<host::Material> solid;
    std::vector<double> exactU, exactV;
    std::vector<float> footprint;
    std::array<std::array<int8_t, 32>, 3> inverse{};

    host::Material& material(const Member& m) { return m.small ? *small : *large; }

    void clear() {
        frame.fill(0);
        frame.fillDepth(0);
    }

    // The member's map of each component, from solid textures of components 2..28.
    bool calibrate(const Member& m) {
        for (auto& table : inverse) table.fill(-1);
        const int32_t size = m.small ? 16 : 128;
        solid = host::makeTexturedMaterial(size, [](int32_t, int32_t) -> uint16_t { return 1; },
                                           m.small ? RenderSmallTexture : 0, 255);
        for (int c = 2; c <= 28; ++c) {
            for (auto& t : solid->texels) t = rgb(c, c, c);
            clear();
            auto polygon = host::makePolygon(&solid->record, {{.x = 10, .y = 10, .z = 100, .red = 31, .green = 31, .blue = 31},
                                                              {.x = 10, .y = 60, .z = 100, .red = 31, .green = 31, .blue = 31},
                                                              {.x = 60, .y = 60, .z = 100, .red = 31, .green = 31, .blue = 31}});
            m.entry(polygon->record(), &polygon->vertices[0], &polygon->vertices[1], &polygon->vertices[2]);
            uint16_t out = 0;
            for (int32_t y = 10; y < 60 && out == 0; ++y)
                for (int32_t x = 10; x < 60 && out == 0; ++x) out = frame.pixel(x, y);
            if (out == 0) return false;
            const int parts[3] = {out >> 11, (out >> 6) & 31, out & 31};
            for (int k = 0; k < 3; ++k) {
                if (inverse[k][parts[k]] != -1) return false;  // two components look alike
                inverse[k][parts[k]] = static_cast<int8_t>(c);
            }
        }
        return true;
    }

    bool decode(uint16_t pixel, int32_t size, int32_t& u, int32_t& v) const {
        const int r = inverse[0][pixel >> 11], g = inverse[1][(pixel >> 6) & 31], b = inverse[2][pixel & 31];
        if (r < 0 || g < 0 || b < 0) return false;
        const int32_t index = (r - 2) + 27 * (g - 2) + 729 * (b - 2);
        if (index >= size * size) return false;
        u = index % size, v = index / size;
        return true;
    }

    // Draws the plane's two triangles (in whichever order faces the rasterizers) and the exact
    // pass over the same triangles.
    void drawPlane(const Member& m, const Plane& plane) {
        clear();
        std::fill(exactU.begin(), exactU.end(), NAN);
        std::fill(exactV.begin(), exactV.end(), NAN);
        auto polygon = host::makePolygon(&material(m).record, plane.corners);
        VertexRecord* v = polygon->vertices.data();
        const int fans[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& f : fans) {
            for (int order = 0; order < 2; ++order) {
                VertexRecord* a = &v[f[0]];
                VertexRecord* b = &v[order ? f[2] : f[1]];
                VertexRecord* c = &v[order ? f[1] : f[2]];
                if (exact(m, polygon->record(), a, b, c) == 0) continue;
                m.entry(polygon->record(), a, b, c);
                break;
            }
        }
    }

    int64_t exact(const Member& m, PolygonRecord* polygon, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        ExactPass& e = exactPass;
        e.size = m.small ? 16 : 128;
        const VertexRecord* vs[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            e.x[i] = vs[i]->screenX >> 16, e.y[i] = vs[i]->screenY >> 16, e.d[i] = vs[i]->viewDepth;
            e.u[i] = vs[i]->texU / 65536.0 * e.size, e.v[i] = vs[i]->texV / 65536.0 * e.size;
        }
        e.exactU = &exactU, e.exactV = &exactV, e.footprint = &footprint;
        e.rowTable = kx::raster.RowTable, e.stride = kx::raster.frameStride;
        e.covered = 0;
        kx::rasterizeTriangle<ExactFamily>(polygon, a, b, c);
        return e.covered;
    }

    Result measurePlane(const Member& m, const Plane& plane) {
        drawPlane(m, plane);
        const int32_t size = m.small ? 16 : 128;
        Result r;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const double eu = exactU[size_t(y) * kWidth + x], ev = exactV[size_t(y) * kWidth + x];
                const uint16_t pixel = frame.pixel(x, y);
                if (std::isnan(eu) || pixel == 0) continue;
                int32_t su, sv;
                if (!decode(pixel, size, su, sv)) {
                    ++r.undecoded;
                    continue;
                }
                auto wrapped = [size](int32_t sampled, double exactTexel) {
                    const int64_t t = static_cast<int64_t>(std::floor(exactTexel));
                    int64_t d = (sampled - t) % size;
                    if (d < 0) d += size;
                    if (d > size / 2) d -= size;
                    return static_cast<int32_t>(d < 0 ? -d : d);
                };
                const int32_t error = std::max(wrapped(su, eu), wrapped(sv, ev));
                ++r.pixels;
                r.sumError += error;
                r.maxError = std::max(r.maxError, error);
                if (footprint[size_t(y) * kWidth + x] <= 1.0f) r.maxErrorMagnified = std::max(r.maxErrorMagnified, error);
            }
        return r;
    }
};

}  // namespace accuracy
