#include "common/pictures/MImage.h"
#include "tests/common/pictures/PictureFixtures.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>

using namespace fixtures;

namespace {

MImage LoadDds(const std::string& name, const DdsLayout& layout, const Bytes& data)
{
    return MImage(PathOf(WriteFile(name, DdsFile(layout, data))));
}

DdsLayout Dx10(uint32_t format, uint32_t w = 4, uint32_t h = 4)
{
    DdsLayout l;
    l.width = w;
    l.height = h;
    l.dxgiFormat = format;
    return l;
}

DdsLayout Legacy(uint32_t fourCc, uint32_t w = 4, uint32_t h = 4)
{
    DdsLayout l;
    l.width = w;
    l.height = h;
    l.fourCc = fourCc;
    return l;
}

DdsLayout Masks(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint32_t w = 2, uint32_t h = 1)
{
    DdsLayout l;
    l.width = w;
    l.height = h;
    l.pfFlags = 0x40 | (a ? 0x1 : 0);
    l.bitCount = bits;
    l.masks[0] = r;
    l.masks[1] = g;
    l.masks[2] = b;
    l.masks[3] = a;
    return l;
}

// Fields written least significant bit first, as block formats store them.
class BitWriter
{
public:
    void Put(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++position_)
            if ((value >> i) & 1)
                block_[size_t(position_ >> 3)] |= uint8_t(1 << (position_ & 7));
    }
    int Position() const { return position_; }
    const Bytes& Block() const { return block_; }

private:
    Bytes block_ = Bytes(16, 0);
    int position_ = 0;
};

TEST(MImageDdsTest, RefusedTextures)
{
    DdsLayout volume = Dx10(28);
    volume.dimension = 4;
    volume.depth = 2;
    volume.flags |= 0x800000;
    DdsLayout legacyVolume = Masks(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 4, 4);
    legacyVolume.depth = 2;
    legacyVolume.flags |= 0x800000;
    DdsLayout array = Dx10(28);
    array.arraySize = 6;
    DdsLayout cube = Dx10(28);
    cube.miscFlag = 0x4;
    DdsLayout legacyCube = Masks(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 4, 4);
    legacyCube.caps2 = 0x200 | 0xFC00;
    DdsLayout noWidth = Dx10(28, 0, 4);
    DdsLayout tooWide = Dx10(28, 40000, 1);
    struct Case
    {
        const char* what;
        DdsLayout layout;
    } cases[] = {
        {"BC4", Dx10(80)},
        {"BC5", Dx10(83)},
        {"ATI1", Legacy(FourCc("ATI1"))},
        {"ATI2", Legacy(FourCc("ATI2"))},
        {"BC5U", Legacy(FourCc("BC5U"))},
        {"volume of depth 2", volume},
        {"old-style volume", legacyVolume},
        {"array of 6", array},
        {"cube map", cube},
        {"old-style cube map", legacyCube},
        {"R32G32B32A32_FLOAT", Dx10(2)},
        {"R8G8B8A8_UNORM_SRGB", Dx10(29)},
        {"DXGI value 0x10000", Dx10(0x10000)},
        {"DXGI value 0x10001", Dx10(0x10001)},
        {"BC1_UNORM_SRGB", Dx10(72)},
        {"5-6-5 bits", Masks(16, 0xF800, 0x7E0, 0x1F, 0)},
        {"unknown code", Legacy(FourCc("ABCD"))},
        {"no width", noWidth},
        {"40000 wide", tooWide},
    };
    for (const Case& c : cases) {
        MImage picture = LoadDds("refused.dds", c.layout, Bytes(1024, 0x77));
        EXPECT_FALSE(picture.IsValid()) << c.what;
        EXPECT_EQ(picture.Type(), MPixelType::None) << c.what;
    }
    // The same file with a plain 2D header loads: the cases above fail for
    // their own reason.
    EXPECT_TRUE(LoadDds("plain.dds", Dx10(28), Bytes(1024, 0x77)).IsValid());

    // Damaged files: bad magic, bad header size, data cut short, and a header
    // promising 30000 x 30000 pixels with no data behind it.
    Bytes file = DdsFile(Dx10(28), Bytes(64, 0));
    Bytes badMagic = file;
    badMagic[0] = 'X';
    EXPECT_FALSE(MImage(PathOf(WriteFile("magic.dds", badMagic))).IsValid());
    Bytes badSize = file;
    badSize[4] = 100;
    EXPECT_FALSE(MImage(PathOf(WriteFile("size.dds", badSize))).IsValid());
    EXPECT_FALSE(LoadDds("cut.dds", Dx10(28), Bytes(63, 0)).IsValid());
    EXPECT_FALSE(LoadDds("cutbc.dds", Dx10(71, 8, 8), Bytes(31, 0)).IsValid());
    EXPECT_FALSE(LoadDds("promise.dds", Dx10(11, 30000, 30000), {}).IsValid());
    EXPECT_FALSE(MImage(PathOf(WriteFile("header.dds", Bytes(file.begin(), file.begin() + 100)))).IsValid());
    EXPECT_EQ(FakePlatform::Get().DebugText(), "");
}

