// The device beside a peer renderer: the same seeded triangles drawn through the device's entries
// and through Mesa's off-screen GL (llvmpipe) into a 640 × 480 RGB565 buffer with a 16-bit depth
// buffer, case by case, with memset and memcpy on the frame-sized buffer as the physical limits.
//
//   kx_peer [--check] [--size WxH] [--data FILE]
//   kx_peer --only CASE        one drawing case on the device alone, for a profiler
//
// The GL side runs in child processes of this program (`kx_peer --gl`), once with one llvmpipe
// thread and once with all cores, since llvmpipe reads LP_NUM_THREADS once per process.
// --check exits non-zero when a ratio the device must keep is missed.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_frame.h"
#include "display/frame_fill.h"
#include "display/frame_update.h"
#include "host/engine_host.h"
#include "primitives/renderers.h"
#include "rasterizers/member_table.h"

namespace {

// --size replaces both in main before the frame or a workload is made. Nothing may change them
// afterwards, because the seeded vertices, the clear rectangles, the GL viewport and the GL vertex
// positions are all worked out from them.
int32_t frameWidth = 640, frameHeight = 480;

// ---------------------------------------------------------------------------------------------
// The cases: what is drawn, and by which device entry.

enum class Shade { Flat, Smooth, Unlit, TexturedSmooth };
// deviceRate reads member when textured is set and filler otherwise, so the solid cases carry a
// member that is never used and the textured ones a null filler. The GL side sees neither: it
// derives its state from shade and the flags, which must therefore describe what the member or
// filler draws.
struct Case {
    const char* name;
    Shade shade;
    bool textured, perspective, depth, translucent, fog;
    kx::MemberId member;  // textured cases
    PrimitiveFn filler;   // solid cases
};
// Seeds are handed out in table order, so inserting a case changes the triangles of the cases
// after it and of the sweeps. A name may hold no slash (caseOf cuts there) and no space (the
// parent reads the child's figures by words).
const Case kCases[] = {
    {"flat", Shade::Flat, false, false, false, false, false, kx::MemberId::AffineUnlit, kx::SolidFlat},
    {"gouraud", Shade::Smooth, false, false, false, false, false, kx::MemberId::AffineUnlit, kx::SolidSmooth},
    {"textured", Shade::Unlit, true, false, false, false, false, kx::MemberId::AffineUnlit, nullptr},
    {"textured-persp", Shade::Unlit, true, true, false, false, false, kx::MemberId::PerspUnlit, nullptr},
    {"textured-gouraud", Shade::TexturedSmooth, true, false, false, false, true, kx::MemberId::AffineSmooth, nullptr},
    {"textured-depth", Shade::Unlit, true, false, true, false, false, kx::MemberId::AffineUnlitDepth, nullptr},
    {"textured-translucent", Shade::Unlit, true, false, false, true, false, kx::MemberId::AffineUnlitTranslucent, nullptr},
};
// The device gets this through the material, the GL side as vertex alpha 160 / 255, about 0.63.
constexpr uint8_t kOpacity = 160;

struct Size {
    const char* name;
    // Otherwise the side in pixels of the square that a triangle's three corners are picked from.
    double across;  // 0: two triangles covering the frame
    int count;
};
// The count is of triangles kept, so "full" is four layers of two halves. The name "small" is also
// matched in main, where it adds the check against llvmpipe on all cores.
const Size kSizes[] = {{"small", 24, 20000}, {"large", 245, 300}, {"full", 0, 8}};
// The sweep for the plot: textured and flat triangles of growing size.
const double kSweep[] = {5, 8, 11, 14, 20, 28, 40, 56, 80, 110, 140, 200, 280, 400, 0};

// ---------------------------------------------------------------------------------------------
// Seeded triangles as plain vertices, shared by both sides.

struct Vertex {
    // x and y are frame pixels with y downwards, and a larger z is nearer. u and v count repeats
    // of the texture, so 2 spans its 128 texels twice; colours run on the 0 to 31 scale of a 5-bit
    // channel.
    double x, y, z, u, v, red, green, blue;
    float viewDepth;
};
// The corners are stored in an order that the device draws, since makeWorkload swaps the last two
// when the first order covers nothing.
struct Triangle {
    Vertex v[3];
    double light[3];  // face light
};
struct Workload {
    std::vector<Triangle> triangles;
    uint64_t pixels = 0;  // covered by the device's spans, overdraw counted
};

std::vector<host::VertexPlacement> placements(const Triangle& t) {
    std::vector<host::VertexPlacement> p(3);
    for (int i = 0; i < 3; ++i) {
        const Vertex& v = t.v[i];
        p[i].x = v.x, p[i].y = v.y, p[i].z = v.z, p[i].u = v.u, p[i].v = v.v;
        p[i].red = v.red, p[i].green = v.green, p[i].blue = v.blue, p[i].viewDepth = v.viewDepth;
    }
    return p;
}

// Covered pixels of a triangle as the device walks it (0 when it faces away).
uint64_t coverage(const Triangle& t, MaterialRecord* material) {
    // The polygon lives for this one call, and its spans are counted rather than drawn, so the
    // frame is left alone.
    auto polygon = host::makePolygon(material, placements(t), t.light[0], t.light[1], t.light[2]);
    return bench::coveredPixels(*polygon);
}

// The result depends only on the arguments and the frame size. The parent and both GL children
// rely on this: each builds its own workloads from the same seeds and gets the same triangles
// without passing them over the pipe.
Workload makeWorkload(uint32_t seed, double across, int count, MaterialRecord* material) {
    std::mt19937 rng(seed);
    // Depths of 12 to 99 lie inside the fog range of 10 to 100, so each vertex is partly fogged. z
    // starts at 1, above the 0 that the GL depth buffer is cleared to, so a triangle on a cleared
    // buffer passes the greater-than test.
    std::uniform_real_distribution<double> unit(0, 1), light(4, 31.9), depth(12, 99), z(1, 60000);
    Workload w;
    auto keep = [&](Triangle t) {
        // Tries the triangle in both windings and keeps the first that covers a pixel. One that
        // covers nothing either way, such as a sliver between pixel centres, is refused, and the
        // caller draws a new one without counting it.
        for (int order = 0; order < 2; ++order) {
            if (const uint64_t n = coverage(t, material)) {
                w.pixels += n;
                w.triangles.push_back(t);
                return true;
            }
            std::swap(t.v[1], t.v[2]);
        }
        return false;
    };
    auto vertex = [&](double x, double y) {
        return Vertex{x, y, z(rng), unit(rng) * 2, unit(rng) * 2, light(rng), light(rng), light(rng),
                      static_cast<float>(depth(rng))};
    };
    const double right = frameWidth - 1.0, bottom = frameHeight - 1.0;
    for (int made = 0; made < count;) {
        Triangle t;
        if (across == 0) {  // the frame in two halves
            // The parity follows the triangles kept, not the attempts, so a refused half is tried
            // again and the halves keep alternating. The upper half has corners (0, 0), (right, 0)
            // and (0, bottom), the other (right, 0), (right, bottom) and (0, bottom).
            const bool upper = made % 2 == 0;
            t.v[0] = vertex(0, 0);
            t.v[1] = upper ? vertex(right, 0) : vertex(right, bottom);
            t.v[2] = upper ? vertex(0, bottom) : vertex(0, bottom);
            // Replaces the corner made above. That earlier call still used up random numbers, so
            // skipping it would change every later vertex of the workload.
            if (!upper) t.v[0] = vertex(right, 0);
        } else {
            // Keeps the square inside the frame. With across 24 and width 640, cx lies between 12
            // and 628 and a corner between 0 and 640; the clamp then brings the last pixel's
            // overshoot back to 639.
            const double cx = across / 2 + unit(rng) * (frameWidth - across);
            const double cy = across / 2 + unit(rng) * (frameHeight - across);
            for (Vertex& v : t.v)
                v = vertex(std::clamp(cx + (unit(rng) - 0.5) * across, 0.0, right),
                           std::clamp(cy + (unit(rng) - 0.5) * across, 0.0, bottom));
        }
        for (double& l : t.light) l = light(rng);
        if (keep(t)) ++made;
    }
    return w;
}

// ---------------------------------------------------------------------------------------------
// Timing: passes until a minimum time, best of three, in passes per second.

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

template <class Pass>
double passesPerSecond(Pass pass) {
    // An untimed pass first, so that page faults, cold caches and work that GL puts off until the
    // first draw stay out of the figures.
    pass();
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        int passes = 0;
        const double start = now();
        double elapsed = 0;
        // Testing after the pass guarantees at least one pass and a non-zero time to divide by. A
        // 4 ms pass runs 38 times, 0.152 s, and gives 250 passes per second.
        do {
            pass();
            ++passes;
            elapsed = now() - start;
        } while (elapsed < 0.15);
        // The fastest round counts because other load on the machine can only slow a round down.
        best = std::max(best, passes / elapsed);
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// The device side.

struct DevicePolygons {
    std::vector<std::unique_ptr<host::Polygon>> polygons;
};

// Builds the polygons and looks up the entry before the timing starts, so a pass holds just the
// drawing calls. The colour frame is not cleared between passes; translucent triangles blend over
// what the last pass left.
double deviceRate(const Case& c, const Workload& w, MaterialRecord* material) {
    DevicePolygons set;
    for (const Triangle& t : w.triangles)
        set.polygons.push_back(host::makePolygon(material, placements(t), t.light[0], t.light[1], t.light[2]));
    const int32_t all[4] = {0, 0, frameWidth, frameHeight};
    const kx::TriangleRasterizer entry = c.textured ? kx::memberEntry(c.member) : nullptr;
    return passesPerSecond([&] {
        // Part of the timed pass, as glClear is in Peer::rate. Without it a second pass would be
        // tested against the depths that the first one wrote, and would draw less.
        if (c.depth) kx::ClearDepthRectangle(all);
        for (auto& p : set.polygons) {
            PolygonRecord* r = p->record();
            r->material = material;
            if (entry) {
                VertexRecord* v = p->vertices.data();
                entry(r, &v[0], &v[1], &v[2]);
            } else {
                c.filler(r, 0);
            }
        }
    });
}

// ---------------------------------------------------------------------------------------------
// The peer side: one vertex buffer per workload, one draw call per pass.

struct GlVertex {
    // One interleaved vertex of 11 floats, whose member offsets are handed to GL in rate. The
    // position is already in clip coordinates, since both matrices are the identity.
    float position[4];
    float colour[4];
    float texcoord[2];
    float fog;
};

// open must succeed before rate or clearRate is called. The context stays current from then on,
// and runPeer destroys it, not this struct.
struct Peer {
    OSMesaContext context = nullptr;
    // Mesa draws straight into this storage, so it must not be resized or moved while the context
    // is current.
    std::vector<uint16_t> pixels;
    GLuint texture = 0;

    bool open() {
        pixels.assign(size_t(frameWidth) * frameHeight, 0);
        context = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
        if (!context) return false;
        if (!OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_SHORT_5_6_5, frameWidth, frameHeight)) return false;
        glViewport(0, 0, frameWidth, frameHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Dithering is on by default in GL and would alter the colours written to the 16-bit
        // buffer.
        glDisable(GL_DITHER);
        // The same 128 × 128 texels; texel 0 is transparent, as on the device.
        std::vector<uint32_t> rgba(128 * 128);
        for (int v = 0; v < 128; ++v)
            for (int u = 0; u < 128; ++u) {
                const uint16_t t = bench::benchTexel(u, v);
                // Widens each channel to 0 to 255: a red of 31 becomes 255, one of 16 becomes 131.
                // Red goes in the lowest byte, which is the first in memory on a little-endian
                // machine, as GL_RGBA with unsigned bytes expects.
                const uint32_t r = (t >> 11) * 255 / 31, g = ((t >> 5) & 63) * 255 / 63, b = (t & 31) * 255 / 31;
                rgba[v * 128 + u] = r | g << 8 | b << 16 | (t ? 0xFF000000u : 0);
            }
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 128, 128, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // The default minifying filter reads mipmaps. With level 0 alone the texture would count
        // as incomplete and GL would draw as if texturing were off.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        return true;
    }

    // GL state outlives a row, so each switch is set both ways here; one left out would leak from
    // the previous case into the next.
    void configure(const Case& c) {
        c.textured ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
        // Replacing ignores the vertex colour and with it the opacity, so the translucent case has
        // to modulate. Its vertices are white, so only the alpha changes: an opaque texel ends at
        // 160 / 255.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.shade == Shade::Unlit && !c.translucent ? GL_REPLACE : GL_MODULATE);
        if (c.textured) {
            // Drops the texels with value 0, whose alpha is 0, before they reach the colour or
            // depth buffer. This holds when modulated too, since 0 times the opacity is still 0.
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, 0.0f);
        } else {
            glDisable(GL_ALPHA_TEST);
        }
        glShadeModel(c.shade == Shade::Flat ? GL_FLAT : GL_SMOOTH);
        if (c.depth) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_GREATER);  // larger is nearer, cleared to 0
            glClearDepth(0.0);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        if (c.translucent) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        if (c.fog) {
            // The same colour, start and end that BenchFrame::install gives the device; change
            // them together.
            const float colour[4] = {12 / 31.0f, 14 / 31.0f, 20 / 31.0f, 1};
            glEnable(GL_FOG);
            glFogi(GL_FOG_MODE, GL_LINEAR);
            glFogf(GL_FOG_START, 10.0f);
            glFogf(GL_FOG_END, 100.0f);
            glFogfv(GL_FOG_COLOR, colour);
            // Takes the fog distance from the vertex's own attribute. The fragment depth would not
            // do, because clip z carries the depth buffer value and not the view depth.
            glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
        } else {
            glDisable(GL_FOG);
        }
    }

