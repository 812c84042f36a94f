// Saving the 100k-point sketch as EPS against the floor of writing its bytes:
// fwrite of the same bytes to a temporary file, fsync, rename over the
// target. Both are timed in turns in the same run, and their medians and
// ratio are printed.
//
//   bench_SaveBench [RUNS]      (default 15; files go to TMPDIR or /tmp)

#include "bench/BenchSketch.h"
#include "common/MString.h"
#include "files/SketchEps.h"
#include "sketch/WSettings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What any program must pay to put these bytes under a name safely.
bool WriteFloor(const std::string& bytes, const std::string& path)
{
    const std::string temporary = path + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0 &&
              fsync(fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "qx-save-bench";
    std::filesystem::create_directories(folder);
    const std::string ours = (folder / "sketch.eps").string(), floor = (folder / "floor.eps").string();

    WSettings settings;
    settings.SaveRoll = false;
    settings.SaveSolid = false;
    const std::vector<WSketchPoint> points = MakeSketch();
    WSketch sketch;
    Load(sketch, points);
    if (!SaveSketchEps(sketch, MString::FromUtf8(ours))) {
        std::fprintf(stderr, "cannot save %s\n", ours.c_str());
        return 1;
    }
    std::ifstream in(ours, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::vector<double> save, write;
    for (int r = 0; r < runs; ++r) {
        Load(sketch, points);
        auto t = std::chrono::steady_clock::now();
        if (!SaveSketchEps(sketch, MString::FromUtf8(ours)))
            return 1;
        save.push_back(Milliseconds(t));
        t = std::chrono::steady_clock::now();
        if (!WriteFloor(bytes, floor))
            return 1;
        write.push_back(Milliseconds(t));
    }
    const double s = Median(save), w = Median(write);
    std::printf("%d points, %.1f MB, medians of %d runs in turns\n", sketch.PointCount, double(bytes.size()) / 1e6,
                runs);
    std::printf("SaveSketchEps: %.1f ms\nfwrite + fsync + rename: %.1f ms\nratio: %.2fx the floor\n", s, w, s / w);
    std::filesystem::remove_all(folder);
    return 0;
}
