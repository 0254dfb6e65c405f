// Throughput of the textured rasterizers and the solid fillers on fixed, seeded workloads at
// 640 × 480: "mixed" (many small, some medium and a few large triangles, with overdraw), "large"
// (large triangles only), "full" (pairs of triangles covering the frame, each pair receding at its
// own angle) and "small" (20 000 triangles of about 24 pixels across, the size where the
// per-triangle and per-row work weighs most). Each benchmark draws the whole workload per iteration and
// reports millions of pixels per second (pixels covered by the spans, overdraw counted).
//
// The packed members also run through their portable reference entries; at the end the ratio
// SIMD / reference of their speeds is printed for the mixed and large workloads. Where the tables
// chose the AVX2 forms of the scalar and packed members, their SSE2 forms run too ("/sse2").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_frame.h"
#include "entry/entry_state.h"
#include "host/engine_host.h"
#include "perspective/members.h"
#include "perspective/small_forms.h"
#include "primitives/renderers.h"
#include "rasterizers/affine_triangle.h"
#include "rasterizers/member_table.h"

namespace {

// Builds two fixed sets of triangles, registers one timed benchmark per rasterizer or filler and
// set, runs them, then prints comparison tables from the collected speeds. The frame and the
// workloads are single shared objects built on first use, and each benchmark draws the same
// polygons into the same frame, so a run must set what it depends on: the material of each polygon
// and, for depth-tested members, a cleared depth buffer. Speeds reach the tables by name only, so
// the names registered in main and those looked up later must agree. The exit code is 1 when a
// packed member misses its required ratio.
constexpr int32_t kWidth = 640, kHeight = 480;

bench::BenchFrame& frame() {
    static bench::BenchFrame f(kWidth, kHeight);
    return f;
}

struct Workload {
    std::vector<std::unique_ptr<host::Polygon>> triangles;
    uint64_t pixels = 0;
};

// Triangles of about `size` pixels across, in the orientation the rasterizers accept.
void addTriangles(Workload& w, std::mt19937& rng, MaterialRecord* material, int count, double size) {
    // The centre range needs size to be at most the frame height. At size 440, cy lies in 220..260
    // and a corner at most 220 away, so y stays within 0..480 and the clamp trims only the last
    // pixel.
    std::uniform_real_distribution<double> unit(0, 1), light(4, 31.9), depth(12, 99), z(1, 60000);
    // made advances only when a triangle covers pixels. One that covers none in either order is
    // dropped and new corners are drawn, so the set ends with exactly count triangles.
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
        // Tries both windings, since only one of them yields covered pixels. The second try draws
        // three new light values from rng, so a change in what counts as covered shifts every
        // later triangle of the seeded sequence.
        for (int order = 0; order < 2; ++order) {
            auto polygon = host::makePolygon(material, v, light(rng), light(rng), light(rng));
            if (const uint64_t covered = bench::coveredPixels(*polygon)) {
                // Counted here once, at build time; the reported speed relies on this sum matching
                // the triangles kept in the list.
                w.pixels += covered;
                w.triangles.push_back(std::move(polygon));
                ++made;
                break;
            }
            std::swap(v[1], v[2]);
        }
    }
}

// `pairs` pairs of triangles that cover the whole frame, with view depths and texture coordinates
// that differ from pair to pair (the perspective members see planes receding in both directions).
void addFullFrames(Workload& w, std::mt19937& rng, MaterialRecord* material, int pairs) {
    std::uniform_real_distribution<double> unit(0, 1), light(4, 31.9), depth(12, 99), z(1, 60000);
    const double corners[4][2] = {{0, 0}, {kWidth - 1.0, 0}, {kWidth - 1.0, kHeight - 1.0}, {0, kHeight - 1.0}};
    for (int made = 0; made < pairs; ++made) {
        host::VertexPlacement at[4];
        for (int k = 0; k < 4; ++k) {
            at[k].x = corners[k][0], at[k].y = corners[k][1];
            at[k].z = z(rng), at[k].u = unit(rng) * 4, at[k].v = unit(rng) * 4;
            at[k].red = light(rng), at[k].green = light(rng), at[k].blue = light(rng);
            at[k].viewDepth = static_cast<float>(depth(rng));
        }
        for (const auto& corner : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
            std::vector<host::VertexPlacement> v{at[corner[0]], at[corner[1]], at[corner[2]]};
            for (int order = 0; order < 2; ++order) {
                auto polygon = host::makePolygon(material, v, light(rng), light(rng), light(rng));
                if (const uint64_t covered = bench::coveredPixels(*polygon)) {
                    w.pixels += covered;
                    w.triangles.push_back(std::move(polygon));
                    break;
                }
                std::swap(v[1], v[2]);
            }
        }
    }
}

