// The nearest segment that Insert point looks for, over the first 10,000
// and then all 100,000 points of the benchmark sketch drawn a hundred times as
// large (segments of 150 to 750 units, sampled 304 to 1000 times each in world
// units), at three zooms: the whole sketch in the window, the default zoom,
// and zoomed far out. Prints
// the median of a set of mouse positions at each size and the growth
// exponent beside them.
//
//   bench_NearestSegmentBench [RUNS]   (default 5)

#include "bench/BenchSketch.h"
#include "sketch/WSketch.h"
#include "sketch/WSketchPick.h"
#include "sketch/WView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Seconds for one search, the median over runs of a few mouse positions.
double Time(const WSketch& sketch, int runs)
{
    const float spots[][2] = {{800, 500}, {100, 100}, {1500, 900}, {812.5f, 497.25f}};
    std::vector<double> times;
    float sink = 0.0f;
    for (int r = 0; r < runs; ++r)
        for (const auto& spot : spots) {
            WSegmentSplit split;
            const auto t = std::chrono::steady_clock::now();
            sink += sketch.NearestSegment(spot[0], spot[1], split);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
        }
    if (sink == 12345.0f)
        std::puts("");
    return Median(times);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<WSketchPoint> all = MakeSketch();
    for (WSketchPoint& p : all) {
        p.Position = p.Position * 100.0f;
        p.HandleIn = p.HandleIn * 100.0f;
        p.HandleOut = p.HandleOut * 100.0f;
    }
    WView view;
    view.SetClientSize(1600, 1000, 1.0f);
    struct Zoom
    {
        const char* what;
        float zoom;
    } zooms[] = {{"whole sketch in view", 150.0f}, {"default zoom", 0.2f}, {"zoomed far out", 20000.0f}};
    const int sizes[2] = {10000, int(all.size())};
    for (const Zoom& z : zooms) {
        double seconds[2] = {};
        for (int s = 0; s < 2; ++s) {
            WSketch sketch;
            Load(sketch, std::vector<WSketchPoint>(all.begin(), all.begin() + sizes[s]));
            view.Centre = {100000.0f, 60000.0f, 0.0f};
            view.Zoom = z.zoom;
            view.UpdateTransform();
            seconds[s] = Time(sketch, runs);
        }
        std::printf("%-22s %6d points %9.3f ms   %6d points %9.3f ms   growth exponent %.2f\n", z.what, sizes[0],
                    seconds[0] * 1e3, sizes[1], seconds[1] * 1e3,
                    std::log(seconds[1] / seconds[0]) / std::log(double(sizes[1]) / double(sizes[0])));
    }
    return 0;
}
