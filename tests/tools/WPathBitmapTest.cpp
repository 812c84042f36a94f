// The shape picture on pictures drawn here: fitting, the mask, the outline
// samples with their normals and tangents, and the failures.

#include "tools/WPathBitmap.h"

#include "common/QtText.h"
#include "sketch/WSettings.h"
#include "tests/support/FakePlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <algorithm>
#include <vector>

namespace {

// A transparent w x h picture with the pixels for which opaque(x, y) holds
// set to opaque white, saved as PNG (which keeps the alpha channel).
MString WritePicture(const std::string& name, int w, int h, const std::function<bool(int, int)>& opaque)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (opaque(x, y))
                image.setPixel(x, y, 0xFFFFFFFFu);
    const std::string path = TestTempFolder() + "/" + name + ".png";
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return FromQString(QString::fromStdString(path));
}

// Pixel centres within r of (cx, cy).
std::function<bool(int, int)> Disc(float cx, float cy, float r)
{
    return [=](int x, int y) {
        const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
        return dx * dx + dy * dy <= r * r;
    };
}

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// Every sample's normal and tangent are unit vectors with normal =
// (tangent y, -tangent x), and the point 2 pixels out along the normal is
// off the shape.
void ExpectWellFormed(const WPathBitmap& shape)
{
    for (int i = 0; i < shape.sampleCount; ++i) {
        const WPathSample& s = shape.samples[i];
        SCOPED_TRACE(testing::Message() << "sample " << i << " at " << s.x << ", " << s.y);
        EXPECT_NEAR(Length(s.normalX, s.normalY), 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(s.normalX, s.tangentY);
        EXPECT_FLOAT_EQ(s.normalY, -s.tangentX);
        EXPECT_TRUE(shape.IsOutside(s.x + 2.0f * s.normalX, s.y + 2.0f * s.normalY));
        EXPECT_FALSE(s.used);
    }
}

// Each sample has another within 2 pixels: no gaps along the outline.
void ExpectNoGaps(const WPathBitmap& shape)
{
    for (int i = 0; i < shape.sampleCount; ++i) {
        const WPathSample& s = shape.samples[i];
        float nearest = std::numeric_limits<float>::max();
        for (int j = 0; j < shape.sampleCount; ++j)
            if (j != i)
                nearest = std::min(nearest, Length(shape.samples[j].x - s.x, shape.samples[j].y - s.y));
        EXPECT_LE(nearest, 2.0f + 1e-4f) << "sample " << i << " at " << s.x << ", " << s.y;
    }
}

} // namespace

TEST(WPathBitmapTest, DiscSamplesLieOnItsRimWithOutwardNormals)
{
    const MString path = WritePicture("disc", 100, 100, Disc(50.0f, 50.0f, 30.0f));
    WPathBitmap shape;
    ASSERT_TRUE(shape.Load(path, MRect{10, 20, 410, 320}, 0.6f));

    // 100 pixels high: 2.5 units a pixel. The fitted scale would be
    // min(4, 3) x 0.6 = 1.8, which is cut to 1; the picture sits centred on
    // the target's size, measured from the target's own corner.
    EXPECT_EQ(shape.PictureWidth(), 100);
    EXPECT_EQ(shape.PictureHeight(), 100);
    EXPECT_FLOAT_EQ(shape.unitsPerPixel, 2.5f);
    EXPECT_FLOAT_EQ(shape.scale, 1.0f);
    EXPECT_EQ(shape.placed, (MRect{150, 100, 250, 200}));
    EXPECT_EQ(shape.target, (MRect{10, 20, 410, 320}));

    // Outline of a radius-30 disc: about 2 pi 30 / 2 samples.
    EXPECT_GT(shape.sampleCount, 70);
    EXPECT_LT(shape.sampleCount, 130);
    EXPECT_GE(shape.samples.Count(), WPathBitmap::SampleChunk);
    for (int i = 0; i < shape.sampleCount; ++i) {
        const WPathSample& s = shape.samples[i];
        const float dx = s.x - 50.0f, dy = s.y - 50.0f, r = Length(dx, dy);
        SCOPED_TRACE(testing::Message() << "sample " << i << " at " << s.x << ", " << s.y);
        EXPECT_NEAR(r, 30.0f, 1.5f);
        // Away from the centre: y down, so a sample above the centre points up.
        EXPECT_GT((dx * s.normalX + dy * s.normalY) / r, 0.7f);
    }
    ExpectWellFormed(shape);
    ExpectNoGaps(shape);
}

