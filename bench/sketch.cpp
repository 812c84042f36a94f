// The sketch operations that run on every edit and save, on a 100k-point
// sketch: recording an undo snapshot, the clean-up and the bounds.

#include "bench/BenchSketch.h"
#include "sketch/WSketch.h"
#include "sketch/WUndoHistory.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_RecordEditUnchanged(benchmark::State& state)
{
    WUndoHistory history;
    WSketch sketch;
    Load(sketch, MakeSketch());
    sketch.StartUndoHistory(&history);
    for (auto _ : state) {
        sketch.RecordEdit(); // compares every point, pushes nothing
        benchmark::DoNotOptimize(history.Current);
    }
    state.SetItemsProcessed(state.iterations() * sketch.PointCount);
}
BENCHMARK(BM_RecordEditUnchanged)->Unit(benchmark::kMicrosecond);

void BM_RecordEditLastPointMoved(benchmark::State& state)
{
    WUndoHistory history;
    WSketch sketch;
    Load(sketch, MakeSketch());
    sketch.StartUndoHistory(&history);
    float step = 1.0f;
    for (auto _ : state) {
        // The difference is found at the very end, then the whole sketch is copied.
        sketch.Points[sketch.PointCount - 1].Position.x += step;
        step = -step;
        sketch.RecordEdit();
        benchmark::DoNotOptimize(history.Current);
    }
    state.SetItemsProcessed(state.iterations() * sketch.PointCount);
}
BENCHMARK(BM_RecordEditLastPointMoved)->Unit(benchmark::kMicrosecond);

void BM_Cleanup(benchmark::State& state)
{
    const std::vector<WSketchPoint> points = MakeSketch();
    WSketch sketch;
    for (auto _ : state) {
        state.PauseTiming();
        Load(sketch, points);
        state.ResumeTiming();
        benchmark::DoNotOptimize(sketch.Cleanup());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_Cleanup)->Unit(benchmark::kMillisecond);

// 50000 two-point curves: the most curves a 100k-point sketch can hold, the
// worst case for the duplicate search.
void BM_CleanupManyCurves(benchmark::State& state)
{
    std::vector<WSketchPoint> points;
    for (int32_t c = 0; c < 50000; ++c) {
        WSketchPoint a, b;
        a.Position = {float(c % 250) * 3.0f, float(c / 250) * 3.0f, 0.0f};
        b.Position = a.Position + MPoint3{1.0f, 2.0f, 0.0f};
        a.HandleOut = a.Position + MPoint3{0.0f, 1.0f, 0.0f};
        b.HandleIn = b.Position + MPoint3{0.0f, -1.0f, 0.0f};
        a.Kind = Move;
        b.Kind = Curve;
        points.push_back(a);
        points.push_back(b);
    }
    WSketch sketch;
    for (auto _ : state) {
        state.PauseTiming();
        Load(sketch, points);
        state.ResumeTiming();
        benchmark::DoNotOptimize(sketch.Cleanup());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_CleanupManyCurves)->Unit(benchmark::kMillisecond);

void BM_GetBounds(benchmark::State& state)
{
    WSketch sketch;
    Load(sketch, MakeSketch());
    for (auto _ : state)
        benchmark::DoNotOptimize(sketch.GetBounds());
    state.SetItemsProcessed(state.iterations() * sketch.PointCount);
}
BENCHMARK(BM_GetBounds)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
