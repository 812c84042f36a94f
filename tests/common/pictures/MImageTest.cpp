/*
 * Checks how MImage stores, converts, crops, resamples and flips pixels in nine layouts of 8-bit,
 * 16-bit and half-float channels. Small helpers build typed colours, and Filled turns a function
 * of (x, y) into a picture, so a pixel's value can tell which source position it came from.
 * Results are read back through GetPixel, or as raw bytes where the memory layout itself matters.
 * Failure paths use MMemory::FailAfter and the debug text collected by FakePlatform. Expected
 * numbers rest on exact rounding rules (mostly truncation), so changing a rounding step in MImage
 * breaks several tests at once.
 */
#include "common/pictures/MImage.h"
#include "common/MVector.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

uint16_t Half(float f)
{
    return FloatToHalf(f);
}

// Reads two bytes as a little-endian value, low byte first, so the tests can look at stored
// channels without going through GetPixel, and p need not be aligned.
uint16_t Word(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Arguments come as r, g, b, but MColour is laid out b, g, r, a, hence the swapped initialiser.
// The type names the group of channels that holds the colour, not the target picture: the same
// colour may be set into a Grey8 picture, where only r is kept.
MTypedColour Colour8(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    MTypedColour c;
    c.type = MPixelType::Bgra8;
    c.c8 = MColour{b, g, r, a};
    return c;
}

// Unlike MColour, MRgba16 starts with red, so the arguments go in unswapped.
MTypedColour Colour16(uint16_t r, uint16_t g, uint16_t b, uint16_t a = 65535)
{
    MTypedColour c;
    c.type = MPixelType::Rgba16;
    c.c16 = MRgba16{r, g, b, a};
    return c;
}

// The default alpha here is 1.0, which differs from the default half alpha of a fresh
// MTypedColour, MRgbaHalf::Half255. Both read as full because conversion clamps.
MTypedColour ColourHalf(float r, float g, float b, float a = 1.0f)
{
    MTypedColour c;
    c.type = MPixelType::RgbaHalf;
    c.half = MRgbaHalf{Half(r), Half(g), Half(b), Half(a)};
    return c;
}

// A picture whose every pixel is set by f(x, y).
template <class F>
MImage Filled(uint32_t w, uint32_t h, MPixelType type, F f)
{
    // Validity is not checked here, so callers should pass sizes and types that give a real
    // picture. SetPixel converts what f returns to the given type, so f may use another channel
    // group than the picture.
    MImage picture(w, h, type);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            picture.SetPixel(int(x), int(y), f(int(x), int(y)));
    return picture;
}

TEST(MImageTest, NewPictureAndValidity)
{
    // A default picture has no pixels but still counts one frame and is top-down. Its PixelAddress
    // is null rather than an offset from a missing buffer.
    MImage empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.FrameCount(), 1);
    EXPECT_TRUE(empty.IsTopDown());
    EXPECT_EQ(empty.PixelAddress(0, 0), nullptr);

    struct Case
    {
        MPixelType type;
        uint32_t bytes;
    } cases[] = {{MPixelType::Grey8, 1},  {MPixelType::Grey16, 2}, {MPixelType::GreyHalf, 2},
                 {MPixelType::Bgr8, 3},   {MPixelType::Rgb16, 6},  {MPixelType::RgbHalf, 6},
                 {MPixelType::Bgra8, 4},  {MPixelType::Rgba16, 8}, {MPixelType::RgbaHalf, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(MImage::TypeBytesPerPixel(c.type), c.bytes);
        MImage picture(5, 3, c.type);
        ASSERT_TRUE(picture.IsValid());
        // Rows are packed without padding: a Bgr8 row of 5 pixels takes 15 bytes, not 16. Tests
        // that compute addresses from Stride() or compare whole buffers depend on this.
        EXPECT_EQ(picture.Stride(), 5 * c.bytes);
        EXPECT_EQ(picture.BytesPerPixel(), c.bytes);
    }
    EXPECT_EQ(MImage::TypeBytesPerPixel(MPixelType::None), 0u);
    // A number that names no type has a pixel size of 0, and the constructor below refuses such a
    // type just as it refuses None.
    EXPECT_EQ(MImage::TypeBytesPerPixel(MPixelType(10)), 0u);
    EXPECT_FALSE(MImage(0, 3, MPixelType::Bgr8).IsValid());
    EXPECT_FALSE(MImage(3, 3, MPixelType::None).IsValid());
    EXPECT_FALSE(MImage(3, 3, MPixelType(12)).IsValid());
}

TEST(MImageTest, PictureSizesAreCappedBeforeAllocation)
{
    // A side above the cap, or a buffer above it, is refused without asking
    // for the memory (which would otherwise be a 32-bit overflow or gigabytes).
    EXPECT_FALSE(MImage(MImage::MaxSide + 1, 1, MPixelType::Grey8).IsValid());
    EXPECT_FALSE(MImage(1, MImage::MaxSide + 1, MPixelType::Grey8).IsValid());
    // 30000 x 30000 x 8 is 7,200,000,000 bytes, which in 32 bits would wrap to 2,905,032,704 and
    // pass for a smaller buffer.
    EXPECT_FALSE(MImage(30000, 30000, MPixelType::Rgba16).IsValid());
    MImage small(2, 2, MPixelType::Bgra8);
    // The resampling constructor must keep the same limits as the plain one, even though its
    // source is valid.
    EXPECT_FALSE(MImage(small, 30000, 30000, MPixelType::Rgba16).IsValid());
    // A failed allocation leaves an MGetMemory debug line, as CopyKeepsEverything shows. No line
    // here means that none of these refusals came from an allocation that failed.
    EXPECT_TRUE(FakePlatform::Get().debugLines.empty());
}

TEST(MImageTest, PixelAddressWrapsAround)
{
    MImage picture(10, 4, MPixelType::Bgr8);
    ASSERT_TRUE(picture.IsValid());
    uint8_t* base = picture.Pixels();
    // Coordinates wrap in both directions instead of being clamped: x = -1 becomes column 9, 27
    // bytes in, and -21 becomes 9 too, since -21 + 30 = 9. Rows work alike: -1 is row 3 and 9 is
    // row 1 of 4.
    EXPECT_EQ(picture.PixelAddress(-1, 0), base + 9 * 3);
    EXPECT_EQ(picture.PixelAddress(10, 0), base);
    EXPECT_EQ(picture.PixelAddress(-21, 0), base + 9 * 3);
    EXPECT_EQ(picture.PixelAddress(3, -1), base + 3 * picture.Stride() + 9);
    EXPECT_EQ(picture.PixelAddress(2, 9), base + 1 * picture.Stride() + 6);
    // At the extremes the remainder must be taken before anything is added or negated, because
    // negating the smallest int overflows. Here the minimum % 10 is -8, plus 10 gives column 2,
    // and the maximum % 4 gives row 3.
    EXPECT_EQ(picture.PixelAddress(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
              base + (std::numeric_limits<int>::max() % 4) * picture.Stride() +
                  ((std::numeric_limits<int>::min() % 10 + 10) % 10) * 3);
}

TEST(MImageTest, HalfToByteAndWord)
{
    // Values are clamped to 0..1, scaled and truncated: 0.5 x 255 = 127.5 gives 127, and 0.5 x
    // 65535 = 32767.5 gives 32767. Infinity is the exception to clamping: with either sign it
    // gives 0, while a finite 2.0 or 255.0 gives full intensity.
    struct Case
    {
        float h;
        uint8_t byte;
        uint16_t word;
    } cases[] = {{1.0f, 255, 65535}, {0.5f, 127, 32767}, {-0.25f, 0, 0}, {2.0f, 255, 65535}, {0.0f, 0, 0},
                 {255.0f, 255, 65535}, {std::numeric_limits<float>::infinity(), 0, 0},
                 {-std::numeric_limits<float>::infinity(), 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(HalfToByte(Half(c.h)), c.byte) << c.h;
        EXPECT_EQ(HalfToWord(Half(c.h)), c.word) << c.h;
    }
    // All exponent bits set with a non-zero fraction: not a number, which reads as 0 like
    // infinity.
    uint16_t nan = 0x7E00;
    EXPECT_EQ(HalfToByte(nan), 0);
    EXPECT_EQ(HalfToWord(nan), 0);
    // Half255 encodes the number 255.0, not 1.0 or 255/256. As an alpha it reads as opaque only
    // because the conversion clamps values above 1.
    EXPECT_EQ(Half(255.0f), MRgbaHalf::Half255);
    EXPECT_EQ(HalfToFloat(Half(0.99609375f)), 0.99609375f);
}

TEST(MImageTest, FloatToHalfRoundsToNearestEven)
{
    // Exact halfway cases go to the even neighbour, like the standard
    // conversion; anything past halfway goes up.
    struct Case
    {
        // A half has 10 fraction bits, so just above 1 its neighbours lie 2^-10 apart and 2^-11 is
        // the halfway step. At the top the spacing is 32: 65504 + 16 = 65520 is halfway to 65536,
        // so 65519 still rounds down while 65520 becomes infinity.
        float f;
        uint16_t half;
    } cases[] = {
        {1.0f, 0x3C00},
        {1.0f + 0x1p-11f, 0x3C00},                 // halfway between 1 and its successor: even 1
        {1.0f + 3 * 0x1p-11f, 0x3C02},             // halfway above an odd half: up to even
        {1.0f + 0x1p-11f + 0x1p-20f, 0x3C01},      // past halfway
        {-(1.0f + 0x1p-11f), 0xBC00},
        {0.99609375f, 0x3BF8},                     // 255 / 256, exact
        {65504.0f, 0x7BFF},                        // the largest half
        {65519.0f, 0x7BFF},
        {65520.0f, 0x7C00},                        // halfway to the next power: infinity
        {1e10f, 0x7C00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {0x1p-14f, 0x0400},                        // the smallest normal half
        {0x1p-24f, 0x0001},                        // the smallest subnormal
        {0x1p-25f, 0x0000},                        // halfway to it: even 0
        {0x1p-25f + 0x1p-35f, 0x0001},
        {3 * 0x1p-25f, 0x0002},                    // halfway between subnormals 1 and 2: even 2
        {0x1p-14f - 0x1p-25f, 0x0400},             // rounds up into the normals
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
    };
    // The comparison is between bit patterns, not values, so 0x8000 for -0.0 is told apart from
    // 0x0000.
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.f), c.half) << c.f;
    // Only the kind of result is pinned, not its payload: the exponent must be all ones and the
    // fraction non-zero, since a zero fraction would turn it into infinity.
    uint16_t nan = FloatToHalf(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x03FF, 0);
    // Every half survives the round trip through float.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        // NaN patterns are skipped because their payload need not survive. The two infinities have
        // a zero fraction and are still checked.
        if ((h & 0x7C00) == 0x7C00 && (h & 0x03FF))
            continue; // NaN
        ASSERT_EQ(FloatToHalf(HalfToFloat(uint16_t(h))), h) << std::hex << h;
    }
}

TEST(MImageTest, ColourToPixelAndBack)
{
    // Eight bytes hold the largest pixel, Rgba16 or RgbaHalf.
    uint8_t p[8];
    // Going from 8 to 16 bits gives v x 256 + 255, so 0 becomes 255 and 255 becomes 65535. The
    // high byte is the original value, which lets the way back be exact.
    MImage::ColourToPixel(MColour{0, 0, 0, 255}, p, MPixelType::Grey16);
    EXPECT_EQ(Word(p), 255);
    MImage::ColourToPixel(MColour{255, 255, 255, 255}, p, MPixelType::Grey16);
    EXPECT_EQ(Word(p), 65535);
    MImage::ColourToPixel(MColour{255, 255, 255, 255}, p, MPixelType::GreyHalf);
    // Going from 8 bits to half divides by 256, so full intensity becomes 255/256 and not 1.0.
    EXPECT_EQ(HalfToFloat(Word(p)), 0.99609375f);

    // Colour to grey takes the red channel; grey to colour copies it.
    MImage::ColourToPixel(MColour{10, 20, 30, 40}, p, MPixelType::Grey8);
    // The initialiser is in b, g, r, a order, so 30 is the red value. Blue, green and alpha are
    // lost in a grey pixel, which is why alpha reads back as 255 and not 40.
    EXPECT_EQ(p[0], 30);
    MColour grey = MImage::PixelToColour(p, MPixelType::Grey8);
    EXPECT_EQ(grey.b, 30);
    EXPECT_EQ(grey.g, 30);
    EXPECT_EQ(grey.r, 30);
    EXPECT_EQ(grey.a, 255);

    MImage::ColourToPixel(MColour{1, 2, 3, 4}, p, MPixelType::Rgba16);
    // Rgba16 stores red first, so the first word comes from the third initialiser value: 3 x 256 +
    // 255 = 1023.
    EXPECT_EQ(Word(p), 3 * 256 + 255);
    EXPECT_EQ(Word(p + 2), 2 * 256 + 255);
    EXPECT_EQ(Word(p + 4), 1 * 256 + 255);
    EXPECT_EQ(Word(p + 6), 4 * 256 + 255);
    MColour back = MImage::PixelToColour(p, MPixelType::Rgba16);
    EXPECT_EQ(back.r, 3);
    EXPECT_EQ(back.g, 2);
    EXPECT_EQ(back.b, 1);
    EXPECT_EQ(back.a, 4);

    MImage::ColourToPixel(MColour{0, 128, 255, 64}, p, MPixelType::RgbaHalf);
    EXPECT_EQ(HalfToFloat(Word(p)), 255.0f / 256.0f);
    EXPECT_EQ(HalfToFloat(Word(p + 2)), 0.5f);
    EXPECT_EQ(HalfToFloat(Word(p + 6)), 0.25f);
    back = MImage::PixelToColour(p, MPixelType::RgbaHalf);
    // The round trip through half is not exact, as it divides by 256 but multiplies by 255 and
    // truncates: 128 becomes 0.5, then 127.5, then 127; alpha 64 becomes 0.25, then 63.75, then
    // 63.
    EXPECT_EQ(back.r, 254); // trunc(0.99609375 x 255)
    EXPECT_EQ(back.g, 127);
    EXPECT_EQ(back.a, 63);

    // A Bgr8 pixel reads opaque; no pixel reads all zero and writes nothing.
    uint8_t bgr[3] = {7, 8, 9};
    MColour c = MImage::PixelToColour(bgr, MPixelType::Bgr8);
    EXPECT_EQ(c.b, 7);
    EXPECT_EQ(c.r, 9);
    EXPECT_EQ(c.a, 255);
    // A null pixel gives alpha 0, unlike a real Bgr8 pixel, whose missing alpha reads 255.
    MColour none = MImage::PixelToColour(nullptr, MPixelType::Bgr8);
    EXPECT_EQ(none.a, 0);
    MImage::ColourToPixel(MColour{}, nullptr, MPixelType::Bgr8);
}

TEST(MImageTest, GetPixelFillsOnlyItsGroup)
{
    MImage rgba16 = Filled(2, 1, MPixelType::Rgba16, [](int, int) { return Colour16(0x1234, 0x5678, 0x9ABC, 0xDEF0); });
    MTypedColour c = rgba16.GetPixel(1, 0);
    EXPECT_EQ(c.type, MPixelType::Rgba16);
    EXPECT_EQ(c.c16.r, 0x1234);
    EXPECT_EQ(c.c16.a, 0xDEF0);
    // GetPixel fills only the channel group named by type. The other groups keep their defaults,
    // so a reader must choose c8, c16 or half by type.
    EXPECT_EQ(c.c8.a, 255); // the 8-bit part at its defaults
    EXPECT_EQ(c.c8.r, 0);
    EXPECT_EQ(c.half.a, MRgbaHalf::Half255);

    MImage grey16 = Filled(1, 1, MPixelType::Grey16, [](int, int) { return Colour16(0x4321, 1, 2); });
    c = grey16.GetPixel(0, 0);
    // Only red was stored, and reading spreads it over the three colours. The 1 and 2 given for
    // green and blue are gone.
    EXPECT_EQ(c.c16.r, 0x4321);
    EXPECT_EQ(c.c16.b, 0x4321);
    EXPECT_EQ(c.c16.a, 65535);

    MImage rgbHalf = Filled(1, 1, MPixelType::RgbHalf, [](int, int) { return ColourHalf(0.25f, 0.5f, 2.0f, 0.0f); });
    c = rgbHalf.GetPixel(0, 0);
    // Half channels are stored unclamped, so 2.0 comes back as 2.0; clamping happens on conversion
    // to integer channels.
    EXPECT_EQ(HalfToFloat(c.half.b), 2.0f);
    EXPECT_EQ(c.half.a, MRgbaHalf::Half255); // no alpha stored

    // With no buffer to read, the result has type None and default channels, so callers can tell
    // it from a real pixel.
    MTypedColour outside = MImage().GetPixel(0, 0);
    EXPECT_EQ(outside.type, MPixelType::None);
    EXPECT_EQ(outside.c16.a, 65535);
}

TEST(MImageTest, SetPixelConvertsByTheColoursGroup)
{
    // 16-bit colours into 8-bit pictures keep the high bytes.
    MImage bgra = Filled(1, 1, MPixelType::Bgra8, [](int, int) { return Colour16(0x12FF, 0x3400, 0x56AA, 0x7801); });
    const uint8_t* p = bgra.PixelAddress(0, 0);
    // Bytes lie in b, g, r, a order. Taking the high byte truncates: red 0x12FF gives 0x12, not
    // 0x13.
    EXPECT_EQ(p[0], 0x56);
    EXPECT_EQ(p[1], 0x34);
    EXPECT_EQ(p[2], 0x12);
    EXPECT_EQ(p[3], 0x78);

    // Half colours through HalfToByte / HalfToWord; infinity and NaN give 0.
    MImage bgr = Filled(2, 1, MPixelType::Bgr8, [](int, int) {
        return ColourHalf(std::numeric_limits<float>::infinity(), 0.5f, 1.0f);
    });
    // The infinite red ends up in p[2], the last byte of a Bgr8 pixel, as 0.
    p = bgr.PixelAddress(1, 0);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 127);
    EXPECT_EQ(p[2], 0);
    MImage rgb16 = Filled(1, 1, MPixelType::Rgb16, [](int, int) { return ColourHalf(0.5f, -1.0f, 4.0f); });
    p = rgb16.PixelAddress(0, 0);
    EXPECT_EQ(Word(p), 32767);
    EXPECT_EQ(Word(p + 2), 0);
    EXPECT_EQ(Word(p + 4), 65535);

    // 16-bit into half keeps 65535 as full intensity.
    MImage half = Filled(1, 1, MPixelType::RgbaHalf, [](int, int) { return Colour16(65535, 0, 32768, 65535); });
    p = half.PixelAddress(0, 0);
    // Unlike 8-bit 255, which becomes 255/256, 16-bit 65535 must reach exactly 1.0. The middle
    // value below is allowed a tolerance.
    EXPECT_EQ(HalfToFloat(Word(p)), 1.0f);
    EXPECT_EQ(HalfToFloat(Word(p + 6)), 1.0f);
    EXPECT_NEAR(HalfToFloat(Word(p + 4)), 0.5f, 0.001f);

    // A colour of no type changes nothing.
    MTypedColour bad = Colour8(1, 2, 3);
    bad.type = MPixelType(11);
    bgr.SetPixel(0, 0, bad);
    // The refused colour carries valid 8-bit channels, so a write would show: red would turn from
    // 0 to 1 here, and green from 127 to 2 below.
    EXPECT_EQ(bgr.PixelAddress(0, 0)[2], 0);
    bad.type = MPixelType::None;
    bgr.SetPixel(0, 0, bad);
    EXPECT_EQ(bgr.PixelAddress(0, 0)[1], 127);
}

