#pragma once
// What the picture targets share: one input loaded as the program loads a
// picture of that file name, and pictures saved by the program's writers.

#include "tests/fuzz/support/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qxfuzz {

// Writes the input as the scratch file name (its extension chooses the
// reader: TGA, DDS, else the decoders by content), loads it through MImage
// and checks the picture.
void LoadPictureInput(const uint8_t* data, size_t size, const char* name);

// Small patterned pictures of several pixel types, saved by MImage::Save
// under each of the extensions given (one file per picture and extension).
std::vector<Seed> SavedPictureSeeds(const std::vector<std::string>& extensions);

// DDS files from the DDS writer, with and without alpha.
std::vector<Seed> DdsSeeds();

// TGA files as the reader takes them (the program writes none): true colour
// of 24 and 32 bits, colour-mapped with 24- and 32-bit maps, bottom-up and
// top-down, one with an identification field.
std::vector<Seed> TgaSeeds();

} // namespace qxfuzz
