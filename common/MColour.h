#pragma once
// A colour as the system stores it: the 32-bit word 0xAARRGGBB, laid out in
// memory as the bytes b, g, r, a (blue in the low byte).

#include <cstdint>

struct MColour
{
    uint8_t b = 0, g = 0, r = 0, a = 255;

    constexpr MColour() = default;
    constexpr MColour(uint32_t argb)
        : b(uint8_t(argb)), g(uint8_t(argb >> 8)), r(uint8_t(argb >> 16)), a(uint8_t(argb >> 24))
    {
    }
    // The four bytes in memory order, as picture pixels hold them.
    constexpr MColour(uint8_t b_, uint8_t g_, uint8_t r_, uint8_t a_) : b(b_), g(g_), r(r_), a(a_) {}
    constexpr uint32_t Value() const
    {
        return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
    }
    constexpr bool operator==(const MColour& o) const { return Value() == o.Value(); }
};