TEST(MImageTest, CopyKeepsEverything)
{
    MImage source = Filled(3, 2, MPixelType::Rgba16, [](int x, int y) { return Colour16(uint16_t(x * 1000 + y), 2, 3, 4); });
    // Values other than a new picture's defaults, so that a copy which drops them is noticed. The
    // flip below does the same for the top-down flag, which would otherwise be true in a fresh
    // picture anyway.
    source.SetAnimation(3, 70, 2, 1, 2, 3, 4);
    ASSERT_TRUE(source.FlipVertical());
    MImage copy(source);
    ASSERT_TRUE(copy.IsValid());
    // The copy must own a different buffer with equal bytes. Rows are compared in memory order, so
    // copying must not undo the flip.
    EXPECT_NE(copy.Pixels(), source.Pixels());
    EXPECT_EQ(std::memcmp(copy.Pixels(), source.Pixels(), size_t(source.Height()) * source.Stride()), 0);
    EXPECT_FALSE(copy.IsTopDown());
    EXPECT_EQ(copy.FrameCount(), 3);
    EXPECT_EQ(copy.Delay(), 70);
    EXPECT_EQ(copy.Disposal(), 2);
    EXPECT_EQ(copy.FrameLeft(), 1);
    EXPECT_EQ(copy.FrameHeight(), 4);

    // The braces matter: with parentheses this line would declare a function instead of a picture.
    MImage fromEmpty{MImage()};
    EXPECT_FALSE(fromEmpty.IsValid());
    EXPECT_EQ(fromEmpty.FrameCount(), 1);

    // A constructor cannot return an error, so a failed allocation shows up as an invalid picture
    // plus one debug line. The exact text comparison also demands that nothing earlier in the test
    // wrote a line.
    MMemory::FailAfter(0);
    MImage failed(source);
    EXPECT_FALSE(failed.IsValid());
    EXPECT_EQ(FakePlatform::Get().DebugText(), "MGetMemory: out of memory exception\n");
}