TEST(MImageDdsTest, UncompressedFormatsByTheirByteOrder)
{
    const Bytes rgba = {10, 20, 30, 0, 40, 50, 60, 70};
    struct Case
    {
        const char* what;
        DdsLayout layout;
        MColour second; // the second pixel as b, g, r, a
    } cases[] = {
        {"R8G8B8A8_UNORM", Dx10(28, 2, 1), MColour(60, 50, 40, 70)},
        {"R8G8B8A8_UINT", Dx10(30, 2, 1), MColour(60, 50, 40, 70)},
        {"B8G8R8A8_UNORM", Dx10(87, 2, 1), MColour(40, 50, 60, 70)},
        {"B8G8R8X8_UNORM", Dx10(88, 2, 1), MColour(40, 50, 60, 255)},
        {"old-style A8B8G8R8", Masks(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), MColour(60, 50, 40, 70)},
        {"old-style X8B8G8R8", Masks(32, 0xFF, 0xFF00, 0xFF0000, 0), MColour(60, 50, 40, 255)},
        {"old-style A8R8G8B8", Masks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), MColour(40, 50, 60, 70)},
        {"old-style X8R8G8B8", Masks(32, 0xFF0000, 0xFF00, 0xFF, 0), MColour(40, 50, 60, 255)},
    };
    for (const Case& c : cases) {
        MImage picture = LoadDds("plain.dds", c.layout, rgba);
        ASSERT_TRUE(picture.IsValid()) << c.what;
        EXPECT_EQ(picture.Type(), MPixelType::Bgra8) << c.what;
        EXPECT_EQ(picture.Stride(), 8u);
        EXPECT_EQ(picture.GetPixel(1, 0).c8, c.second) << c.what;
        EXPECT_EQ(picture.GetPixel(0, 0).c8.a, c.second.a == 255 ? 255 : 0) << c.what;
    }
    MImage bgr24 = LoadDds("bgr.dds", Masks(24, 0xFF0000, 0xFF00, 0xFF, 0), {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(bgr24.IsValid());
    EXPECT_EQ(bgr24.GetPixel(1, 0).c8, MColour(4, 5, 6, 255));

    // 16-bit and half channels are taken as they are.
    Bytes words;
    for (uint32_t v : {0x1234u, 0x5678u, 0x9ABCu, 0x0102u})
        Put16(words, v);
    for (DdsLayout layout : {Dx10(11, 1, 1), Dx10(12, 1, 1), Legacy(36, 1, 1)}) {
        MImage picture = LoadDds("words.dds", layout, words);
        ASSERT_TRUE(picture.IsValid());
        EXPECT_EQ(picture.Type(), MPixelType::Rgba16);
        MRgba16 c = picture.GetPixel(0, 0).c16;
        EXPECT_EQ(c.r, 0x1234);
        EXPECT_EQ(c.b, 0x9ABC);
        EXPECT_EQ(c.a, 0x0102);
    }
    Bytes halves;
    for (float v : {0.5f, 2.0f, -1.0f, 0.25f})
        Put16(halves, FloatToHalf(v));
    for (DdsLayout layout : {Dx10(10, 1, 1), Legacy(113, 1, 1)}) {
        MImage picture = LoadDds("halves.dds", layout, halves);
        ASSERT_TRUE(picture.IsValid());
        EXPECT_EQ(picture.Type(), MPixelType::RgbaHalf);
        MRgbaHalf c = picture.GetPixel(0, 0).half;
        EXPECT_EQ(HalfToFloat(c.g), 2.0f);
        EXPECT_EQ(HalfToFloat(c.b), -1.0f);
        EXPECT_EQ(HalfToFloat(c.a), 0.25f);
    }
}

TEST(MImageDdsTest, Bc1BlocksDecodeToKnownPixels)
{
    // Colour 0 pure red (0xF800), colour 1 pure blue (0x001F); c0 > c1 gives
    // four colours. Row 0 uses indices 0, 1, 2, 3; the other rows index 1.
    Bytes block;
    Put16(block, 0xF800);
    Put16(block, 0x001F);
    Put32(block, 0xE4 | 0x55555500);
    // A second block with c0 <= c1: index 3 is transparent black.
    Put16(block, 0x001F);
    Put16(block, 0xF800);
    Put32(block, 0xFFFFFFFF);
    for (DdsLayout layout : {Dx10(71, 6, 3), Legacy(FourCc("DXT1"), 6, 3)}) {
        MImage picture = LoadDds("bc1.dds", layout, block);
        ASSERT_TRUE(picture.IsValid());
        EXPECT_EQ(picture.Type(), MPixelType::Bgra8);
        EXPECT_EQ(picture.Width(), 6u);
        EXPECT_EQ(picture.Height(), 3u);
        EXPECT_EQ(picture.GetPixel(0, 0).c8, MColour(0, 0, 255, 255));
        EXPECT_EQ(picture.GetPixel(1, 0).c8, MColour(255, 0, 0, 255));
        EXPECT_EQ(picture.GetPixel(2, 0).c8, MColour(85, 0, 170, 255));
        EXPECT_EQ(picture.GetPixel(3, 0).c8, MColour(170, 0, 85, 255));
        EXPECT_EQ(picture.GetPixel(2, 2).c8, MColour(255, 0, 0, 255));
        EXPECT_EQ(picture.GetPixel(5, 2).c8, MColour(0, 0, 0, 0));
    }
}

TEST(MImageDdsTest, Bc7BlocksDecodeToKnownPixels)
{
    // Mode 6: one subset, 7-bit r, g, b, a endpoints with a p-bit each, and
    // 4-bit indices (texel 0's stored with 3 bits).
    BitWriter mode6;
    mode6.Put(0x40, 7);
    for (uint32_t v : {127u, 0u, 0u, 127u, 64u, 64u, 127u, 127u}) // r0 r1 g0 g1 b0 b1 a0 a1
        mode6.Put(v, 7);
    mode6.Put(1, 1); // p-bit of endpoint 0
    mode6.Put(0, 1); // p-bit of endpoint 1
    mode6.Put(0, 3);
    mode6.Put(15, 4);
    mode6.Put(8, 4);
    ASSERT_LE(mode6.Position(), 128);

    // Mode 1: two subsets in shape 13 (rows 0-1 subset 0, rows 2-3 subset 1),
    // 6-bit endpoints and one shared p-bit per subset; every index 0.
    BitWriter mode1;
    mode1.Put(0x2, 2);
    mode1.Put(13, 6);
    for (uint32_t v : {63u, 63u, 0u, 0u}) // r of the four endpoints
        mode1.Put(v, 6);
    for (uint32_t v : {0u, 0u, 0u, 0u}) // g
        mode1.Put(v, 6);
    for (uint32_t v : {0u, 0u, 63u, 63u}) // b
        mode1.Put(v, 6);
    mode1.Put(1, 1);
    mode1.Put(1, 1);
    ASSERT_EQ(mode1.Position(), 82);

    Bytes blocks = mode6.Block();
    Append(blocks, mode1.Block());
    MImage picture = LoadDds("bc7.dds", Dx10(98, 8, 4), blocks);
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(picture.Type(), MPixelType::Bgra8);
    // Endpoint 0 (255, 1, 129, 255), endpoint 1 (0, 254, 128, 254); weight
    // 34 of 64 between them for index 8.
    EXPECT_EQ(picture.GetPixel(0, 0).c8, MColour(129, 1, 255, 255));
    EXPECT_EQ(picture.GetPixel(1, 0).c8, MColour(128, 254, 0, 254));
    EXPECT_EQ(picture.GetPixel(2, 0).c8, MColour(128, 135, 120, 254));
    EXPECT_EQ(picture.GetPixel(3, 3).c8, MColour(129, 1, 255, 255));

    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            // The p-bit 1 widens a stored 0 to 2.
            EXPECT_EQ(picture.GetPixel(x, y).c8, y < 2 ? MColour(2, 2, 255, 255) : MColour(255, 2, 2, 255)) << x << y;

    // The reserved mode (no mode bit set) decodes as transparent black.
    MImage reserved = LoadDds("bc7zero.dds", Dx10(98, 4, 4), Bytes(16, 0));
    ASSERT_TRUE(reserved.IsValid());
    EXPECT_EQ(reserved.GetPixel(2, 2).c8, MColour(0, 0, 0, 0));
}

TEST(MImageDdsTest, Bc7RotationIndexSelectionAndThreeSubsets)
{
    // Mode 5: rotation 1 swaps red and alpha after interpolation. Colour
    // endpoints 7 bits (red 127 and 0), alpha endpoints 8 bits (0 and 255);
    // colour indices 2 bits, then alpha indices 2 bits (texel 0's 1 bit each).
    BitWriter mode5;
    mode5.Put(0x20, 6);
    mode5.Put(1, 2); // rotation
    for (uint32_t v : {127u, 0u, 0u, 0u, 0u, 0u}) // r0 r1 g0 g1 b0 b1
        mode5.Put(v, 7);
    mode5.Put(0, 8);
    mode5.Put(255, 8);
    for (int i = 0; i < 16; ++i)
        mode5.Put(i == 1 ? 3 : 0, i == 0 ? 1 : 2);
    for (int i = 0; i < 16; ++i)
        mode5.Put(i == 0 ? 0 : i == 1 ? 1 : 3, i == 0 ? 1 : 2);
    ASSERT_EQ(mode5.Position(), 128);

    // Mode 4 with the index selection bit set: colour from the 3-bit set,
    // alpha from the 2-bit set. Red 31 -> 0, green 0 -> 31, alpha 63 -> 0.
    BitWriter mode4;
    mode4.Put(0x10, 5);
    mode4.Put(0, 2); // no rotation
    mode4.Put(1, 1); // index selection
    for (uint32_t v : {31u, 0u, 0u, 31u, 0u, 0u})
        mode4.Put(v, 5);
    mode4.Put(63, 6);
    mode4.Put(0, 6);
    for (int i = 0; i < 16; ++i) // the 2-bit set
        mode4.Put(i == 1 ? 2 : 0, i == 0 ? 1 : 2);
    for (int i = 0; i < 16; ++i) // the 3-bit set
        mode4.Put(i == 1 ? 5 : i == 2 ? 7 : 0, i == 0 ? 2 : 3);
    ASSERT_EQ(mode4.Position(), 128);

    // Mode 2: three subsets in shape 0 (rows 0011 0011 0221 2222), 5-bit
    // endpoints: subset 0 red, 1 green, 2 blue, each to black. Every index
    // is 3 (black) except the anchors 0, 3 and 15, whose single bit gives 1.
    BitWriter mode2;
    mode2.Put(0x4, 3);
    mode2.Put(0, 6);
    for (uint32_t v : {31u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 31u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 31u, 0u})
        mode2.Put(v, 5);
    for (int i = 0; i < 16; ++i) {
        bool anchor = i == 0 || i == 3 || i == 15;
        mode2.Put(anchor ? 1 : 3, anchor ? 1 : 2);
    }
    ASSERT_EQ(mode2.Position(), 128);

    // Weight 21 of 64 toward the second endpoint: (43 x 255 + 32) >> 6 = 171;
    // weight 43: 84 from 255; weight 46 of 64: 72 and 183.
    struct Texel
    {
        int index;
        MColour colour; // b, g, r, a
    };
    struct Case
    {
        const char* what;
        Bytes block;
        std::vector<Texel> texels;
    } cases[] = {
        {"mode 5, rotation 1", mode5.Block(),
         {{0, MColour(0, 0, 0, 255)}, {1, MColour(0, 0, 84, 0)}, {2, MColour(0, 0, 255, 255)},
          {15, MColour(0, 0, 255, 255)}}},
        {"mode 4, index selection", mode4.Block(),
         {{0, MColour(0, 0, 255, 255)}, {1, MColour(0, 183, 72, 84)}, {2, MColour(0, 255, 0, 255)},
          {9, MColour(0, 0, 255, 255)}}},
        {"mode 2, shape 0", mode2.Block(),
         {{0, MColour(0, 0, 171, 255)}, {1, MColour(0, 0, 0, 255)}, {2, MColour(0, 0, 0, 255)},
          {3, MColour(0, 171, 0, 255)}, {9, MColour(0, 0, 0, 255)}, {14, MColour(0, 0, 0, 255)},
          {15, MColour(171, 0, 0, 255)}}},
    };
    for (const Case& c : cases) {
        MImage picture = LoadDds("bc7modes.dds", Dx10(98, 4, 4), c.block);
        ASSERT_TRUE(picture.IsValid()) << c.what;
        for (const Texel& t : c.texels)
            EXPECT_EQ(picture.GetPixel(t.index % 4, t.index / 4).c8, t.colour) << c.what << ", texel " << t.index;
    }
}

TEST(MImageDdsTest, EightBitPicturesAreSavedAsBc1)
{
    // 5 x 6: the blocks at the right and bottom edges are padded.
    MImage picture(5, 6, MPixelType::Bgra8);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x) {
            MTypedColour c;
            c.type = MPixelType::Bgra8;
            c.c8 = x < 4 ? MColour(0, 0, 255, 0) : MColour(255, 0, 0, 128);
            picture.SetPixel(x, y, c);
        }
    std::string path = TempFile("out.dds");
    ASSERT_TRUE(picture.Save(PathOf(path)));
    Bytes file = ReadFile(path);
    ASSERT_EQ(file.size(), 128u + 2 * 2 * 8);
    EXPECT_EQ(Get32(file, 0), FourCc("DDS "));
    EXPECT_EQ(Get32(file, 4), 124u);
    EXPECT_EQ(Get32(file, 12), 6u);        // height
    EXPECT_EQ(Get32(file, 16), 5u);        // width
    EXPECT_EQ(Get32(file, 80) & 0x4, 0x4u); // a four-character code
    EXPECT_EQ(Get32(file, 84), FourCc("DXT1"));

    MImage back(PathOf(path));
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back.Width(), 5u);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x) // saved without alpha: every pixel opaque
            EXPECT_EQ(back.GetPixel(x, y).c8, x < 4 ? MColour(0, 0, 255, 255) : MColour(255, 0, 0, 255)) << x << y;

    // Grey pictures take the same path.
    MImage grey(3, 3, MPixelType::Grey8);
    ASSERT_TRUE(grey.Save(PathOf(TempFile("grey.DDS"))));
    EXPECT_EQ(Get32(ReadFile(TempFile("grey.DDS")), 84), FourCc("DXT1"));

    // Keeping alpha: below one half becomes transparent.
    ASSERT_TRUE(MImage::SaveDds(&picture, PathOf(TempFile("alpha.dds")), true));
    MImage withAlpha(PathOf(TempFile("alpha.dds")));
    EXPECT_EQ(withAlpha.GetPixel(0, 0).c8.a, 0);
    EXPECT_EQ(withAlpha.GetPixel(4, 0).c8.a, 255);
    EXPECT_FALSE(MImage::SaveDds(nullptr, PathOf(TempFile("none.dds")), false));
    EXPECT_FALSE(MImage::SaveDds(&picture, MString(), false));
    EXPECT_FALSE(picture.Save(PathOf(TempFile("no/folder/out.dds"))));
}

