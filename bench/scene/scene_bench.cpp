// The scene a host draws: the demo's courtyard, its camera's whole loop drawn through the device
// as the demo draws it (the library loaded as an engine core loads it, the device opened without
// options), its haze made once for the session as a host drawing many frames keeps it, and shown
// after every frame, at each size asked for. Per size it prints frames/s and
// Mpix/s, then where a frame's time goes, timed at the device's entries: every entry the host
// calls is wrapped by a timer in a second pass, and what is left of the frame is the host's own
// work (its scene, records and clipping); what the timers themselves cost is measured on an entry
// that does nothing and left out of both. A third pass measures the scene's mix: the triangles
// drawn and the pixels they cover (overdraw counted), from the device's own triangle walk in the
// statically linked copy, the point the peer plot shows beside its cases.
//
//   kx_scene [--size WxH]... [--library FILE] [--data FILE]   the table (default: 640x480,
//                                                              1024x768 and 1920x1080)
//   kx_scene --loop WxH --seconds S [--library FILE]           the loop alone for S seconds, for
//                                                              a sampling profiler
//   kx_scene --hash WxH [--library FILE]                       one hash of the pixels of every
//                                                              frame of the loop, to show that a
//                                                              change of the device or the host
//                                                              left every pixel as it was
//   kx_scene --categories < REPORT                             a profiler's report (perf report
//                                                              --stdio --sort dso,sym) summed by
//                                                              the device's parts
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "device_record.h"
#include "engine_instance.h"
#include "host/courtyard.h"
#include "host/engine_host.h"
#include "host/png/scene_texture_files.h"
#include "kxdev.h"
#include "primitives/fan_split.h"
#include "raster/raster_state.h"
#include "rasterizers/triangle_model.h"

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// ---------------------------------------------------------------------------------------------
// The device, opened as the demo opens it.

using KxdevFn = DeviceInitFn(KX_CDECL*)(const char*, char*, EngineInstance*);

struct Session {
    void* library = nullptr;
    std::unique_ptr<host::Engine> engine;
    bool opened = false;
    ShadeSet* haze = nullptr;  // the courtyard's, made once for every frame of the session
    DeviceRecord& record() { return engine->instance.device; }
};

bool open(Session& s, const std::string& path, std::string& error) {
    s.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!s.library) {
        error = dlerror();
        return false;
    }
    auto kxdev = reinterpret_cast<KxdevFn>(dlsym(s.library, "_kxdev"));
    s.engine = host::makeEngine();
    const DeviceInitFn init = kxdev ? kxdev("MSWindows", nullptr, &s.engine->instance) : nullptr;
    if (!init || !init(&s.record())) {
        error = "the device is not offered or refused the host";
        return false;
    }
    DeviceRecord& r = s.record();
    s.opened = r.open(&r, nullptr, 0, nullptr) == 1;
    if (!s.opened) error = "the open failed";
    else s.haze = host::createCourtyardHaze(r);
    return s.opened;
}

