// ReadEpsPath on a large sketch file: stroked curves of lines and cubics in
// the 2D form our own writer makes, which Ghostscript can run as well.
//
//   bench_EpsReaderBench                      generates a 50 MB file in /tmp
//   bench_EpsReaderBench --make-eps PATH [MB] writes the file and stops
//   QX_BENCH_EPS=PATH bench_EpsReaderBench    reads that file instead
//
// bench/eps-vs-gs times the same file against Ghostscript.

#include "files/EpsReader.h"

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

void AppendNumber(std::string& out, float v)
{
    char text[32];
    auto r = std::to_chars(text, text + sizeof(text), v, std::chars_format::fixed, 3);
    out.append(text, r.ptr);
    out.push_back(' ');
}

// A file in the writer's layout: header, curves of 100 points ended by a
// stroke, trailer. Numbers are deterministic so runs compare.
bool MakeEps(const std::string& path, size_t megabytes)
{
    std::ofstream f(path, std::ios::binary);
    if (!f)
        return false;
    const size_t target = megabytes * 1024 * 1024;
    std::string out = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%Creator: Tamberlind Software Quandorexis\r\n"
                      "%%Glimmerquay Centre Y\r\n%%Glimmerquay Scale Y\r\n"
                      "%%Glimmerquay MaxLinesPerCurve 100\r\n%%LanguageLevel: 2\r\n"
                      "%%BoundingBox: -10 -10 1010 1010\r\n%%Pages: 1\r\n%%EndComments\r\n"
                      "%%Page: 1 1\r\ngsave\r\n1 1 scale\r\n";
    size_t written = 0;
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 214013u + 2531011u;
        return float((seed >> 16) & 0x7FFF) / 32.767f;
    };
    while (written + out.size() < target) {
        for (int p = 0; p < 100; ++p) {
            float x = next(), y = next();
            AppendNumber(out, x), AppendNumber(out, y);
            if (p == 0) {
                out += "moveto\r\n";
            } else if (p % 3 == 0) {
                out += "lineto\r\n";
            } else {
                for (int k = 0; k < 2; ++k)
                    AppendNumber(out, next()), AppendNumber(out, next());
                out += "curveto\r\n";
            }
        }
        out += "0 setgray\r\n2 setlinewidth stroke\r\n";
        if (out.size() > (1 << 20)) {
            f << out;
            written += out.size();
            out.clear();
        }
    }
    out += "grestore\r\n%%EOF\r\n";
    f << out;
    return bool(f);
}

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
    if (argc >= 3 && std::strcmp(argv[1], "--make-eps") == 0) {
        size_t mb = 50;
        if (argc >= 4)
            std::from_chars(argv[3], argv[3] + std::strlen(argv[3]), mb);
        return MakeEps(argv[2], mb ? mb : 50) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
