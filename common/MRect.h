#pragma once
// A rectangle of whole pixels in a window's client coordinates: left and top
// inside, right and bottom one past the last column and row.

#include <cstdint>

struct MRect
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    // Width or height of 0 or less.
    constexpr bool IsEmpty() const { return right - left <= 0 || bottom - top <= 0; }
    constexpr bool operator==(const MRect& o) const = default;
};