void close(Session& s) {
    if (s.engine) {
        DeviceRecord& r = s.record();
        if (s.haze) r.destroyShadeSet(s.haze);
        s.haze = nullptr;
        if (s.opened && r.close) r.close(0);
        if (r.release) r.release();
    }
    s.engine.reset();
    if (s.library) dlclose(s.library);
    s.library = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Where the time goes: every entry the frame calls, wrapped by a timer.

enum Part {
    Transform, Clears, Solid, Textured, PointsLines, Recorded, Replay, Direct, Updates, Present, kParts
};
const char* const kPartNames[kParts] = {
    "transform (the device's entry)",
    "background fill and depth clear",
    "solid polygons (scene bank)",
    "textured polygons (scene bank)",
    "points, outlines, polylines",
    "translucent kinds recorded",
    "deferred replay",
    "direct bank (the map)",
    "begin and end update",
    "presentation (show)",
};
double spent[kParts];
uint64_t calls[kParts];
bool replayPending = false;  // the first direct-bank call of a frame replays the queue

struct Timed {
    Part part;
    double start = now();
    explicit Timed(Part p) : part(p) {}
    ~Timed() {
        spent[part] += now() - start;
        ++calls[part];
    }
};

// What the timers cost: per timed call, the part of it that falls inside the interval it measures
// (charged to the entry) and its whole cost (which would otherwise be charged to the host), both
// measured on an entry that does nothing, so that the breakdown can leave them out.
struct TimerCost {
    double inside = 0, whole = 0;  // seconds per call
};
[[gnu::noinline]] int32_t KX_CDECL doNothing(PolygonRecord*, int32_t) { return 0; }
PrimitiveFn volatile nothingEntry = doNothing;
[[gnu::noinline]] int32_t timedNothing(PolygonRecord* p, int32_t r) {
    Timed t(Solid);
    return nothingEntry(p, r);
}

TimerCost measureTimerCost() {
    constexpr int kCalls = 200000;
    TimerCost best{1, 1};
    for (int round = 0; round < 5; ++round) {
        const double saved = spent[Solid];
        const uint64_t savedCalls = calls[Solid];
        spent[Solid] = 0;
        double start = now();
        for (int i = 0; i < kCalls; ++i) nothingEntry(nullptr, i);
        const double plain = now() - start;
        start = now();
        for (int i = 0; i < kCalls; ++i) timedNothing(nullptr, i);
        const double timed = now() - start;
        const TimerCost c{std::max(0.0, (spent[Solid] - plain) / kCalls), std::max(0.0, (timed - plain) / kCalls)};
        spent[Solid] = saved, calls[Solid] = savedCalls;
        if (c.whole < best.whole) best = c;
    }
    return best;
}

// The mix of a frame: triangles whose spans cover pixels, and those pixels.
bool countingMix = false;
uint64_t mixTriangles = 0, mixPixels = 0, spanPixels = 0;
struct CountSpan {
    static void span(kx::SpanState&, int32_t first, int32_t end) { spanPixels += uint64_t(end - first); }
};
void countPolygon(PolygonRecord* polygon, int32_t reversed) {
    kx::fanSplit(polygon, reversed, [](PolygonRecord* p, VertexRecord* a, VertexRecord* b, VertexRecord* c) {
        spanPixels = 0;
        kx::rasterizeTriangle<kx::SpanOnlyFamily<CountSpan>>(p, a, b, c);
        if (spanPixels) ++mixTriangles, mixPixels += spanPixels;
    });
}

// One wrapper per primitive slot: bank 0 direct, 1 scene; kind 1..14.
template <int Bank, int Kind>
struct PrimitiveTimer {
    static inline PrimitiveFn original = nullptr;
    static int32_t KX_CDECL call(PolygonRecord* polygon, int32_t reversed) {
        if (countingMix && Kind >= 7) countPolygon(polygon, reversed);
        Part part;
        if (Bank == 0) {
            // The first direct-bank call of a frame replays the queue before it draws: an empty
            // points record through the direct bank first replays it alone, drawing nothing.
            if (replayPending) {
                replayPending = false;
                PolygonRecord nothing{};
                nothing.material = polygon->material;
                Timed t(Replay);
                PrimitiveTimer<0, 1>::original(&nothing, 0);
            }
            part = Direct;
        } else if (Kind <= 6) {
            part = PointsLines;
        } else if (Kind == 9 || Kind == 10 || Kind >= 13) {
            part = Recorded;  // with depth buffering on, the device copies them into its queue
        } else {
            part = Kind <= 8 ? Solid : Textured;
        }
        Timed t(part);
        return original(polygon, reversed);
    }
};

struct Originals {
    TransformVerticesFn transform;
    FillRectangleFn fill;
    ClearDepthFn clear;
    BeginUpdateFn begin;
    EndUpdateFn end;
    ShowFn show;
};
Originals originals;

int32_t KX_CDECL timedFill(CameraRecord* c, const int32_t* r) { Timed t(Clears); return originals.fill(c, r); }
int32_t KX_CDECL timedClear(const int32_t* r) { Timed t(Clears); return originals.clear(r); }
int32_t KX_CDECL timedBegin(CameraRecord* c, void* w) {
    replayPending = true;
    Timed t(Updates);
    return originals.begin(c, w);
}
int32_t KX_CDECL timedEnd(CameraRecord* c) { Timed t(Updates); return originals.end(c); }
int32_t KX_CDECL timedShow(CameraRecord* c, const int32_t* r, void* dc) { Timed t(Present); return originals.show(c, r, dc); }
void KX_CDECL timedTransform(VertexRecord* v, int32_t n, const float* m, CameraRecord* c, int32_t mode) {
    Timed t(Transform);
    originals.transform(v, n, m, c, mode);
}

template <int Bank, int... K>
void wrapBank(PrimitiveBank& bank, std::integer_sequence<int, K...>) {
    ((PrimitiveTimer<Bank, K + 1>::original = bankEntry(bank, PrimitiveKind(K + 1)),
      bankEntry(bank, PrimitiveKind(K + 1)) = &PrimitiveTimer<Bank, K + 1>::call),
     ...);
}
template <int Bank, int... K>
void unwrapBank(PrimitiveBank& bank, std::integer_sequence<int, K...>) {
    ((bankEntry(bank, PrimitiveKind(K + 1)) = PrimitiveTimer<Bank, K + 1>::original), ...);
}

void wrap(DeviceRecord& r) {
    originals = {r.transformVertices, r.fillRectangle, r.clearDepth, r.beginUpdate, r.endUpdate, r.show};
    r.transformVertices = timedTransform, r.fillRectangle = timedFill, r.clearDepth = timedClear;
    r.beginUpdate = timedBegin, r.endUpdate = timedEnd, r.show = timedShow;
    wrapBank<0>(r.directPrimitives, std::make_integer_sequence<int, kPrimitiveKindCount>{});
    wrapBank<1>(r.scenePrimitives, std::make_integer_sequence<int, kPrimitiveKindCount>{});
}
void unwrap(DeviceRecord& r) {
    r.transformVertices = originals.transform, r.fillRectangle = originals.fill, r.clearDepth = originals.clear;
    r.beginUpdate = originals.begin, r.endUpdate = originals.end, r.show = originals.show;
    unwrapBank<0>(r.directPrimitives, std::make_integer_sequence<int, kPrimitiveKindCount>{});
    unwrapBank<1>(r.scenePrimitives, std::make_integer_sequence<int, kPrimitiveKindCount>{});
}

// ---------------------------------------------------------------------------------------------
// The loop.

constexpr int kLoopFrames = 60;  // the camera's loop in 60 frames, as the demo measures it

struct Frame {
    Session& session;
    std::unique_ptr<host::Camera> camera;
    bool ready = false;
    Frame(Session& s, int32_t width, int32_t height) : session(s), camera(host::makeCamera(width, height)) {
        host::setCameraList(*s.engine, {camera.get()});
        ready = s.record().createFrameBuffer(&camera->record, width, height) == 1;
    }
    ~Frame() {
        if (ready) session.record().destroyFrameBuffer(&camera->record);
        host::setCameraList(*session.engine, {});
    }
    void draw(host::Courtyard& courtyard, double phase) {
        DeviceRecord& r = session.record();
        host::drawCourtyard(courtyard, session.engine->instance, camera->record, phase, nullptr, session.haze);
        const int32_t all[4] = {0, 0, camera->record.width, camera->record.height};
        r.show(&camera->record, all, nullptr);
    }
    // FNV-1a over the frame's pixels, row by row, into h.
    void hashPixels(uint64_t& h) const {
        const RasterRecord& f = camera->frameBuffer;
        for (int32_t y = 0; y < camera->record.height; ++y) {
            const uint8_t* row = f.pixels + intptr_t(y) * f.stride;
            for (int32_t i = 0; i < 2 * camera->record.width; ++i) h = (h ^ row[i]) * 0x100000001B3ull;
        }
    }
    // The loop once; seconds.
    double loop(host::Courtyard& courtyard) {
        const double start = now();
        for (int i = 0; i < kLoopFrames; ++i) draw(courtyard, double(i) / kLoopFrames);
        return now() - start;
    }
};

struct Size {
    int32_t width, height;
};

bool parseSize(const std::string& text, Size& size) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 16 || h < 16 || w > 2048 ||
        h > 2048)
        return false;
    size = {w, h};
    return true;
}

