#pragma once
// Small writers of picture-file fixtures for the tests: raw bytes in
// little-endian fields, and files in the test's temporary folder.

#include "common/MString.h"
#include "tests/support/FakePlatform.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

inline void Put8(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
}

inline void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline void Append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

inline std::string TempFile(const std::string& name)
{
    return TestTempFolder() + "/" + name;
}

inline MString PathOf(const std::string& file)
{
    return MString::FromUtf8(file);
}

inline std::string WriteFile(const std::string& name, const Bytes& bytes)
{
    std::string path = TempFile(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline uint32_t Get32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

inline uint32_t FourCc(const char* s)
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// A DDS file: "DDS " and the 124-byte header, with the pixel format given
// either by a four-character code, by RGB bit masks, or (dxgiFormat != 0)
// by the 20-byte DX10 extension header.
struct DdsLayout
{
    uint32_t width = 4, height = 4;
    uint32_t flags = 0x1007;  // caps, height, width, pixel format
    uint32_t depth = 0;
    uint32_t pfFlags = 0x4;   // four-character code
    uint32_t fourCc = 0;
    uint32_t bitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    uint32_t caps2 = 0;
    uint32_t dxgiFormat = 0;  // 0: no DX10 header
    uint32_t dimension = 3;   // texture 2D
    uint32_t miscFlag = 0;
    uint32_t arraySize = 1;
};

inline Bytes DdsFile(const DdsLayout& l, const Bytes& data)
{
    Bytes b;
    Put32(b, FourCc("DDS "));
    Put32(b, 124);
    Put32(b, l.flags);
    Put32(b, l.height);
    Put32(b, l.width);
    Put32(b, 0); // pitch or linear size
    Put32(b, l.depth);
    Put32(b, 1); // mip levels
    for (int i = 0; i < 11; ++i)
        Put32(b, 0);
    Put32(b, 32);
    Put32(b, l.dxgiFormat ? 0x4 : l.pfFlags);
    Put32(b, l.dxgiFormat ? FourCc("DX10") : l.fourCc);
    Put32(b, l.bitCount);
    for (uint32_t m : l.masks)
        Put32(b, m);
    Put32(b, 0x1000); // caps: texture
    Put32(b, l.caps2);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    if (l.dxgiFormat) {
        Put32(b, l.dxgiFormat);
        Put32(b, l.dimension);
        Put32(b, l.miscFlag);
        Put32(b, l.arraySize);
        Put32(b, 0);
    }
    Append(b, data);
    return b;
}

// An uncompressed TGA: the 18-byte header, the image ID, the colour map and
// the pixel bytes as given.
struct TgaLayout
{
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 2;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    int16_t width = 2, height = 2;
    uint8_t depth = 24;
    uint8_t descriptor = 0x20; // top row first
};

inline Bytes TgaFile(const TgaLayout& l, const Bytes& idAndMap, const Bytes& pixels)
{
    Bytes b;
    Put8(b, l.idLength);
    Put8(b, l.colourMapType);
    Put8(b, l.imageType);
    Put16(b, 0); // first entry
    Put16(b, l.mapLength);
    Put8(b, l.mapEntryBits);
    Put16(b, 0); // x origin
    Put16(b, 0); // y origin
    Put16(b, uint16_t(l.width));
    Put16(b, uint16_t(l.height));
    Put8(b, l.depth);
    Put8(b, l.descriptor);
    Append(b, idAndMap);
    Append(b, pixels);
    return b;
}

} // namespace fixtures