TEST(MImageTest, CropTakesTheRectangleWithItsCorners)
{
    // Red holds the column and green the row, so a cropped pixel names the place it was taken
    // from.
    MImage source = Filled(8, 6, MPixelType::Bgr8, [](int x, int y) { return Colour8(uint8_t(x), uint8_t(y), 9); });
    struct Case
    {
        // The right and bottom corners belong to the crop: 2..5 gives 5 - 2 + 1 = 4 columns.
        // Emptiness must be judged on the given corners, before clamping. In the last case top and
        // bottom both clamp to 0, which would look empty and return the whole picture instead of
        // one row.
        MImageRect rect;
        uint32_t w, h;
        // The source position that should land at (0, 0) of the crop.
        int x0, y0;
    } cases[] = {
        {{2, 2, 5, 5}, 4, 4, 2, 2},
        {{0, 0, 0, 0}, 8, 6, 0, 0},     // empty: the whole picture
        {{5, 1, 3, 4}, 8, 6, 0, 0},     // right before left: the whole picture
        {{6, 4, 20, 30}, 2, 2, 6, 4},   // clamped to the last column and row
        {{-5, -5, 1, 0}, 2, 1, 0, 0},   // bottom - top = 5 > 0, top clamped to 0
    };
    for (const Case& c : cases) {
        MImage crop(source, c.rect);
        ASSERT_TRUE(crop.IsValid());
        EXPECT_EQ(crop.Width(), c.w);
        EXPECT_EQ(crop.Height(), c.h);
        EXPECT_EQ(crop.Type(), MPixelType::Bgr8);
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) {
                MColour p = crop.GetPixel(int(x), int(y)).c8;
                EXPECT_EQ(p.r, c.x0 + int(x));
                EXPECT_EQ(p.g, c.y0 + int(y));
            }
    }
    EXPECT_FALSE(MImage(MImage(), MImageRect{0, 0, 2, 2}).IsValid());
}

