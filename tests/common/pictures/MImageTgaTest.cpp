/*
 * Checks which TGA files MImage accepts and how it turns their rows, channels and colour maps into
 * pixels. Most tests fill a TgaLayout, have LoadTga write it to a temporary file with the map and
 * pixel bytes, and read the loaded picture back. FakePlatform's debug text is shared between loads
 * and compared whole, so a leftover or extra line fails a test. One test takes an empty text as
 * the sign that loads stopped early.
 */
#include "common/pictures/MImage.h"
#include "tests/common/pictures/PictureFixtures.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace fixtures;

namespace {

// Two rows of two pixels, b, g, r each: the top row (1, 2) and (3, 4).
const Bytes TopRowFirst = {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};

// Nothing here matches the header to the bytes that follow it, so a test can promise more data
// than it supplies. A repeated name overwrites the earlier file.
MImage LoadTga(const std::string& name, const TgaLayout& layout, const Bytes& idAndMap, const Bytes& pixels)
{
    return MImage(PathOf(WriteFile(name, TgaFile(layout, idAndMap, pixels))));
}

TEST(MImageTgaTest, TgaNamesGoToOurReaderWhateverTheirCase)
{
    for (const char* name : {"photo.tga", "PHOTO.TGA", "photo.Tga"}) {
        // The text is compared whole in each pass, so lines from the previous name must be gone.
        FakePlatform::Get().Clear();
        MImage picture = LoadTga(name, TgaLayout{}, {}, TopRowFirst);
        ASSERT_TRUE(picture.IsValid()) << name;
        EXPECT_EQ(picture.Type(), MPixelType::Bgr8);
        // Pixel (1, 1) is the fourth of three bytes each, so its blue is byte 9 of TopRowFirst,
        // which is 4.
        EXPECT_EQ(picture.GetPixel(1, 1).c8.b, 4);
        EXPECT_EQ(FakePlatform::Get().DebugText(), std::string("TGA ") + name + " is top-down: Y\n");
    }
    // The same bytes without the extension go to the platform decoders,
    // which never read TGA.
    MImage noExtension(PathOf(WriteFile("photo", TgaFile(TgaLayout{}, {}, TopRowFirst))));
    EXPECT_FALSE(noExtension.IsValid());
    // And a PNG named .tga is not a TGA.
    QImage png(2, 2, QImage::Format_RGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(QString::fromStdString(TempFile("png.tga")), "PNG"));
    EXPECT_FALSE(MImage(PathOf(TempFile("png.tga"))).IsValid());
}

TEST(MImageTgaTest, RefusedHeaders)
{
    // The values fill TgaLayout in its declared order, and fields left out keep their defaults:
    // {0, 0, 10} is still 2 x 2 at 24 bits. Inserting a field in TgaLayout would shift these
    // cases.
    struct Case
    {
        const char* what;
        TgaLayout layout;
    } cases[] = {
        {"run-length encoded", {0, 0, 10}},
        {"16-bit pixels", {0, 0, 2, 0, 0, 2, 2, 16}},
        {"zero width", {0, 0, 2, 0, 0, 0, 2}},
        {"negative height", {0, 0, 2, 0, 0, 2, -2}},
        {"colour-map type 2", {0, 2, 2}},
        {"true colour with a colour map", {0, 1, 2, 1, 24}},
        {"colour-mapped without a map", {0, 0, 1, 0, 0, 2, 2, 8}},
        {"colour-mapped with 16-bit entries", {0, 1, 1, 1, 16, 2, 2, 8}},
        {"colour-mapped with 24-bit indices", {0, 1, 1, 1, 24, 2, 2, 24}},
    };
    for (const Case& c : cases) {
        // No case needs more than 3 map bytes or 16 pixel bytes, so a refusal comes from the
        // header and not from missing data.
        MImage picture = LoadTga("refused.tga", c.layout, Bytes(8, 0), Bytes(64, 0));
        EXPECT_FALSE(picture.IsValid()) << c.what;
        EXPECT_EQ(picture.Width(), 0u) << c.what;
        EXPECT_EQ(picture.Type(), MPixelType::None) << c.what;
    }
}

TEST(MImageTgaTest, BottomUpRowsAreDeliveredTopRowFirst)
{
    TgaLayout layout;
    layout.descriptor = 0;
    // The bottom row (3, 4) first in the file.
    MImage picture = LoadTga("up.tga", layout, {}, {3, 0, 0, 4, 0, 0, 1, 0, 0, 2, 0, 0});
    ASSERT_TRUE(picture.IsValid());
    // IsTopDown describes the delivered picture, while the N in the debug text describes the row
    // order in the file.
    EXPECT_TRUE(picture.IsTopDown());
    EXPECT_EQ(picture.GetPixel(0, 0).c8.b, 1);
    EXPECT_EQ(picture.GetPixel(1, 0).c8.b, 2);
    EXPECT_EQ(picture.GetPixel(0, 1).c8.b, 3);
    EXPECT_EQ(FakePlatform::Get().DebugText(), "TGA up.tga is top-down: N\n");
}

TEST(MImageTgaTest, TrueColourWithAlpha)
{
    TgaLayout layout;
    layout.width = 2;
    layout.height = 1;
    layout.depth = 32;
    MImage picture = LoadTga("alpha.tga", layout, {}, {10, 20, 30, 40, 50, 60, 70, 80});
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(picture.Type(), MPixelType::Bgra8);
    // Two pixels of four bytes give 8, and pixel 1 starts at byte 4 with 50, 60, 70, 80 as b, g,
    // r, a.
    EXPECT_EQ(picture.Stride(), 8u);
    MColour c = picture.GetPixel(1, 0).c8;
    EXPECT_EQ(c.b, 50);
    EXPECT_EQ(c.g, 60);
    EXPECT_EQ(c.r, 70);
    EXPECT_EQ(c.a, 80);
}

TEST(MImageTgaTest, ColourMapWithIndicesPastItsEnd)
{
    TgaLayout layout;
    // Must equal the five bytes of "image" put before the map; a reader that did not skip them
    // would take every entry from the wrong place.
    layout.idLength = 5;
    layout.colourMapType = 1;
    layout.imageType = 1;
    layout.mapLength = 200;
    layout.mapEntryBits = 24;
    layout.width = 4;
    layout.height = 1;
    layout.depth = 8;
    Bytes idAndMap = {'i', 'm', 'a', 'g', 'e'};
    for (int i = 0; i < 200; ++i)
        Append(idAndMap, i == 0 ? Bytes{0, 0, 255} : Bytes{uint8_t(i), 7, 9});
    // 199 is the last entry, 200 the first index past the map and 255 the largest that 8 bits can
    // hold.
    MImage picture = LoadTga("mapped.tga", layout, idAndMap, {0, 199, 200, 255});
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(picture.Type(), MPixelType::Bgr8);
    MColour red = picture.GetPixel(0, 0).c8, last = picture.GetPixel(1, 0).c8;
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);
    EXPECT_EQ(red.b, 0);
    EXPECT_EQ(last.b, 199);
    EXPECT_EQ(last.g, 7);
    for (int x : {2, 3}) { // not below the map's length: left black
        MColour c = picture.GetPixel(x, 0).c8;
        EXPECT_EQ(c.r + c.g + c.b, 0) << x;
    }

    // 32-bit entries lose their alpha in the Bgr8 picture.
    layout.idLength = 0;
    layout.mapLength = 1;
    layout.mapEntryBits = 32;
    // The width is still 4, so four zero indices all pick the one entry, whose third byte, 3, is
    // red.
    MImage dropped = LoadTga("mapped32.tga", layout, {1, 2, 3, 4}, {0, 0, 0, 0});
    ASSERT_TRUE(dropped.IsValid());
    EXPECT_EQ(dropped.Type(), MPixelType::Bgr8);
    EXPECT_EQ(dropped.GetPixel(3, 0).c8.r, 3);
}

TEST(MImageTgaTest, TruncatedFilesFailWithoutHugeAllocations)
{
    // A whole file would carry 6 map bytes and 16 index bytes.
    TgaLayout mapped;
    mapped.colourMapType = 1;
    mapped.imageType = 1;
    mapped.mapLength = 2;
    mapped.mapEntryBits = 24;
    mapped.width = 4;
    mapped.height = 4;
    mapped.depth = 8;
    // The map and 10 of 16 pixels: once this loaded with six stale pixels.
    EXPECT_FALSE(LoadTga("cut.tga", mapped, {0, 0, 255, 0, 255, 0}, Bytes(10, 1)).IsValid());
    // The map itself cut short.
    EXPECT_FALSE(LoadTga("cutmap.tga", mapped, {0, 0, 255, 0}, {}).IsValid());
    // True colour cut short.
    EXPECT_FALSE(LoadTga("cut24.tga", TgaLayout{}, {}, Bytes(11, 0)).IsValid());
    // A bare header promising 32767 x 32767 x 4 bytes.
    TgaLayout huge;
    huge.width = 32767;
    huge.height = 32767;
    huge.depth = 32;
    EXPECT_FALSE(LoadTga("huge.tga", huge, {}, {}).IsValid());
    // The same dimensions with a map: 65535 entries of 4 bytes need 262140 bytes, and only 100
    // follow the header.
    huge.imageType = 1;
    huge.colourMapType = 1;
    huge.mapLength = 65535;
    huge.mapEntryBits = 32;
    huge.depth = 8;
    EXPECT_FALSE(LoadTga("hugemapped.tga", huge, {}, Bytes(100, 0)).IsValid());
    // None of these got as far as asking for memory.
    EXPECT_EQ(FakePlatform::Get().DebugText(), "");
    // These two come after the debug text check, so it does not cover them. The 17 bytes are one
    // short of a TGA header.
    EXPECT_FALSE(MImage(PathOf(TempFile("missing.tga"))).IsValid());
    EXPECT_FALSE(MImage(PathOf(WriteFile("short.tga", Bytes(17, 0)))).IsValid());
}

} // namespace
