// Undo snapshots at two sizes ten times apart, with the growth exponent of
// the time: one edit recorded (RecordEdit: the compare with the current
// snapshot and the copy) on sketches of 115,000 and 1,150,000 points, the
// sizes of a 5 MB and a 50 MB sketch file. The counters show the steps the
// ring keeps and the memory it holds after a hundred such edits, within its
// bound.
//
//   bench_UndoBench [--benchmark_repetitions=N]

#include "bench/BenchScaling.h"
#include "sketch/WSketch.h"
#include "sketch/WUndoHistory.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void RecordEdits(benchmark::State& state)
{
    const int32_t n = int32_t(state.range(0));
    WSketch sketch;
    WUndoHistory history;
    sketch.StartUndoHistory(&history);
    if (!sketch.EnsureCapacity(n)) {
        state.SkipWithError("no memory for the sketch");
        return;
    }
    sketch.PointCount = n;
    for (int32_t i = 0; i < n; ++i) {
        WSketchPoint& p = sketch.Points[i];
        p.Position = {float(i % 1000), float(i / 1000), std::sin(float(i))};
        p.HandleIn = p.HandleOut = p.Position;
        p.Kind = i % 100 == 0 ? Move : Line;
    }
    // The ring filled first, so that every timed record lets a snapshot go.
    float x = 0.0f;
    for (int i = 0; i < 100; ++i) {
        sketch.Points[n / 2].Position.x = x += 1.0f;
        sketch.RecordEdit();
    }
    for (auto _ : state) {
        sketch.Points[n / 2].Position.x = x += 1.0f;
        sketch.RecordEdit();
    }
    state.counters["size"] = n;
    state.counters["steps"] = history.UndoLevels;
    state.counters["held_MB"] = double(history.HeldBytes()) / (1 << 20);
    state.counters["bound_MB"] = double(history.MemoryBound) / (1 << 20);
}
BENCHMARK(RecordEdits)->Arg(115000)->Arg(1150000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return RunScalingBenchmarks(argc, argv);
}
