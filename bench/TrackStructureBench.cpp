// The track structure of a long ride: sampling, smoothing, the supports'
// clearance search and the trees, files written to a temporary folder, at
// 2,000 and 20,000 points; prints the medians and the growth exponent.
// The rolling track places most supports at their first attempt; the tight
// helix leaves almost every candidate to fail its hundred attempts.
//
//   bench_TrackStructureBench [RUNS]   (default 3)

#include "common/MRandom.h"
#include "files/TrackStructure.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Seconds for one structure with all four files, the median of runs.
double Time(const WSketch& sketch, int runs, int32_t& trees)
{
    WSettings settings;
    settings.MaxLinesPerCurve = 100;
    settings.Smooth = 10;
    settings.TreeType = 1;
    const std::string folder = (std::filesystem::temp_directory_path() / "qx_track_bench").string();
    std::filesystem::create_directories(folder);
    auto p = [&](const char* n) { return MString::FromUtf8(folder + "/" + n); };
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        RandomSeed = 99;
        WTrackStructure record;
        const auto t = std::chrono::steady_clock::now();
        WriteTrackStructure(sketch, record, p("S.eps"), p("F.eps"), p("T.eps"), p("L.eps"));
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
        trees = record.TreeCount;
    }
    std::filesystem::remove_all(folder);
    return Median(times);
}

// About 10 units of track per point: a wide meander with hills.
MPoint3 Rolling(int i)
{
    const float t = float(i) * 0.01f;
    return MPoint3{float(i) * 6.0f, 40.0f + 25.0f * std::sin(t * 7.0f), 600.0f * std::sin(t)};
}

// Turns of radius 30 rising 6 per turn: every support meets the turn below.
MPoint3 Helix(int i)
{
    const float a = float(i) * 0.0628318f;
    return MPoint3{30.0f * std::cos(a), 20.0f + float(i) * 0.06f, 30.0f * std::sin(a)};
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const struct
    {
        const char* what;
        MPoint3 (*at)(int);
    } tracks[] = {{"rolling track", Rolling}, {"tight helix", Helix}};
    const int sizes[2] = {2000, 20000};
    for (const auto& track : tracks) {
        double seconds[2] = {};
        int32_t trees[2] = {};
        for (int s = 0; s < 2; ++s) {
            WSketch sketch;
            MakeTrack(sketch, sizes[s], track.at);
            seconds[s] = Time(sketch, runs, trees[s]);
        }
        std::printf("%-14s %6d points %9.1f ms (%4d trees)   %6d points %9.1f ms (%4d trees)   growth exponent %.2f\n",
                    track.what, sizes[0], seconds[0] * 1e3, trees[0], sizes[1], seconds[1] * 1e3, trees[1],
                    std::log(seconds[1] / seconds[0]) / std::log(double(sizes[1]) / double(sizes[0])));
    }
    return 0;
}
