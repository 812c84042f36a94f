/*
 * Checks how MImage reads and writes picture files. Inputs are made with Qt, with giflib or byte
 * by byte, opened through the MImage constructor that takes a path, and compared with what was put
 * in: size, pixel type, stride, channels and animation values. Saving is checked from the other
 * side, by opening the written file as raw bytes, with Qt or with MImage again. Steps hand files
 * to each other only by the name given to TempFile or WriteFile, so a file has to be written
 * before the picture that names it is built.
 */
#include "common/pictures/MImage.h"
#include "common/pictures/MWicCodec.h"
#include "tests/common/pictures/PictureFixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <gif_lib.h>

#include <filesystem>

using namespace fixtures;

namespace {

// Fills the 16-bit group alone. The type has to name that same group, because SetPixel converts
// from the group the type names and would otherwise take the defaults of another one.
MTypedColour Colour16(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    MTypedColour c;
    c.type = MPixelType::Rgba16;
    c.c16 = MRgba16{r, g, b, a};
    return c;
}

// Returns the path even if Qt could not save: EXPECT_TRUE records the failure and goes on, while
// ASSERT_TRUE would not compile in a function that returns a value. A quality of -1 leaves the
// choice to Qt.
std::string SaveQt(const QImage& image, const std::string& name, const char* format, int quality = -1)
{
    std::string path = TempFile(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path), format, quality)) << name;
    return path;
}

// Any pixel as 8-bit channels (GetPixel fills only the picture's own group).
MColour At(const MImage& picture, int x, int y)
{
    return MImage::PixelToColour(picture.PixelAddress(x, y), picture.Type());
}

QImage SolidQt(int w, int h, QImage::Format format, QColor colour)
{
    // A new QImage has uninitialised pixels, so the fill must come before anything reads or saves
    // it.
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// ---------------------------------------------------------------------------
// GIF fixtures, written by giflib.

struct GifFrame
{
    int left = 0, top = 0, width = 2, height = 2;
    // In hundredths of a second, the unit a GIF stores.
    int delay = -1; // -1: no graphic control extension
    // This and the transparent index reach the file only with a delay of 0 or more, since all
    // three travel in the same control block.
    int disposal = 0;
    int transparent = NO_TRANSPARENT_COLOR;
    bool interlace = false;
    // May be shorter than the frame, or empty: WriteGif fills what is missing with index 1.
    std::vector<GifByteType> indices; // width x height, row by row
};

// Returns void because the ASSERT macros need it. A failed assertion leaves only this function, so
// the calling test still goes on and then reports a picture it cannot read.
void WriteGif(const std::string& path, int screenW, int screenH, const std::vector<GifFrame>& frames)
{
    // Index 0 is black, 1 red, 2 green and 3 blue, and the tests rely on that order. giflib makes
    // a colour map only for a power of two entries, so another colour means going to eight.
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(gif, nullptr);
    // Selects GIF89a, the version that has graphic control extensions. It must precede
    // EGifPutScreenDesc, which writes the version into the header.
    EGifSetGifVersion(gif, true);
    ASSERT_EQ(EGifPutScreenDesc(gif, screenW, screenH, 2, 0, map), GIF_OK);
    for (const GifFrame& f : frames) {
        // The control block applies to the image that follows it, so it is written before the
        // frame's descriptor.
        if (f.delay >= 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = f.disposal;
            gcb.DelayTime = f.delay;
            gcb.TransparentColor = f.transparent;
            GifByteType ext[4];
            size_t n = EGifGCBToExtension(&gcb, ext);
            ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext), GIF_OK);
        }
        ASSERT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr), GIF_OK);
        // A copy, because EGifPutLine takes a pointer to non-const pixels and the frame list is
        // const.
        std::vector<GifByteType> pixels = f.indices;
        // Keeps the given indices and pads with 1, which turns a frame without indices into a
        // solid red one.
        pixels.resize(size_t(f.width * f.height), 1);
        // Interlaced frames are written in pass order.
        std::vector<int> rows;
        if (f.interlace) {
            // For 10 rows the passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. giflib
            // stores lines in the order it is handed them, so the interlace flag alone would not
            // rearrange anything.
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < f.height; y += step[p])
                    rows.push_back(y);
        } else
            for (int y = 0; y < f.height; ++y)
                rows.push_back(y);
        for (int y : rows)
            ASSERT_EQ(EGifPutLine(gif, pixels.data() + size_t(y * f.width), f.width), GIF_OK);
    }
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    // giflib works with its own copy of the map and frees that one on closing, so this one is
    // released separately.
    GifFreeMapObject(map);
}

