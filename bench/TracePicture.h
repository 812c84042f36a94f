#pragma once
// The benchmark picture of the tracer: 2048 x 2048 pixels of blobs with
// holes, islands and ragged edges at several scales, opaque on transparent.
// The same bitmap goes to the built-in trace and to potrace.

#include "common/pictures/MImage.h"
#include "common/tracing/MTracer.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tracebench {

constexpr int Side = 2048;

inline bool Opaque(int x, int y)
{
    const double fx = x, fy = y;
    double v = std::sin(fx * 0.0113 + 0.7) * std::cos(fy * 0.0127 - 0.4) + 0.5 * std::sin(0.037 * fx + 0.029 * fy) +
               0.25 * std::sin(0.091 * fx - 0.083 * fy + 2.0) + 0.12 * std::sin(0.21 * fx + 0.19 * fy) +
               0.06 * std::cos(0.43 * fx - 0.37 * fy);
    return v > 0.1;
}

// 1 where opaque, row by row.
inline std::vector<unsigned char> Bits()
{
    std::vector<unsigned char> bits(size_t(Side) * Side);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            bits[size_t(y) * Side + x] = Opaque(x, y) ? 1 : 0;
    return bits;
}

// A Bgra8 picture: opaque black on transparent white.
inline MImage Picture(const std::vector<unsigned char>& bits)
{
    MImage p(Side, Side, MPixelType::Bgra8);
    for (int y = 0; y < Side; ++y) {
        uint8_t* row = p.PixelAddress(0, y);
        for (int x = 0; x < Side; ++x) {
            const bool on = bits[size_t(y) * Side + x];
            uint8_t* px = row + 4 * x;
            px[0] = px[1] = px[2] = on ? 0 : 255;
            px[3] = on ? 255 : 0;
        }
    }
    return p;
}

// A binary portable bitmap (1 = black), as potrace reads it.
inline std::string Pbm(const std::vector<unsigned char>& bits)
{
    std::string bytes = "P4\n" + std::to_string(Side) + " " + std::to_string(Side) + "\n";
    const int rowBytes = (Side + 7) / 8;
    for (int y = 0; y < Side; ++y) {
        std::string row(size_t(rowBytes), '\0');
        for (int x = 0; x < Side; ++x)
            if (bits[size_t(y) * Side + x])
                row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
        bytes += row;
    }
    return bytes;
}

// An uncompressed 32-bit true-colour TGA, top row first: the built-in
// tracer's input, read by the system's own reader.
inline std::string Tga(const std::vector<unsigned char>& bits)
{
    std::string bytes(18, '\0');
    bytes[2] = 2;  // true colour
    bytes[12] = char(Side & 0xff);
    bytes[13] = char(Side >> 8);
    bytes[14] = char(Side & 0xff);
    bytes[15] = char(Side >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;  // 8 alpha bits, top-left origin
    bytes.reserve(bytes.size() + size_t(Side) * Side * 4);
    for (unsigned char on : bits) {
        const char c = on ? '\0' : char(255);
        bytes += c;
        bytes += c;
        bytes += c;
        bytes += on ? char(255) : '\0';
    }
    return bytes;
}

// The polygons present in a trace and their points.
struct TraceCount
{
    int polygons = 0;
    long points = 0;
};

inline TraceCount CountTrace(const MTracer& tracer)
{
    TraceCount c;
    for (int k = 0; k < tracer.polygonCount; ++k)
        if (tracer.polygons[k]) {
            ++c.polygons;
            c.points += tracer.polygons[k]->pointCount;
        }
    return c;
}

// FNV-1a over every traced point, polygon by polygon in list order (an
// empty entry counts as a polygon of no points): two traces of the same
// picture agree when their hashes do.
inline uint64_t TraceHash(const MTracer& tracer)
{
    uint64_t h = 14695981039346656037ull;
    auto add = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            h ^= (v >> (8 * k)) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    for (int k = 0; k < tracer.polygonCount; ++k) {
        const MTracePolygon* p = tracer.polygons[k].get();
        add(p ? uint32_t(p->pointCount) : 0u);
        for (int i = 0; p && i < p->pointCount; ++i) {
            add(uint32_t(p->points[i].x));
            add(uint32_t(p->points[i].y));
        }
    }
    return h;
}

} // namespace tracebench
