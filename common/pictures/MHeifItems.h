#pragma once
// What the item boxes of a HEIF file say about its images, read before
// libheif decodes anything: the primary item, each image item's stated size
// (its 'ispe' property) and, for each grid or overlay item, the size of the
// picture it composes and the items it names ('dimg' references). libheif
// (1.15) shows none of this before it has decoded, and a grid's output size
// is its own: a 1,110-byte file names one 64 x 64 tile for an output of
// 24320 x 16384 pixels, gigabytes once decoded.

#include "common/MString.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

struct MHeifSize
{
    uint32_t width = 0, height = 0;
};

struct MHeifComposite
{
    uint32_t item = 0;
    bool grid = false;       // 'grid'; else 'iovl' (an overlay)
    MHeifSize output;        // from the item's own data
    std::vector<uint32_t> inputs;  // the 'dimg' references, in order
};

// Where an item's data lies: how it is stored ('iloc' construction
// method), where it starts and how long it is.
struct MHeifData
{
    int method = 0;
    uint64_t start = 0, length = 0;
};

struct MHeifItems
{
    uint32_t primary = 0;
    std::unordered_map<uint32_t, MHeifSize> sizes;  // 'ispe' of each item that has one
    std::unordered_map<uint32_t, MHeifData> data;   // of each item with a location
    std::vector<MHeifComposite> composites;

    const MHeifComposite* Composite(uint32_t item) const;
    // The pixels of the distinct inputs a composite names, by their 'ispe'
    // (an input without one counts nothing). An item named again, or one
    // whose data is an item's counted before, adds nothing: one tile's data
    // describes one tile, however many cells name it.
    uint64_t DistinctInputPixels(const MHeifComposite& composite) const;
};

// false when the boxes cannot be followed (then neither can libheif's
// reader be trusted with the file's sizes).
bool ReadHeifItems(const MString& path, MHeifItems& items);