// ---------------------------------------------------------------------------

TEST(MImageFilesTest, WicFilesAreDecodedByContent)
{
    QImage image = SolidQt(3, 2, QImage::Format_RGB32, QColor(10, 20, 30));
    // The last pixel differs from all the others, so a wrong stride or row order shows up when (2,
    // 1) is read back.
    image.setPixelColor(2, 1, QColor(200, 100, 50));
    std::string png = SaveQt(image, "photo.png", "PNG");
    // Without an extension, and under a wrong one, the content decides.
    std::filesystem::copy_file(png, TempFile("photo"));
    // copy_file throws when the target already exists, so each copy needs a name not yet used in
    // the folder.
    std::filesystem::copy_file(png, TempFile("photo.gif"));
    std::filesystem::copy_file(png, TempFile("photo.jpg"));
    for (const char* name : {"photo.png", "photo", "photo.gif", "photo.jpg"}) {
        MImage picture(PathOf(TempFile(name)));
        ASSERT_TRUE(picture.IsValid()) << name;
        EXPECT_EQ(picture.Width(), 3u);
        EXPECT_EQ(picture.Height(), 2u);
        EXPECT_EQ(picture.Type(), MPixelType::Bgra8);
        // Three pixels of four bytes, with no padding between rows.
        EXPECT_EQ(picture.Stride(), 12u);
        MColour c = picture.GetPixel(2, 1).c8;
        EXPECT_EQ(c.r, 200);
        EXPECT_EQ(c.g, 100);
        EXPECT_EQ(c.b, 50);
        EXPECT_EQ(c.a, 255);
        EXPECT_EQ(picture.FrameCount(), 1);
        EXPECT_EQ(picture.Delay(), 0);
    }
    // A .dds name goes to the DDS reader, which does not take a PNG.
    std::filesystem::copy_file(png, TempFile("photo.dds"));
    MImage dds(PathOf(TempFile("photo.dds")));
    EXPECT_FALSE(dds.IsValid());
    EXPECT_EQ(dds.Width(), 0u);
    EXPECT_EQ(dds.Type(), MPixelType::None);

    // A missing file, an empty path and 100 bytes of junk all end in an invalid picture, not in an
    // exception.
    EXPECT_FALSE(MImage(PathOf(TempFile("missing.png"))).IsValid());
    EXPECT_FALSE(MImage(MString()).IsValid());
    EXPECT_FALSE(MImage(PathOf(WriteFile("junk.bmp", Bytes(100, 0x55)))).IsValid());
}