    static std::vector<GlVertex> vertices(const Case& c, const Workload& w) {
        std::vector<GlVertex> out;
        out.reserve(w.triangles.size() * 3);
        for (const Triangle& t : w.triangles) {
            for (const Vertex& v : t.v) {
                GlVertex g{};
                // GL divides the position by w, so multiplying by it first leaves the triangle
                // where it was while the texture coordinates are interpolated in perspective. With
                // w at 1 the interpolation is plain affine.
                const float wc = c.perspective ? v.viewDepth : 1.0f;
                // The half moves a whole coordinate to its pixel's centre, and y is turned over
                // because GL's points up. At 640 × 480 the pixel (0, 0) lands at about (-0.9984,
                // 0.9979).
                const float x = float(2 * (v.x + 0.5) / frameWidth - 1), y = float(1 - 2 * (v.y + 0.5) / frameHeight);
                // Maps 0 to 65536 onto -1 to 1 without changing the order, so larger is still
                // nearer: 60000 becomes about 0.83.
                const float z = float(2 * v.z / 65536 - 1);
                g.position[0] = x * wc, g.position[1] = y * wc, g.position[2] = z * wc, g.position[3] = wc;
                // Flat shading takes the colour of a single vertex. Giving all three the face
                // light makes it irrelevant which one GL picks.
                const bool face = c.shade == Shade::Flat;
                const bool lit = c.shade != Shade::Unlit;
                g.colour[0] = lit ? float((face ? t.light[0] : v.red) / 31) : 1.0f;
                g.colour[1] = lit ? float((face ? t.light[1] : v.green) / 31) : 1.0f;
                g.colour[2] = lit ? float((face ? t.light[2] : v.blue) / 31) : 1.0f;
                g.colour[3] = c.translucent ? kOpacity / 255.0f : 1.0f;
                g.texcoord[0] = float(v.u), g.texcoord[1] = float(v.v);
                g.fog = v.viewDepth;
                out.push_back(g);
            }
        }
        return out;
    }

