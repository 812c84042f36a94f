// Readers on one very long line, the cost that used to grow with the square
// of the line: an element file of one 1 MB line, a tool EPS file whose
// marker line is 400 KB, and a UTF-16 EPS file of 200k characters on one
// line (the EPS reader splits those with the text file's reader).
//
//   bench_LongLineBench        makes its files in the temporary folder

#include "common/MTextFile.h"
#include "files/EpsReader.h"
#include "tools/WArrowsEps.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string MakeFile(const std::string& name, const std::string& bytes)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

// Short numbers separated by blanks: many tokens, as a line of numbers has.
std::string Numbers(size_t length)
{
    std::string line;
    for (int i = 0; line.size() < length; ++i)
        line += std::to_string(i % 1000) + ' ';
    return line;
}

void ElementFileLine(benchmark::State& state)
{
    const std::string path = MakeFile("qx-bench-long.qs", "Quandorexis\r\nMove " + Numbers(1 << 20) + "\r\n");
    for (auto _ : state) {
        MTextFile file(MString::FromUtf8(path), false, false, Encoding8Bit);
        int tokens = 0;
        while (file.ReadLine())
            tokens += file.GetTokenCount();
        benchmark::DoNotOptimize(tokens);
    }
}
BENCHMARK(ElementFileLine)->Unit(benchmark::kMillisecond);

void ToolEpsOpen(benchmark::State& state)
{
    const std::string path = MakeFile("qx-bench-long-tool.eps", "%!PS-Adobe-3.0 EPSF-3.0\r\n%%QuandorexisArrowsTool Strings " +
                                                                     Numbers(400 << 10) + "\r\n");
    for (auto _ : state) {
        WArrowsParameters parameters;
        MString picture;
        benchmark::DoNotOptimize(ReadArrowsEps(MString::FromUtf8(path), parameters, picture));
    }
}
BENCHMARK(ToolEpsOpen)->Unit(benchmark::kMillisecond);

void Utf16EpsLine(benchmark::State& state)
{
    const std::string text = "%!PS-Adobe-3.0 EPSF-3.0\r\n0 0 moveto " + Numbers(200000) + "lineto\r\n";
    std::string bytes("\xFF\xFE", 2);
    for (char c : text)
        bytes += std::string{c, '\0'};
    const std::string path = MakeFile("qx-bench-long-utf16.eps", bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadEpsPath(MString::FromUtf8(path)).ElementCount);
}
BENCHMARK(Utf16EpsLine)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
