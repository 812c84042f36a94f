// Damaged picture files: every truncation and every single-byte change of a
// small valid file is either refused or loads as a sound picture; under the
// sanitizer build this is where a reader reading past its data shows up.

#include "common/pictures/MImage.h"
#include "common/MVector.h"
#include "tests/common/pictures/PictureFixtures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <gif_lib.h>

using namespace fixtures;

namespace {

// A refused picture passes straight away, so a test that needs a refusal has to check for that
// itself. In a loaded one the reads start at (0, 0) and step by seven both ways.
void ExpectSound(const MImage& picture, const std::string& what)
{
    if (!picture.IsValid())
        return;
    EXPECT_GE(picture.Stride(), picture.Width() * picture.BytesPerPixel()) << what;
    // Widened before the multiplication, so a product past 32 bits can't wrap round and slip under
    // the limit.
    EXPECT_LE(uint64_t(picture.Stride()) * picture.Height(), MImage::MaxBytes) << what;
    // Every pixel can be read.
    for (uint32_t y = 0; y < picture.Height(); y += 7)
        for (uint32_t x = 0; x < picture.Width(); x += 7)
            picture.GetPixel(int(x), int(y));
}

// Writes a two-frame, 6 x 4 GIF to small.gif and returns its bytes. The file stays behind under
// that name, which AnUnavailableBufferFailsTheLoad relies on.
Bytes SmallGif()
{
    std::string path = TempFile("small.gif");
    GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    // Has to come before the screen descriptor, because giflib writes the version stamp along with
    // it; graphics control extensions belong to GIF89a.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 6, 4, 1, 0, map);
    for (int frame = 0; frame < 2; ++frame) {
        GraphicsControlBlock gcb{};
        gcb.DelayTime = 5;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        // The inner call fills ext and returns its length before the outer one runs. The block
        // applies to the image that follows, so it precedes the image descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&gcb, ext)), ext);
        // Without a map of its own, the frame uses the two global colours, so the indices in line
        // must be 0 or 1.
        EGifPutImageDesc(gif, 0, 0, 6, 4, false, nullptr);
        GifByteType line[6] = {0, 1, 0, 1, 1, 0};
        for (int y = 0; y < 4; ++y)
            EGifPutLine(gif, line, 6);
    }
    // Closing writes the trailer and releases gif, so it must come before the file is read back.
    // The map is still ours to free, as giflib keeps its own copy.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return ReadFile(path);
}

struct Sample
{
    const char* name;
    Bytes bytes;
    bool truncationsRefused; // our own readers check sizes up front
};

// The data sizes must match the layouts exactly, or the one-byte cuts prove nothing. For
// mapped.tga that is 2 id bytes, 3 map entries of 4 bytes and 5 x 3 indices, each naming the last
// entry, 2. A 7 x 5 BC1 picture rounds up to 2 x 2 blocks of 8 bytes.
std::vector<Sample> Samples()
{
    TgaLayout mapped;
    mapped.colourMapType = 1;
    mapped.imageType = 1;
    mapped.mapLength = 3;
    mapped.mapEntryBits = 32;
    mapped.width = 5;
    mapped.height = 3;
    mapped.depth = 8;
    mapped.idLength = 2;
    TgaLayout trueColour;
    trueColour.width = 3;
    trueColour.height = 2;
    trueColour.depth = 32;
    trueColour.descriptor = 0;
    DdsLayout bc1;
    bc1.width = 7;
    bc1.height = 5;
    bc1.fourCc = FourCc("DXT1");
    DdsLayout bc7;
    bc7.width = 5;
    bc7.height = 4;
    bc7.dxgiFormat = 98;
    DdsLayout words;
    words.width = 3;
    words.height = 2;
    words.fourCc = 36;
    Bytes bc7Blocks(32);
    // The cast keeps the low 8 bits: i = 7 gives 260, stored as 4. Bytes 0 and 16 become 1 and 81,
    // both odd, so both blocks start out in BC7 mode 0.
    for (size_t i = 0; i < bc7Blocks.size(); ++i)
        bc7Blocks[i] = uint8_t(i * 37 + 1);
    return {
        {"mapped.tga", TgaFile(mapped, {'i', 'd', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, Bytes(15, 2)), true},
        {"true.tga", TgaFile(trueColour, {}, Bytes(24, 9)), true},
        {"bc1.dds", DdsFile(bc1, Bytes(2 * 2 * 8, 0x5A)), true},
        {"bc7.dds", DdsFile(bc7, bc7Blocks), true},
        {"words.dds", DdsFile(words, Bytes(48, 0x33)), true},
        {"small.gif", SmallGif(), false},
    };
}

TEST(MImageDamageTest, TruncatedFiles)
{
    for (const Sample& s : Samples()) {
        MImage whole(PathOf(WriteFile(s.name, s.bytes)));
        // Shows that the uncut file loads, so a refusal below comes from the cut.
        ASSERT_TRUE(whole.IsValid()) << s.name;
        // Runs from an empty file to one that lacks just its last byte.
        for (size_t n = 0; n < s.bytes.size(); ++n) {
            std::string what = std::string(s.name) + " cut at " + std::to_string(n);
            MImage cut(PathOf(WriteFile(s.name, Bytes(s.bytes.begin(), s.bytes.begin() + long(n)))));
            if (s.truncationsRefused)
                EXPECT_FALSE(cut.IsValid()) << what;
            else if (cut.IsValid()) {
                // A cut GIF may still load, but must then report the full size.
                EXPECT_EQ(cut.Width(), whole.Width()) << what;
                EXPECT_EQ(cut.Height(), whole.Height()) << what;
            }
            ExpectSound(cut, what);
        }
    }
}

TEST(MImageDamageTest, ChangedBytes)
{
    for (const Sample& s : Samples())
        for (size_t i = 0; i < s.bytes.size(); ++i)
            for (uint8_t v : {uint8_t(0), uint8_t(0xFF), uint8_t(s.bytes[i] ^ 0x80)}) {
                Bytes changed = s.bytes;
                changed[i] = v;
                MImage picture(PathOf(WriteFile(s.name, changed)));
                ExpectSound(picture, std::string(s.name) + " byte " + std::to_string(i));
            }
}

} // namespace

namespace {

TEST(MImageDamageTest, AnUnavailableBufferFailsTheLoad)
{
    QImage png(3, 3, QImage::Format_RGB32);
    png.fill(Qt::green);
    ASSERT_TRUE(png.save(QString::fromStdString(TempFile("alloc.png")), "PNG"));
    DdsLayout dds;
    dds.width = 2;
    dds.height = 2;
    dds.dxgiFormat = 28;
    struct Case
    {
        std::string path;
        int allocationsBefore; // the TGA reader's preloaded file comes first
    } cases[] = {
        {TempFile("alloc.png"), 0},
        {WriteFile("alloc.tga", TgaFile(TgaLayout{}, {}, Bytes(12, 1))), 1},
        {WriteFile("alloc.dds", DdsFile(dds, Bytes(16, 1))), 0},
        {TempFile("small.gif"), 0},
    };
    // Called for the file it leaves behind, which the last case loads; the returned bytes aren't
    // needed.
    SmallGif();
    for (const Case& c : cases) {
        ASSERT_TRUE(MImage(PathOf(c.path)).IsValid()) << c.path;
        // Drops earlier output, so the message looked for below must come from the failing load.
        FakePlatform::Get().Clear();
        MMemory::FailAfter(c.allocationsBefore);
        MImage picture(PathOf(c.path));
        // Turned off again before the checks, so that the failure hits this one load and the next
        // case's first load succeeds.
        MMemory::FailAfter(-1);
        EXPECT_FALSE(picture.IsValid()) << c.path;
        EXPECT_EQ(picture.Type(), MPixelType::None) << c.path;
        EXPECT_NE(FakePlatform::Get().DebugText().find("MGetMemory: out of memory exception\n"), std::string::npos)
            << c.path;
    }
}

} // namespace
