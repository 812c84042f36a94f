/*
 * Feeds fuzz input to MImage as a named scratch file and makes the starting files for the picture
 * targets. SavedPictureSeeds and DdsSeeds draw the pictures listed in Cases, let MImage save them
 * and read the files back as seed bytes. TgaSeeds assembles its files byte by byte in memory, so
 * it needs neither the platform nor the scratch folder.
 */
#include "tests/fuzz/support/PictureInputs.h"

#include "common/MString.h"
#include "common/pictures/MImage.h"

namespace qxfuzz {

void LoadPictureInput(const uint8_t* data, size_t size, const char* name)
{
    InstallPlatform();
    static std::string path;
    path = ScratchPath(name);
    // An input that could not be written says nothing about the reader, so it is skipped and not
    // reported.
    if (!WriteBytes(path, data, size))
        return;
    MImage picture(MString::FromUtf8(path));
    CheckPicture(picture);
}

namespace {

// A w x h picture of the type whose pixels vary in every channel.
MImage Pattern(uint32_t w, uint32_t h, MPixelType type, bool transparent)
{
    MImage picture(w, h, type);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // The alpha ramp starts at 0 and stays below 255: for w = 8 it ends at 7 * 255 / 8 =
            // 223.
            const uint32_t a = transparent ? (x * 255 / w) : 255;
            // The masks wrap each channel into a byte, so x = 7 gives red 280 & 255 = 24.
            const uint32_t r = (x * 40) & 255, g = (y * 60) & 255, b = ((x + y) * 25) & 255;
            // The colour is packed with alpha in the top byte, and ColourToPixel converts it to
            // the layout of the type, so one pattern serves every case.
            MImage::ColourToPixel(MColour((a << 24) | (r << 16) | (g << 8) | b), picture.PixelAddress(int(x), int(y)),
                                  type);
        }
    return picture;
}

struct PictureCase
{
    const char* name;
    uint32_t w, h;
    MPixelType type;
    bool transparent;
};

// Odd sizes (13 x 7, 5 x 9) stand beside even ones, and the two transparent cases are those that
// get the alpha ramp.
const PictureCase Cases[] = {
    {"bgr", 13, 7, MPixelType::Bgr8, false},
    {"bgra", 8, 8, MPixelType::Bgra8, true},
    {"grey", 5, 9, MPixelType::Grey8, false},
    {"rgba16", 4, 4, MPixelType::Rgba16, true},
};

} // namespace

std::vector<Seed> SavedPictureSeeds(const std::vector<std::string>& extensions)
{
    InstallPlatform();
    std::vector<Seed> seeds;
    for (const PictureCase& c : Cases) {
        const MImage picture = Pattern(c.w, c.h, c.type, c.transparent);
        for (const std::string& ext : extensions) {
            const std::string name = std::string(c.name) + "." + ext;
            const std::string path = ScratchPath(name);
            // A combination that Save refuses simply yields no seed, so the result may hold fewer
            // than one per case and extension.
            if (picture.Save(MString::FromUtf8(path)))
                seeds.push_back({name, ReadBytes(path)});
        }
    }
    return seeds;
}

std::vector<Seed> DdsSeeds()
{
    InstallPlatform();
    std::vector<Seed> seeds;
    // Each case is saved twice, for example as bgr.dds and bgr-alpha.dds, so the four cases give
    // at most eight seeds. The alpha flag is independent of whether the pattern is transparent.
    for (const PictureCase& c : Cases)
        for (bool alpha : {false, true}) {
            const MImage picture = Pattern(c.w, c.h, c.type, c.transparent);
            const std::string name = std::string(c.name) + (alpha ? "-alpha" : "") + ".dds";
            const std::string path = ScratchPath(name);
            if (MImage::SaveDds(&picture, MString::FromUtf8(path), alpha))
                seeds.push_back({name, ReadBytes(path)});
        }
    return seeds;
}

std::vector<Seed> TgaSeeds()
{
    std::vector<Seed> seeds;
    // Builds the 18-byte TGA header. The 16-bit fields are stored low byte first, so a map length
    // of 5 becomes 5, 0; the map and image origins stay zero.
    auto header = [](uint8_t idLength, uint8_t mapType, uint8_t imageType, uint16_t mapLength, uint8_t mapBits,
                     uint16_t w, uint16_t h, uint8_t depth, uint8_t descriptor) {
        const uint8_t b[18] = {idLength, mapType, imageType, 0, 0, uint8_t(mapLength), uint8_t(mapLength >> 8),
                               mapBits, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                               depth, descriptor};
        return std::string(reinterpret_cast<const char*>(b), 18);
    };
    const uint16_t w = 6, h = 4;
    for (uint8_t depth : {24, 32})
        for (uint8_t descriptor : {0x00, 0x20}) {
            // In the descriptor, 0x20 marks top-down rows and the low four bits give the alpha
            // depth, so a top-down 32-bit file gets 0x28.
            std::string file = header(0, 0, 2, 0, 0, w, h, depth, uint8_t(descriptor | (depth == 32 ? 8 : 0)));
            // The pixel data has exactly the size the header claims: 6 * 4 * 24 / 8 = 72 bytes, or
            // 96 at 32 bits.
            for (int i = 0; i < w * h * depth / 8; ++i)
                file.push_back(char(i * 7));
            seeds.push_back({"true" + std::to_string(depth) + (descriptor ? "-top" : "") + ".tga", file});
        }
    for (uint8_t mapBits : {24, 32}) {
        const uint16_t entries = 5;
        // The ID length of 3 must match the three characters added after the header, or the map
        // would be read from the wrong offset. The 24-bit file is then 18 + 3 + 15 map bytes + 24
        // indices = 60 bytes.
        std::string file = header(3, 1, 1, entries, mapBits, w, h, 8, 0) + "qx!";
        for (int i = 0; i < entries * mapBits / 8; ++i)
            file.push_back(char(i * 31));
        for (int i = 0; i < w * h; ++i)
            file.push_back(char(i % (entries + 1))); // one index past the map
        seeds.push_back({"mapped" + std::to_string(mapBits) + ".tga", file});
    }
    return seeds;
}

} // namespace qxfuzz
