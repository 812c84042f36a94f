#pragma once
// The Spaghetti tool's EPS file: one file for all strings, with the tool's
// seventeen parameter lines, and the reading back of those lines.

#include "common/MString.h"
#include "common/MVector.h"
#include "tools/WSpaghettiCurve.h"
#include "tools/WSpaghettiParameters.h"
#include "tools/WToolEps.h"

#include <cstdint>

// A file with fewer parameter lines was not written by the tool.
inline constexpr int32_t SpaghettiMinimumMarkers = 17;

// The whole text of the file. Every path operator carries a 3D point and
// the curve's end tangent after it: a string's first curve opens with
// moveto, each curve is a curveto, and an end off the picture plane is
// followed by a lineto through the plane to the mirrored end, where the
// next curve begins.
MString SpaghettiEpsText(const WSpaghettiParameters& parameters, const MString& picturePath,
                         const MVector<WSpaghettiCurve>& curves, int32_t count, const WToolEpsMapping& mapping);

// The text above, saved atomically in the 8-bit encoding.
bool WriteSpaghettiEps(const MString& path, const WSpaghettiParameters& parameters, const MString& picturePath,
                       const MVector<WSpaghettiCurve>& curves, int32_t count, const WToolEpsMapping& mapping);

// Reads the parameter lines of path into parameters and picturePath as they
// come, as written (no limits); returns how many parameter lines there were,
// whatever their keys.
int32_t ReadSpaghettiEps(const MString& path, WSpaghettiParameters& parameters, MString& picturePath);

// The show and EPS files of a name chosen in the save dialog.
void SpaghettiSavePaths(const MString& chosen, MString& showPath, MString& epsPath);

// The information shown after a save.
MString SpaghettiSavedText(const MString& showPath, const MString& epsPath);