TEST(MImageFilesTest, DecodedFormatsMapToPixelTypes)
{
    struct Case
    {
        const char* name;
        QImage::Format format;
        const char* writer;
        MPixelType type;
    } cases[] = {
        {"grey8.png", QImage::Format_Grayscale8, "PNG", MPixelType::Grey8},
        {"grey16.png", QImage::Format_Grayscale16, "PNG", MPixelType::Grey16},
        {"rgb16.png", QImage::Format_RGBX64, "PNG", MPixelType::Rgb16},
        {"rgba16.png", QImage::Format_RGBA64, "PNG", MPixelType::Rgba16},
        {"argb.png", QImage::Format_ARGB32, "PNG", MPixelType::Bgra8},
        {"indexed.bmp", QImage::Format_Indexed8, "BMP", MPixelType::Bgra8},
        {"rgb.tif", QImage::Format_RGB32, "TIFF", MPixelType::Bgra8},
        {"rgba.webp", QImage::Format_ARGB32, "WEBP", MPixelType::Bgra8},
    };
    for (const Case& c : cases) {
        QImage image(4, 3, QImage::Format_RGBA64);
        // Red 0x8000 is well above blue 0x2000, which makes a swap of the two visible in every
        // colour format of the table.
        image.fill(QColor::fromRgba64(0x8000, 0x4000, 0x2000, 0xFFFF));
        image.setPixelColor(1, 2, QColor::fromRgba64(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF));
        // Threshold dithering takes the closest palette colour for each pixel. A diffusing dither
        // could mix the one white pixel with its neighbours.
        QImage converted = c.format == QImage::Format_Indexed8 ? image.convertToFormat(c.format, Qt::ThresholdDither)
                                                               : image.convertToFormat(c.format);
        // Quality 100 asks a lossy writer for the least loss, as white is compared for equality
        // below.
        std::string path = SaveQt(converted, c.name, c.writer, 100);
        MImage picture(PathOf(path));
        ASSERT_TRUE(picture.IsValid()) << c.name;
        EXPECT_EQ(picture.Type(), c.type) << c.name;
        // Rows are packed: 4 pixels take 4 bytes in Grey8, 24 in Rgb16 and 32 in Rgba16.
        EXPECT_EQ(picture.Stride(), 4 * picture.BytesPerPixel()) << c.name;
        MColour white = At(picture, 1, 2);
        EXPECT_EQ(white.r, 255) << c.name;
        EXPECT_EQ(white.b, 255) << c.name;
        MColour other = At(picture, 3, 0);
        if (c.type == MPixelType::Grey8 || c.type == MPixelType::Grey16)
            EXPECT_EQ(other.r, other.b) << c.name;
        else
            EXPECT_GT(other.r, other.b) << c.name; // red and blue not swapped
    }
    // 16-bit channels keep their low bytes.
    QImage deep(1, 1, QImage::Format_RGBA64);
    // High and low byte differ in each channel, so a detour through 8 bits, giving 0x1212 or
    // 0x1200 for red, would be noticed.
    deep.setPixelColor(0, 0, QColor::fromRgba64(0x1234, 0x5678, 0x9ABC, 0xDEF0));
    MImage picture(PathOf(SaveQt(deep, "deep.png", "PNG")));
    MRgba16 c = picture.GetPixel(0, 0).c16;
    EXPECT_EQ(c.r, 0x1234);
    EXPECT_EQ(c.g, 0x5678);
    EXPECT_EQ(c.b, 0x9ABC);
    EXPECT_EQ(c.a, 0xDEF0);
}

