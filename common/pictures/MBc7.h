#pragma once
// Our own BC7 block decoder (no Debian library has one): one 16-byte block
// into 4 x 4 pixels of r, g, b, a bytes, row by row.

#include <cstdint>

void DecodeBc7Block(const uint8_t* block, uint8_t* rgba);