TEST(WPathBitmapTest, RingHasOutwardNormalsOnBothRims)
{
    const auto outer = Disc(50.0f, 50.0f, 40.0f), inner = Disc(50.0f, 50.0f, 20.0f);
    const MString path = WritePicture("ring", 100, 100, [&](int x, int y) { return outer(x, y) && !inner(x, y); });
    WPathBitmap shape;
    ASSERT_TRUE(shape.Load(path, MRect{0, 0, 200, 200}, 0.9f));

    int onOuter = 0, onInner = 0;
    for (int i = 0; i < shape.sampleCount; ++i) {
        const WPathSample& s = shape.samples[i];
        const float dx = s.x - 50.0f, dy = s.y - 50.0f, r = Length(dx, dy);
        const float radial = (dx * s.normalX + dy * s.normalY) / r;
        SCOPED_TRACE(testing::Message() << "sample " << i << " at " << s.x << ", " << s.y);
        if (std::abs(r - 40.0f) < 1.5f) {
            ++onOuter;
            EXPECT_GT(radial, 0.7f);  // away from the centre
        } else {
            EXPECT_NEAR(r, 20.0f, 1.5f);
            ++onInner;
            EXPECT_LT(radial, -0.7f);  // into the hole
        }
    }
    EXPECT_GT(onOuter, 100);
    EXPECT_GT(onInner, 50);
    ExpectWellFormed(shape);
    ExpectNoGaps(shape);
}

TEST(WPathBitmapTest, SquareGivesEvenlySpacedSamplesOnItsFourSides)
{
    // Pixels 20..59 both ways: the outline runs through the corners 20 and 60.
    const MString path = WritePicture("square", 80, 80, [](int x, int y) {
        return x >= 20 && x < 60 && y >= 20 && y < 60;
    });
    WPathBitmap shape;
    ASSERT_TRUE(shape.Load(path, MRect{0, 0, 80, 80}, 0.5f));

    // Every sample lies on a side with the normal pointing away from the
    // square and the tangent running clockwise on screen (y down), whichever
    // way the tracer ran; along each side the samples are at most 2 apart
    // from corner to corner.
    const struct
    {
        const char* name;
        float nx, ny, tx, ty;
    } sides[] = {
        {"top", 0.0f, -1.0f, 1.0f, 0.0f},
        {"right", 1.0f, 0.0f, 0.0f, 1.0f},
        {"bottom", 0.0f, 1.0f, -1.0f, 0.0f},
        {"left", -1.0f, 0.0f, 0.0f, -1.0f},
    };
    std::vector<float> along[4];
    for (int i = 0; i < shape.sampleCount; ++i) {
        const WPathSample& s = shape.samples[i];
        SCOPED_TRACE(testing::Message() << "sample at " << s.x << ", " << s.y);
        int k = 0;
        while (k < 4 && !(s.normalX == sides[k].nx && s.normalY == sides[k].ny))
            ++k;
        ASSERT_LT(k, 4) << "normal " << s.normalX << ", " << s.normalY;
        EXPECT_EQ(s.tangentX, sides[k].tx) << sides[k].name;
        EXPECT_EQ(s.tangentY, sides[k].ty) << sides[k].name;
        // The side's line: 20 or 60 across it, within the corners along it.
        const float across = k % 2 == 0 ? s.y : s.x, at = k % 2 == 0 ? s.x : s.y;
        EXPECT_EQ(across, k == 0 || k == 3 ? 20.0f : 60.0f) << sides[k].name;
        EXPECT_GE(at, 20.0f);
        EXPECT_LE(at, 60.0f);
        along[k].push_back(at);
    }
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(sides[k].name);
        std::sort(along[k].begin(), along[k].end());
        ASSERT_GE(along[k].size(), 20u);
        EXPECT_LE(along[k].front(), 22.0f);
        EXPECT_GE(along[k].back(), 58.0f);
        for (size_t i = 1; i < along[k].size(); ++i) {
            EXPECT_GT(along[k][i], along[k][i - 1]);
            EXPECT_LE(along[k][i] - along[k][i - 1], 2.0f + 1e-4f);
        }
    }
    EXPECT_EQ(shape.samples.Count(), WPathBitmap::SampleChunk);
}

TEST(WPathBitmapTest, LargePictureIsReducedAndFitted)
{
    const MString path = WritePicture("wide", 4000, 1000, [](int x, int y) {
        return x >= 1000 && x < 3000 && y >= 250 && y < 750;
    });
    WPathBitmap shape;
    ASSERT_TRUE(shape.Load(path, MRect{0, 0, 400, 300}, 0.9f));
    EXPECT_EQ(shape.PictureWidth(), 2048);
    EXPECT_EQ(shape.PictureHeight(), 512);
    EXPECT_EQ(shape.picture->Width(), 2048u);
    EXPECT_FLOAT_EQ(shape.unitsPerPixel, 250.0f / 512.0f);
    // min(400 / 2048, 300 / 512) x 0.9: 360 x 90 centred in 400 x 300.
    EXPECT_FLOAT_EQ(shape.scale, 400.0f / 2048.0f * 0.9f);
    EXPECT_EQ(shape.placed, (MRect{20, 105, 380, 195}));
    // The tracer's polygons are in the reduced picture's pixels too.
    for (int i = 0; i < shape.sampleCount; ++i) {
        EXPECT_GE(shape.samples[i].x, 510.0f);
        EXPECT_LE(shape.samples[i].x, 1538.0f);
        EXPECT_GE(shape.samples[i].y, 126.0f);
        EXPECT_LE(shape.samples[i].y, 386.0f);
    }
}

TEST(WPathBitmapTest, LargePictureGivesTheShapeOfThePlainRules)
{
    // The picture is decoded once and only the reduced alpha is made; the
    // shape is that of decoding it, reducing the whole picture, masking it
    // and tracing the file again: the same masked picture byte for byte and
    // the same outline. Speckled alphas around the threshold, in 8-bit and
    // 16-bit alpha, and 16-bit colour without alpha.
    WSettings settings;
    settings.ColourGrid = MColour(0xFF2060A0u);
    const auto alphaAt = [](int x, int y) {
        const int cx = x % 131 - 65, cy = y % 113 - 56;
        return cx * cx + cy * cy < 50 * 50 ? 90 + (x * 7 + y * 3) % 80 : (x / 5 + y / 7) % 23 == 0 ? 200 : 0;
    };
    std::vector<std::string> files;
    {
        QImage image(2600, 2300, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgba(x & 255, y & 255, 99, alphaAt(x, y)));
        files.push_back(TestTempFolder() + "/large-argb.png");
        ASSERT_TRUE(image.save(QString::fromStdString(files.back()), "PNG"));
    }
    {
        MImage picture(2100, 3100, MPixelType::Rgba16);
        for (int y = 0; y < 3100; ++y)
            for (int x = 0; x < 2100; ++x) {
                MTypedColour c;
                c.type = MPixelType::Rgba16;
                c.c16 = MRgba16{uint16_t(x * 31), uint16_t(y * 21), 5000, uint16_t(alphaAt(x, y) * 257 + x % 200)};
                picture.SetPixel(x, y, c);
            }
        files.push_back(TestTempFolder() + "/large-rgba16.dds");
        ASSERT_TRUE(MImage::SaveDds(&picture, FromQString(QString::fromStdString(files.back())), true));
    }
    {
        QImage image(4100, 900, QImage::Format_RGBX64);
        image.fill(QColor(10, 200, 30));
        files.push_back(TestTempFolder() + "/large-rgb16.png");
        ASSERT_TRUE(image.save(QString::fromStdString(files.back()), "PNG"));
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const MString path = FromQString(QString::fromStdString(file));
        WPathBitmap shape;
        ASSERT_TRUE(shape.Load(path, MRect{0, 0, 500, 400}, 0.9f));

        const MImage full(path);
        ASSERT_TRUE(full.IsValid());
        const float f = std::min(2048.0f / float(full.Width()), 2048.0f / float(full.Height()));
        const uint32_t w = uint32_t(float(full.Width()) * f), h = uint32_t(float(full.Height()) * f);
        MImage reduced(full, w, h, full.Type());
        MTracer plain;
        plain.quality = 3;
        ASSERT_TRUE(plain.seeds.SetSize(2000));
        MImage traced(reduced);
        ASSERT_TRUE(plain.LoadImage(traced));
        plain.Trace();
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* pixel = reduced.PixelAddress(int(x), int(y));
                const bool opaque = MImage::PixelToColour(pixel, reduced.Type()).a > 128;
                MImage::ColourToPixel(opaque ? MColour(0xFF2060A0u) : MColour(0u), pixel, reduced.Type());
            }

        ASSERT_EQ(shape.picture->Width(), w);
        ASSERT_EQ(shape.picture->Height(), h);
        ASSERT_EQ(shape.picture->Type(), reduced.Type());
        ASSERT_EQ(shape.picture->Stride(), reduced.Stride());
        EXPECT_EQ(std::memcmp(shape.picture->Pixels(), reduced.Pixels(), size_t(h) * reduced.Stride()), 0);
        ASSERT_EQ(shape.outline->polygonCount, plain.polygonCount);
        int points = 0;
        for (int i = 0; i < plain.polygonCount; ++i) {
            const MTracePolygon* a = shape.outline->polygons[i].get();
            const MTracePolygon* b = plain.polygons[i].get();
            ASSERT_EQ(a == nullptr, b == nullptr) << i;
            if (!a)
                continue;
            ASSERT_EQ(a->closed, b->closed) << i;
            ASSERT_EQ(a->pointCount, b->pointCount) << i;
            for (int k = 0; k < a->pointCount; ++k)
                ASSERT_EQ(a->points[k], b->points[k]) << i << " " << k;
            points += a->pointCount;
        }
        EXPECT_GT(points, 0);
        EXPECT_GT(shape.sampleCount, 0);
    }
}

TEST(WPathBitmapTest, MaskTurnsAlphaAbove128IntoTheGridColour)
{
    WSettings settings;
    settings.ColourGrid = MColour(0x40123456u);  // stored opaque in the mask
    const std::string file = TestTempFolder() + "/alphas.png";
    QImage image(4, 1, QImage::Format_ARGB32);
    const uint32_t alphas[4] = {0, 128, 129, 255};
    for (int x = 0; x < 4; ++x)
        image.setPixel(x, 0, alphas[x] << 24 | 0xABCDEFu);
    ASSERT_TRUE(image.save(QString::fromStdString(file), "PNG"));

    WPathBitmap shape;
    ASSERT_TRUE(shape.Load(FromQString(QString::fromStdString(file)), MRect{0, 0, 100, 100}, 1.0f));
    const uint32_t want[4] = {0u, 0u, 0xFF123456u, 0xFF123456u};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(MImage::PixelToColour(shape.picture->PixelAddress(x, 0), shape.picture->Type()).Value(), want[x])
            << "pixel " << x;
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
}