struct Measured {
    double rate = 0;        // frames/s, best loop of several
    double timedRate = 0;   // frames/s of the pass with the timers
    double perFrame[kParts] = {};  // seconds in each part, the timers' share inside left out
    double timers = 0;             // seconds per frame the timers themselves took
    double triangles = 0, pixels = 0;  // per frame: drawn triangles and the pixels they cover
};

Measured measure(Session& s, host::Courtyard& courtyard, Size size) {
    Measured m;
    Frame frame(s, size.width, size.height);
    if (!frame.ready) return m;
    frame.draw(courtyard, 0);  // the first frame grows the device's queue and depth buffer
    // The rate: loops until a second has passed (at least three), the best of them.
    double best = 1e9, total = 0;
    for (int n = 0; n < 3 || total < 1.0; ++n) {
        const double t = frame.loop(courtyard);
        best = std::min(best, t), total += t;
    }
    m.rate = kLoopFrames / best;
    // Where the time goes: the same loops with every entry timed.
    const TimerCost cost = measureTimerCost();
    wrap(s.record());
    std::fill(std::begin(spent), std::end(spent), 0.0);
    std::fill(std::begin(calls), std::end(calls), 0);
    double timed = 0;
    int loops = 0;
    for (; loops < 3 || timed < 0.5; ++loops) timed += frame.loop(courtyard);
    const double frames = double(loops) * kLoopFrames;
    m.timedRate = frames / timed;
    uint64_t allCalls = 0;
    for (int p = 0; p < kParts; ++p) {
        m.perFrame[p] = std::max(0.0, spent[p] - double(calls[p]) * cost.inside) / frames;
        allCalls += calls[p];
    }
    m.timers = double(allCalls) * cost.whole / frames;
    // The mix: one more loop, each polygon's triangles walked by the device's own walk first.
    // The walk reads only the row addresses (never followed) and the edge slopes' reciprocals.
    std::vector<uint8_t*> rows(size_t(size.height), nullptr);
    std::vector<int32_t> reciprocal(65 * 32, 0);
    for (int32_t r = 0; r <= 64; ++r)
        for (int32_t j = 1; j <= 31; ++j) reciprocal[32 * r + j] = ((r - 32) * 65536) / j;
    kx::raster.RowTable = rows.data();
    kx::raster.ReciprocalTable = reciprocal.data();
    mixTriangles = mixPixels = 0;
    countingMix = true;
    frame.loop(courtyard);
    countingMix = false;
    m.triangles = double(mixTriangles) / kLoopFrames, m.pixels = double(mixPixels) / kLoopFrames;
    kx::raster.RowTable = nullptr, kx::raster.ReciprocalTable = nullptr;
    unwrap(s.record());
    return m;
}

