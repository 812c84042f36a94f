// The whole Open of a sketch EPS file (LoadSketchFile: read, import,
// clean-up, sizing, the first undo snapshot) at two sizes ten times apart,
// with the growth exponent of its time:
//   OpenSketchEps      our writer's layout (2D stroked curves of 100 points),
//                      5 MB and 50 MB
//   OpenShortLines     alternating short lines, 4 MB and 40 MB
//   ReadEpsPath        the reader alone on the writer's layout
//
//   bench_OpenBench [--benchmark_repetitions=N]   files go to the temporary folder

#include "bench/BenchEps.h"
#include "bench/BenchOpen.h"
#include "bench/BenchScaling.h"
#include "files/EpsReader.h"
#include "files/SketchImport.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WUndoHistory.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using MakeFile = bool (*)(const std::string&, size_t);

std::string File(const char* stem, MakeFile make, size_t megabytes)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / (std::string(stem) + "-" + std::to_string(megabytes) + "mb.eps"))
            .string();
    if (!std::filesystem::exists(path) && !make(path, megabytes))
        return std::string();
    return path;
}

// A sketch and history fresh from start-up for every open, as a user meets
// it; taking them down again is not timed.
void Open(benchmark::State& state, const std::string& path)
{
    if (path.empty()) {
        state.SkipWithError("cannot write the benchmark file");
        return;
    }
    const MString p = MString::FromUtf8(path);
    WSettings settings;
    const int32_t points = TimeOpens(state, p);
    state.counters["points"] = points;
    state.counters["size"] = double(std::filesystem::file_size(path));
}

void OpenSketchEps(benchmark::State& state)
{
    Open(state, File("qx-bench-open", MakeEps, size_t(state.range(0))));
}
BENCHMARK(OpenSketchEps)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void OpenShortLines(benchmark::State& state)
{
    Open(state, File("qx-bench-short-lines", MakeShortLinesEps, size_t(state.range(0))));
}
BENCHMARK(OpenShortLines)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void ReadEpsPathAlone(benchmark::State& state)
{
    const std::string path = File("qx-bench-open", MakeEps, size_t(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("cannot write the benchmark file");
        return;
    }
    const MString p = MString::FromUtf8(path);
    int32_t elements = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(elements = ReadEpsPath(p).ElementCount);
    state.counters["elements"] = elements;
    state.counters["size"] = double(std::filesystem::file_size(path));
}
BENCHMARK(ReadEpsPathAlone)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunScalingBenchmarks(argc, argv);
}