TEST(MImageDdsTest, DeepPicturesAreSavedUncompressed)
{
    MImage words(3, 2, MPixelType::Rgba16);
    MTypedColour c;
    c.type = MPixelType::Rgba16;
    c.c16 = MRgba16{0x1234, 0x5678, 0x9ABC, 0x0001};
    words.SetPixel(2, 1, c);
    std::string path = TempFile("words.dds");
    ASSERT_TRUE(words.Save(PathOf(path)));
    Bytes file = ReadFile(path);
    ASSERT_EQ(file.size(), 128u + 3 * 2 * 8);
    EXPECT_EQ(Get32(file, 84), 36u); // R16G16B16A16_UNORM
    EXPECT_EQ(file[128 + 5 * 8 + 6] | (file[128 + 5 * 8 + 7] << 8), 65535); // alpha not kept
    MImage back(PathOf(path));
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back.Type(), MPixelType::Rgba16);
    MRgba16 w = back.GetPixel(2, 1).c16;
    EXPECT_EQ(w.r, 0x1234);
    EXPECT_EQ(w.b, 0x9ABC);
    EXPECT_EQ(w.a, 65535);

    MImage halves(2, 2, MPixelType::GreyHalf);
    c.type = MPixelType::RgbaHalf;
    c.half = MRgbaHalf{FloatToHalf(0.75f), 0, 0, 0};
    halves.SetPixel(1, 1, c);
    ASSERT_TRUE(halves.Save(PathOf(TempFile("halves.dds"))));
    EXPECT_EQ(Get32(ReadFile(TempFile("halves.dds")), 84), 113u); // R16G16B16A16_FLOAT
    MImage h(PathOf(TempFile("halves.dds")));
    ASSERT_TRUE(h.IsValid());
    EXPECT_EQ(h.Type(), MPixelType::RgbaHalf);
    MRgbaHalf v = h.GetPixel(1, 1).half;
    EXPECT_EQ(HalfToFloat(v.r), 0.75f);
    EXPECT_EQ(HalfToFloat(v.b), 0.75f); // grey copied to r, g, b
    EXPECT_EQ(HalfToFloat(v.a), 1.0f);
}

} // namespace

namespace {

// A block-compressed file of half a gigabyte (sparse on disk) that describes
// a picture of 4 GiB: refused before its data is read or decoded.
TEST(MImageDdsTest, HugeDecodedPictureIsRefusedBeforeReading)
{
    const uint32_t side = MImage::MaxSide;
    DdsLayout layout = Dx10(71 /* BC1 */, side, side);
    std::string file = WriteFile("huge.dds", DdsFile(layout, Bytes(8, 0)));
    const uint64_t dataBytes = uint64_t(side / 4) * (side / 4) * 8;
    std::filesystem::resize_file(file, 148 + dataBytes);

    EXPECT_FALSE(MImage(PathOf(file)).IsValid());
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, 300L * 1024) << "kilobytes at the peak";
}

} // namespace