TEST(MImageTest, ShrinkingAveragesBlocks)
{
    MImage source = Filled(100, 100, MPixelType::Bgra8, [](int x, int y) { return Colour8(uint8_t(x), uint8_t(y), 7); });
    MImage small(source, 10, 10, MPixelType::Bgra8);
    ASSERT_TRUE(small.IsValid());
    EXPECT_EQ(small.Stride(), 40u);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            MColour c = small.GetPixel(j, i).c8;
            // Output column j covers source columns 10j to 10j + 9. For j = 3 that is 30..39 with
            // mean 34.5, and truncation gives 34; rounding would give 35.
            EXPECT_EQ(c.r, 10 * j + 4); // trunc of 10j + 4.5
            EXPECT_EQ(c.g, 10 * i + 4);
            EXPECT_EQ(c.b, 7);
            EXPECT_EQ(c.a, 255);
        }
}

TEST(MImageTest, EnlargingAveragesTwoByTwoInsideTheSource)
{
    MImage source = Filled(100, 100, MPixelType::Bgra8, [](int x, int y) { return Colour8(uint8_t(2 * x), uint8_t(2 * y), 0); });
    MImage large(source, 200, 200, MPixelType::Bgra8);
    ASSERT_TRUE(large.IsValid());
    EXPECT_EQ(large.GetPixel(0, 0).c8.r, 1);    // (0 + 2) / 2
    EXPECT_EQ(large.GetPixel(1, 0).c8.r, 1);    // same anchor column 0
    // Output column 197 averages source columns 98 and 99: (196 + 198) / 2 = 197.
    EXPECT_EQ(large.GetPixel(197, 0).c8.r, 197);
    // The neighbour past the edge must be left out, not fetched through the wrap-around of
    // PixelAddress, which would mix in column 0 and give (198 + 0) / 2 = 99.
    EXPECT_EQ(large.GetPixel(199, 0).c8.r, 198); // only column 99 lies inside
    EXPECT_EQ(large.GetPixel(0, 199).c8.g, 198);
    EXPECT_EQ(large.GetPixel(5, 196).c8.g, 197);
}

