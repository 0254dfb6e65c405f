// Throughput of the textured rasterizers and the solid fillers on fixed, seeded workloads at
// 640 × 480: "mixed" (many small, some medium and a few large triangles, with overdraw) and
// "large" (large triangles only). Each benchmark draws the whole workload per iteration and
// reports millions of pixels per second (pixels covered by the spans, overdraw counted).
//
// The packed members also run through their portable reference entries; at the end the ratio
// SIMD / reference of their speeds is printed for both workloads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "entry/entry_state.h"
#include "host/engine_host.h"
#include "primitives/renderers.h"
#include "raster/depth_buffer.h"
#include "raster/dither_seeds.h"
#include "raster/raster_layer.h"
#include "raster/raster_state.h"
#include "rasterizers/member_table.h"
#include "rasterizers/triangle_model.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

// The frame, DepthBuffer and tables the renderers read, installed into the raster globals.
struct BenchFrame {
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kWidth * kHeight + 16, 0x2104);
    std::vector<uint16_t> depth = std::vector<uint16_t>(kWidth * kHeight, 0);
    std::vector<uint8_t*> rows;
    std::vector<int32_t> reciprocal = std::vector<int32_t>(65 * 32, 0);
    std::vector<uint8_t> lightBlock = std::vector<uint8_t>(3072 + 256, 0);
    std::vector<int32_t> expTable = std::vector<int32_t>(16384);
    std::unique_ptr<host::Engine> engine = host::makeEngine();
    std::unique_ptr<host::Camera> camera = host::makeCamera(kWidth, kHeight, 0);

    BenchFrame() {
        uint16_t* base = pixels.data();
        while (reinterpret_cast<uintptr_t>(base) & 7) ++base;
        for (int32_t y = 0; y < kHeight; ++y) rows.push_back(reinterpret_cast<uint8_t*>(base + y * kWidth));
        for (int32_t r = 0; r <= 64; ++r)
            for (int32_t j = 1; j <= 31; ++j) reciprocal[32 * r + j] = ((r - 32) * 65536) / j;
        uint8_t* table = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(lightBlock.data()) & ~uintptr_t(255)) + 256);
        for (int sub = 0; sub < 3; ++sub)
            for (int level = 0; level < 32; ++level)
                for (int c = 0; c < 32; ++c) table[1024 * sub + 32 * level + c] = static_cast<uint8_t>(c * level / 31);
        kx::raster.ReciprocalTable = reciprocal.data();
        kx::raster.LightTable = table;
        kx::raster.frameStride = kWidth * 2;
        kx::raster.RowTable = rows.data();
        kx::raster.ClipLimitX = kWidth << 16;
        kx::raster.ClipLimitY = kHeight << 16;
        kx::raster.RasterizerMask = 13;
        kx::raster.columnDitherBase = kx::ColumnDitherSeeds + 3;
        kx::raster.rowDitherBase = kx::RowDitherSeeds + 5;
        kx::raster.columnDitherAltBase = kx::ColumnDitherSeedsAlt + 3;
        kx::FillMathTables(expTable.data() + 8192);
        kx::raster.ExpTable = expTable.data() + 8192;
        kx::depthBuffer = {depth.data(), kWidth * 2, kHeight};
        // Fog from 10 to the far distance 100, a grey-blue fog colour.
        camera->record.farDistance = 100.0f;
        host::setCameraList(*engine, {camera.get()});
        kx::engine = &engine->instance;
        kx::raster.fogStart = 10.0f;
        kx::raster.fogScale = 1.0f / 90.0f;
        kx::raster.fogFar = 100.0f;
        kx::raster.fogRed = 12, kx::raster.fogGreen = 14, kx::raster.fogBlue = 20, kx::raster.fogOn = 1;
    }
};

BenchFrame& frame() {
    static BenchFrame f;
    return f;
}

// Counts the pixels the spans of a triangle cover.
uint64_t coveredPixels = 0;
struct CoverageFamily {
    static constexpr bool kDepth = false;
    static constexpr bool kDither = false;
    static constexpr int kChannels = 0;
    static void begin(kx::SpanState&, const PolygonRecord*) {}
    struct Rows {
        static constexpr bool kDepth = false;
        static constexpr bool kDither = false;
        static void stepAccumulators(kx::SpanState&) {}
        static void drawSpan(kx::SpanState&, int32_t first, int32_t end) { coveredPixels += uint64_t(end - first); }
    };
    static void span(kx::SpanState& s) { kx::walkSpans<Rows>(s); }
};

