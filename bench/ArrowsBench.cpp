// A run of the Arrows generator on a large picture: 250 arrows asked for
// along the outline of a 2048 x 1024 picture holding a ring of blobs (some
// 6000 outline samples), and the distance tests of one candidate against
// that outline and 100 placed arrows, indexed and scanned pair by pair.
//
//   bench_ArrowsBench [--benchmark_filter=...]

#include "common/MRandom.h"
#include "tools/WArrowsGenerator.h"
#include "tools/WPathBitmap.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// The picture goes through a temporary PNG because Load takes a path. A failed save or load
// aborts, so callers get a loaded shape.
std::unique_ptr<WPathBitmap> LoadBlobs()
{
    QImage image(2048, 1024, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 2048; ++x)
            for (int k = 0; k < 12; ++k) {
                // 0.5235988 is pi / 6, so the 12 centres lie 30 degrees apart on an ellipse: k = 0
                // gives (1724, 512), k = 3 about (1024, 842). At radius 110 the blobs stay clear
                // of the picture's edges, while k = 0 and k = 1, about 190 pixels apart, overlap.
                const float a = float(k) * 0.5235988f;
                const float cx = 1024.0f + 700.0f * std::cos(a), cy = 512.0f + 330.0f * std::sin(a);
                const float dx = float(x) - cx, dy = float(y) - cy;
                if (dx * dx + dy * dy < 110.0f * 110.0f) {
                    image.setPixel(x, y, 0xFFFFFFFFu);
                    break;
                }
            }
    const std::string path = (std::filesystem::temp_directory_path() / "qx_arrows_bench.png").string();
    if (!image.save(QString::fromStdString(path), "PNG"))
        std::abort();
    auto shape = std::make_unique<WPathBitmap>();
    if (!shape->Load(MString::FromUtf8(path), MRect{0, 0, 800, 600}, 0.6f))
        std::abort();
    std::filesystem::remove(path);
    return shape;
}

WPathBitmap& Shape()
{
    static std::unique_ptr<WPathBitmap> shape = LoadBlobs();
    return *shape;
}

void Generate(benchmark::State& state)
{
    WArrowsParameters p;
    p.Strings = int32_t(state.range(0));
    p.Radius = 3;
    MVector<WArrow> arrows;
    int32_t count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GenerateArrows(p, &Shape(), 7, {}, arrows, count));
        // Overwritten by each iteration, so the report shows the last run's count beside the
        // number asked for.
        state.counters["arrows"] = float(count);
    }
    state.counters["samples"] = float(Shape().sampleCount);
}
BENCHMARK(Generate)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond);

// Candidates leaving the outline straight out, and 100 placed arrows.
struct Scene
{
    std::vector<WArrow> placed, candidates;
};

Scene MakeScene()
{
    const WPathBitmap& s = Shape();
    Scene scene;
    // Reseeding here gives both collision benchmarks the same scene, so their times compare.
    RandomSeed = 3;
    for (int i = 0; i < 300; ++i) {
        const WPathSample& q = s.samples[RandomInt(s.sampleCount)];
        WArrow a;
        // Five points 40 apart along the normal: k = 0 is the outline sample itself at z = 0, k =
        // 4 lies 160 out at z = 40.
        for (int k = 0; k < 5; ++k)
            a.points[k] = {q.x + q.normalX * 40.0f * float(k), q.y + q.normalY * 40.0f * float(k), 10.0f * float(k)};
        (i < 100 ? scene.placed : scene.candidates).push_back(a);
    }
    return scene;
}

void CollisionIndexed(benchmark::State& state)
{
    const Scene scene = MakeScene();
    // Filled before the loop, so the time covers the queries and not the building of the index.
    WArrowCollision collision(&Shape(), 4.0f);
    for (const WArrow& a : scene.placed)
        collision.Add(a);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(collision.Collides(scene.candidates[i++ % scene.candidates.size()]));
}
BENCHMARK(CollisionIndexed)->Unit(benchmark::kMicrosecond);

// The rules read plainly: every pair of points.
void CollisionPairByPair(benchmark::State& state)
{
    const Scene scene = MakeScene();
    const WPathBitmap& s = Shape();
    // Squared distance limit: 64 is 8 * 8, twice the 4.0 given to WArrowCollision, and saves a
    // square root per pair.
    const float bb = 64.0f;
    std::vector<std::vector<MPoint3>> placedPoints;
    for (const WArrow& q : scene.placed) {
        placedPoints.emplace_back();
        for (int m = 0; m < 100; ++m)
            placedPoints.back().push_back(q.PointAt(float(m) / 99.0f));
    }
    // Returns at the first hit, so a candidate's cost depends on which rule catches it; one that
    // passes goes through all three loops.
    auto collides = [&](const WArrow& arrow) {
        MPoint3 a[100];
        for (int n = 0; n < 100; ++n)
            a[n] = arrow.PointAt(float(n) / 99.0f);
        auto d2 = [](const MPoint3& p, const MPoint3& q) {
            const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
            return dx * dx + dy * dy + dz * dz;
        };
        // Points fewer than 21 steps apart are not compared, since neighbours on one arrow are
        // close by nature. From n = 79 on the inner loop is empty.
        for (int n = 0; n < 100; ++n)
            for (int m = n + 21; m < 100; ++m)
                if (d2(a[n], a[m]) < bb)
                    return true;
        for (int n = 0; n < 100; ++n) {
            // A candidate starts on the outline, so points within 8 of its start skip both shape
            // tests; without this the start itself would count as a hit.
            if (!(d2(a[n], a[0]) > bb))
                continue;
            for (int k = 0; k < s.sampleCount; ++k) {
                const float dx = a[n].x - s.samples[k].x, dy = a[n].y - s.samples[k].y;
                if (dx * dx + dy * dy + a[n].z * a[n].z < bb)
                    return true;
            }
            // Catches points over the inside of a blob, where the nearest outline sample may be
            // far away. Height is scaled by unitsPerPixel before it is held against 12.
            if (std::fabs(a[n].z) * s.unitsPerPixel <= 12.0f && !s.IsOutside(a[n].x, a[n].y))
                return true;
        }
        // No exemption for the start here: a candidate rooted within 8 of a placed arrow's point
        // collides. A miss costs 100 * 100 * 100 distances.
        for (int n = 0; n < 100; ++n)
            for (const std::vector<MPoint3>& q : placedPoints)
                for (const MPoint3& r : q)
                    if (d2(a[n], r) < bb)
                        return true;
        return false;
    };
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(collides(scene.candidates[i++ % scene.candidates.size()]));
}
BENCHMARK(CollisionPairByPair)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt takes its own options out of argc and argv first, then the benchmark library parses what
    // is left.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
