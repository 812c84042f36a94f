#include "common/pictures/MPixel.h"

#include <bit>
#include <cmath>
#include <glm/gtc/packing.hpp>

float HalfToFloat(uint16_t h)
{
    return glm::unpackHalf1x16(h);
}

// glm's packing rounds halfway cases up; pictures need the standard
// round-to-nearest-even, so that averages of half pixels land where every
// other IEEE conversion puts them.
uint16_t FloatToHalf(float f)
{
    const uint32_t x = std::bit_cast<uint32_t>(f);
    const uint32_t sign = (x >> 16) & 0x8000u;
    const uint32_t magnitude = x & 0x7FFFFFFFu;
    if (magnitude > 0x7F800000u) // NaN stays a (quiet) NaN
        return uint16_t(sign | 0x7E00u | ((magnitude >> 13) & 0x03FFu));
    if (magnitude >= 0x477FF000u) // 65520 and above, infinity too
        return uint16_t(sign | 0x7C00u);
    auto roundShift = [](uint32_t value, int shift) {
        uint32_t q = value >> shift, rest = value & ((1u << shift) - 1), halfway = 1u << (shift - 1);
        return rest > halfway || (rest == halfway && (q & 1)) ? q + 1 : q;
    };
    if (magnitude < 0x38800000u) { // below 2^-14: a subnormal half (or 0)
        if (magnitude < 0x33000000u)
            return uint16_t(sign);
        const int exponent = int(magnitude >> 23);
        return uint16_t(sign | roundShift((magnitude & 0x007FFFFFu) | 0x00800000u, 126 - exponent));
    }
    // Rebias the exponent; a carry out of the mantissa moves into it.
    return uint16_t(sign | roundShift(magnitude - 0x38000000u, 13));
}

namespace {

uint8_t ComputeHalfToByte(uint16_t h)
{
    float f = HalfToFloat(h);
    if (!(f > 0.0f) || std::isinf(f))
        return 0;
    float v = f * 255.0f;
    return v >= 255.0f ? 255 : uint8_t(v);
}

uint16_t ComputeHalfToWord(uint16_t h)
{
    float f = HalfToFloat(h);
    if (!(f > 0.0f) || std::isinf(f))
        return 0;
    float v = f * 65535.0f;
    return v >= 65535.0f ? 65535 : uint16_t(v);
}

// Every half value's result, computed once: the conversions of whole half
// pictures then cost a table read per channel.
struct HalfTables
{
    uint8_t byte[65536];
    uint16_t word[65536];
    HalfTables()
    {
        for (uint32_t h = 0; h < 65536; ++h) {
            byte[h] = ComputeHalfToByte(uint16_t(h));
            word[h] = ComputeHalfToWord(uint16_t(h));
        }
    }
};

const HalfTables& Tables()
{
    static const HalfTables tables;
    return tables;
}

} // namespace

uint8_t HalfToByte(uint16_t h)
{
    return Tables().byte[h];
}

uint16_t HalfToWord(uint16_t h)
{
    return Tables().word[h];
}
