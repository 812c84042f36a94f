// ReadEpsPath on a large sketch file: stroked curves of lines and cubics in
// the 2D form our own writer makes, which Ghostscript can run as well; and
// the whole Open of that file (LoadSketchFile: read, import, clean-up,
// sizing, the first undo snapshot) into a fresh sketch.
//
//   bench_EpsReaderBench                      generates a 50 MB file in /tmp
//   bench_EpsReaderBench --make-eps PATH [MB] writes the file and stops
//   bench_EpsReaderBench --make-short-lines PATH [MB]   the same with a file
//                                             of alternating short lines
//   QX_BENCH_EPS=PATH bench_EpsReaderBench    reads that file instead
//
// bench/eps-vs-gs times the same file against Ghostscript.

#include "bench/BenchEps.h"
#include "bench/BenchOpen.h"
#include "files/EpsReader.h"
#include "files/SketchImport.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WUndoHistory.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string BenchFile()
{
    if (const char* env = std::getenv("QX_BENCH_EPS"))
        return env;
    std::string path = (std::filesystem::temp_directory_path() / "qx-bench-50mb.eps").string();
    if (!std::filesystem::exists(path) && !MakeEps(path, 50))
        return std::string();
    return path;
}

// Reads the benchmark file with the given number of splitting threads
// (-1: as ReadEpsPath chooses, 0: single-threaded).
void ReadWithThreads(benchmark::State& state, int threads)
{
    std::string path = BenchFile();
    if (path.empty()) {
        state.SkipWithError("cannot write the benchmark file");
        return;
    }
    MString p = MString::FromUtf8(path);
    int64_t bytes = int64_t(std::filesystem::file_size(path));
    int32_t elements = 0;
    for (auto _ : state) {
        MEpsPath result = ReadEpsPath(p, threads);
        elements = result.ElementCount;
        benchmark::DoNotOptimize(elements);
    }
    state.counters["elements"] = elements;
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ReadEpsPath(benchmark::State& state)
{
    ReadWithThreads(state, -1);
}
BENCHMARK(BM_ReadEpsPath)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the Open command does with the file, as a user meets it: a sketch
// and history fresh from start-up (no arrays already grown by a previous
// open). Taking them down again is not timed.
void BM_OpenSketch(benchmark::State& state)
{
    std::string path = BenchFile();
    if (path.empty()) {
        state.SkipWithError("cannot write the benchmark file");
        return;
    }
    const MString p = MString::FromUtf8(path);
    WSettings settings;
    const int32_t points = TimeOpens(state, p);
    state.counters["points"] = points;
}
BENCHMARK(BM_OpenSketch)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The floor in process: the file's bytes read into memory, nothing more.
void BM_ReadBytes(benchmark::State& state)
{
    std::string path = BenchFile();
    if (path.empty()) {
        state.SkipWithError("cannot write the benchmark file");
        return;
    }
    const int64_t bytes = int64_t(std::filesystem::file_size(path));
    for (auto _ : state) {
        std::unique_ptr<char[]> data(new char[size_t(bytes)]);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f || std::fread(data.get(), 1, size_t(bytes), f) != size_t(bytes))
            state.SkipWithError("cannot read the benchmark file");
        if (f)
            std::fclose(f);
        benchmark::DoNotOptimize(data.get());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with a given number of splitting threads (0: single-threaded).
void BM_ReadEpsPathThreads(benchmark::State& state)
{
    ReadWithThreads(state, int(state.range(0)));
}
BENCHMARK(BM_ReadEpsPathThreads)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const bool shortLines = argc >= 3 && std::strcmp(argv[1], "--make-short-lines") == 0;
    if (argc >= 3 && (shortLines || std::strcmp(argv[1], "--make-eps") == 0)) {
        size_t mb = 50;
        if (argc >= 4)
            std::from_chars(argv[3], argv[3] + std::strlen(argv[3]), mb);
        return (shortLines ? MakeShortLinesEps : MakeEps)(argv[2], mb ? mb : 50) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
