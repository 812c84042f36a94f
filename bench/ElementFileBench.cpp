// Opening an element file (LoadSketchFile on a .qs file: the lines read by
// the text file, each element built as the Element window builds it) at two
// sizes ten times apart, with the growth exponent of its time: 10,000 and
// 100,000 elements, straight lines and turns in turns (29 bytes a line), in
// 8-bit and in UTF-16.
//
//   bench_ElementFileBench [--benchmark_repetitions=N]   files go to the temporary folder

#include "bench/BenchOpen.h"
#include "bench/BenchScaling.h"
#include "files/SketchImport.h"
#include "sketch/WElement.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WUndoHistory.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string ElementFile(int64_t elements, bool utf16)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("qx-bench-elements-" + std::to_string(elements) + (utf16 ? "-utf16" : "") + ".qs"))
                                 .string();
    if (std::filesystem::exists(path))
        return path;
    std::string text = "Quandorexis\r\nMove 0 0 0 90\r\n";
    for (int64_t i = 0; i < elements; ++i)
        text += i % 2 ? "Element \"Turn\" 30 40 0 0\r\n" : "Element \"Straight line\" 30\r\n";
    std::ofstream f(path, std::ios::binary);
    if (utf16) {
        f << '\xFF' << '\xFE';
        for (char c : text)
            f << c << '\0';
    } else {
        f << text;
    }
    return f ? path : std::string();
}

void Open(benchmark::State& state, bool utf16)
{
    const std::string path = ElementFile(state.range(0), utf16);
    if (path.empty()) {
        state.SkipWithError("cannot write the benchmark file");
        return;
    }
    WSettings settings;
    WElement element;
    const int32_t points = TimeOpens(state, MString::FromUtf8(path));
    state.counters["points"] = points;
    state.counters["size"] = double(state.range(0));
}

void OpenElementFile(benchmark::State& state)
{
    Open(state, false);
}
BENCHMARK(OpenElementFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void OpenElementFileUtf16(benchmark::State& state)
{
    Open(state, true);
}
BENCHMARK(OpenElementFileUtf16)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunScalingBenchmarks(argc, argv);
}
