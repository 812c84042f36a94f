#pragma once
// Replacing the sketch by a file: EPS files (through the EPS path reader)
// and element files (.qs: start positions and track elements). Both end in
// the same finishing step, which the built-in tracer uses too.

#include "common/MString.h"
#include "sketch/WSketch.h"

#include <cstdint>

// The most points an element file builds. One element may add up to
// MaxElementPoints, so a few kilobytes of lines could otherwise ask for
// millions of points (and their undo snapshot); once a file's track holds
// this many, its further elements are refused like refused parameters.
inline constexpr int32_t MaxElementFilePoints = 1000000;
// The bound the element-file reader applies: MaxElementFilePoints, unless
// a fuzzing run lowers it to keep each of its executions short.
inline int32_t ElementFilePointLimit = MaxElementFilePoints;

// Empties the sketch and loads the file, chosen by its extension (EPS or QS,
// any case); true when a sketch of at least two points was loaded. On false
// an error box has been shown and the sketch is empty. Sets the save options
// of the settings record from the file.
bool LoadSketchFile(WSketch& sketch, const MString& path);

// Completes freshly appended points: handles of curve starts, smooth flags,
// centring and normalising as asked, the clean-up; then the sketch is not
// modified and is the undo history's only snapshot. True when more than one
// point remains.
bool FinishSketchImport(WSketch& sketch, bool centre, bool normalize);
