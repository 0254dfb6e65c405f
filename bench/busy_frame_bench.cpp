// The busy frame: thousands of translucent scene primitives recorded into the DeferredQueue in one
// frame. Measures the recording alone (the replay that draws them is not timed), for the first
// busy frame (the queue grows from nothing) and for the next one (the storage is reused); the
// time per primitive should stay flat as the count grows.
//
//   build/linux/kx_bench --benchmark_filter=BusyFrame
#include <benchmark/benchmark.h>

#include <random>

#include "bench/bench_frame.h"
#include "primitives/deferred_queue.h"

namespace {

// `count` small translucent triangles spread over the frame, each its own record.
std::vector<std::unique_ptr<host::Polygon>> busyScene(MaterialRecord* material, int32_t count, int32_t width,
                                                      int32_t height) {
    std::mt19937 rng(count);
    std::uniform_real_distribution<double> x(4, width - 12), y(4, height - 12), z(10, 200);
    std::vector<std::unique_ptr<host::Polygon>> scene;
    for (int32_t i = 0; i < count; ++i) {
        const double px = x(rng), py = y(rng), pz = z(rng);
        scene.push_back(host::makePolygon(material, {{px, py, pz}, {px + 3, py + 8, pz}, {px + 8, py + 2, pz}}));
    }
    return scene;
}

void busyFrame(benchmark::State& state, bool firstFrame) {
    bench::BenchFrame frame(640, 480);
    auto material = host::makeMaterial(0x7BEF, 0, 96);
    const int32_t count = static_cast<int32_t>(state.range(0));
    auto scene = busyScene(&material->record, count, frame.width, frame.height);
    kx::queueRelease();
    for (auto _ : state) {
        for (auto& polygon : scene) kx::queueRecordSolidFlatTranslucent(polygon->record(), 0);
        state.PauseTiming();
        kx::replayIfPending();
        if (firstFrame) kx::queueRelease();
        state.ResumeTiming();
    }
    kx::queueRelease();
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["per_primitive"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BusyFrameFirst(benchmark::State& state) { busyFrame(state, true); }
void BusyFrameNext(benchmark::State& state) { busyFrame(state, false); }

BENCHMARK(BusyFrameFirst)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BusyFrameNext)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
