#pragma once
// Saving the sketch as an Encapsulated PostScript file: the header with the
// titling product's comment keys, one path operator per line, an ending after
// every curve (stroked outline or filled solid) and the trailer. 8-bit text,
// CR LF line ends, no byte-order mark; the reader reads it back exactly.

#include "common/MString.h"
#include "sketch/WSketch.h"

#include <cstdint>

// Every point lies in the plane of the first point (Position, HandleIn and
// HandleOut z exactly equal to its Position z) and every Roll has x and y
// exactly 0. An empty sketch is not 2D.
bool IsSketch2D(const WSketch& sketch);

// The twelve header lines (eleven when maxLinesPerCurve is not above 0),
// each ending with CR LF. The box is widened by 10 on every side.
MString EpsHeader(bool centre, bool scale, int32_t maxLinesPerCurve, const BoundingBox& bounds);
// "grestore" and "%%EOF", each ending with CR LF.
MString EpsTrailer();

// Cleans the sketch up and writes it to path with the extension "eps", with
// the save options of the settings record; true when the file was written.
// Clears Modified on success and then writes the chosen template shows.
bool SaveSketchEps(WSketch& sketch, MString path);
