#pragma once
// Runs each operation at two sizes about ten times apart and prints, after the
// usual table, how its time grows with its size: the exponent k of
// time ~ size^k between the two (1 is linear, 2 the square).
//
// A benchmark gives its size through the counter "size" (points, bytes,
// elements: whatever the operation grows with); the runs of one benchmark
// family (the name before the first '/') are paired smallest to largest.
// The times are the medians of the repetitions when there are any
// (--benchmark_repetitions=N), else the mean of the iterations.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class ScalingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median")
                continue;
            const std::string name = run.run_name.function_name;
            auto size = run.counters.find("size");
            if (size == run.counters.end())
                continue;
            Point& p = points_[name][run.run_name.args];
            // A median replaces the single runs it came from.
            if (aggregate || !p.fromMedian) {
                p.size = size->second.value;
                p.seconds = run.GetAdjustedRealTime() / Unit(run.time_unit);
                p.fromMedian = aggregate;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-34s %14s %12s %14s %12s %9s\n", "growth", "small size", "time", "large size", "time",
                    "exponent");
        for (const auto& [name, byArgs] : points_) {
            std::vector<Point> p;
            for (const auto& [args, point] : byArgs)
                p.push_back(point);
            if (p.size() < 2)
                continue;
            std::sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.size < b.size; });
            const Point& a = p.front();
            const Point& b = p.back();
            const double k = std::log(b.seconds / a.seconds) / std::log(b.size / a.size);
            std::printf("%-34s %14.0f %10.1fms %14.0f %10.1fms %9.2f\n", name.c_str(), a.size, a.seconds * 1e3,
                        b.size, b.seconds * 1e3, k);
        }
        std::fflush(stdout);
    }

private:
    struct Point
    {
        double size = 0;
        double seconds = 0;
        bool fromMedian = false;
    };
    static double Unit(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e9;
        case benchmark::kMicrosecond:
            return 1e6;
        case benchmark::kMillisecond:
            return 1e3;
        default:
            return 1.0;
        }
    }
    std::map<std::string, std::map<std::string, Point>> points_;
};

int RunScalingBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ScalingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace
