// Pictures whose headers claim more than their data can hold, measured by
// the memory a load takes at its peak; the buffers of good pictures; the
// frame count of GIF files; GIF colours written exactly.

#include "common/pictures/MImage.h"
#include "common/pictures/MWicCodec.h"
#include "tests/common/pictures/PictureFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <fstream>
#include <malloc.h>
#include <random>
#include <string>

using namespace fixtures;

namespace {

// A field of /proc/self/status in bytes.
int64_t StatusBytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stoll(line.substr(key.size() + 1)) * 1024;
    return -1;
}

// How far the resident memory rose above where it stood at construction:
// memory freed earlier goes back to the system first (else a load could
// reuse it unseen), the peak is reset to the present (clear_refs 5) and
// read back afterwards.
class PeakMemory
{
public:
    PeakMemory()
    {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        base_ = StatusBytes("VmRSS");
    }
    int64_t Rise() const { return StatusBytes("VmHWM") - base_; }

private:
    int64_t base_ = 0;
};

constexpr int64_t MB = int64_t(1) << 20;

// The smallest GIF of one w x h frame: two-colour global map, LZW code size
// 2, the data sub-blocks given, trailer.
Bytes GifFile(uint16_t w, uint16_t h, const Bytes& data)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, w);
    Put16(b, h);
    Append(b, {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
    Append(b, {0x2C, 0, 0, 0, 0});
    Put16(b, w);
    Put16(b, h);
    Append(b, {0, 2});
    Append(b, data);
    Append(b, {0, 0x3B});
    return b;
}

// The one pixel of a 1 x 1 frame, colour 0: clear, 0, end of data.
const Bytes OnePixel = {2, 0x44, 0x01};

std::vector<uint8_t> JpegBytes(const QImage& image, int quality)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return std::vector<uint8_t>(data.begin(), data.end());
}

QImage Noise(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000u | random();
    }
    return image;
}

// The offset of the first frame header (SOF0..SOF2) of a JPEG.
size_t FrameHeaderAt(const Bytes& jpeg)
{
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC2)
            return i;
    return 0;
}

} // namespace

TEST(PictureDataBoundsTest, GifFramesLargerThanTheirDataGetNoBuffer)
{
    // 179 bytes claiming 18759 x 17976 pixels (1.35 GB as 32-bit pixels),
    // and a frame of 23170 x 23170 with a few hundred bytes of data.
    Bytes data;
    for (int size : {45, 45, 54}) {
        data.push_back(uint8_t(size));
        for (int i = 0; i < size; ++i)
            data.push_back(uint8_t(0x44 + i));
    }
    Bytes claim = GifFile(18759, 17976, data);
    ASSERT_EQ(claim.size(), 179u);
    Bytes square = GifFile(23170, 23170, Bytes(600, 0x7F));
    for (const auto& [name, bytes] : {std::pair{"claim.gif", claim}, std::pair{"square.gif", square}}) {
        PeakMemory peak;
        EXPECT_FALSE(MImage(PathOf(WriteFile(name, bytes))).IsValid()) << name;
        ::testing::Test::RecordProperty(std::string("peak_rise_") + name, std::to_string(peak.Rise()));
        EXPECT_LT(peak.Rise(), 32 * MB) << name;
    }
}

TEST(PictureDataBoundsTest, PicturesOfOneColourStillLoadAtFullSize)
{
    // One colour compresses best: the bounds must hold for what encoders
    // write for it (JPEG at the lowest quality, optimised codes, also
    // progressive).
    QImage white(4000, 3000, QImage::Format_RGB32);
    white.fill(Qt::white);
    for (bool progressive : {false, true}) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(1);
        writer.setOptimizedWrite(true);
        writer.setProgressiveScanWrite(progressive);
        ASSERT_TRUE(writer.write(white));
        MImage jpeg(PathOf(WriteFile("white.jpg", Bytes(data.begin(), data.end()))));
        ASSERT_TRUE(jpeg.IsValid()) << progressive << " " << data.size();
        EXPECT_EQ(jpeg.Width(), 4000u);
        EXPECT_EQ(jpeg.GetPixel(3999, 2999).c8.Value(), 0xFFFFFFFFu);
    }

    MImage flat(2000, 2000, MPixelType::Bgr8);
    ASSERT_TRUE(flat.IsValid());
    ASSERT_TRUE(flat.Save(PathOf(TempFile("flat.gif"))));
    MImage back(PathOf(TempFile("flat.gif")));
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back.Width(), 2000u);
    EXPECT_EQ(back.Height(), 2000u);
    EXPECT_EQ(back.GetPixel(1999, 1999).c8.Value(), 0xFF000000u);
}

TEST(PictureDataBoundsTest, GifWhoseBlocksBreakAfterTheFirstFrameHasOneFrame)
{
    // One frame, then a graphic control extension whose next sub-block runs
    // past the end of the file.
    Bytes gif = GifFile(1, 1, OnePixel);
    gif.pop_back(); // the trailer
    Append(gif, {0x21, 0xF9, 4, 0, 10, 0, 0, 5, 1});
    MImage picture(PathOf(WriteFile("broken-chain.gif", gif)));
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(picture.FrameCount(), 1);
    EXPECT_EQ(picture.Delay(), 0);
    EXPECT_EQ(picture.GetPixel(0, 0).c8.Value(), 0xFF000000u);

    // Broken before the first frame: no picture.
    Bytes early = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    Append(early, {0x21, 0xF9, 4, 0, 10, 0, 0, 5, 1});
    MImage none(PathOf(WriteFile("broken-first.gif", early)));
    EXPECT_FALSE(none.IsValid());
}

TEST(PictureDataBoundsTest, GifOfAtMost256ColoursKeepsThemExactly)
{
    // 256 colours, the ones a quantiser moves among them (255 and a dark grey).
    MImage picture(16, 16, MPixelType::Bgr8);
    for (int i = 0; i < 256; ++i) {
        MTypedColour c;
        c.type = MPixelType::Bgr8;
        const uint8_t v = uint8_t(i);
        c.c8 = i == 0 ? MColour{255, 255, 255, 255} : i == 1 ? MColour{4, 4, 4, 255} : MColour{v, uint8_t(v * 7), uint8_t(255 - v), 255};
        picture.SetPixel(i % 16, i / 16, c);
    }
    ASSERT_TRUE(picture.Save(PathOf(TempFile("exact.gif"))));
    MImage back(PathOf(TempFile("exact.gif")));
    ASSERT_TRUE(back.IsValid());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const MColour a = MImage::PixelToColour(picture.PixelAddress(x, y), picture.Type());
            const MColour b = MImage::PixelToColour(back.PixelAddress(x, y), back.Type());
            EXPECT_EQ(a.Value(), b.Value()) << x << "," << y;
        }

    // One colour more is quantised and still written.
    MImage more(257, 1, MPixelType::Bgr8);
    for (int x = 0; x < 257; ++x) {
        MTypedColour c;
        c.type = MPixelType::Bgr8;
        c.c8 = MColour{uint8_t(x), uint8_t(x / 2), uint8_t(x % 7), 255};
        more.SetPixel(x, 0, c);
    }
    ASSERT_TRUE(more.Save(PathOf(TempFile("more.gif"))));
    EXPECT_TRUE(MImage(PathOf(TempFile("more.gif"))).IsValid());
}

TEST(PictureDataBoundsTest, JpegWhoseHeaderClaimsTooMuchGetsNoBuffer)
{
    // A small JPEG whose frame header is changed to 23000 x 23000: a few
    // hundred bytes cannot hold the 8 million blocks.
    Bytes jpeg = JpegBytes(Noise(16, 16), 50);
    const size_t sof = FrameHeaderAt(jpeg);
    ASSERT_GT(sof, 0u);
    for (size_t at : {sof + 5, sof + 7}) {
        jpeg[at] = 23000 >> 8;
        jpeg[at + 1] = 23000 & 0xFF;
    }
    ASSERT_LT(jpeg.size(), 2000u);
    PeakMemory peak;
    EXPECT_FALSE(MImage(PathOf(WriteFile("claim.jpg", jpeg))).IsValid());
    ::testing::Test::RecordProperty("peak_rise", std::to_string(peak.Rise()));
    EXPECT_LT(peak.Rise(), 32 * MB);
}

TEST(PictureDataBoundsTest, BmpWhoseHeaderClaimsTooMuchGetsNoBuffer)
{
    // 30 bytes that Qt reads as a top-down picture of 13904 x 16630 (a
    // negative height, 925 MB of pixels): no coding holds that in 30 bytes.
    const Bytes bmp = {0x42, 0x4d, 0x66, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x9f, 0x00, 0xff, 0xff,
                       0x01, 0x00, 0x18, 0x50, 0x36, 0x0a, 0xbf, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x78};
    PeakMemory peak;
    EXPECT_FALSE(MImage(PathOf(WriteFile("claim.bmp", bmp))).IsValid());
    ::testing::Test::RecordProperty("peak_rise", std::to_string(peak.Rise()));
    EXPECT_LT(peak.Rise(), 32 * MB);
}

// Every pixel of a picture as 0xAARRGGBB, row by row.
std::vector<uint32_t> PixelsOf(const MImage& picture)
{
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < picture.Height(); ++y)
        for (uint32_t x = 0; x < picture.Width(); ++x)
            pixels.push_back(picture.GetPixel(int(x), int(y)).c8.Value());
    return pixels;
}

TEST(PictureDataBoundsTest, JpegDataThatEndsEarlyLoadsAsTheDecoderDecodesIt)
{
    // Cameras, crashed copies and interrupted downloads leave such files;
    // every viewer shows them. Without only the end marker the picture is
    // the whole file's; cut into its data, it is what Qt decodes (grey rows
    // below, or a coarser progressive picture).
    for (bool progressive : {false, true}) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(progressive);
        ASSERT_TRUE(writer.write(Noise(96, 64)));
        const Bytes jpeg(data.begin(), data.end());
        ASSERT_EQ(jpeg[jpeg.size() - 2], 0xFF);
        ASSERT_EQ(jpeg[jpeg.size() - 1], 0xD9);
        const MImage whole(PathOf(WriteFile("whole.jpg", jpeg)));
        ASSERT_TRUE(whole.IsValid());

        const Bytes unended(jpeg.begin(), jpeg.end() - 2);
        const MImage withoutEnd(PathOf(WriteFile("unended.jpg", unended)));
        ASSERT_TRUE(withoutEnd.IsValid()) << progressive;
        EXPECT_EQ(PixelsOf(withoutEnd), PixelsOf(whole)) << progressive;

        for (size_t percent : {90, 50}) {
            const Bytes cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() * percent / 100));
            const std::string path = WriteFile("cut.jpg", cut);
            const MImage picture(PathOf(path));
            ASSERT_TRUE(picture.IsValid()) << progressive << " " << percent;
            ASSERT_EQ(picture.Width(), 96u);
            ASSERT_EQ(picture.Height(), 64u);
            const QImage qt = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(qt.size(), QSize(96, 64));
            int differing = 0, fromWhole = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 96; ++x) {
                    const uint32_t c = picture.GetPixel(x, y).c8.Value();
                    differing += c != (qt.pixel(x, y) | 0xFF000000u);
                    fromWhole += c != whole.GetPixel(x, y).c8.Value();
                }
            EXPECT_EQ(differing, 0) << progressive << " " << percent;
            // Something was lost: this is not the whole file's picture.
            EXPECT_GT(fromWhole, 0) << progressive << " " << percent;
        }
    }
}

TEST(PictureDataBoundsTest, BmpDataThatEndsEarlyGivesTheRowsItHolds)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Noise(40, 30).save(&buffer, "BMP"));
    const Bytes bmp(data.begin(), data.end());
    const MImage whole(PathOf(WriteFile("whole.bmp", bmp)));
    ASSERT_TRUE(whole.IsValid());
    const uint32_t rowBytes = 40 * 3;
    ASSERT_EQ(bmp.size(), 54 + 30 * rowBytes);
    // Rows are stored bottom-up: a file one byte short holds every row but
    // the top one, a file cut in half the lower half.
    for (size_t keep : {bmp.size() - 1, size_t(54 + 15 * rowBytes)}) {
        const Bytes cut(bmp.begin(), bmp.begin() + long(keep));
        const MImage picture(PathOf(WriteFile("cut.bmp", cut)));
        ASSERT_TRUE(picture.IsValid()) << keep;
        ASSERT_EQ(picture.Width(), 40u);
        ASSERT_EQ(picture.Height(), 30u);
        const uint32_t held = uint32_t(keep - 54) / rowBytes;
        for (uint32_t y = 30 - held; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(picture.GetPixel(x, int(y)).c8.Value(), whole.GetPixel(x, int(y)).c8.Value())
                    << keep << " " << x << "," << y;
        // The decoder leaves the rows it does not hold unwritten, and the
        // picture's buffer starts zeroed: transparent black, never stale
        // memory.
        for (uint32_t y = 0; y < 30 - held; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(picture.GetPixel(x, int(y)).c8.Value(), 0u) << keep << " " << x << "," << y;
    }
}

TEST(PictureDataBoundsTest, AJpegIsDecodedIntoThePicturesOwnBuffer)
{
    // 2048 x 2048 as 32-bit pixels is 16 MB; held twice (the decoder's image
    // and the picture's copy) the load would peak at 32 MB.
    const Bytes jpeg = JpegBytes(Noise(2048, 2048), 30);
    const std::string path = WriteFile("large.jpg", jpeg);
    const int64_t pictureBytes = int64_t(2048) * 2048 * 4;
    PeakMemory peak;
    {
        MImage picture(PathOf(path));
        ASSERT_TRUE(picture.IsValid());
        EXPECT_EQ(picture.Type(), MPixelType::Bgra8);
        EXPECT_EQ(picture.GetPixel(5, 5).c8.a, 255);
    }
    ::testing::Test::RecordProperty("peak_rise", std::to_string(peak.Rise()));
    EXPECT_LT(peak.Rise(), pictureBytes * 3 / 2);
    // The same pixels as Qt's own decoding.
    const QImage qt(QString::fromStdString(path));
    MImage picture(PathOf(path));
    ASSERT_TRUE(picture.IsValid());
    for (int y : {0, 1000, 2047})
        for (int x : {0, 777, 2047}) {
            const QRgb q = qt.pixel(x, y);
            const MColour c = picture.GetPixel(x, y).c8;
            EXPECT_EQ(c.r, qRed(q));
            EXPECT_EQ(c.g, qGreen(q));
            EXPECT_EQ(c.b, qBlue(q));
        }
}

TEST(PictureDataBoundsTest, TinyWholeFilesLoad)
{
    // Files smaller than what the format detection peeks at.
    for (int side : {1, 2, 3}) {
        for (const char* format : {"BMP", "JPEG"}) {
            QByteArray data;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(Noise(side, side).save(&buffer, format));
            const std::string name = std::string("tiny.") + format;
            EXPECT_TRUE(MImage(PathOf(WriteFile(name, Bytes(data.begin(), data.end())))).IsValid())
                << format << " " << side << " (" << data.size() << " bytes)";
        }
    }
}

namespace {

bool HaveHeifCodec()
{
    return MWicCodec::DecoderExtensions().Find(u".heic") >= 0;
}

// A smooth picture (so the lossy codec keeps it close) with a marker colour
// in one corner.
MImage Gradient(uint32_t w, uint32_t h)
{
    MImage picture(w, h, MPixelType::Bgr8);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            MTypedColour c;
            c.type = MPixelType::Bgr8;
            c.c8 = MColour{uint8_t(x * 255 / w), uint8_t(y * 255 / h), 128, 255};
            picture.SetPixel(int(x), int(y), c);
        }
    return picture;
}

// The grid of tests/fuzz/regressions: a primary grid of one row and one
// column naming one 64 x 64 tile, with an alpha grid naming another; their
// output sizes as 16-bit fields in the 'idat' box.
Bytes OneTileGrid(uint16_t width, uint16_t height, uint16_t alphaWidth, uint16_t alphaHeight)
{
    Bytes heif = ReadFile(SourcePath("tests/fuzz/regressions/picture_decoder/heif-grid-one-tile-24320x16384"));
    EXPECT_EQ(heif.size(), 1110u);
    const size_t grid = 87 + 8, alphaGrid = grid + 8;
    EXPECT_EQ(heif[grid + 4], 0x5F);  // 24320
    EXPECT_EQ(heif[grid + 6], 0x40);  // 16384
    for (auto [at, value] : {std::pair{grid + 4, width}, std::pair{grid + 6, height},
                             std::pair{alphaGrid + 4, alphaWidth}, std::pair{alphaGrid + 6, alphaHeight}}) {
        heif[at] = uint8_t(value >> 8);
        heif[at + 1] = uint8_t(value);
    }
    return heif;
}

// Big-endian fields and boxes of the HEIF files built below.
void PutBe(Bytes& b, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

uint64_t GetBe(const Bytes& b, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | b.at(at + size_t(i));
    return v;
}

Bytes MakeBox(const char* type, const Bytes& content, int fullBoxVersion = -1)
{
    Bytes b;
    PutBe(b, 8 + (fullBoxVersion >= 0 ? 4 : 0) + content.size(), 4);
    b.insert(b.end(), type, type + 4);
    if (fullBoxVersion >= 0)
        PutBe(b, uint64_t(fullBoxVersion) << 24, 4);
    Append(b, content);
    return b;
}

// The boxes directly inside [from, to): type and where each one starts.
std::vector<std::pair<std::string, size_t>> BoxesIn(const Bytes& file, size_t from, size_t to)
{
    std::vector<std::pair<std::string, size_t>> boxes;
    while (from + 8 <= to) {
        const size_t size = size_t(GetBe(file, from, 4));
        boxes.emplace_back(std::string(file.begin() + long(from) + 4, file.begin() + long(from) + 8), from);
        if (size < 8)
            break;
        from += size;
    }
    return boxes;
}

// What a grid needs of a picture libheif wrote as one HEVC image: its
// decoder configuration and pixel information boxes, and its coded data.
struct HevcTile
{
    Bytes hvcC, pixi, data;
};

bool ReadHevcTile(const Bytes& file, HevcTile& tile)
{
    for (const auto& [type, at] : BoxesIn(file, 0, file.size())) {
        if (type != "meta")
            continue;
        const size_t end = at + size_t(GetBe(file, at, 4));
        for (const auto& [inner, from] : BoxesIn(file, at + 12, end)) {
            const size_t size = size_t(GetBe(file, from, 4));
            if (inner == "iprp")
                for (const auto& [p, pat] : BoxesIn(file, from + 8, from + size))
                    if (p == "ipco")
                        for (const auto& [q, qat] : BoxesIn(file, pat + 8, pat + size_t(GetBe(file, pat, 4)))) {
                            const Bytes box(file.begin() + long(qat), file.begin() + long(qat + GetBe(file, qat, 4)));
                            if (q == "hvcC")
                                tile.hvcC = box;
                            else if (q == "pixi")
                                tile.pixi = box;
                        }
            if (inner == "iloc") {
                // One item, one extent.
                const int version = file[from + 8];
                const int offsetSize = file[from + 12] >> 4, lengthSize = file[from + 12] & 15;
                const int baseSize = file[from + 13] >> 4;
                size_t q = from + 14 + 2 + 2 + (version == 1 ? 2 : 0) + 2;
                const uint64_t base = GetBe(file, q, baseSize);
                q += size_t(baseSize) + 2;
                const uint64_t offset = GetBe(file, q, offsetSize);
                const uint64_t length = GetBe(file, q + size_t(offsetSize), lengthSize);
                tile.data.assign(file.begin() + long(base + offset), file.begin() + long(base + offset + length));
            }
        }
    }
    return !tile.hvcC.empty() && !tile.data.empty();
}

// How a grid's cells name their tiles: each its own item and data (as
// cameras write them), items of their own sharing the first tile's data, or
// the first tile's item named for every cell.
enum class Cells { Distinct, SharedData, OneItem };

// A HEIF file whose primary image is a grid of columns x rows cells: item 1
// the grid (its data in 'idat'), items 2.. the tiles in row order.
Bytes GridFile(const std::vector<HevcTile>& tiles, uint32_t tileWidth, uint32_t tileHeight, int columns, int rows,
               uint32_t width, uint32_t height, Cells cells = Cells::Distinct)
{
    const int cellCount = columns * rows;
    const int items = cells == Cells::OneItem ? 1 : cellCount;
    Bytes infe = MakeBox("infe", {0, 1, 0, 0, 'g', 'r', 'i', 'd', 0}, 2);
    for (int t = 0; t < items; ++t) {
        Bytes e;
        PutBe(e, uint64_t(t + 2), 2);
        Append(e, {0, 0, 'h', 'v', 'c', '1', 0});
        Append(infe, MakeBox("infe", e, 2));
    }
    Bytes iinf;
    PutBe(iinf, uint64_t(items + 1), 2);
    Append(iinf, infe);
    Bytes dimg;
    PutBe(dimg, 1, 2);
    PutBe(dimg, uint64_t(cellCount), 2);
    for (int c = 0; c < cellCount; ++c)
        PutBe(dimg, cells == Cells::OneItem ? 2 : uint64_t(c + 2), 2);
    // Properties: 1 the grid's size, 2 the tiles' size, then each tile's
    // hvcC and pixi.
    Bytes ipco, ipma, ispe;
    PutBe(ispe, width, 4);
    PutBe(ispe, height, 4);
    Append(ipco, MakeBox("ispe", ispe, 0));
    ispe.clear();
    PutBe(ispe, tileWidth, 4);
    PutBe(ispe, tileHeight, 4);
    Append(ipco, MakeBox("ispe", ispe, 0));
    PutBe(ipma, uint64_t(items + 1), 4);
    Append(ipma, {0, 1, 1, 0x01});
    int index = 3;
    for (int t = 0; t < items; ++t) {
        const HevcTile& tile = tiles[size_t(t)];
        const bool pixi = !tile.pixi.empty();
        Append(ipco, tile.hvcC);
        if (pixi)
            Append(ipco, tile.pixi);
        PutBe(ipma, uint64_t(t + 2), 2);
        Append(ipma, {uint8_t(pixi ? 3 : 2), uint8_t(0x80 | index), 0x02});
        if (pixi)
            ipma.push_back(uint8_t(index + 1));
        index += pixi ? 2 : 1;
    }
    Bytes grid = {0, 0, uint8_t(rows - 1), uint8_t(columns - 1)};
    PutBe(grid, width, 2);
    PutBe(grid, height, 2);
    Bytes mdat;
    for (int t = 0; t < (cells == Cells::Distinct ? items : 1); ++t)
        Append(mdat, tiles[size_t(t)].data);

    const Bytes ftyp = MakeBox("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
    auto meta = [&](uint64_t mdatStart) {
        Bytes loc = {0x44, 0x00};  // 4-byte offsets and lengths, no base offset
        PutBe(loc, uint64_t(items + 1), 2);
        Append(loc, {0, 1, 0, 1, 0, 0, 0, 1});  // the grid: in 'idat', one extent
        PutBe(loc, 0, 4);
        PutBe(loc, grid.size(), 4);
        uint64_t at = mdatStart;
        for (int t = 0; t < items; ++t) {
            const size_t length = tiles[size_t(cells == Cells::Distinct ? t : 0)].data.size();
            PutBe(loc, uint64_t(t + 2), 2);
            Append(loc, {0, 0, 0, 0, 0, 1});  // in the file, one extent
            PutBe(loc, at, 4);
            PutBe(loc, length, 4);
            if (cells == Cells::Distinct)
                at += length;
        }
        Bytes iprp = MakeBox("ipco", ipco);
        Append(iprp, MakeBox("ipma", ipma, 0));
        Bytes content = MakeBox("hdlr", {0, 0, 0, 0, 'p', 'i', 'c', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
        Append(content, MakeBox("pitm", {0, 1}, 0));
        Append(content, MakeBox("iloc", loc, 1));
        Append(content, MakeBox("iinf", iinf, 0));
        Append(content, MakeBox("iref", MakeBox("dimg", dimg), 0));
        Append(content, MakeBox("iprp", iprp));
        Append(content, MakeBox("idat", grid));
        return MakeBox("meta", content, 0);
    };
    Bytes file = ftyp;
    Append(file, meta(ftyp.size() + meta(0).size() + 8));
    Append(file, MakeBox("mdat", mdat));
    return file;
}

} // namespace

TEST(PictureDataBoundsTest, HeifGridLargerThanItsTilesGetsNoBuffer)
{
    if (!HaveHeifCodec())
        GTEST_SKIP() << "no HEVC decoder installed";
    // 1,110 bytes whose grid asks for 24320 x 16384 pixels from one 64 x 64
    // tile: libheif's image and the picture would be 3 GB.
    {
        PeakMemory peak;
        EXPECT_FALSE(MImage(PathOf(SourcePath("tests/fuzz/regressions/picture_decoder/heif-grid-one-tile-24320x16384")))
                         .IsValid());
        ::testing::Test::RecordProperty("peak_rise_fuzzed", std::to_string(peak.Rise()));
        EXPECT_LT(peak.Rise(), 32 * MB);
    }
    // Within the caps (4096 x 4096), the output still needs 4096 tiles where
    // the file has one.
    {
        const std::string path = WriteFile("grid-4096.heic", OneTileGrid(4096, 4096, 64, 48));
        PeakMemory peak;
        EXPECT_FALSE(MImage(PathOf(path)).IsValid());
        ::testing::Test::RecordProperty("peak_rise_4096", std::to_string(peak.Rise()));
        EXPECT_LT(peak.Rise(), 32 * MB);
    }
    // The same grid with an output its tile covers is a picture.
    const MImage picture(PathOf(WriteFile("grid-64.heic", OneTileGrid(64, 48, 64, 48))));
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(picture.Width(), 64u);
    EXPECT_EQ(picture.Height(), 48u);
    EXPECT_EQ(picture.Type(), MPixelType::Bgra8);
}

TEST(PictureDataBoundsTest, HeifPicturesOfAnyShapeLoad)
{
    if (!HaveHeifCodec())
        GTEST_SKIP() << "no HEVC decoder installed";
    // A panorama of an odd width (libheif pads its rows, which the picture
    // then keeps) and a picture of a camera's proportions.
    for (auto [w, h] : {std::pair{1999u, 301u}, std::pair{1536u, 1152u}}) {
        const MImage source = Gradient(w, h);
        const std::string path = TempFile("held-once.heic");
        if (!source.Save(PathOf(path)))
            GTEST_SKIP() << "no HEVC encoder installed";
        {
            const MImage picture(PathOf(path));
            ASSERT_TRUE(picture.IsValid()) << w;
            ASSERT_EQ(picture.Width(), w);
            ASSERT_EQ(picture.Height(), h);
            EXPECT_EQ(picture.Type(), MPixelType::Bgra8);
            for (uint32_t y = 0; y < h; y += 37)
                for (uint32_t x = 0; x < w; x += 53) {
                    const MColour a = picture.GetPixel(int(x), int(y)).c8;
                    const MColour b = source.GetPixel(int(x), int(y)).c8;
                    ASSERT_NEAR(a.r, b.r, 24) << x << "," << y;
                    ASSERT_NEAR(a.g, b.g, 24) << x << "," << y;
                    ASSERT_NEAR(a.b, b.b, 24) << x << "," << y;
                    ASSERT_EQ(a.a, 255);
                }
            // A copy of an adopted picture is a picture of its own.
            MImage copy(picture);
            ASSERT_TRUE(copy.IsValid());
            EXPECT_EQ(copy.GetPixel(int(w) - 1, int(h) - 1).c8.Value(),
                      picture.GetPixel(int(w) - 1, int(h) - 1).c8.Value());
        }
    }
}

TEST(PictureDataBoundsTest, HeifGridLoadsWhereItsTilesHoldItsOutput)
{
    if (!HaveHeifCodec())
        GTEST_SKIP() << "no HEVC decoder installed";
    // A camera's kind of file: a grid of distinct 512 x 512 tiles (the
    // last column and row cut by the output size).
    constexpr uint32_t Tile = 512, Width = 2500, Height = 1400;
    constexpr int Columns = 5, Rows = 3;
    const MImage whole = Gradient(Columns * Tile, Rows * Tile);
    std::vector<HevcTile> tiles;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c) {
            const MImage part(whole, MImageRect{int32_t(c * Tile), int32_t(r * Tile), int32_t((c + 1) * Tile - 1),
                                                int32_t((r + 1) * Tile - 1)});
            const std::string path = TempFile("tile.heic");
            if (!part.Save(PathOf(path)))
                GTEST_SKIP() << "no HEVC encoder installed";
            HevcTile tile;
            ASSERT_TRUE(ReadHevcTile(ReadFile(path), tile));
            tiles.push_back(std::move(tile));
        }
    const std::string path = WriteFile("grid.heic", GridFile(tiles, Tile, Tile, Columns, Rows, Width, Height));
    {
        const MImage picture(PathOf(path));
        ASSERT_TRUE(picture.IsValid());
        ASSERT_EQ(picture.Width(), Width);
        ASSERT_EQ(picture.Height(), Height);
        for (uint32_t y = 0; y < Height; y += 41)
            for (uint32_t x = 0; x < Width; x += 67) {
                const MColour a = picture.GetPixel(int(x), int(y)).c8;
                const MColour b = whole.GetPixel(int(x), int(y)).c8;
                ASSERT_NEAR(a.r, b.r, 24) << x << "," << y;
                ASSERT_NEAR(a.g, b.g, 24) << x << "," << y;
                ASSERT_NEAR(a.b, b.b, 24) << x << "," << y;
            }
    }

    // One tile's data for every cell, named as one item or as items of
    // their own: the output needs fifteen tiles where the file holds one.
    for (Cells cells : {Cells::OneItem, Cells::SharedData}) {
        const Bytes one = GridFile(tiles, Tile, Tile, Columns, Rows, Width, Height, cells);
        PeakMemory onePeak;
        EXPECT_FALSE(MImage(PathOf(WriteFile("one-tile.heic", one))).IsValid()) << int(cells);
        EXPECT_LT(onePeak.Rise(), 8 * MB) << int(cells);
    }
}
