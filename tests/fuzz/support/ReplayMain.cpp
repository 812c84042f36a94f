// The replay program of a fuzz target, built with any compiler:
//
//   fuzz_replay_<target> PATH...        runs every file once (a folder: every
//                                       file in it, names in order, hidden
//                                       files left out); an empty folder passes
//   fuzz_replay_<target> --seeds DIR    writes the target's seeds into DIR
//   fuzz_replay_<target> --run-seeds    makes the seeds and runs each once
//
// A broken invariant or a sanitizer report ends the program with an error,
// after the name of the input on stderr; so does an input whose reading
// makes the process's peak memory pass QX_REPLAY_MAX_MB (default 1024): no
// regression input is large enough to need that much.

#include "tests/fuzz/support/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int WriteSeeds(const std::string& dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::vector<qxfuzz::Seed> seeds;
    FuzzSeeds(seeds);
    for (const qxfuzz::Seed& seed : seeds) {
        if (!qxfuzz::WriteBytes(dir + "/" + seed.name, seed.bytes)) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), seed.name.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds in %s\n", seeds.size(), dir.c_str());
    return seeds.empty() ? 1 : 0;
}

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Run(const fs::path& file)
{
    std::fprintf(stderr, "replaying %s\n", file.c_str());
    const std::string bytes = qxfuzz::ReadBytes(file.string());
    // A copy of exactly the input's size, so a read past its end is seen.
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.data(), data.size());
    const char* limit = std::getenv("QX_REPLAY_MAX_MB");
    const long maxKb = (limit && *limit ? std::atol(limit) : 1024) * 1024;
    if (PeakKb() > maxKb)
        qxfuzz::Fail("memory out of proportion to the input", std::to_string(PeakKb() / 1024) + " MB at the peak");
}

int RunSeeds()
{
    std::vector<qxfuzz::Seed> seeds;
    FuzzSeeds(seeds);
    for (const qxfuzz::Seed& seed : seeds) {
        std::fprintf(stderr, "running seed %s\n", seed.name.c_str());
        std::vector<uint8_t> data(seed.bytes.begin(), seed.bytes.end());
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    std::printf("%zu seeds run\n", seeds.size());
    return seeds.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--run-seeds") == 0)
        return RunSeeds();
    if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0)
        return WriteSeeds(argv[2]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH... | --seeds DIR\n", argv[0]);
        return 2;
    }
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        const fs::path path(argv[i]);
        if (fs::is_directory(path, ec)) {
            std::vector<fs::path> files;
            for (const fs::directory_entry& e : fs::directory_iterator(path, ec))
                if (e.is_regular_file() && e.path().filename().string()[0] != '.')
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
            for (const fs::path& f : files) {
                Run(f);
                ++count;
            }
        } else if (fs::is_regular_file(path, ec)) {
            Run(path);
            ++count;
        } else {
            std::fprintf(stderr, "no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    std::printf("%zu inputs replayed\n", count);
    return 0;
}
