// The built-in tracer on a 2048 x 2048 picture with detailed outlines: the
// mask build (LoadImage) and the trace, and the trace alone; beside them
// potrace's library on the same bitmap when it is installed. At the end the
// ratios of the built-in figures to potrace's, measured in the same run, and
// a hash of every traced point (the same on every run of the same code).

#include "bench/TracePicture.h"
#include "common/tracing/MTracer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#if defined(QX_HAVE_POTRACELIB)
#include <potracelib.h>

#include <climits>
#include <vector>
#endif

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
        polygons = tracebench::CountTrace(tracer).polygons;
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

#if defined(QX_HAVE_POTRACELIB)
// The external tracer on the same bitmap, in process: what the built-in
// trace is measured against.
void BM_PotraceLibrary(benchmark::State& state)
{
    const std::vector<unsigned char> bits = tracebench::Bits();
    constexpr int wordBits = int(sizeof(potrace_word) * CHAR_BIT);
    const int dy = (tracebench::Side + wordBits - 1) / wordBits;
    std::vector<potrace_word> map(size_t(dy) * tracebench::Side, 0);
    for (int y = 0; y < tracebench::Side; ++y)
        for (int x = 0; x < tracebench::Side; ++x)
            if (bits[size_t(y) * tracebench::Side + x])
                map[size_t(y) * dy + x / wordBits] |= potrace_word(1) << (wordBits - 1 - x % wordBits);
    potrace_bitmap_t bitmap{tracebench::Side, tracebench::Side, dy, map.data()};
    potrace_param_t* param = potrace_param_default();
    int paths = 0;
    for (auto _ : state) {
        potrace_state_t* traced = potrace_trace(param, &bitmap);
        paths = 0;
        for (potrace_path_t* p = traced ? traced->plist : nullptr; p; p = p->next)
            ++paths;
        potrace_state_free(traced);
        benchmark::DoNotOptimize(paths);
    }
    state.counters["polygons"] = paths;
    potrace_param_free(param);
}
BENCHMARK(BM_PotraceLibrary)->Unit(benchmark::kMillisecond);
#endif

// Reports as the console does and keeps each benchmark's real time per
// iteration (the median when runs are repeated).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration ? !times.count(name) || !repeated_.count(name) : median) {
                times[name] = run.GetAdjustedRealTime();
                if (median)
                    repeated_[name] = true;
            }
        }
    }

private:
    std::map<std::string, bool> repeated_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    MImage copy(BenchPicture());
    MTracer tracer;
    tracer.quality = 2;
    tracer.LoadImage(copy);
    tracer.Trace();
    const tracebench::TraceCount traced = tracebench::CountTrace(tracer);
    std::printf("traced: %d polygons, %ld points, hash %016llx\n", traced.polygons, traced.points,
                static_cast<unsigned long long>(tracebench::TraceHash(tracer)));
    const auto potrace = reporter.times.find("BM_PotraceLibrary");
    if (potrace == reporter.times.end() || potrace->second <= 0.0)
        return 0;
    for (const char* name : {"BM_TraceLoadAndTrace", "BM_TraceOnly"}) {
        const auto ours = reporter.times.find(name);
        if (ours != reporter.times.end())
            std::printf("%s / BM_PotraceLibrary = %.2f\n", name, ours->second / potrace->second);
    }
    return 0;
}