TEST(MImageFilesTest, SavingWritesTwentyFourBitBgr)
{
    MImage picture(5, 3, MPixelType::Bgra8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            MTypedColour c;
            c.type = MPixelType::Bgra8;
            // MColour lists blue first. At (4, 2) blue is 40 x 4 = 160, green 80 x 2 = 160 and red
            // 200. Alpha 10 is far from opaque, so the 255 read back later cannot come from the
            // source.
            c.c8 = MColour{uint8_t(40 * x), uint8_t(80 * y), 200, 10};
            picture.SetPixel(x, y, c);
        }
    ASSERT_TRUE(picture.Save(PathOf(TempFile("out.png"))));
    Bytes png = ReadFile(TempFile("out.png"));
    // The signature takes 8 bytes, the length and name of the first chunk 8, width and height 8.
    // That puts the bit depth at offset 24 and the colour type at 25.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], 8); // IHDR bit depth
    EXPECT_EQ(png[25], 2); // IHDR colour type: RGB, no alpha
    MImage back(PathOf(TempFile("out.png")));
    ASSERT_TRUE(back.IsValid());
    MColour c = back.GetPixel(4, 2).c8;
    EXPECT_EQ(c.b, 160);
    EXPECT_EQ(c.g, 160);
    EXPECT_EQ(c.r, 200);
    EXPECT_EQ(c.a, 255); // the alpha is lost

    ASSERT_TRUE(picture.Save(PathOf(TempFile("out.bmp"))));
    Bytes bmp = ReadFile(TempFile("out.bmp"));
    ASSERT_GT(bmp.size(), 30u);
    EXPECT_EQ(bmp[0], 'B');
    // The field lies 14 bytes into the info header, which itself follows a 14-byte file header;
    // the low byte comes first.
    EXPECT_EQ(bmp[28] | (bmp[29] << 8), 24); // bits per pixel

    // Every container of the table writes a file that reads back.
    for (const char* name : {"out.BMP", "out.jpg", "out.jpeg", "out.jpe", "out.jfif", "out.tif", "out.TIFF", "out.gif"}) {
        // The mixed spellings show that the extension is matched without regard to case.
        ASSERT_TRUE(picture.Save(PathOf(TempFile(name)))) << name;
        QImageReader reader(QString::fromStdString(TempFile(name)));
        // Lets Qt read names whose extension it may not know, such as out.jfif.
        reader.setDecideFormatFromContent(true);
        QImage read = reader.read();
        ASSERT_FALSE(read.isNull()) << name;
        EXPECT_FALSE(read.hasAlphaChannel()) << name;
        EXPECT_EQ(read.width(), 5);
        QColor p = read.pixelColor(4, 2);
        // Character 4 is the first one after "out.", so 'j' covers jpg, jpeg, jpe and jfif. The
        // other formats get 12 because a GIF has to reduce its colours to a palette.
        int tolerance = name[4] == 'j' ? 40 : 12; // JPEG is lossy
        EXPECT_NEAR(p.red(), 200, tolerance) << name;
        EXPECT_NEAR(p.blue(), 160, tolerance) << name;
    }
    // Grey and 16-bit pictures are written as 24-bit BGR too.
    MImage deep(2, 2, MPixelType::Rgba16);
    // Saving keeps the high byte of each channel: 0xFF00 gives 0xFF, 0x0100 gives 0x01. The low
    // alpha is dropped, not multiplied into the colours, or red would come out far darker.
    deep.SetPixel(0, 0, Colour16(0xFF00, 0x8000, 0x0100, 0x1000));
    ASSERT_TRUE(deep.Save(PathOf(TempFile("deep.png"))));
    png = ReadFile(TempFile("deep.png"));
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 2);
    MColour d = MImage(PathOf(TempFile("deep.png"))).GetPixel(0, 0).c8;
    EXPECT_EQ(d.r, 0xFF);
    EXPECT_EQ(d.g, 0x80);
    EXPECT_EQ(d.b, 0x01);
}

TEST(MImageFilesTest, SavingFailsWithoutAnEncoder)
{
    MImage picture(2, 2, MPixelType::Bgr8);
    EXPECT_FALSE(picture.Save(PathOf(TempFile("out.xyz"))));
    // An unknown extension must be refused before the file is created, so that a failed save
    // leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(TempFile("out.xyz")));
    EXPECT_FALSE(picture.Save(PathOf(TempFile("noextension"))));
    EXPECT_FALSE(picture.Save(MString()));
    EXPECT_FALSE(MImage().Save(PathOf(TempFile("empty.png"))));
    EXPECT_FALSE(picture.Save(PathOf(TempFile("no/such/folder/out.png"))));
    MWicCodec codec;
    // Only the name is looked at, in any letter case; no file is opened for these four.
    EXPECT_EQ(WicContainerFormat(u"a.Jfif"), MWicContainer::Jpeg);
    EXPECT_EQ(WicContainerFormat(u"a.heif"), MWicContainer::Heif);
    EXPECT_EQ(WicContainerFormat(u"a.tga"), MWicContainer::None);
    EXPECT_EQ(WicContainerFormat(u"a.dds"), MWicContainer::None);
}

