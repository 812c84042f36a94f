#pragma once
// Sketch EPS files for the reading and opening benchmarks, made on the spot.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

inline void AppendNumber(std::string& out, float v)
{
    char text[32];
    auto r = std::to_chars(text, text + sizeof(text), v, std::chars_format::fixed, 3);
    out.append(text, r.ptr);
    out.push_back(' ');
}

// A file in the writer's layout: header, curves of 100 points ended by a
// stroke, trailer. Numbers are deterministic so runs compare.
inline bool MakeEps(const std::string& path, size_t megabytes)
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

// A file of alternating short lines: one moveto, then lines to the corners
// of a small triangle in turns, six bytes a line point, none a repeat of the
// one before it and no three in a row on one line.
inline bool MakeShortLinesEps(const std::string& path, size_t megabytes)
{
    std::ofstream f(path, std::ios::binary);
    if (!f)
        return false;
    const size_t target = megabytes * 1024 * 1024;
    std::string out = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n0 0 moveto\n";
    size_t written = 0;
    for (size_t i = 0; written + out.size() < target; ++i) {
        static const char* const corners[] = {"1 0 L\n", "0 1 L\n", "0 0 L\n"};
        out += corners[i % 3];
        if (out.size() > (1 << 20)) {
            f << out;
            written += out.size();
            out.clear();
        }
    }
    out += "stroke\n%%EOF\n";
    f << out;
    return bool(f);
}

} // namespace