TEST(MImageTest, ResamplingWithAlphaKeepsColoursOutOfTransparentSamples)
{
    // Columns of opaque red and fully transparent blue.
    MImage source = Filled(4, 4, MPixelType::Bgra8, [](int x, int) {
        return x % 2 ? Colour8(0, 0, 255, 0) : Colour8(255, 0, 0, 255);
    });
    MImage one(source, 2, 2, MPixelType::Bgra8);
    MColour c = one.GetPixel(1, 1).c8;
    // Samples with alpha 0 are left out of the colour mean, so red stays 255 instead of sinking to
    // 127 and no blue bleeds in. Alpha is averaged over all samples: 255 and 0 in equal number
    // give 127.5, truncated to 127.
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.a, 127);

    // Into a type without alpha every sample counts and alpha is full.
    MImage bgr(source, 2, 2, MPixelType::Bgr8);
    c = bgr.GetPixel(0, 0).c8;
    EXPECT_EQ(c.r, 127);
    EXPECT_EQ(c.b, 127);

    MImage transparent = Filled(4, 4, MPixelType::Bgra8, [](int, int) { return Colour8(9, 9, 9, 0); });
    MImage clear(transparent, 2, 2, MPixelType::Bgra8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // When no sample has any alpha, there is nothing to divide the colour sum by. The
            // pixel is then all zero, and the hidden colour 9 does not survive.
            c = clear.GetPixel(x, y).c8;
            EXPECT_EQ(c.r + c.g + c.b + c.a, 0);
        }

    // 16-bit and half sources average in their own precision.
    MImage words = Filled(4, 2, MPixelType::Rgba16, [](int x, int) {
        return x % 2 ? Colour16(1000, 0, 0, 0) : Colour16(3001, 0, 0, 65535);
    });
    MImage w1(words, 2, 1, MPixelType::Rgba16);
    MRgba16 w = w1.GetPixel(0, 0).c16;
    // A detour through 8 bits would show here: 3001 would become 11 x 256 + 255 = 3071.
    EXPECT_EQ(w.r, 3001);
    EXPECT_EQ(w.a, 32767);
    MImage halves = Filled(4, 4, MPixelType::RgbaHalf, [](int x, int) {
        return x % 2 ? ColourHalf(0.25f, 0, 0, 1.0f) : ColourHalf(0.75f, 0, 0, 0.5f);
    });
    MImage h1(halves, 2, 2, MPixelType::RgbaHalf);
    MRgbaHalf hv = h1.GetPixel(0, 0).half;
    // Samples that are not fully transparent count equally, whatever their alpha: (0.25 + 0.75) /
    // 2 = 0.5. Weighting by alpha would give (0.25 + 0.375) / 1.5, about 0.417.
    EXPECT_EQ(HalfToFloat(hv.r), 0.5f);
    EXPECT_EQ(HalfToFloat(hv.a), 0.75f);
    // An average that falls exactly between two halves takes the even one.
    MImage tie = Filled(4, 1, MPixelType::RgbHalf, [](int x, int) {
        bool odd = x % 2;
        return ColourHalf(odd ? 1.0f + 0x1p-10f : 1.0f, 1.0f + 0x1p-10f, odd ? 1.0f + 0x1p-9f : 1.0f + 0x1p-10f);
    });
    MRgbaHalf t = MImage(tie, 2, 1, MPixelType::RgbHalf).GetPixel(0, 0).half;
    // Red lies between 0x3C00 and 0x3C01 and goes down to the even one; blue lies between 0x3C01
    // and 0x3C02 and goes up. Green is the same odd half in both columns and must stay as it is,
    // since no tie arises.
    EXPECT_EQ(t.r, 0x3C00);
    EXPECT_EQ(t.g, 0x3C01);
    EXPECT_EQ(t.b, 0x3C02);
}

TEST(MImageTest, ResamplingEdgeCases)
{
    // One pixel high: every sample row is row 0.
    MImage source = Filled(4, 4, MPixelType::Grey8, [](int, int y) { return Colour8(y ? 200 : 10, 0, 0); });
    MImage row(source, 2, 1, MPixelType::Grey8);
    MImage column(source, 1, 2, MPixelType::Grey8); // one pixel wide: every sample column is 0
    ASSERT_TRUE(column.IsValid());
    EXPECT_EQ(column.GetPixel(0, 0).c8.r, 152); // (10 + 3 x 200) / 4
    ASSERT_TRUE(row.IsValid());
    // The result is row 0 alone, not a mean over the four rows, which would pull in the 200s.
    EXPECT_EQ(row.GetPixel(0, 0).c8.r, 10);
    EXPECT_EQ(row.GetPixel(1, 0).c8.r, 10);

    // The same size is a plain conversion.
    MImage same(source, 4, 4, MPixelType::Bgra8);
    EXPECT_EQ(same.GetPixel(2, 3).c8.g, 200);
    EXPECT_EQ(same.GetPixel(2, 3).c8.a, 255);

    // A reduced size of 0 (a picture 5000 x 2 fitted into 2048) still gives
    // a picture of one pixel, never an invalid one.
    MImage thin = Filled(5000, 2, MPixelType::Bgr8, [](int, int) { return Colour8(50, 60, 70); });
    // The factor is min(0.4096, 1024) = 0.4096, so the height 2 x 0.4096 = 0.8192 truncates to 0
    // and must be raised to 1. The expected width repeats the float expression, because its
    // product may fall just beside 2048.
    float f = std::min(2048.0f / 5000.0f, 2048.0f / 2.0f);
    MImage reduced(thin, uint32_t(5000 * f), uint32_t(2 * f), MPixelType::Bgr8);
    ASSERT_TRUE(reduced.IsValid());
    EXPECT_EQ(reduced.Width(), uint32_t(5000 * f));
    EXPECT_EQ(reduced.Height(), 1u);
    EXPECT_EQ(reduced.GetPixel(100, 0).c8.g, 60);
    MImage zero(thin, 0, 0, MPixelType::Bgr8);
    EXPECT_TRUE(zero.IsValid());

    // Invalid source, or no buffer: an empty picture.
    EXPECT_FALSE(MImage(MImage(), 4, 4, MPixelType::Bgr8).IsValid());
    // The source is valid this time, so it is the failed allocation alone that leaves the result
    // empty.
    MMemory::FailAfter(0);
    MImage failed(source, 2, 2, MPixelType::Bgr8);
    EXPECT_FALSE(failed.IsValid());
}

