// The system's own TGA reader: uncompressed colour-mapped (8-bit indices
// into 24- or 32-bit entries) and true-colour (24 or 32 bits) files.

#include "common/pictures/MImage.h"

#include "common/MFile.h"
#include "common/MVector.h"
#include "common/Platform.h"

#include <cstring>

namespace {

struct TgaHeader
{
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint8_t depth = 0;
    uint8_t descriptor = 0;
};

TgaHeader ParseHeader(const uint8_t* h)
{
    TgaHeader t;
    t.idLength = h[0];
    t.colourMapType = h[1];
    t.imageType = h[2];
    t.mapLength = uint16_t(h[5] | (h[6] << 8));
    t.mapEntryBits = h[7];
    t.width = int16_t(h[12] | (h[13] << 8));
    t.height = int16_t(h[14] | (h[15] << 8));
    t.depth = h[16];
    t.descriptor = h[17];
    return t;
}

// The path after its last '/', ':' or '\'.
MString FileNameOf(const MString& path)
{
    int start = 0;
    for (int i = 0; i < path.Length(); ++i) {
        char16_t c = path[i];
        if (c == u'/' || c == u':' || c == u'\\')
            start = i + 1;
    }
    return MString(path.CStr() + start);
}

bool ReadColourMapped(MFile& file, const TgaHeader& t, MImage& picture)
{
    if (t.colourMapType != 1 || t.depth != 8 || t.mapLength == 0 ||
        (t.mapEntryBits != 24 && t.mapEntryBits != 32))
        return false;
    MVector<MColour> map;
    if (!map.SetSize(t.mapLength))
        return false;
    const int entryBytes = t.mapEntryBits / 8;
    for (MColour& entry : map) {
        uint8_t e[4] = {0, 0, 0, 255};
        // A file cut short fails here, at its first missing byte.
        if (!file.Read(e, entryBytes))
            return false;
        entry = MColour(e[0], e[1], e[2], entryBytes == 4 ? e[3] : 255);
    }
    const uint32_t bpp = picture.BytesPerPixel();
    for (uint32_t i = 0; i < picture.Height(); ++i) {
        uint8_t* row = picture.Pixels() + size_t(i) * picture.Stride();
        for (uint32_t j = 0; j < picture.Width(); ++j) {
            uint8_t v = 0;
            if (!file.Read(&v, 1))
                return false;
            // Indices past the map leave the pixel as it was (black).
            if (v < t.mapLength)
                MImage::ColourToPixel(map[v], row + size_t(j) * bpp, picture.Type());
        }
    }
    return true;
}

bool ReadTrueColour(MFile& file, const TgaHeader& t, MImage& picture)
{
    if (t.colourMapType != 0 || (t.depth != 24 && t.depth != 32))
        return false;
    // The b, g, r (, a) order of the file is the picture's own.
    const int32_t rowBytes = int32_t(picture.Width() * picture.BytesPerPixel());
    for (uint32_t i = 0; i < picture.Height(); ++i)
        if (!file.Read(picture.Pixels() + size_t(i) * picture.Stride(), rowBytes))
            return false;
    return true;
}

bool ReverseRows(MImage& picture)
{
    MVector<uint8_t> row;
    if (!row.SetSize(int(picture.Stride())))
        return false;
    const uint32_t h = picture.Height(), stride = picture.Stride();
    for (uint32_t i = 0; i < h / 2; ++i) {
        uint8_t* a = picture.Pixels() + size_t(i) * stride;
        uint8_t* b = picture.Pixels() + size_t(h - 1 - i) * stride;
        std::memcpy(row.Data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.Data(), stride);
    }
    return true;
}

} // namespace

bool MImage::LoadTga(MImage& picture, const MString& path)
{
    picture.Clear();
    // Preloaded: the colour-mapped pixels are read one byte at a time.
    MFile file(path, false, true);
    uint8_t raw[18];
    if (!file.IsOk() || !file.Read(raw, 18))
        return false;
    const TgaHeader t = ParseHeader(raw);
    if (t.width <= 0 || t.height <= 0 || (t.depth != 8 && t.depth != 24 && t.depth != 32) ||
        (t.imageType != 1 && t.imageType != 2) || t.colourMapType > 1)
        return false;

    // The header must not promise more than the file holds: a few bytes of
    // header could otherwise ask for gigabytes and a billion failed reads.
    const uint64_t pixelBytes = uint64_t(uint32_t(t.width)) * uint32_t(t.height) * (t.depth / 8);
    uint64_t mapBytes = 0;
    if (t.imageType == 1 && t.colourMapType == 1)
        mapBytes = uint64_t(t.mapLength) * (t.mapEntryBits / 8);
    const uint64_t needed = 18 + uint64_t(t.idLength) + mapBytes + pixelBytes;
    if (uint64_t(file.GetSize()) < needed)
        return false;

    const MPixelType type = t.depth == 32 ? MPixelType::Bgra8 : MPixelType::Bgr8;
    if (!picture.Allocate(uint32_t(t.width), uint32_t(t.height), type))
        return false;

    uint8_t id[255];
    bool ok = t.idLength == 0 || file.Read(id, t.idLength);
    if (ok)
        ok = t.imageType == 1 ? ReadColourMapped(file, t, picture) : ReadTrueColour(file, t, picture);

    const bool topFirst = (t.descriptor & 0x20) != 0;
    DebugOutput(MString(u"TGA ") + FileNameOf(path) + u" is top-down: " + (topFirst ? u"Y" : u"N") + u"\n");
    // Delivered top row first whatever the file's order.
    if (!topFirst && !ReverseRows(picture))
        ok = false;
    return ok;
}