TEST(MImageFilesTest, GifFramesAndFirstFrameValues)
{
    struct Case
    {
        int delay;
        // In milliseconds: 7 x 10 = 70. A stored 0 and a missing control block both give 100.
        int expectedDelay;
    } cases[] = {{7, 70}, {0, 100}, {-1, 100}};
    for (const Case& c : cases) {
        GifFrame first;
        first.left = 1;
        first.top = 2;
        first.width = 3;
        first.height = 2;
        first.delay = c.delay;
        // Disposal 2 and transparent index 0 get into the file only together with a delay. In the
        // -1 case the picture therefore reports disposal 0 and shows index 0 as opaque black.
        first.disposal = 2;
        first.transparent = 0;
        first.indices = {1, 2, 3, 0, 1, 2};
        GifFrame later;
        // Would read as 200 ms, so a delay taken from a later frame cannot pass for the first
        // one's.
        later.delay = 20;
        std::string path = TempFile("anim" + std::to_string(c.delay) + ".gif");
        // The 6 x 5 screen is larger than the first frame, which tells the two sizes apart in the
        // checks below.
        WriteGif(path, 6, 5, {first, later, later});
        MImage picture(PathOf(path));
        ASSERT_TRUE(picture.IsValid());
        EXPECT_EQ(picture.FrameCount(), 3);
        EXPECT_EQ(picture.Delay(), c.expectedDelay);
        EXPECT_EQ(picture.Disposal(), c.delay < 0 ? 0 : 2);
        EXPECT_EQ(picture.FrameLeft(), 1);
        EXPECT_EQ(picture.FrameTop(), 2);
        EXPECT_EQ(picture.FrameWidth(), 3);
        EXPECT_EQ(picture.FrameHeight(), 2);
        // The first frame at its own size.
        EXPECT_EQ(picture.Width(), 3u);
        EXPECT_EQ(picture.Height(), 2u);
        EXPECT_EQ(picture.Type(), MPixelType::Bgra8);
        // The indices are 1, 2, 3 in the upper row and 0, 1, 2 in the lower one: red at (0, 0),
        // blue at (2, 0), and index 0 at (0, 1).
        MColour red = picture.GetPixel(0, 0).c8, blue = picture.GetPixel(2, 0).c8, hole = picture.GetPixel(0, 1).c8;
        EXPECT_EQ(red.r, 255);
        EXPECT_EQ(red.a, 255);
        EXPECT_EQ(blue.b, 255);
        EXPECT_EQ(blue.r, 0);
        EXPECT_EQ(hole.a, c.delay < 0 ? 255 : 0); // index 0 is transparent when there is a control block
    }

    // One frame: count 1 and every animation value 0.
    GifFrame only;
    // Delay, disposal and left offset are all non-zero in the file, so the zeros expected below
    // show that a single frame's values are ignored.
    only.delay = 9;
    only.disposal = 1;
    only.left = 1;
    WriteGif(TempFile("single.gif"), 4, 4, {only});
    MImage single(PathOf(TempFile("single.gif")));
    ASSERT_TRUE(single.IsValid());
    EXPECT_EQ(single.FrameCount(), 1);
    EXPECT_EQ(single.Delay(), 0);
    EXPECT_EQ(single.Disposal(), 0);
    EXPECT_EQ(single.FrameLeft(), 0);
}