void printTable(const std::vector<std::pair<Size, Measured>>& rows, std::FILE* data) {
    std::printf("\n%-38s", "the courtyard's loop, shown every frame");
    for (auto& [size, m] : rows) std::printf("  %11s", (std::to_string(size.width) + " x " + std::to_string(size.height)).c_str());
    std::printf("\n%-38s", "frames/s");
    for (auto& [size, m] : rows) std::printf("  %11.1f", m.rate);
    std::printf("\n%-38s", "Mpix/s");
    for (auto& [size, m] : rows) std::printf("  %11.1f", m.rate * size.width * size.height / 1e6);
    std::printf("\n\nwhere a frame's time goes, timed at the device's entries (ms per frame, and share):\n");
    for (int p = 0; p <= kParts; ++p) {
        std::printf("  %-36s", p < kParts ? kPartNames[p] : "host: scene, records, clipping");
        for (auto& [size, m] : rows) {
            double device = 0;
            for (double v : m.perFrame) device += v;
            const double frame = 1.0 / m.timedRate - m.timers;
            const double v = p < kParts ? m.perFrame[p] : std::max(0.0, frame - device);
            std::printf("  %6.3f %3.0f%%", v * 1e3, 100 * v / frame);
        }
        std::printf("\n");
    }
    std::printf("  %-36s", "frames/s with the timers");
    for (auto& [size, m] : rows) std::printf("  %11.1f", m.timedRate);
    std::printf("\n  %-36s", "the timers themselves (left out)");
    for (auto& [size, m] : rows) std::printf("  %6.3f ms   ", m.timers * 1e3);
    std::printf("\n\nthe mix: filled triangles drawn per frame, the pixels they cover (overdraw counted)\n");
    std::printf("  %-36s", "triangles per frame");
    for (auto& [size, m] : rows) std::printf("  %11.0f", m.triangles);
    std::printf("\n  %-36s", "pixels per triangle");
    for (auto& [size, m] : rows) std::printf("  %11.1f", m.pixels / std::max(1.0, m.triangles));
    std::printf("\n  %-36s", "covered Mpix/s (at the rate above)");
    for (auto& [size, m] : rows) std::printf("  %11.1f", m.rate * m.pixels / 1e6);
    std::printf("\n");
    // For the plot beside the peer cases: pixels per triangle, covered Mpix/s.
    if (data)
        for (auto& [size, m] : rows)
            std::fprintf(data, "scene %dx%d %.1f %.2f %.2f\n", size.width, size.height,
                         m.pixels / std::max(1.0, m.triangles), m.rate * m.pixels / 1e6, m.rate);
}