    double rate(const Case& c, const Workload& w) {
        configure(c);
        const std::vector<GlVertex> data = vertices(c, w);
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(GlVertex)), data.data(), GL_STATIC_DRAW);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_FOG_COORD_ARRAY);
        // With a buffer bound, these pointers are read as byte offsets into it, so the bind above
        // has to come first.
        glVertexPointer(4, GL_FLOAT, sizeof(GlVertex), reinterpret_cast<void*>(offsetof(GlVertex, position)));
        glColorPointer(4, GL_FLOAT, sizeof(GlVertex), reinterpret_cast<void*>(offsetof(GlVertex, colour)));
        glTexCoordPointer(2, GL_FLOAT, sizeof(GlVertex), reinterpret_cast<void*>(offsetof(GlVertex, texcoord)));
        glFogCoordPointer(GL_FLOAT, sizeof(GlVertex), reinterpret_cast<void*>(offsetof(GlVertex, fog)));
        const double r = passesPerSecond([&] {
            if (c.depth) glClear(GL_DEPTH_BUFFER_BIT);
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(data.size()));
            // GL may return from a draw before it is done. Without waiting here the loop would
            // time the submission and not the pixels.
            glFinish();
        });
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteBuffers(1, &buffer);
        return r;
    }

    double clearRate(GLbitfield what) {
        glClearColor(0.1f, 0.1f, 0.1f, 1);
        glClearDepth(0.0);
        return passesPerSecond([&] {
            glClear(what);
            glFinish();
        });
    }
};

