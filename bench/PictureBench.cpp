// Pictures at the sizes the tracer and the shape picture meet: loading a
// 4096 x 4096 PNG (one decode and one copy) and the box filter that reduces
// it to 2048 a side, plus the conversions the canvas and the loaders use.
//
//   bench_PictureBench                        makes the PNG in /tmp first
//   QX_BENCH_PNG=PATH bench_PictureBench      loads that file instead

#include "common/pictures/MImage.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A deterministic picture with detail everywhere (so the PNG does not
// shrink to nothing) and a transparent margin for the alpha rules.
QImage MakePicture(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    uint32_t seed = 12345;
    for (int y = 0; y < size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            seed = seed * 214013u + 2531011u;
            int noise = int((seed >> 16) & 0x3F);
            int a = (x < 64 || y < 64) ? 0 : 255;
            line[x] = qRgba((x >> 4) & 0xFF, (y >> 4) & 0xFF, ((x + y) >> 5) + noise, a);
        }
    }
    return image;
}

const std::string& PngPath()
{
    static const std::string path = [] {
        if (const char* given = std::getenv("QX_BENCH_PNG"))
            return std::string(given);
        std::string made = (std::filesystem::temp_directory_path() / "qx-bench-4096.png").string();
        if (!std::filesystem::exists(made))
            MakePicture(4096).save(QString::fromStdString(made), "PNG");
        return made;
    }();
    return path;
}

const MImage& LoadedPicture()
{
    static const MImage picture(MString::FromUtf8(PngPath()));
    return picture;
}

void LoadPng(benchmark::State& state)
{
    MString path = MString::FromUtf8(PngPath());
    for (auto _ : state) {
        MImage picture(path);
        if (!picture.IsValid())
            state.SkipWithError("the PNG did not load");
        benchmark::DoNotOptimize(picture.Pixels());
    }
}
BENCHMARK(LoadPng)->Unit(benchmark::kMillisecond);

void BoxFilterTo2048(benchmark::State& state)
{
    const MImage& source = LoadedPicture();
    for (auto _ : state) {
        MImage reduced(source, 2048, 2048, source.Type());
        benchmark::DoNotOptimize(reduced.Pixels());
    }
}
BENCHMARK(BoxFilterTo2048)->Unit(benchmark::kMillisecond);

void LoadAndBoxFilter(benchmark::State& state)
{
    MString path = MString::FromUtf8(PngPath());
    for (auto _ : state) {
        MImage picture(path);
        float f = std::min(2048.0f / float(picture.Width()), 2048.0f / float(picture.Height()));
        MImage reduced(picture, uint32_t(float(picture.Width()) * f), uint32_t(float(picture.Height()) * f),
                       picture.Type());
        benchmark::DoNotOptimize(reduced.Pixels());
    }
}
BENCHMARK(LoadAndBoxFilter)->Unit(benchmark::kMillisecond);

void ConvertBgraToBgr2048(benchmark::State& state)
{
    MImage source(LoadedPicture(), 2048, 2048, MPixelType::Bgra8);
    MImage target(2048, 2048, MPixelType::Bgr8);
    for (auto _ : state)
        benchmark::DoNotOptimize(target.ConvertFrom(source));
}
BENCHMARK(ConvertBgraToBgr2048)->Unit(benchmark::kMillisecond);

void ConvertHalfToBgra2048(benchmark::State& state)
{
    MImage source(LoadedPicture(), 2048, 2048, MPixelType::RgbaHalf);
    MImage target(2048, 2048, MPixelType::Bgra8);
    for (auto _ : state)
        benchmark::DoNotOptimize(target.ConvertFrom(source));
}
BENCHMARK(ConvertHalfToBgra2048)->Unit(benchmark::kMillisecond);

void PremultipliedBitmap2048(benchmark::State& state)
{
    MImage source(LoadedPicture(), 2048, 2048, MPixelType::Bgra8);
    for (auto _ : state) {
        QImage bitmap = source.ToWicBitmap();
        benchmark::DoNotOptimize(bitmap.constBits());
    }
}
BENCHMARK(PremultipliedBitmap2048)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
