// The polygon dispatcher's cost per polygon on tiny textured triangles (a few pixels each), where
// the per-polygon work (the texture check, the table look-up, the fan split) weighs most.
//
//   build/linux/kx_bench --benchmark_filter=DispatchTinyTriangles
//   valgrind --tool=callgrind --toggle-collect='kx::dispatchPolygon*' build/linux/kx_bench
//       --benchmark_filter=DispatchTinyTriangles/iterations:1   (instructions per polygon: total / 10000)
#include <benchmark/benchmark.h>

#include <random>

#include "bench/bench_frame.h"
#include "primitives/renderers.h"

namespace {

void dispatchTiny(benchmark::State& state) {
    bench::BenchFrame frame(640, 480);
    auto material = host::makeTexturedMaterial(128, [](int32_t u, int32_t v) -> uint16_t { return uint16_t((u * 37 + v) | 1); });
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(4, 630), y(4, 470);
    std::vector<std::unique_ptr<host::Polygon>> scene;
    for (int i = 0; i < 10000; ++i) {
        const double px = x(rng), py = y(rng);
        scene.push_back(host::makePolygon(&material->record, {{px, py, 50, 0, 0}, {px + 1, py + 3, 50, 0, 1},
                                                              {px + 3, py + 1, 50, 1, 0}}));
    }
    for (auto _ : state)
        for (auto& polygon : scene) kx::DispatchTable1(polygon->record(), 0);
    state.SetItemsProcessed(state.iterations() * int64_t(scene.size()));
}

BENCHMARK(dispatchTiny)->Name("DispatchTinyTriangles")->Unit(benchmark::kMicrosecond);
BENCHMARK(dispatchTiny)->Name("DispatchTinyTriangles")->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
