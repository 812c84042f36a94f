#pragma once
// The pixel vocabulary shared by the picture and its per-type rules: the nine
// pixel types, the 16-bit and half-float colours, a typed pixel value, and
// the half-float conversions. MImage.h and MImagePixels.h both build on it,
// so neither needs the other's names.

#include "common/MColour.h"

#include <cstdint>

enum class MPixelType : int32_t {
    None = 0,
    Grey8 = 1,
    Grey16 = 2,
    GreyHalf = 3,
    Bgr8 = 4,
    Rgb16 = 5,
    RgbHalf = 6,
    Bgra8 = 7,
    Rgba16 = 8,
    RgbaHalf = 9,
};

struct MRgba16
{
    uint16_t r = 0, g = 0, b = 0, a = 65535;
};

// Half-precision channels, held as their IEEE 754 bit patterns. The default
// alpha is the half value 255.0, which every conversion to 8 or 16 bits
// clamps to full.
struct MRgbaHalf
{
    static constexpr uint16_t Half255 = 0x5BF8;
    uint16_t r = 0, g = 0, b = 0, a = Half255;
};

// One pixel's value as GetPixel gives it: only the part of the type's group
// (8-bit, 16-bit, half) carries the value, the others hold their defaults.
struct MTypedColour
{
    MPixelType type = MPixelType::None;
    MColour c8;
    MRgba16 c16;
    MRgbaHalf half;
};

// Crop rectangle in source pixels; right and bottom are included.
struct MImageRect
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Half <-> float with the standard IEEE conversions (round to nearest even).
float HalfToFloat(uint16_t h);
uint16_t FloatToHalf(float f);
// trunc(h x 255) / trunc(h x 65535), clamped; negative, infinite and
// not-a-number values give 0.
uint8_t HalfToByte(uint16_t h);
uint16_t HalfToWord(uint16_t h);
