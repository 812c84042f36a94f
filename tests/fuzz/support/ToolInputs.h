#pragma once
// What the two generator-tool targets share: their Open without the dialog
// (the tool's read function, then the picture search) and the places the
// search looks in.

#include "tests/fuzz/support/FuzzSupport.h"

#include "common/MString.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qxfuzz {

// Writes the input as a scratch EPS file, hands its path to read (which
// returns how many parameter lines it found and the stored picture path)
// and, for a file of at least minimumMarkers lines, searches the picture as
// Open does. A picture reported found must exist.
void OpenToolInput(const uint8_t* data, size_t size, int32_t minimumMarkers,
                   const std::function<int32_t(const MString& path, MString& picturePath)>& read);

// The picture the seeds name: "logo.png" in the program's Media/Pictures
// folder, so that the search finds it there.
MString SeedPicturePath();

} // namespace qxfuzz
