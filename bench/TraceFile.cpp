// The built-in trace as a whole process, for bench/trace-vs-potrace:
//   bench_TraceFile write <picture.tga> <bitmap.pbm>   the benchmark picture for both tracers
//   bench_TraceFile trace <picture>                    load and trace it, as Trace bitmap does

#include "bench/TracePicture.h"
#include "common/tracing/MTracer.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// A failed open leaves the stream in a failed state, so the write does nothing and the one test at
// the end returns false for it.
bool WriteFile(const char* path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// Milliseconds with one decimal, written without the C library's locale.
std::string Ms(std::chrono::steady_clock::duration d)
{
    char text[32];
    const double ms = std::chrono::duration<double, std::milli>(d).count();
    // to_chars adds no terminating zero, so the string is built from the range up to the returned
    // end; 12.34 ms becomes "12.3".
    auto end = std::to_chars(text, text + sizeof text, ms, std::chars_format::fixed, 1).ptr;
    return std::string(text, end);
}

} // namespace

// The exit status tells a calling script what happened: 0 for success, 1 when a picture could not
// be written or loaded, 2 for wrong arguments.
int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
        const std::vector<unsigned char> bits = tracebench::Bits();
        // Both files come from the same bits, so the two tracers see the same shapes. If the first
        // write fails, the second file is not attempted.
        return WriteFile(argv[2], tracebench::Tga(bits)) && WriteFile(argv[3], tracebench::Pbm(bits)) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "trace") == 0) {
        const auto start = std::chrono::steady_clock::now();
        MTracer tracer;
        tracer.quality = 2;
        if (!tracer.LoadPicture(MString::FromUtf8(argv[2])))
            return 1;
        // This reading ends the load time and starts the trace time; counting and hashing come
        // after the last reading, so neither figure includes them.
        const auto loaded = std::chrono::steady_clock::now();
        tracer.Trace();
        const auto traced = std::chrono::steady_clock::now();
        const tracebench::TraceCount count = tracebench::CountTrace(tracer);
        char hash[17];
        const uint64_t h = tracebench::TraceHash(tracer);
        // Highest digit first: k = 0 shifts by 60 and k = 15 by 0. Leading zeros stay, which
        // matches the %016llx form printed by TraceBench.
        for (int k = 0; k < 16; ++k)
            hash[k] = "0123456789abcdef"[(h >> (60 - 4 * k)) & 0xfu];
        hash[16] = '\0';
        std::cerr << "built-in: " << std::to_string(count.polygons) << " polygons, " << std::to_string(count.points)
                  << " points, hash " << hash << "; load " << Ms(loaded - start) << " ms, trace "
                  << Ms(traced - loaded) << " ms\n";
        return 0;
    }
    std::cerr << "usage: " << argv[0] << " write <picture.tga> <bitmap.pbm> | trace <picture>\n";
    return 2;
}