// ---------------------------------------------------------------------------------------------
// The table of results: name -> passes per second of each side, and the work of one pass.

struct Row {
    // The key that joins a row to its workload in byName and to the figure that a child prints for
    // it.
    std::string name;
    double across;  // 0 full frame, -1 a clear
    // The work of one pass; multiplied by passes per second it gives throughput. A 640 × 480 clear
    // is 307200 pixels, so 1000 passes per second are 307.2 Mpix/s.
    uint64_t pixels, triangles;
    double device = 0, peer1 = 0, peerAll = 0;  // passes per second
};

// Made alike in the parent and in each child. The two clears have a row but no entry in byName, so
// whoever walks the rows must handle them before looking up a workload.
struct Workloads {
    // Has to be ready before the constructor body runs, because add counts coverage with it.
    std::unique_ptr<host::Material> material = host::makeTexturedMaterial(128, bench::benchTexel, 0, kOpacity);
    std::map<std::string, Workload> byName;
    std::vector<Row> rows;

    Workloads() {
        uint32_t seed = 640480;
        for (const Case& c : kCases)
            for (const Size& s : kSizes) add(std::string(c.name) + "/" + s.name, s.across, s.count, seed++);
        for (const char* sweep : {"textured", "flat"})
            for (double across : kSweep) {
                // Aims at roughly the same pixel work for each size, within 8 to 40000 triangles.
                // Side 40 gives 3000000 / 404, so 7425 triangles; side 5 would give over 290000
                // and is held at 40000.
                const int count = across == 0 ? 8 : int(std::clamp(3e6 / (across * across / 4 + 4), 8.0, 40000.0));
                char name[64];
                std::snprintf(name, sizeof name, "sweep-%s/%g", sweep, across);
                add(name, across, count, seed++);
            }
        rows.push_back({"fill", -1, uint64_t(frameWidth) * frameHeight, 0});
        rows.push_back({"depth-clear", -1, uint64_t(frameWidth) * frameHeight, 0});
    }
    void add(const std::string& name, double across, int count, uint32_t seed) {
        Workload w = makeWorkload(seed, across, count, &material->record);
        rows.push_back({name, across, w.pixels, w.triangles.size()});
        byName.emplace(name, std::move(w));
    }
    // "sweep-textured/40" is cut to "textured" and finds that case. A name that matches nothing
    // gets the first case, flat.
    static const Case& caseOf(const std::string& name) {
        std::string base = name.substr(0, name.find('/'));
        if (base.rfind("sweep-", 0) == 0) base = base.substr(6);
        for (const Case& c : kCases)
            if (base == c.name) return c;
        return kCases[0];
    }
};