TEST(WPathBitmapTest, IsOutsideRoundsHalvesAwayFromZero)
{
    // Only pixel (0, 0) is opaque.
    const MString path = WritePicture("corner", 3, 3, [](int x, int y) { return x == 0 && y == 0; });
    WPathBitmap shape;
    ASSERT_TRUE(shape.Load(path, MRect{0, 0, 30, 30}, 1.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float x, y;
        bool outside;
    } cases[] = {
        {0.0f, 0.0f, false},  {-0.4f, 0.0f, false}, {0.4f, 0.49f, false}, {-0.5f, 0.0f, true},
        {0.5f, 0.0f, true},   {0.0f, -0.5f, true},  {2.4f, 2.4f, true},   {2.6f, 0.0f, true},
        {0.0f, 3.0f, true},   {nan, 0.0f, true},    {0.0f, 1e30f, true},  {-1e30f, 0.0f, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape.IsOutside(c.x, c.y), c.outside) << c.x << ", " << c.y;
}

TEST(WPathBitmapTest, EdgeLengthDecidesTheSampleCount)
{
    const MString path = WritePicture("dot", 3, 3, [](int x, int y) { return x == 0 && y == 0; });
    WPathBitmap shape;
    ASSERT_TRUE(shape.Load(path, MRect{0, 0, 30, 30}, 1.0f));
    // Open edges far off the picture: both sides are outside.
    const struct
    {
        MTracePoint a, b;
        std::vector<float> xs;
    } cases[] = {
        {{10, 10}, {11, 10}, {10.0f}},
        {{10, 10}, {13, 10}, {10.0f, 11.5f}},
        {{10, 10}, {14, 10}, {10.0f, 12.0f}},
        {{10, 10}, {10, 10}, {}},
    };
    for (const auto& c : cases) {
        shape.sampleCount = 0;
        MTracePolygon polygon;
        polygon.points.SetSize(2);
        polygon.points[0] = c.a;
        polygon.points[1] = c.b;
        polygon.pointCount = 2;
        shape.SamplePolygon(polygon);
        ASSERT_EQ(shape.sampleCount, int(c.xs.size())) << "edge to " << c.b.x;
        for (int i = 0; i < shape.sampleCount; ++i) {
            EXPECT_FLOAT_EQ(shape.samples[i].x, c.xs[i]);
            EXPECT_FLOAT_EQ(shape.samples[i].y, 10.0f);
            EXPECT_FLOAT_EQ(shape.samples[i].normalY, -1.0f);
        }
    }
}

TEST(WPathBitmapTest, PictureWithoutTransparencyWarnsAndTracesItsBorder)
{
    QImage image(10, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const std::string file = TestTempFolder() + "/opaque.png";
    ASSERT_TRUE(image.save(QString::fromStdString(file), "PNG"));
    WPathBitmap shape;
    ASSERT_TRUE(shape.Load(FromQString(QString::fromStdString(file)), MRect{0, 0, 100, 60}, 0.9f));
    ASSERT_EQ(FakePlatform::Get().messages.size(), 1u);
    EXPECT_EQ(FakePlatform::Get().messages[0].text, u"Warning: this picture has no transparent pixels");
    EXPECT_EQ(FakePlatform::Get().messages[0].style, MessageStyle::Warning);
    // Samples on the border, normals out of the picture.
    EXPECT_EQ(shape.sampleCount, 16);
    for (int i = 0; i < shape.sampleCount; ++i) {
        const WPathSample& s = shape.samples[i];
        const bool onBorder = s.x == 0.0f || s.x == 10.0f || s.y == 0.0f || s.y == 6.0f;
        EXPECT_TRUE(onBorder) << s.x << ", " << s.y;
        EXPECT_TRUE(shape.IsOutside(s.x + 0.6f * s.normalX, s.y + 0.6f * s.normalY)) << s.x << ", " << s.y;
    }
    ExpectWellFormed(shape);
}

TEST(WPathBitmapTest, PicturesWithoutAnOutlineLeaveTheRecordEmpty)
{
    const std::string garbage = TestTempFolder() + "/garbage.png";
    WriteBytes(garbage, "not a picture");
    const MString cases[] = {
        WritePicture("clear", 20, 20, [](int, int) { return false; }),
        FromQString(QString::fromStdString(garbage)),
        FromQString(QString::fromStdString(TestTempFolder() + "/missing.png")),
    };
    for (const MString& path : cases) {
        WPathBitmap shape;
        shape.abort = true;
        EXPECT_FALSE(shape.Load(path, MRect{0, 0, 50, 50}, 0.9f)) << ToQString(path).toStdString();
        EXPECT_FALSE(shape.HasPicture());
        EXPECT_EQ(shape.outline, nullptr);
        EXPECT_EQ(shape.sampleCount, 0);
        EXPECT_EQ(shape.samples.Count(), 0);
        EXPECT_TRUE(shape.abort);  // Clear leaves the flag to the run
        EXPECT_TRUE(shape.IsOutside(0.0f, 0.0f));
    }
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
}

TEST(WPathBitmapTest, EpsPoint3WritesEachNumberWithABlank)
{
    EXPECT_EQ(EpsPoint3(MPoint3{1.5f, -0.0f, 2.0f}), MString(u"1.5 0 2 "));
    EXPECT_EQ(EpsPoint3(MPoint3{-0.25f, 100.0f, 1e-7f}), MString(u"-0.25 100 0 "));
}

namespace {

class FrameWindow : public MCanvasWindow
{
public:
    int ClientWidth() const override { return 200; }
    int ClientHeight() const override { return 200; }
    void Present(const QImage& f, int, int) override { frame = f.copy(); }
    QImage frame;
};

} // namespace

TEST(WPathBitmapTest, DrawShowsTheMaskedPictureAndItsOutlineWherePlaced)
{
    WSettings settings;
    settings.ColourGrid = MColour(0xFF00FF00u);
    settings.ColourInfo = MColour(0xFFFF0000u);
    const MString path = WritePicture("drawn", 80, 80, [](int x, int y) {
        return x >= 20 && x < 60 && y >= 20 && y < 60;
    });
    WPathBitmap shape;
    // A canvas 200 x 160 at (0, 20): the picture at scale 1 lands at 60, 40.
    ASSERT_TRUE(shape.Load(path, MRect{0, 20, 200, 180}, 1.0f));
    ASSERT_EQ(shape.placed, (MRect{60, 40, 140, 120}));

    FrameWindow window;
    MCanvas canvas(&window, MRect{0, 0, 200, 200});
    ASSERT_TRUE(canvas.BeginDraw());
    canvas.Clear(MColour(0xFF000000u));
    shape.Draw(&canvas);
    shape.Draw(nullptr);
    canvas.EndDraw();
    ASSERT_FALSE(window.frame.isNull());

    const struct
    {
        int x, y;
        QColor colour;
    } cases[] = {
        {100, 80, QColor(0, 255, 0)},  // inside the square: the grid colour
        {65, 45, QColor(0, 0, 0)},     // transparent part of the picture
        {100, 59, QColor(255, 0, 0)},  // the outline's top side, 2 wide about y = 60
        {100, 60, QColor(255, 0, 0)},
        {79, 80, QColor(255, 0, 0)},   // its left side about x = 80
        {10, 10, QColor(0, 0, 0)},     // outside the placed picture
    };
    for (const auto& c : cases) {
        const QColor got(window.frame.pixel(c.x, c.y));
        EXPECT_NEAR(got.red(), c.colour.red(), 40) << c.x << ", " << c.y;
        EXPECT_NEAR(got.green(), c.colour.green(), 40) << c.x << ", " << c.y;
        EXPECT_NEAR(got.blue(), c.colour.blue(), 40) << c.x << ", " << c.y;
    }
}
