// The clean-up (WSketch::Cleanup, run on every open, save and trace) at two
// sizes ten times apart, with the growth exponent of its time:
//   CleanupStrokesFromOnePoint   two-point strokes all drawn out from one
//                                point, 10,000 and 100,000
//   CleanupCurves                curves of 100 points (the 100k-point
//                                sketch of the other benchmarks), 10,000
//                                and 100,000 points
//
//   bench_CleanupBench [--benchmark_repetitions=N]

#include "bench/BenchScaling.h"
#include "bench/BenchSketch.h"
#include "sketch/WSketch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

std::vector<WSketchPoint> StrokesFromOnePoint(int32_t strokes)
{
    std::vector<WSketchPoint> points;
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 214013u + 2531011u;
        return float((seed >> 16) & 0x7FFF) / 32767.0f;
    };
    for (int32_t i = 0; i < strokes; ++i) {
        WSketchPoint start;
        start.Position = {10.0f, 10.0f, 0.0f};
        start.Kind = Move;
        WSketchPoint end;
        const float a = 6.2831853f * next(), r = 5.0f + 95.0f * next();
        end.Position = {10.0f + r * std::cos(a), 10.0f + r * std::sin(a), 0.0f};
        end.Kind = Line;
        start.HandleIn = start.HandleOut = start.Position;
        end.HandleIn = end.HandleOut = end.Position;
        points.push_back(start);
        points.push_back(end);
    }
    return points;
}

void RunCleanup(benchmark::State& state, const std::vector<WSketchPoint>& points, double size)
{
    WSketch sketch;
    int32_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Load(sketch, points);
        state.ResumeTiming();
        sketch.Cleanup();
        kept = sketch.PointCount;
    }
    state.counters["kept"] = kept;
    state.counters["size"] = size;
}

void CleanupStrokesFromOnePoint(benchmark::State& state)
{
    const int32_t strokes = int32_t(state.range(0));
    RunCleanup(state, StrokesFromOnePoint(strokes), double(strokes));
}
BENCHMARK(CleanupStrokesFromOnePoint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

void CleanupCurves(benchmark::State& state)
{
    std::vector<WSketchPoint> points = MakeSketch();
    points.resize(size_t(state.range(0)));
    RunCleanup(state, points, double(points.size()));
}
BENCHMARK(CleanupCurves)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return RunScalingBenchmarks(argc, argv);
}