// Child: prints "name passes-per-second" for every row, drawn by llvmpipe.
int runPeer() {
    Workloads w;
    Peer peer;
    if (!peer.open()) {
        std::fprintf(stderr, "peer: no off-screen GL context\n");
        return 1;
    }
    for (const Row& row : w.rows) {
        double r = 0;
        if (row.name == "fill") r = peer.clearRate(GL_COLOR_BUFFER_BIT);
        else if (row.name == "depth-clear") r = peer.clearRate(GL_DEPTH_BUFFER_BIT);
        else r = peer.rate(Workloads::caseOf(row.name), w.byName.at(row.name));
        // Only these lines may go to stdout: the parent stops reading at the first text that is
        // not a name and a number. That is why the failure message above goes to stderr.
        std::printf("%s %.6f\n", row.name.c_str(), r);
    }
    OSMesaDestroyContext(peer.context);
    return 0;
}

std::map<std::string, double> peerRates(const char* self, int threads, const std::string& sizeArg) {
    std::map<std::string, double> out;
    // The thread count is set in the child's environment, so it is in place before llvmpipe
    // starts. The size is passed on because the child's triangles depend on it.
    const std::string command = "LP_NUM_THREADS=" + std::to_string(threads) + " '" + self + "' --gl --size " + sizeArg;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char name[128];
    double rate;
    while (std::fscanf(pipe, "%127s %lf", name, &rate) == 2) out[name] = rate;
    if (pclose(pipe) != 0) out.clear();  // a child that failed part way gives no figures
    return out;
}