struct Workloads {
    std::unique_ptr<host::Material> large = host::makeTexturedMaterial(128, bench::benchTexel, 0, 160);
    std::unique_ptr<host::Material> small = host::makeTexturedMaterial(16, bench::benchTexel, RenderSmallTexture, 160);
    Workload mixed, big, full, smallTriangles;
    Workloads() {
        std::mt19937 rng(640480);
        frame();
        addTriangles(mixed, rng, &large->record, 4000, 10);
        addTriangles(mixed, rng, &large->record, 400, 70);
        addTriangles(mixed, rng, &large->record, 10, 420);
        addTriangles(big, rng, &large->record, 40, 440);
        addFullFrames(full, rng, &large->record, 4);
        addTriangles(smallTriangles, rng, &large->record, 20000, 24);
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
    bench::BenchFrame& f = frame();
    f.install();  // the dispatch and busy-frame benchmarks install frames of their own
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

// Collects the speed of every run to print the SIMD / reference ratios at the end.
// Colours only on a terminal, so that a saved run reads as plain text.
struct RatioReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> speed;  // name -> Mpix/s
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("Mpix/s");
            // function_name is the name as registered, without the minimum-time suffix the library
            // adds to the full name; the lookups by "member/mixed" depend on that. The counter
            // already holds the finished rate here.
            if (it != run.counters.end()) speed[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// A figure of the tables, or "-" for a benchmark the filter left out (0).
std::string cell(double value, const char* format) {
    if (value == 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The speed of every perspective member beside its affine counterpart (the member of the same
// name after "Persp"), on every workload.
void printPerspectiveBesideAffine(const RatioReporter& reporter) {
    std::printf("\nperspective members beside their affine counterparts (Mpix/s)\n");
    std::printf("%-32s %9s %9s %9s   %-32s %9s %9s %9s\n", "member", "mixed", "large", "full", "affine counterpart",
                "mixed", "large", "full");
    auto speed = [&](const std::string& name, const char* set) {
        auto it = reporter.speed.find(name + "/" + set);
        return it == reporter.speed.end() ? 0.0 : it->second;
    };
    for (const kx::Member& m : kx::Members) {
        if (m.features.projection == kx::Projection::Affine) continue;
        const std::string name(m.name), affine = "Affine" + name.substr(5);
        std::printf("%-32s %9s %9s %9s   %-32s %9s %9s %9s\n", name.c_str(), cell(speed(name, "mixed"), "%.1f").c_str(),
                    cell(speed(name, "large"), "%.1f").c_str(), cell(speed(name, "full"), "%.1f").c_str(),
                    affine.c_str(), cell(speed(affine, "mixed"), "%.1f").c_str(),
                    cell(speed(affine, "large"), "%.1f").c_str(), cell(speed(affine, "full"), "%.1f").c_str());
    }
}

}  // namespace

int runPerspectiveAccuracy();

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--accuracy") return runPerspectiveAccuracy();
    Workloads& w = workloads();
    std::printf("workload mixed: %zu triangles, %llu pixels; large: %zu triangles, %llu pixels; "
                "full: %zu triangles, %llu pixels\n",
                w.mixed.triangles.size(), static_cast<unsigned long long>(w.mixed.pixels), w.big.triangles.size(),
                static_cast<unsigned long long>(w.big.pixels), w.full.triangles.size(),
                static_cast<unsigned long long>(w.full.pixels));
    const std::pair<const char*, const Workload*> sets[] = {
        {"mixed", &w.mixed}, {"large", &w.big}, {"full", &w.full}, {"small", &w.smallTriangles}};
    std::vector<std::string> packed;
    for (const auto& [setName, set] : sets) {
        for (int i = 0; i < kx::kMemberCount; ++i) {
            const kx::Member& m = kx::Members[i];
            MaterialRecord* material = m.features.texture == kx::TextureSize::Texels16 ? &w.small->record : &w.large->record;
            const bool depth = m.features.usesDepth();
            const std::string name = std::string(m.name) + "/" + setName;
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                runRasterizer(s, kx::memberEntry(kx::MemberId(i)), *set, depth, material);
            })->Unit(benchmark::kMillisecond)->MinTime(0.2);
            // Members with an AVX2 form (taken by the tables where the processor has it): the SSE2
            // form too, for the two side by side in one run.
            const kx::FamilyEntries* sse2 = m.features.span == kx::SpanFamily::Scalar         ? &kx::ScalarSse2Entries
                                            : m.features.span == kx::SpanFamily::Packed       ? &kx::PackedSse2Entries
                                            : m.features.span == kx::SpanFamily::PerspStaging ? &kx::PerspStagingSse2Entries
                                            : m.features.span == kx::SpanFamily::PerspSmall   ? &kx::PerspSmallSse2Entries
                                                                                              : nullptr;
            if (sse2 && kx::ChosenRowLanes == kx::RowLanes::Avx2)
                benchmark::RegisterBenchmark((name + "/sse2").c_str(), [=](benchmark::State& s) {
                    runRasterizer(s, sse2->entry[i], *set, depth, material);
                })->Unit(benchmark::kMillisecond)->MinTime(0.2);
            if (kx::memberReferenceEntry(kx::MemberId(i)) != kx::memberEntry(kx::MemberId(i))) {
                benchmark::RegisterBenchmark((name + "/reference").c_str(), [=](benchmark::State& s) {
                    runRasterizer(s, kx::memberReferenceEntry(kx::MemberId(i)), *set, depth, material);
                })->Unit(benchmark::kMillisecond)->MinTime(0.2);
                if (setName == std::string("mixed")) packed.emplace_back(m.name);
            }
        }
        for (int i = 0; i < kx::kSolidMemberCount; ++i) {
            const kx::SolidMember& m = kx::SolidMembers[i];
            const std::string name = std::string(m.name) + "/" + setName;
            MaterialRecord* material = &w.large->record;
            const PrimitiveFn renderer = kx::SolidRenderers[i];
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
                runFiller(s, renderer, *set, m.features.usesDepth(), material);
            })->Unit(benchmark::kMillisecond)->MinTime(0.2);
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    printPerspectiveBesideAffine(reporter);
    std::printf("\nSIMD / reference speed of the packed members\n");
    std::printf("%-32s %10s %10s\n", "member", "mixed", "large");
    std::vector<std::string> misses;
    int checked = 0;
    for (const std::string& name : packed) {
        double ratio[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const std::string base = name + "/" + sets[k].first;
            auto simd = reporter.speed.find(base), ref = reporter.speed.find(base + "/reference");
            if (simd != reporter.speed.end() && ref != reporter.speed.end() && ref->second > 0)
                ratio[k] = simd->second / ref->second;
        }
        if (ratio[1] != 0) ++checked;
        if (ratio[1] != 0 && ratio[1] < 1.5)
            misses.push_back(name + " is " + cell(ratio[1], "%.2f") + " times its reference on the large workload");
        std::printf("%-32s %10s %10s\n", name.c_str(), cell(ratio[0], "%.2fx").c_str(), cell(ratio[1], "%.2fx").c_str());
    }
    std::printf("(- : not run with this filter)\n");
    if (checked == 0)
        std::printf("no packed member ran on the large workload: no ratio checked\n");
    else if (misses.empty())
        std::printf("every packed member run on the large workload (%d of %zu) is at least 1.5 times its reference\n",
                    checked, packed.size());
    for (const std::string& m : misses) std::printf("MISSED: %s, below 1.5\n", m.c_str());
    const bool allFast = misses.empty();
    benchmark::Shutdown();
    kx::engine = nullptr;
    return allFast ? 0 : 1;
}