TEST(MImageTest, ConvertFromByPair)
{
    MImage a(3, 3, MPixelType::Bgr8), b(3, 4, MPixelType::Bgr8);
    a.SetPixel(0, 0, Colour8(1, 2, 3));
    // ConvertFrom does not resize: differing heights are refused, and the target keeps its pixels.
    EXPECT_FALSE(a.ConvertFrom(b));
    EXPECT_EQ(a.GetPixel(0, 0).c8.r, 1);
    EXPECT_FALSE(a.ConvertFrom(MImage()));

    // Bgr8 <- Bgra8 drops alpha and follows the top-down flags.
    MImage bgra = Filled(2, 3, MPixelType::Bgra8, [](int x, int y) { return Colour8(uint8_t(10 * y + x), 0, 0, 5); });
    ASSERT_TRUE(bgra.FlipVertical()); // bottom-up now: memory row 0 holds y = 2
    MImage bgr(2, 3, MPixelType::Bgr8);
    ASSERT_TRUE(bgr.ConvertFrom(bgra));
    // GetPixel addresses memory rows and ignores the top-down flag. The target is top-down and the
    // source now bottom-up, so target row 0 comes from source memory row 2, whose pixel at x = 1
    // holds 10 x 0 + 1 = 1.
    EXPECT_EQ(bgr.GetPixel(1, 0).c8.r, 1);
    EXPECT_EQ(bgr.GetPixel(0, 2).c8.r, 20);

    // The same type with other flags: rows reversed too.
    MImage sameType(2, 3, MPixelType::Bgra8);
    ASSERT_TRUE(sameType.ConvertFrom(bgra));
    EXPECT_EQ(sameType.GetPixel(0, 2).c8.r, 20);
    EXPECT_EQ(sameType.GetPixel(0, 2).c8.a, 5);

    // Rgba16 <- Rgb16 keeps memory order and makes alpha full.
    MImage rgb16 = Filled(1, 2, MPixelType::Rgb16, [](int, int y) { return Colour16(uint16_t(y + 1), 0, 0); });
    ASSERT_TRUE(rgb16.FlipVertical());
    MImage rgba16(1, 2, MPixelType::Rgba16);
    ASSERT_TRUE(rgba16.ConvertFrom(rgb16));
    // This pair ignores the flags, unlike the ones above. After the flip, memory row 0 holds y = 1
    // with red 2, and it stays in row 0; following the flags would give 1.
    EXPECT_EQ(rgba16.GetPixel(0, 0).c16.r, 2);
    EXPECT_EQ(rgba16.GetPixel(0, 0).c16.a, 65535);

    // Into 8 bits: high bytes, HalfToByte, grey to b = g = r, alpha kept.
    struct Case
    {
        // Each colour fills a whole source picture, which is then converted into both 8-bit
        // layouts. The expected values are written b, g, r, a.
        MTypedColour colour;
        MPixelType type;
        MColour expected;
    } cases[] = {
        {Colour16(0xAB00, 0, 0), MPixelType::Grey16, {0xAB, 0xAB, 0xAB, 255}},
        {Colour16(0x1100, 0x2200, 0x3300, 0x4400), MPixelType::Rgba16, {0x33, 0x22, 0x11, 0x44}},
        {ColourHalf(1.0f, 0.5f, 0.0f, 0.25f), MPixelType::RgbaHalf, {0, 127, 255, 63}},
        {ColourHalf(0.5f, 0, 0), MPixelType::GreyHalf, {127, 127, 127, 255}},
        {Colour8(9, 8, 7), MPixelType::Grey8, {9, 9, 9, 255}},
    };
    for (const Case& c : cases) {
        MImage src = Filled(2, 2, c.type, [&](int, int) { return c.colour; });
        MImage dst(2, 2, MPixelType::Bgra8);
        ASSERT_TRUE(dst.ConvertFrom(src));
        MColour got = dst.GetPixel(1, 1).c8;
        EXPECT_EQ(got.b, c.expected.b);
        EXPECT_EQ(got.g, c.expected.g);
        EXPECT_EQ(got.r, c.expected.r);
        EXPECT_EQ(got.a, c.expected.a);
        // Bgr8 has its own target layout, so the same source is converted again. Green at another
        // pixel is enough to show that the channel rule holds there too.
        MImage dst3(2, 2, MPixelType::Bgr8);
        ASSERT_TRUE(dst3.ConvertFrom(src));
        EXPECT_EQ(dst3.GetPixel(0, 1).c8.g, c.expected.g);
    }
}

TEST(MImageTest, FlipVerticalSwapsRows)
{
    MImage picture = Filled(2, 3, MPixelType::Grey8, [](int, int y) { return Colour8(uint8_t(y), 0, 0); });
    ASSERT_TRUE(picture.FlipVertical());
    // Rows and flag change together, so the picture still means the same image and only its
    // storage order differs. With three rows the middle one stays in place.
    EXPECT_FALSE(picture.IsTopDown());
    EXPECT_EQ(picture.GetPixel(0, 0).c8.r, 2);
    EXPECT_EQ(picture.GetPixel(1, 1).c8.r, 1);
    EXPECT_EQ(picture.GetPixel(0, 2).c8.r, 0);
    ASSERT_TRUE(picture.FlipVertical());
    EXPECT_TRUE(picture.IsTopDown());
    EXPECT_FALSE(MImage().FlipVertical());
    MMemory::FailAfter(0);
    // Flipping needs memory of its own. When that fails, the flag must stay as it was, or it would
    // no longer describe the row order.
    EXPECT_FALSE(picture.FlipVertical());
    EXPECT_TRUE(picture.IsTopDown());
}

TEST(MImageTest, HasTransparency)
{
    EXPECT_FALSE(Filled(2, 2, MPixelType::Bgr8, [](int, int) { return Colour8(1, 2, 3, 0); }).HasTransparency());
    // Only the last pixel in memory order gets the tested alpha, so a scan that stops early would
    // miss it.
    auto rgba16 = [](uint16_t lowest) {
        return Filled(3, 2, MPixelType::Rgba16, [=](int x, int y) { return Colour16(0, 0, 0, x == 2 && y == 1 ? lowest : 65535); });
    };
    // The decision is made on the high byte: 65280 is 0xFF00 and counts as opaque, while 65279 is
    // 0xFEFF and gives 254.
    EXPECT_FALSE(rgba16(65280).HasTransparency());
    EXPECT_TRUE(rgba16(65279).HasTransparency());
    EXPECT_FALSE(Filled(2, 1, MPixelType::RgbaHalf, [](int, int) { return ColourHalf(0, 0, 0, 1.0f); }).HasTransparency());
    // 0.99 x 255 = 252.45, below full alpha, so one such pixel is enough.
    EXPECT_TRUE(Filled(2, 1, MPixelType::RgbaHalf, [](int x, int) { return ColourHalf(0, 0, 0, x ? 0.99f : 1.0f); }).HasTransparency());
    EXPECT_TRUE(Filled(2, 1, MPixelType::Bgra8, [](int x, int) { return Colour8(0, 0, 0, x ? 254 : 255); }).HasTransparency());
    EXPECT_FALSE(MImage().HasTransparency());
}

