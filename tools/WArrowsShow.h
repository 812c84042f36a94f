#pragma once
// The titling product's show of a set of arrows: after the head and the four
// opening layers, two layers per arrow: the shaft, a Sketch layer loading
// the arrow's EPS file, and the head, a Media layer. Without animation each
// layer is still; "Synchronous" gives every layer a second key frame at the
// end of the show, "Asynchronous" lets the arrows follow each other at
// intervals of 100.

#include "common/MColour.h"
#include "common/MString.h"

#include <cstdint>

// False, and nothing written, for a count below 1 or a shape other than
// 0 (Square) and 1 (Round); otherwise whether the file was written.
bool WriteArrowsShow(const MString& showPath, const MString& epsBase, int32_t count, const MString& picturePath,
                     float radius, const MColour colours[3], int32_t shape, int32_t animation);