TEST(MImageFilesTest, GifInterlacedAndDamagedFiles)
{
    GifFrame frame;
    frame.width = 1;
    frame.height = 10;
    frame.interlace = true;
    // Row y holds y % 3 + 1. If the stored order were shown as it is, row 1 would get the line of
    // row 8, blue, where green belongs.
    frame.indices = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1};
    WriteGif(TempFile("interlaced.gif"), 1, 10, {frame});
    MImage picture(PathOf(TempFile("interlaced.gif")));
    ASSERT_TRUE(picture.IsValid());
    for (int y = 0; y < 10; ++y) {
        MColour c = picture.GetPixel(0, y).c8;
        int index = frame.indices[size_t(y)];
        EXPECT_EQ(c.r, index == 1 ? 255 : 0) << y;
        EXPECT_EQ(c.g, index == 2 ? 255 : 0) << y;
        EXPECT_EQ(c.b, index == 3 ? 255 : 0) << y;
    }

    // Cut inside the first frame's data: refused. Cut after the first frame:
    // the frames read so far count.
    GifFrame big;
    big.width = 64;
    big.height = 64;
    // The uneven pattern keeps the data from compressing to a few bytes, and the two frames are
    // equal. A quarter of the file therefore ends inside the first frame and three quarters inside
    // the second.
    for (int i = 0; i < 64 * 64; ++i)
        big.indices.push_back(GifByteType((i * 7 + i / 13) % 4));
    WriteGif(TempFile("whole.gif"), 64, 64, {big, big});
    Bytes whole = ReadFile(TempFile("whole.gif"));
    Bytes cut(whole.begin(), whole.begin() + long(whole.size() / 4));
    EXPECT_FALSE(MImage(PathOf(WriteFile("cut.gif", cut))).IsValid());
    Bytes cutLate(whole.begin(), whole.begin() + long(whole.size() * 3 / 4));
    MImage late(PathOf(WriteFile("late.gif", cutLate)));
    ASSERT_TRUE(late.IsValid());
    EXPECT_EQ(late.FrameCount(), 1);

    // A frame descriptor of 40000 x 40000 pixels is refused before any buffer
    // is asked for.
    Bytes huge = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(huge, 40000);
    Put16(huge, 40000);
    Append(huge, {0x80, 0, 0, 0, 0, 0, 255, 255, 255}); // two-colour global map
    Append(huge, {0x2C, 0, 0, 0, 0});
    Put16(huge, 40000);
    Put16(huge, 40000);
    Append(huge, {0, 2, 2, 0x4C, 0x01, 0, 0x3B});
    EXPECT_FALSE(MImage(PathOf(WriteFile("huge.gif", huge))).IsValid());
    // A failed allocation writes a line to the debug text, so empty text means that no buffer of
    // 40000 x 40000 pixels was requested in vain.
    EXPECT_EQ(FakePlatform::Get().DebugText(), "");
}

// A 24-bit bottom-up BMP: file header, 40-byte info header, rows padded to
// four bytes.
Bytes BmpFile(int32_t w, int32_t h, uint8_t grey)
{
    // Rounds up to a multiple of four: a width of 5 needs 15 bytes and gets 16.
    uint32_t rowBytes = (uint32_t(w) * 3 + 3) & ~3u;
    Bytes b = {'B', 'M'};
    Put32(b, 54 + rowBytes * uint32_t(h));
    Put32(b, 0);
    // Offset of the pixels: 14 bytes of file header and 40 of info header.
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    Put16(b, 1);
    Put16(b, 24);
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    b.resize(b.size() + size_t(rowBytes) * uint32_t(h), grey);
    return b;
}

TEST(MImageFilesTest, DecodedPicturesAreCappedToo)
{
    // 32768 is the largest side still accepted; one more pixel is refused below.
    MImage edge(PathOf(WriteFile("edge.bmp", BmpFile(32768, 1, 90))));
    ASSERT_TRUE(edge.IsValid());
    EXPECT_EQ(edge.Width(), 32768u);
    EXPECT_EQ(edge.GetPixel(32767, 0).c8.g, 90);
    // Small in bytes, but wider than any picture the system makes.
    EXPECT_FALSE(MImage(PathOf(WriteFile("wide.bmp", BmpFile(32769, 2, 90)))).IsValid());
    // A header promising 40000 x 40000 pixels and holding none.
    Bytes promise = BmpFile(1, 1, 0);
    // Width is at offset 18 and height at 22, low byte first: 0x9C40 is 40000. The two upper bytes
    // of each are already zero, since the header was made for 1 x 1.
    promise[18] = 0x40, promise[19] = 0x9C; // width 40000
    promise[22] = 0x40, promise[23] = 0x9C; // height 40000
    EXPECT_FALSE(MImage(PathOf(WriteFile("promise.bmp", promise))).IsValid());
}

