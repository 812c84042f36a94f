#pragma once
// The Arrows tool's EPS files: one file per arrow holding its shaft, with the
// tool's twelve parameter lines, and the reading back of those lines.

#include "common/MString.h"
#include "common/MVector.h"
#include "tools/WArrow.h"
#include "tools/WArrowsParameters.h"
#include "tools/WToolEps.h"

#include <cstdint>

// A file with fewer parameter lines was not written by the tool.
inline constexpr int32_t ArrowsMinimumMarkers = 12;

// The whole text of one arrow's file.
MString ArrowsEpsText(const WArrowsParameters& parameters, const MString& picturePath, const WArrow& arrow,
                      const WToolEpsMapping& mapping);

// One file per arrow, NumberedEpsPath (base, i); true when there are no
// arrows or every file was written. A file that fails does not keep the
// others from being written.
bool WriteArrowsEps(const MString& base, const WArrowsParameters& parameters, const MString& picturePath,
                    const MVector<WArrow>& arrows, int32_t count, const WToolEpsMapping& mapping);

// Reads the parameter lines of path into parameters and picturePath as they
// come (a key matches only as written, case and all); returns how many
// parameter lines there were, whatever their keys.
int32_t ReadArrowsEps(const MString& path, WArrowsParameters& parameters, MString& picturePath);

// The information shown after a save: the show file and, at most, the first
// nine arrow files.
MString ArrowsSavedText(const MString& showPath, const MString& base, int32_t count);