struct Workload {
    std::vector<std::unique_ptr<host::Polygon>> triangles;
    uint64_t pixels = 0;
};

// Triangles of about `size` pixels across, in the orientation the rasterizers accept.
void addTriangles(Workload& w, std::mt19937& rng, MaterialRecord* material, int count, double size) {
    std::uniform_real_distribution<double> unit(0, 1), light(4, 31.9), depth(12, 99), z(1, 60000);
    for (int made = 0; made < count;) {
        const double cx = size / 2 + unit(rng) * (kWidth - size), cy = size / 2 + unit(rng) * (kHeight - size);
        std::vector<host::VertexPlacement> v(3);
        for (auto& s : v) {
            s.x = std::min(kWidth - 1.0, std::max(0.0, cx + (unit(rng) - 0.5) * size));
            s.y = std::min(kHeight - 1.0, std::max(0.0, cy + (unit(rng) - 0.5) * size));
            s.z = z(rng), s.u = unit(rng) * 2, s.v = unit(rng) * 2;
            s.red = light(rng), s.green = light(rng), s.blue = light(rng);
            s.viewDepth = static_cast<float>(depth(rng));
        }
        for (int order = 0; order < 2; ++order) {
            auto polygon = host::makePolygon(material, v, light(rng), light(rng), light(rng));
            coveredPixels = 0;
            VertexRecord* p = polygon->vertices.data();
            kx::rasterizeTriangle<CoverageFamily>(polygon->record(), &p[0], &p[1], &p[2]);
            if (coveredPixels > 0) {
                w.pixels += coveredPixels;
                w.triangles.push_back(std::move(polygon));
                ++made;
                break;
            }
            std::swap(v[1], v[2]);
        }
    }
}

uint16_t benchTexel(int32_t u, int32_t v) {
    if (((u ^ v) & 15) == 3) return 0;  // a few transparent texels
    return static_cast<uint16_t>(((u * 7) & 31) << 11 | ((v * 5) & 31) << 6 | ((u + v) & 31) | 0x0841);
}

struct Workloads {
    std::unique_ptr<host::Material> large = host::makeTexturedMaterial(128, benchTexel, 0, 160);
    std::unique_ptr<host::Material> small = host::makeTexturedMaterial(16, benchTexel, RenderSmallTexture, 160);
    Workload mixed, big;
    Workloads() {
        std::mt19937 rng(640480);
        frame();
        addTriangles(mixed, rng, &large->record, 4000, 10);
        addTriangles(mixed, rng, &large->record, 400, 70);
        addTriangles(mixed, rng, &large->record, 10, 420);
        addTriangles(big, rng, &large->record, 40, 440);
    }
};

Workloads& workloads() {
    static Workloads w;
    return w;
}

