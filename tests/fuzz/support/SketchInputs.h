#pragma once
// What the two sketch-file targets share: the import of one input through
// LoadSketchFile with its checks, element files for all 17 elements, and EPS
// files written by the sketch writer.

#include "tests/fuzz/support/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qxfuzz {

// Writes the input as the scratch file name (its extension chooses the
// reader) and opens it as the Open command does; then checks the sketch.
void ImportSketchInput(const uint8_t* data, size_t size, const char* name);

// One element file per element with the table's defaults (after a Move
// line), one with every element in a row and a Close, one with two tracks.
std::vector<Seed> ElementFileSeeds();

// The sketch writer's files for the sketches of ElementFileSeeds and a
// two-dimensional polyline, as outlines and as solids, with and without the
// roll vectors; one of them again as UTF-16LE and as UTF-8 with a mark.
std::vector<Seed> SketchEpsSeeds();

} // namespace qxfuzz