// ---------------------------------------------------------------------------------------------
// A profiler's report by the device's parts.

struct Category {
    const char* name;
    std::vector<const char*> marks;  // any of these in the symbol
};
// In this order: the first match names the part.
const std::vector<Category> kCategories = {
    {"perspective, dithered family (setup and spans)", {"DitheredPerspective"}},
    {"perspective, float members (setup and spans)", {"Persp"}},
    {"affine setup (triangle skeleton)", {"TriangleSetup<kx::AffineFamily"}},
    {"spans: scalar affine", {"AffineSpans<(kx::SpanFamily)0"}},
    {"spans: packed affine", {"AffineSpans<(kx::SpanFamily)1", "compositeRow", "compositeGroupLanes"}},
    {"spans: small texture", {"AffineSpans<(kx::SpanFamily)2"}},
    {"solid polygons (setup and spans)", {"Solid", "solid"}},
    {"points and lines", {"Point", "Line", "line", "point"}},
    {"transform (the device's entry)", {"Transform"}},
    {"background fill and depth clear", {"fillRow", "storeAvx", "Fill", "ClearDepth", "Clear"}},
    {"deferred queue (record, replay)", {"queue", "Queue", "replay", "Replay", "Deferred"}},
    {"presentation and platform", {"sim::", "Show", "Present", "Dib", "DirectDraw", "Blt", "show"}},
};