TEST(MImageTest, ToWicBitmapIsPremultipliedBgra)
{
    MImage picture = Filled(2, 1, MPixelType::Bgra8, [](int x, int) {
        return x ? Colour8(50, 100, 200, 255) : Colour8(50, 100, 200, 128);
    });
    QImage bitmap = picture.ToWicBitmap();
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32_Premultiplied);
    const uint8_t* p = bitmap.constBits();
    // Colours are scaled by alpha / 255: blue 200 x 128 / 255 = 100.4 gives 100, green 100 gives
    // 50 and red 50 gives 25. Bytes lie in b, g, r, a order.
    EXPECT_EQ(p[0], 100);
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[2], 25);
    EXPECT_EQ(p[3], 128);
    EXPECT_EQ(p[4], 200); // opaque pixels stay as they are
    EXPECT_EQ(p[6], 50);
    EXPECT_EQ(p[7], 255);
    // The picture itself is not premultiplied.
    EXPECT_EQ(picture.GetPixel(0, 0).c8.b, 200);

    MImage grey = Filled(1, 1, MPixelType::Grey16, [](int, int) { return Colour16(0x8000, 0, 0); });
    QImage g = grey.ToWicBitmap();
    ASSERT_FALSE(g.isNull());
    // QImage::pixel returns 0xAARRGGBB. The high byte of 0x8000 is 0x80, repeated for the three
    // colours with full alpha.
    EXPECT_EQ(g.pixel(0, 0), 0xFF808080u);
    EXPECT_TRUE(MImage().ToWicBitmap().isNull());
}

} // namespace

TEST(MImageTest, ReducedAlphaIsTheAlphaOfTheResampledCopy)
{
    // Random bytes in every type: halves include negatives, infinities and
    // not-a-numbers, which the resampler's alpha rules must meet alike.
    uint32_t state = 99;
    auto next = [&] {
        // A generator with a fixed seed makes a failure repeat with the same bytes. Unsigned
        // overflow wraps by definition, and the top byte is taken because the low bits of such a
        // generator repeat quickly.
        state = state * 1664525u + 1013904223u;
        return uint8_t(state >> 24);
    };
    const MPixelType types[] = {MPixelType::Grey8,  MPixelType::Grey16, MPixelType::GreyHalf,
                                MPixelType::Bgr8,   MPixelType::Rgb16,  MPixelType::RgbHalf,
                                MPixelType::Bgra8,  MPixelType::Rgba16, MPixelType::RgbaHalf};
    for (MPixelType type : types) {
        // Sides that 100 x 65 or 37 x 11 do not divide evenly make the blocks uneven, so both code
        // paths must agree on where each block begins and ends.
        MImage source(301, 197, type);
        ASSERT_TRUE(source.IsValid());
        for (uint32_t i = 0; i < source.Height() * source.Stride(); ++i)
            source.Pixels()[i] = next();
        // Blocks of 8-bit alphas 0, 127, 128 and 129, the mask thresholds.
        if (type == MPixelType::Bgra8)
            for (uint32_t y = 0; y < 60; ++y)
                for (uint32_t x = 0; x < 301; ++x)
                    source.PixelAddress(int(x), int(y))[3] = uint8_t(std::array{0, 127, 128, 129}[(x / 16) % 4]);
        for (auto [w, h] : {std::pair{100u, 65u}, std::pair{37u, 11u}, std::pair{1u, 40u}, std::pair{50u, 1u},
                            std::pair{301u, 197u}, std::pair{400u, 250u}, std::pair{0u, 9u}}) {
            // The sizes cover shrinking, a single column or row, the same size, enlarging, and a
            // width of 0. The last is why the buffer and loops below use the copy's own size: 0
            // becomes 1.
            const MImage copy(source, w, h, type);
            ASSERT_TRUE(copy.IsValid());
            // Prefilled with 7, so a pixel that ReducedAlpha leaves unwritten is likely to differ
            // from the copy's alpha.
            std::vector<uint8_t> alpha(size_t(copy.Width()) * copy.Height(), 7);
            // Writes one byte per output pixel, rows packed without padding. It gets the raw w and
            // h, so it must raise 0 to 1 exactly as the constructor does. For types without alpha
            // it must write 255, since that is what PixelToColour reports for the copy.
            ASSERT_TRUE(source.ReducedAlpha(w, h, alpha.data()));
            for (uint32_t y = 0; y < copy.Height(); ++y)
                for (uint32_t x = 0; x < copy.Width(); ++x)
                    ASSERT_EQ(alpha[size_t(y) * copy.Width() + x],
                              MImage::PixelToColour(copy.PixelAddress(int(x), int(y)), type).a)
                        << int(type) << " " << w << "x" << h << " at " << x << "," << y;
        }
    }
    EXPECT_FALSE(MImage().ReducedAlpha(4, 4, std::vector<uint8_t>(16).data()));
}