// Suits ratios: 4 and 9 average to 6, and a case twice as fast cancels one half as fast. The
// values must be above 0, which main sees to; an empty list gives 0.
double geometricMean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += std::log(x);
    return v.empty() ? 0 : std::exp(sum / double(v.size()));
}

}  // namespace

// Exit codes: 0 for a finished run, 1 for a missed ratio under --check or a child without a GL
// context, 2 for a bad size or unknown case, 3 when llvmpipe's figures are incomplete.
int main(int argc, char** argv) {
    bool check = false, peerChild = false;
    std::string dataPath, sizeArg = "640x480", only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--check") check = true;
        else if (a == "--gl") peerChild = true;
        else if (a == "--data" && i + 1 < argc) dataPath = argv[++i];
        else if (a == "--size" && i + 1 < argc) sizeArg = argv[++i];
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
    }
    if (std::sscanf(sizeArg.c_str(), "%dx%d", &frameWidth, &frameHeight) != 2 || frameWidth < 64 || frameHeight < 64) {
        std::fprintf(stderr, "kx_peer: --size WIDTHxHEIGHT, at least 64 x 64\n");
        return 2;
    }
    // Made before the child branch as well, because the GL child also uses the device's triangle
    // walk to choose its triangles, and that needs the raster globals installed.
    static bench::BenchFrame deviceFrame(frameWidth, frameHeight);
    if (peerChild) return runPeer();

    Workloads w;
    // The physical limits on the frame-sized buffer, and the device's two clears.
    bench::BenchFrame& f = deviceFrame;
    std::vector<uint8_t> source(f.frameSize(), 0x35);
    // Reading a byte of the result into a volatile keeps the compiler from dropping the memset and
    // memcpy as unused.
    volatile uint8_t sink = 0;
    const double memsetRate = passesPerSecond([&] {
        std::memset(f.frameBytes(), 0x21, f.frameSize());
        sink = sink + f.frameBytes()[f.frameSize() / 2];
    });
    const double memcpyRate = passesPerSecond([&] {
        std::memcpy(f.frameBytes(), source.data(), f.frameSize());
        sink = sink + f.frameBytes()[f.frameSize() / 2];
    });
    const int32_t all[4] = {0, 0, frameWidth, frameHeight};
    // Each choice of the clears' stores against memset.
    const kx::FillStores chosen = kx::fillStores();
    double storesRate[3] = {};
    for (kx::FillStores stores : {kx::FillStores::Narrow, kx::FillStores::Sse2, kx::FillStores::Avx}) {
        kx::useFillStores(stores);
        // A choice that did not take effect is left out. Its rate stays 0, and the report below
        // skips it.
        if (kx::fillStores() == stores)
            storesRate[int(stores)] = passesPerSecond([&] { kx::FillRectangle(&f.camera->record, all); });
    }
    // Puts the choice made at load back, so that the "fill" row times what the device normally
    // uses.
    kx::useFillStores(chosen);
    if (!only.empty()) {  // one case, the device alone, for a profiler: repeats it for a few seconds
        for (Row& row : w.rows) {
            // The clears have no workload to draw, so they cannot be picked here. One case takes
            // at least 20 × 3 × 0.15 = 9 seconds.
            if (row.name != only || row.across == -1) continue;
            double rate = 0;
            for (int i = 0; i < 20; ++i) rate = std::max(rate, deviceRate(Workloads::caseOf(row.name), w.byName.at(row.name), &w.material->record));
            std::printf("%s: device %.1f Mpix/s\n", row.name.c_str(), rate * double(row.pixels) / 1e6);
            return 0;
        }
        std::fprintf(stderr, "kx_peer: no drawing case %s\n", only.c_str());
        return 2;
    }
    for (Row& row : w.rows) {
        if (row.name == "fill") row.device = passesPerSecond([&] { kx::FillRectangle(&f.camera->record, all); });
        else if (row.name == "depth-clear") row.device = passesPerSecond([&] { kx::ClearDepthRectangle(all); });
        else row.device = deviceRate(Workloads::caseOf(row.name), w.byName.at(row.name), &w.material->record);
    }
    const int cores = int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    char self[4096] = {};
    // Finds this same program whatever the working directory is. readlink adds no terminator, so
    // the zeroed buffer and the byte held back supply it.
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) std::snprintf(self, sizeof self, "%s", argv[0]);
    // The children run one after the other, and only once the device's own timings are over, so no
    // two measurements compete for the cores.
    const auto one = peerRates(self, 1, sizeArg), many = peerRates(self, cores, sizeArg);
    // A child that failed gives an empty map. Stopping here keeps its missing figures from being
    // reported as ratios of 0.
    if (one.size() != w.rows.size() || many.size() != w.rows.size()) {
        std::fprintf(stderr, "kx_peer: llvmpipe gave %zu and %zu of %zu figures (at 1 and at %d threads)\n", one.size(),
                     many.size(), w.rows.size(), cores);
        return 3;
    }
    for (Row& row : w.rows) {
        if (auto it = one.find(row.name); it != one.end()) row.peer1 = it->second;
        if (auto it = many.find(row.name); it != many.end()) row.peerAll = it->second;
    }

    const double pixels = double(frameWidth) * frameHeight;
    std::printf("%d x %d, 16-bit colour and depth; llvmpipe at 1 and at %d threads\n", frameWidth, frameHeight, cores);
    std::printf("memset %.0f Mpix/s, memcpy %.0f Mpix/s on the %zu-byte frame\n", memsetRate * pixels / 1e6,
                memcpyRate * pixels / 1e6, f.frameSize());
    const char* storeNames[3] = {"32-bit words (the rule, reference)", "SSE2 16-byte stores", "AVX 32-byte stores"};
    for (int i = 0; i < 3; ++i)
        if (storesRate[i] > 0)
            std::printf("fill with %-36s %8.0f Mpix/s, %3.0f %% of memset%s\n", storeNames[i], storesRate[i] * pixels / 1e6,
                        100 * storesRate[i] / memsetRate, i == int(chosen) ? " (chosen at load)" : "");
    std::printf("\n");
    std::printf("%-30s %8s %9s %10s %10s %10s %8s %8s %10s %10s\n", "case", "pix/tri", "triangles", "device",
                "peer-1", "peer-all", "ratio-1", "ratio-all", "dev Mtri/s", "peer1 Mtri/s");
    std::printf("%-30s %8s %9s %10s %10s %10s\n", "", "", "", "Mpix/s", "Mpix/s", "Mpix/s");
    std::vector<double> ratios;
    bool ok = true;
    std::vector<std::string> misses;
    FILE* data = dataPath.empty() ? nullptr : std::fopen(dataPath.c_str(), "w");
    if (data) std::fprintf(data, "# series pixels-per-triangle device-Mpix/s peer1-Mpix/s peerall-Mpix/s\n");
    for (const Row& row : w.rows) {
        const double mp = double(row.pixels) / 1e6;
        const double r1 = row.peer1 > 0 ? row.device / row.peer1 : 0, rAll = row.peerAll > 0 ? row.device / row.peerAll : 0;
        const double perTriangle = row.triangles ? double(row.pixels) / double(row.triangles) : 0;
        const bool sweep = row.name.rfind("sweep-", 0) == 0;
        // Sweep rows go only to the data file: they are neither printed, averaged nor checked. The
        // two clears do count in the geometric mean.
        if (!sweep) {
            std::printf("%-30s %8.0f %9llu %10.1f %10.1f %10.1f %7.2fx %7.2fx %10.3f %10.3f\n", row.name.c_str(),
                        perTriangle, static_cast<unsigned long long>(row.triangles), row.device * mp,
                        row.peer1 * mp, row.peerAll * mp, r1, rAll, row.device * double(row.triangles) / 1e6,
                        row.peer1 * double(row.triangles) / 1e6);
            if (r1 > 0) ratios.push_back(r1);
        }
        if (data && sweep)
            std::fprintf(data, "%s %.1f %.2f %.2f %.2f\n", row.name.substr(6, row.name.find('/') - 6).c_str(), perTriangle,
                         row.device * mp, row.peer1 * mp, row.peerAll * mp);
        if (row.across == -1) {
            // Passes can be compared directly because the frame and the depth buffer hold the same
            // number of bytes as the memset. 5000 passes against 6000 are 83 %, which is enough.
            const double share = row.device / memsetRate;
            std::printf("%-30s %.0f %% of memset\n", "", share * 100);
            if (share < 0.8) misses.push_back(row.name + " below 80 % of memset");
        } else if (!sweep) {
            // Five times llvmpipe at one thread; the perspective rows keep four until their members
            // are made quicker. Small triangles at least 1.5 times llvmpipe on all cores.
            const bool perspective = row.name.rfind("textured-persp/", 0) == 0;
            const double floor = perspective ? 4 : 5;
            if (r1 < floor)
                misses.push_back(row.name + " below " + std::to_string(int(floor)) + " times llvmpipe at one thread");
            if (row.name.find("/small") != std::string::npos && rAll < 1.5)
                misses.push_back(row.name + " below 1.5 times llvmpipe at all cores");
        }
    }
    if (data) std::fclose(data);
    std::printf("\ngeometric mean of device / llvmpipe at one thread over %zu cases: %.2fx\n", ratios.size(),
                geometricMean(ratios));
    for (const std::string& m : misses) std::printf("MISSED: %s\n", m.c_str());
    ok = misses.empty();
    if (ok)
        std::printf("every ratio kept: the clears at 80 %% of memset or more, every case at least 5 times llvmpipe "
                    "at one thread (perspective 4), the small cases at least 1.5 times llvmpipe at all cores\n");
    // The engine belongs to the static frame, which is destroyed after main returns; this leaves
    // no global pointing at it by then.
    kx::engine = nullptr;
    return check && !ok ? 1 : 0;
}
