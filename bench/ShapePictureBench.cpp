// Loading a large picture where the program shrinks it to 2048 a side: the
// generator tools' shape picture (`WPathBitmap::Load`: picture, mask,
// outline, samples) and the built-in tracer's load (`MTracer::LoadPicture`:
// the mask of Trace bitmap...). Two PNGs with transparency whose pixel
// counts are ten times apart (2590 and 8192 a side); each run prints its
// time, the process's peak memory rise and, at the end, the growth exponent
// log10(time at 8192 / time at 2590) of each operation.
//
//   bench_ShapePictureBench          makes the PNGs in /tmp first (slow once)

#include "common/tracing/MTracer.h"
#include "tools/WPathBitmap.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <malloc.h>
#include <string>

namespace {

constexpr int Small = 2590, Large = 8192;

// A coloured shape on a transparent ground: a disc with a hole, bars and
// a ring, so that both the outline and the reduced mask have work.
QImage MakePicture(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size, size);
    gradient.setColorAt(0, QColor(200, 40, 40));
    gradient.setColorAt(1, QColor(40, 40, 200));
    p.setBrush(gradient);
    p.setPen(Qt::NoPen);
    const double s = size / 100.0;
    QPainterPath disc;
    disc.addEllipse(QRectF(10 * s, 10 * s, 50 * s, 50 * s));
    disc.addEllipse(QRectF(25 * s, 25 * s, 20 * s, 20 * s));
    p.drawPath(disc);
    for (int i = 0; i < 6; ++i)
        p.drawRect(QRectF((65 + 5 * i) * s, 10 * s, 3 * s, (30 + 8 * i) * s));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 160, 20), 4 * s));
    p.drawEllipse(QRectF(20 * s, 68 * s, 60 * s, 25 * s));
    return image;
}

const std::string& PicturePath(int size)
{
    static std::map<int, std::string> paths;
    std::string& path = paths[size];
    if (path.empty()) {
        path = (std::filesystem::temp_directory_path() / ("qx-bench-shape-" + std::to_string(size) + ".png")).string();
        if (!std::filesystem::exists(path))
            MakePicture(size).save(QString::fromStdString(path), "PNG");
    }
    return path;
}

int64_t StatusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size())) * 1024;
    return -1;
}

// The rise of the process's peak resident memory over the run, in MB:
// freed memory goes back first, the peak is reset to the present.
class PeakRise
{
public:
    PeakRise()
    {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        base_ = StatusBytes("VmRSS");
    }
    double Megabytes() const { return double(StatusBytes("VmHWM") - base_) / double(1 << 20); }

private:
    int64_t base_ = 0;
};

std::map<std::string, double> secondsPerRun;

// What one run freed goes back to the system outside the timing, so that
// the next run's peak is its own (the allocator otherwise keeps freed
// blocks of a few megabytes resident).
void ReleaseFreed(benchmark::State& state)
{
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
}


void ShapePictureLoad(benchmark::State& state)
{
    const MString path = MString::FromUtf8(PicturePath(int(state.range(0))));
    const MRect target{0, 0, 640, 480};
    PeakRise peak;
    for (auto _ : state) {
        {
            WPathBitmap shape;
            if (!shape.Load(path, target, 0.9f))
                state.SkipWithError("the picture did not load");
            benchmark::DoNotOptimize(shape.sampleCount);
        }
        ReleaseFreed(state);
    }
    state.counters["peak_MB"] = peak.Megabytes();
}
BENCHMARK(ShapePictureLoad)->Arg(Small)->Arg(Large)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void TracerLoadPicture(benchmark::State& state)
{
    const MString path = MString::FromUtf8(PicturePath(int(state.range(0))));
    PeakRise peak;
    for (auto _ : state) {
        {
            MTracer tracer;
            if (!tracer.LoadPicture(path))
                state.SkipWithError("the picture did not load");
            benchmark::DoNotOptimize(tracer.mask.Data());
        }
        ReleaseFreed(state);
    }
    state.counters["peak_MB"] = peak.Megabytes();
}
BENCHMARK(TracerLoadPicture)->Arg(Small)->Arg(Large)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each run's time per iteration for the growth exponents.
class ExponentReporter : public benchmark::ConsoleReporter
{
public:
    // Plain text, so that the lines can be read by a script.
    ExponentReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.iterations > 0 && run.run_type == Run::RT_Iteration)
                secondsPerRun[run.run_name.function_name + "/" + run.run_name.args] =
                    run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // the figures below are printed with a decimal point
    PicturePath(Small);
    PicturePath(Large);
    benchmark::Initialize(&argc, argv);
    ExponentReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* name : {"ShapePictureLoad", "TracerLoadPicture"}) {
        const std::string base = std::string(name) + "/";
        const auto small = secondsPerRun.find(base + std::to_string(Small));
        const auto large = secondsPerRun.find(base + std::to_string(Large));
        if (small == secondsPerRun.end() || large == secondsPerRun.end() || small->second <= 0 || large->second <= 0)
            continue;
        // The pixel counts are ten times apart: the exponent of time in size.
        const double pixels = double(Large) * Large / (double(Small) * Small);
        std::printf("%s: %.1f ms at %d, %.1f ms at %d, growth exponent %.2f (pixels x%.2f)\n", name,
                    small->second * 1e3, Small, large->second * 1e3, Large,
                    std::log(large->second / small->second) / std::log(pixels), pixels);
    }
    return 0;
}