TEST(MImageFilesTest, PngHasOneFrame)
{
    MImage picture(PathOf(SaveQt(SolidQt(2, 2, QImage::Format_RGB32, Qt::red), "one.png", "PNG")));
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(picture.FrameCount(), 1);
    EXPECT_EQ(picture.Delay(), 0);
    // The frame rectangle is an animation value and stays 0 here, although the picture is 2 pixels
    // wide.
    EXPECT_EQ(picture.FrameWidth(), 0);
}

TEST(MImageFilesTest, GifAndHeifAreWrittenAndRead)
{
    MImage picture(8, 6, MPixelType::Bgr8);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            MTypedColour c;
            c.type = MPixelType::Bgr8;
            c.c8 = x < 4 ? MColour{0, 0, 255, 255} : MColour{255, 0, 0, 255};
            picture.SetPixel(x, y, c);
        }
    ASSERT_TRUE(picture.Save(PathOf(TempFile("out.gif"))));
    MImage gif(PathOf(TempFile("out.gif")));
    ASSERT_TRUE(gif.IsValid());
    EXPECT_EQ(gif.Width(), 8u);
    EXPECT_EQ(gif.FrameCount(), 1);
    // Bounds instead of exact values, because the GIF encoder picks its own palette.
    EXPECT_GT(gif.GetPixel(0, 0).c8.r, 240);
    EXPECT_GT(gif.GetPixel(7, 5).c8.b, 240);
    EXPECT_LT(gif.GetPixel(7, 5).c8.r, 15);

    MString extensions = MWicCodec::DecoderExtensions();
    bool heif = extensions.Find(u".heic") >= 0;
    // HEIF depends on the codecs installed. GTEST_SKIP leaves the test at once, so the GIF checks
    // have to stand before it.
    if (!heif)
        GTEST_SKIP() << "no HEVC decoder installed";
    bool saved = picture.Save(PathOf(TempFile("out.heic")));
    if (!saved)
        GTEST_SKIP() << "no HEVC encoder installed";
    std::filesystem::copy_file(TempFile("out.heic"), TempFile("out-heic-without-extension"));
    for (const char* name : {"out.heic", "out-heic-without-extension"}) {
        MImage back(PathOf(TempFile(name)));
        ASSERT_TRUE(back.IsValid()) << name;
        EXPECT_EQ(back.Width(), 8u);
        EXPECT_EQ(back.Height(), 6u);
        EXPECT_EQ(back.Type(), MPixelType::Bgra8);
        // HEVC is lossy, hence the tolerance of 24.
        EXPECT_NEAR(back.GetPixel(0, 0).c8.r, 255, 24);
        EXPECT_NEAR(back.GetPixel(0, 0).c8.b, 0, 24);
        EXPECT_NEAR(back.GetPixel(7, 0).c8.b, 255, 24);
    }
}

TEST(MImageFilesTest, DecoderExtensionsListTheInstalledDecoders)
{
    // The view belongs to a temporary MString that ends with this statement, so the text is copied
    // out here.
    std::u16string text(MWicCodec::DecoderExtensions().View());
    for (const char16_t* ext : {u".png", u".jpg", u".jpeg", u".jpe", u".jfif", u".bmp", u".gif", u".tif", u".webp"})
        EXPECT_NE(text.find(ext), std::u16string::npos) << MString(ext).ToUtf8();
    EXPECT_EQ(text.find(u".tga"), std::u16string::npos); // TGA is our own reader
    // The loop above has already found the entry, so equal first and last positions mean exactly
    // one.
    EXPECT_EQ(text.find(u".gif"), text.rfind(u".gif"));  // GIF is listed once, by giflib
    EXPECT_EQ(text.back(), u'\n');
}

} // namespace
