// The built-in tracer on a 2048 x 2048 picture with detailed outlines: the
// mask build (LoadImage) and the trace, and the two together.

#include "bench/TracePicture.h"
#include "common/MTracer.h"

#include <benchmark/benchmark.h>

namespace {

const MImage& BenchPicture()
{
    static const MImage picture = tracebench::Picture(tracebench::Bits());
    return picture;
}

void BM_TraceLoadAndTrace(benchmark::State& state)
{
    int polygons = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MImage copy(BenchPicture());
        state.ResumeTiming();
        MTracer tracer;
        tracer.quality = 2;
        tracer.LoadImage(copy);
        tracer.Trace();
        polygons = 0;
        for (int k = 0; k < tracer.polygonCount; ++k)
            polygons += tracer.polygons[k] ? 1 : 0;
        benchmark::DoNotOptimize(polygons);
    }
    state.counters["polygons"] = polygons;
}
BENCHMARK(BM_TraceLoadAndTrace)->Unit(benchmark::kMillisecond);

void BM_TraceOnly(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        MImage copy(BenchPicture());
        MTracer tracer;
        tracer.quality = 2;
        tracer.LoadImage(copy);
        state.ResumeTiming();
        tracer.Trace();
        benchmark::DoNotOptimize(tracer.polygonCount);
    }
}
BENCHMARK(BM_TraceOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