int categories() {
    std::vector<double> share(kCategories.size() + 4, 0.0);
    std::vector<std::string> names;
    for (const Category& c : kCategories) names.push_back(c.name);
    const size_t deviceOther = names.size(), host = deviceOther + 1, kernel = host + 1, libraries = kernel + 1;
    names.push_back("device, other");
    names.push_back("host: scene, records, clipping");
    names.push_back("kernel");
    names.push_back("libraries (libc, libm, libgcc)");
    std::string line;
    double total = 0;
    while (std::getline(std::cin, line)) {
        double percent = 0;
        char dso[256] = {};
        if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), " %lf%% %255s", &percent, dso) != 2) continue;
        const size_t mark = line.find("] ");
        const std::string symbol = mark == std::string::npos ? "" : line.substr(mark + 2);
        total += percent;
        const std::string d = dso;
        size_t index = libraries;
        if (line.find("[k]") != std::string::npos) index = kernel;
        else if (d.find("kx_scene") != std::string::npos || symbol.rfind("host::", 0) == 0) index = host;
        else if (d.find("libkxmmxdev") != std::string::npos) {
            index = deviceOther;
            for (size_t c = 0; c < kCategories.size() && index == deviceOther; ++c)
                for (const char* m : kCategories[c].marks)
                    if (symbol.find(m) != std::string::npos) {
                        index = c;
                        break;
                    }
        }
        share[index] += percent;
    }
    if (total <= 0) {
        std::printf("no samples\n");
        return 1;
    }
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return share[a] > share[b]; });
    for (size_t i : order)
        if (share[i] >= 0.05) std::printf("  %-48s %5.1f %%\n", names[i].c_str(), 100 * share[i] / total);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Size> sizes;
    std::string library = KX_LIBRARY_PATH, dataPath;
    Size loopSize{0, 0}, hashSize{0, 0};
    double seconds = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        Size size;
        if (a == "--categories") return categories();
        if (a == "--size" && more && parseSize(argv[i + 1], size)) sizes.push_back(size), ++i;
        else if (a == "--loop" && more && parseSize(argv[i + 1], size)) loopSize = size, ++i;
        else if (a == "--hash" && more && parseSize(argv[i + 1], size)) hashSize = size, ++i;
        else if (a == "--seconds" && more) seconds = std::atof(argv[++i]);
        else if (a == "--library" && more) library = argv[++i];
        else if (a == "--data" && more) dataPath = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: kx_scene [--size WxH]... [--library FILE] [--data FILE]\n"
                         "       kx_scene --loop WxH [--seconds S] [--library FILE]\n"
                         "       kx_scene --hash WxH [--library FILE]\n"
                         "       kx_scene --categories < REPORT\n");
            return 2;
        }
    }
    if (sizes.empty()) sizes = {{640, 480}, {1024, 768}, {1920, 1080}};

    Session session;
    std::string error;
    host::SceneTextures textures;
    if (!open(session, library, error) ||
        !host::loadSceneTextureFiles(session.record(), KX_DEMO_TEXTURES, textures, error)) {
        std::fprintf(stderr, "kx_scene: %s: %s\n", library.c_str(), error.c_str());
        close(session);
        return 1;
    }
    int status = 0;
    {
        host::CourtyardPtr courtyard = host::makeCourtyard(textures);
        if (hashSize.width) {
            Frame frame(session, hashSize.width, hashSize.height);
            if (!frame.ready) {
                std::fprintf(stderr, "kx_scene: no %d x %d frame buffer\n", hashSize.width, hashSize.height);
                status = 1;
            } else {
                uint64_t h = 0xCBF29CE484222325ull;
                for (int i = 0; i < kLoopFrames; ++i) {
                    frame.draw(*courtyard, double(i) / kLoopFrames);
                    frame.hashPixels(h);
                }
                std::printf("%d x %d: %d frames, pixels %016llx\n", hashSize.width, hashSize.height, kLoopFrames,
                            static_cast<unsigned long long>(h));
            }
        } else if (loopSize.width) {
            Frame frame(session, loopSize.width, loopSize.height);
            frame.draw(*courtyard, 0);
            int loops = 0;
            const double start = now();
            for (; now() - start < seconds; ++loops) frame.loop(*courtyard);
            std::printf("%d x %d: %.1f frames/s over %d loops\n", loopSize.width, loopSize.height,
                        loops * kLoopFrames / (now() - start), loops);
        } else {
            std::printf("%s\n", library.c_str());
            std::vector<std::pair<Size, Measured>> rows;
            for (Size size : sizes) {
                const Measured m = measure(session, *courtyard, size);
                if (m.rate == 0) {
                    std::fprintf(stderr, "kx_scene: no %d x %d frame buffer\n", size.width, size.height);
                    status = 1;
                    continue;
                }
                rows.push_back({size, m});
            }
            std::FILE* data = dataPath.empty() ? nullptr : std::fopen(dataPath.c_str(), "a");
            printTable(rows, data);
            if (data) std::fclose(data);
        }
    }
    close(session);
    return status;
}
