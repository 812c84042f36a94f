// The Spaghetti generator on a large picture: a whole run of 100 strings of
// up to 1000 curves with collision detection, and the taken-sample marking
// by its grid beside a scan of every sample.
//
//   bench_SpaghettiBench [--benchmark_filter=...]

#include "common/MRandom.h"
#include "tools/WPathBitmap.h"
#include "tools/WSpaghettiGenerator.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// A 1024 x 1024 picture of a ring with a wavy outer edge.
std::unique_ptr<WPathBitmap> Picture()
{
    QImage image(1024, 1024, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            const float dx = float(x) - 512.0f, dy = float(y) - 512.0f;
            const float r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
            // The outer edge swings between 360 and 480 in nine waves, so the ring stays at least
            // 31 pixels inside the picture and has two closed outlines, the inner one at radius
            // 150.
            if (r > 150.0f && r < 420.0f + 60.0f * std::sin(a * 9.0f))
                image.setPixel(x, y, 0xFFFFFFFFu);
        }
    const std::string path = (std::filesystem::temp_directory_path() / "qx_spaghetti_bench.png").string();
    image.save(QString::fromStdString(path), "PNG");
    auto picture = std::make_unique<WPathBitmap>();
    if (!picture->Load(MString::FromUtf8(path), MRect{0, 0, 1024, 1024}, 1.0f))
        std::abort();
    std::filesystem::remove(path);
    return picture;
}

const WPathBitmap& Shape()
{
    // Built on the first call and shared by the benchmarks after it.
    static const std::unique_ptr<WPathBitmap> shape = Picture();
    return *shape;
}

void BM_Run(benchmark::State& state)
{
    // Fetched before the loop, so drawing and loading the picture is not timed.
    const WPathBitmap& shape = Shape();
    WSpaghettiRunHooks hooks;
    for (auto _ : state) {
        WSpaghettiParameters p;
        p.Strings = 100;
        p.CurvesPerString = 1000;
        p.CollisionDetection = state.range(0) != 0;
        p.Radius = 0.5f;
        // A new vector per iteration, so each run starts empty and pays for its own growth.
        MVector<WSpaghettiCurve> curves;
        int32_t count = 0;
        GenerateSpaghetti(p, &shape, 7, hooks, curves, count);
        state.counters["curves"] = float(count);
    }
    state.counters["samples"] = float(shape.sampleCount);
}
BENCHMARK(BM_Run)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Marking 2000 taken samples and their neighbours within the radius.
void BM_MarkGrid(benchmark::State& state)
{
    const WPathBitmap& shape = Shape();
    const float radius = float(state.range(0));
    for (auto _ : state) {
        // Marks pile up in this object, so each iteration needs a new one; its construction is
        // part of the time.
        WSpaghettiUsedSamples used(&shape, radius, true);
        // The same seed as in BM_MarkPlainScan, set again per iteration, so both mark around the
        // same 2000 draws.
        RandomSeed = 3;
        for (int n = 0; n < 2000; ++n)
            used.ExcludeNearbySamples(RandomInt(shape.sampleCount));
        benchmark::DoNotOptimize(used.IsUsed(0));
    }
}
BENCHMARK(BM_MarkGrid)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_MarkPlainScan(benchmark::State& state)
{
    const WPathBitmap& shape = Shape();
    // Squared once so the scan needs no roots: 2 becomes 4 and 10 becomes 100.
    const float rr = float(state.range(0)) * float(state.range(0));
    for (auto _ : state) {
        std::vector<uint8_t> used(size_t(shape.sampleCount), 0);
        RandomSeed = 3;
        for (int n = 0; n < 2000; ++n) {
            const WPathSample& c = shape.samples[RandomInt(shape.sampleCount)];
            // No early exit: each draw walks the full outline, which makes 2000 * sampleCount
            // distance tests per iteration.
            for (int32_t j = 0; j < shape.sampleCount; ++j) {
                const float dx = shape.samples[j].x - c.x, dy = shape.samples[j].y - c.y;
                // The limit is inclusive, and the drawn sample marks itself at distance 0. With
                // radius 10, an offset of (6, 8) gives 100 and is marked, while (7, 8) gives 113
                // and is not.
                if (dx * dx + dy * dy <= rr)
                    used[size_t(j)] = 1;
            }
        }
        benchmark::DoNotOptimize(used.data());
    }
}
BENCHMARK(BM_MarkPlainScan)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