// Draws every triangle of a workload with `draw(polygon, vertices)`, with the material `material`,
// clearing the DepthBuffer (untimed) before each pass of a depth-tested member.
template <class Draw>
void runWorkload(benchmark::State& state, const Workload& w, bool depth, MaterialRecord* material, Draw draw) {
    BenchFrame& f = frame();
    for (auto _ : state) {
        if (depth) {
            state.PauseTiming();
            std::memset(f.depth.data(), 0, f.depth.size() * 2);
            state.ResumeTiming();
        }
        for (const auto& t : w.triangles) {
            PolygonRecord* p = t->record();
            p->material = material;
            draw(p, t->vertices.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["Mpix/s"] = benchmark::Counter(double(w.pixels) * double(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void runRasterizer(benchmark::State& state, kx::TriangleRasterizer entry, const Workload& w, bool depth,
                   MaterialRecord* material) {
    runWorkload(state, w, depth, material, [entry](PolygonRecord* p, VertexRecord* v) { entry(p, &v[0], &v[1], &v[2]); });
}

void runFiller(benchmark::State& state, PrimitiveFn filler, const Workload& w, bool depth, MaterialRecord* material) {
    runWorkload(state, w, depth, material, [filler](PolygonRecord* p, VertexRecord*) { filler(p, 0); });
}

struct SolidFiller {
    const char* name;
    PrimitiveFn fn;
    bool depth;
};
const SolidFiller kSolidFillers[] = {
    {"SolidFlat", kx::SolidFlat, false},
    {"SolidFlatDepth", kx::SolidFlatDepth, true},
    {"SolidSmooth", kx::SolidSmooth, false},
    {"SolidSmoothDepth", kx::SolidSmoothDepth, true},
    {"SolidFlatTranslucent", kx::SolidFlatTranslucent, false},
    {"SolidFlatTranslucentDepth", kx::SolidFlatTranslucentDepth, true},
    {"SolidSmoothTranslucent", kx::SolidSmoothTranslucent, false},
    {"SolidSmoothTranslucentDepth", kx::SolidSmoothTranslucentDepth, true},
};

// Collects the speed of every run to print the SIMD / reference ratios at the end.
struct RatioReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> speed;  // name -> Mpix/s
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("Mpix/s");
            if (it != run.counters.end()) speed[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The speed of every perspective member beside its affine counterpart (the member of the same
// name after "Persp"), on both workloads.
void printPerspectiveBesideAffine(const RatioReporter& reporter) {
    std::printf("\nperspective members beside their affine counterparts (Mpix/s)\n");
    std::printf("%-32s %9s %9s   %-32s %9s %9s\n", "member", "mixed", "large", "affine counterpart", "mixed", "large");
    auto speed = [&](const std::string& name, const char* set) {
        auto it = reporter.speed.find(name + "/" + set);
        return it == reporter.speed.end() ? 0.0 : it->second;
    };
    for (const kx::Member& m : kx::Members) {
        if (m.features.projection == kx::Projection::Affine) continue;
        const std::string name(m.name), affine = "Affine" + name.substr(5);
        std::printf("%-32s %9.1f %9.1f   %-32s %9.1f %9.1f\n", name.c_str(), speed(name, "mixed"),
                    speed(name, "large"), affine.c_str(), speed(affine, "mixed"), speed(affine, "large"));
    }
}

}  // namespace

int runPerspectiveAccuracy();

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--accuracy") return runPerspectiveAccuracy();
    Workloads& w = workloads();
    std::printf("workload mixed: %zu triangles, %llu pixels; large: %zu triangles, %llu pixels\n",
                w.mixed.triangles.size(), static_cast<unsigned long long>(w.mixed.pixels), w.big.triangles.size(),
                static_cast<unsigned long long>(w.big.pixels));
    const std::pair<const char*, const Workload*> sets[] = {{"mixed", &w.mixed}, {"large", &w.big}};
    std::vector<std::string> packed;
    for (const auto& [setName, set] : sets) {
        for (int i = 0; i < kx::MemberCount; ++i) {
            const kx::Member& m = kx::Members[i];
            MaterialRecord* material = m.features.texture == kx::TextureSize::Texels16 ? &w.small->record : &w.large->record;
            const bool depth = m.features.usesDepth();
            const std::string name = std::string(m.name) + "/" + setName;
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                runRasterizer(s, kx::memberEntry(kx::MemberId(i)), *set, depth, material);
            })->Unit(benchmark::kMillisecond)->MinTime(0.2);
            if (kx::memberReferenceEntry(kx::MemberId(i)) != kx::memberEntry(kx::MemberId(i))) {
                benchmark::RegisterBenchmark((name + "/reference").c_str(), [=](benchmark::State& s) {
                    runRasterizer(s, kx::memberReferenceEntry(kx::MemberId(i)), *set, depth, material);
                })->Unit(benchmark::kMillisecond)->MinTime(0.2);
                if (setName == std::string("mixed")) packed.emplace_back(m.name);
            }
        }
        for (const SolidFiller& filler : kSolidFillers) {
            const std::string name = std::string(filler.name) + "/" + setName;
            MaterialRecord* material = &w.large->record;
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                runFiller(s, filler.fn, *set, filler.depth, material);
            })->Unit(benchmark::kMillisecond)->MinTime(0.2);
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    printPerspectiveBesideAffine(reporter);
    std::printf("\nSIMD / reference speed of the packed members\n");
    std::printf("%-32s %10s %10s\n", "member", "mixed", "large");
    bool allFast = true;
    for (const std::string& name : packed) {
        double ratio[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const std::string base = name + "/" + sets[k].first;
            auto simd = reporter.speed.find(base), ref = reporter.speed.find(base + "/reference");
            if (simd != reporter.speed.end() && ref != reporter.speed.end() && ref->second > 0)
                ratio[k] = simd->second / ref->second;
        }
        if (ratio[1] != 0 && ratio[1] < 1.5) allFast = false;
        std::printf("%-32s %9.2fx %9.2fx\n", name.c_str(), ratio[0], ratio[1]);
    }
    std::printf("%s\n", allFast ? "every packed member is at least 1.5 times its reference on the large workload"
                                : "SOME PACKED MEMBER IS LESS THAN 1.5 TIMES ITS REFERENCE ON THE LARGE WORKLOAD");
    benchmark::Shutdown();
    kx::engine = nullptr;
    return allFast ? 0 : 1;
}
