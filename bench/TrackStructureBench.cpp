// The track structure of a long ride: sampling, smoothing, the supports'
// clearance search and the trees, files written to a temporary folder.
// The rolling track places most supports at their first attempt; the tight
// helix leaves almost every candidate to fail its hundred attempts.
//
//   bench_TrackStructureBench [--benchmark_filter=...]

#include "common/MRandom.h"
#include "files/TrackStructure.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

// n straight points along a path given by f(i) -> position, rolled level.
template <typename F>
void MakeTrack(WSketch& sketch, int n, F f)
{
    sketch.PointCount = 0;
    if (!sketch.EnsureCapacity(n))
        std::abort();
    for (int i = 0; i < n; ++i) {
        WSketchPoint p;
        p.Position = f(i);
        p.HandleIn = p.HandleOut = p.Position;
        p.Kind = i == 0 ? Move : Line;
        sketch.Points[sketch.PointCount++] = p;
    }
    // Roll across the track so that up points up.
    for (int i = 0; i < n; ++i) {
        MPoint3 d = sketch.Points[i < n - 1 ? i + 1 : i].Position - sketch.Points[i > 0 ? i - 1 : i].Position;
        MPoint3 roll{d.z, 0.0f, -d.x};
        Normalise3(roll);
        sketch.Points[i].Roll = roll;
    }
}

void Run(benchmark::State& state, WSketch& sketch)
{
    WSettings settings;
    settings.MaxLinesPerCurve = 100;
    settings.Smooth = 10;
    settings.TreeType = 1;
    const std::string folder = (std::filesystem::temp_directory_path() / "qx_track_bench").string();
    std::filesystem::create_directories(folder);
    auto p = [&](const char* n) { return MString::FromUtf8(folder + "/" + n); };
    for (auto _ : state) {
        RandomSeed = 99;
        WTrackStructure record;
        benchmark::DoNotOptimize(WriteTrackStructure(sketch, record, p("S.eps"), p("F.eps"), p("T.eps"), p("L.eps")));
        state.counters["trees"] = float(record.TreeCount);
    }
    std::filesystem::remove_all(folder);
}

void RollingTrack(benchmark::State& state)
{
    WSketch sketch;
    // About 20000 units: a wide meander with hills, points 10 apart.
    MakeTrack(sketch, 2000, [](int i) {
        const float t = float(i) * 0.01f;
        return MPoint3{float(i) * 6.0f, 40.0f + 25.0f * std::sin(t * 7.0f), 600.0f * std::sin(t)};
    });
    Run(state, sketch);
}

void TightHelix(benchmark::State& state)
{
    WSketch sketch;
    // 20 turns of radius 30 rising 6 per turn: every support meets the turn below.
    MakeTrack(sketch, 2000, [](int i) {
        const float a = float(i) * 0.0628318f;
        return MPoint3{30.0f * std::cos(a), 20.0f + float(i) * 0.06f, 30.0f * std::sin(a)};
    });
    Run(state, sketch);
}

} // namespace

BENCHMARK(RollingTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(TightHelix)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
