/*
 * Draws on canvases backed by a QImage and checks single pixels, the frames handed to a fake
 * window, and counters of the brushes, text formats and stroke styles made. A drawing runs from
 * BeginDraw through the draw calls to EndDraw, which presents the frame; pixels can also be read
 * from the canvas before that. The counters show what is cached and which calls give up early, as
 * a refused shape leaves the brush count alone. Expected pixels come from mapping coordinates by
 * the scale and the canvas's own rectangle.
 */
#include "common/canvas/MCanvas.h"

#include "common/pictures/MImage.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <thread>
#include <vector>

namespace {

class FakeWindow : public MCanvasWindow
{
public:
    FakeWindow(int w, int h) : width(w), height(h) {}
    int ClientWidth() const override { return width; }
    int ClientHeight() const override { return height; }
    // The copy gives each stored frame pixels of its own, so drawing on the canvas later cannot
    // change a frame already recorded.
    void Present(const QImage& frame, int x, int y) override { frames.push_back({frame.copy(), x, y}); }

    struct Frame
    {
        QImage image;
        int x, y;
    };
    int width, height;
    std::vector<Frame> frames;
};

constexpr MColour Background{0xff000000u};
constexpr MColour Red{0xffff0000u};
constexpr MColour Blue{0xff0000ffu};

// Alpha is forced to opaque, so that comparisons with Black and the other constants look at the
// colour alone.
QRgb Pixel(const MCanvas& c, int x, int y)
{
    return c.Image().pixel(x, y) | 0xff000000u;
}

constexpr QRgb Black = 0xff000000u;

// A canvas cleared to black, ready to draw on.
struct Drawing
{
    FakeWindow window{100, 100};
    MCanvas canvas{&window};
    // The window is declared before the canvas because the canvas is built from its address, and
    // it is destroyed after it. The scale is set before BeginDraw. EXPECT is used since an ASSERT
    // returns from its function and cannot stand in a constructor.
    explicit Drawing(float scale = 1.0f, int w = 100, int h = 100) : window(w, h), canvas(&window)
    {
        canvas.SetScale(scale);
        EXPECT_TRUE(canvas.BeginDraw());
        canvas.Clear(Background);
    }
};

// A canvas with no window, or with one of zero width, refuses BeginDraw and SetColour and lets the
// other calls pass without effect. EndDraw presents no frame, so callers need not test the canvas
// before each call.
TEST(MCanvasTest, CanvasWithoutAreaIsNotValidAndIgnoresEverything)
{
    FakeWindow empty(0, 50);
    MCanvas none(nullptr), zero(&empty);
    for (MCanvas* c : {&none, &zero}) {
        EXPECT_FALSE(c->IsValid());
        EXPECT_FALSE(c->BeginDraw());
        EXPECT_FALSE(c->SetColour(Red));
        c->FillRect({0, 0, 10, 10}, Red);
        c->DrawText({0, 0, 10, 10}, u"x", u"", 10.0f, Red, 0, 0, false);
        c->EndDraw();
        EXPECT_EQ(c->BrushesMade(), 0);
        EXPECT_EQ(c->TextFormatsMade(), 0);
    }
    EXPECT_TRUE(empty.frames.empty());
}

TEST(MCanvasTest, ClearAndEndDrawHandTheFrameToTheWindow)
{
    FakeWindow window(30, 20);
    MCanvas canvas(&window);
    ASSERT_TRUE(canvas.IsValid());
    EXPECT_EQ(canvas.Area(), (MRect{0, 0, 30, 20}));
    ASSERT_TRUE(canvas.BeginDraw());
    canvas.Clear(MColour(0xff102030u));
    canvas.EndDraw();
    ASSERT_EQ(window.frames.size(), 1u);
    EXPECT_EQ(window.frames[0].image.size(), QSize(30, 20));
    EXPECT_EQ(window.frames[0].image.pixel(29, 19), 0xff102030u);
    EXPECT_EQ(window.frames[0].x, 0);
}

// One brush is kept, and its whole colour is compared, alpha included. Red twice makes one; the
// half transparent red replaces it and makes two; going back to Red makes a third, since the first
// is no longer held.
TEST(MCanvasTest, BrushIsReusedUntilAnyByteChanges)
{
    Drawing d;
    EXPECT_TRUE(d.canvas.SetColour(Red));
    EXPECT_TRUE(d.canvas.SetColour(Red));
    EXPECT_EQ(d.canvas.BrushesMade(), 1);
    EXPECT_TRUE(d.canvas.SetColour(MColour(0x80ff0000u)));  // only the alpha differs
    EXPECT_EQ(d.canvas.BrushesMade(), 2);
    d.canvas.FillRect({0, 0, 5, 5}, MColour(0x80ff0000u));
    EXPECT_EQ(d.canvas.BrushesMade(), 2);
    d.canvas.FillRect({0, 0, 5, 5}, Red);
    EXPECT_EQ(d.canvas.BrushesMade(), 3);
}

// A size of zero or less becomes 12; other sizes are multiplied by the scale and cut to whole
// pixels, so 10 x 1.25 = 12.5 gives 12 and 20 x 0.5 gives 10. A size that is cut to 0 is not
// replaced by 12, because the test for it has already passed.
TEST(MCanvasTest, TextSizeRule)
{
    struct Case
    {
        float size, scale;
        int keySize;  // 0: no format can be made
    } cases[] = {{0.0f, 1.0f, 12}, {10.0f, 1.25f, 12}, {-3.0f, 1.0f, 12}, {20.0f, 0.5f, 10}, {0.5f, 1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " at " << c.scale);
        Drawing d(c.scale);
        d.canvas.DrawText({0, 0, 50, 20}, u"Ab", u"", c.size, Red, 0, 0, false);
        if (c.keySize > 0) {
            ASSERT_TRUE(d.canvas.HasTextFormat());
            EXPECT_EQ(d.canvas.TextFormatKey().size, c.keySize);
            EXPECT_EQ(d.canvas.TextFormatsMade(), 1);
        } else {
            // The size is tested before it is cut to whole pixels: 0.5 stays
            // 0.5, becomes 0, and no format is made.
            EXPECT_FALSE(d.canvas.HasTextFormat());
            EXPECT_EQ(d.canvas.TextFormatsMade(), 0);
        }
    }
}

// The second call changes the rectangle, the text, the colour and the last argument, and the count
// stays at 1: none of them asks for a new format. A new font name and then a new horizontal
// alignment each do.
TEST(MCanvasTest, TextFormatDefaultsAndReuse)
{
    Drawing d;
    d.canvas.DrawText({0, 0, 50, 20}, u"Ab", u"", 10.0f, Red, -1, 1, true);
    ASSERT_TRUE(d.canvas.HasTextFormat());
    const MCanvasTextFormat& key = d.canvas.TextFormatKey();
    EXPECT_EQ(key.fontName, u"MS Shell Dlg");
    EXPECT_EQ(key.weight, 400u);
    EXPECT_FALSE(key.italic);
    EXPECT_EQ(key.horizontal, -1);
    EXPECT_EQ(key.vertical, 1);
    EXPECT_TRUE(key.wordWrap);
    d.canvas.DrawText({10, 10, 90, 30}, u"other text", u"", 10.0f, Blue, -1, 1, false);
    EXPECT_EQ(d.canvas.TextFormatsMade(), 1);
    d.canvas.DrawText({10, 10, 90, 30}, u"other text", u"Segoe UI Light", 10.0f, Blue, -1, 1, false);
    EXPECT_EQ(d.canvas.TextFormatsMade(), 2);
    d.canvas.DrawText({10, 10, 90, 30}, u"other text", u"Segoe UI Light", 10.0f, Blue, 0, 1, false);
    EXPECT_EQ(d.canvas.TextFormatsMade(), 3);
}

// A failed attempt clears the format and is not counted. If the bad key were remembered, the
// second attempt would match it and report success with no format behind it.
TEST(MCanvasTest, RefusedTextFormatIsNotCached)
{
    Drawing d;
    MCanvasTextFormat good;
    good.fontName = u"MS Shell Dlg";
    good.size = 12;
    good.weight = 400;
    ASSERT_TRUE(d.canvas.SetTextFormat(good));
    MCanvasTextFormat bad = good;
    bad.size = 0;
    // Refused each time: the key of a failed format is not kept.
    EXPECT_FALSE(d.canvas.SetTextFormat(bad));
    EXPECT_FALSE(d.canvas.SetTextFormat(bad));
    EXPECT_FALSE(d.canvas.HasTextFormat());
    EXPECT_EQ(d.canvas.TextFormatsMade(), 1);
    // The good key is made again: the old format went with the failed attempt.
    EXPECT_TRUE(d.canvas.SetTextFormat(good));
    EXPECT_TRUE(d.canvas.SetTextFormat(good));
    EXPECT_EQ(d.canvas.TextFormatsMade(), 2);
}

TEST(MCanvasTest, FillRectIsMappedAndTruncated)
{
    {
        Drawing d(1.5f, 10, 10);
        d.canvas.FillRect({1, 1, 2, 2}, Red);  // (1.5, 1.5)-(3, 3), cut to (1, 1)-(3, 3)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
                EXPECT_EQ(Pixel(d.canvas, x, y), inside ? 0xffff0000u : Black) << x << "," << y;
            }
    }
    {
        // A rectangle without width or height is dropped before a brush is made, which the count
        // of 0 at the end shows.
        Drawing d(1.0f, 10, 10);
        d.canvas.FillRect({4, 1, 4, 9}, Red);  // right equals left
        d.canvas.FillRect({1, 4, 9, 4}, Red);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(Pixel(d.canvas, x, y), Black);
        EXPECT_EQ(d.canvas.BrushesMade(), 0);
    }
}

// Such a canvas is given coordinates of the window and takes off its rectangle's corner: (52, 62)
// lands on image pixel (2, 2). The image is as large as the rectangle, 20 x 15, and the frame is
// presented at (50, 60).
TEST(MCanvasTest, DeviceContextCanvasMapsFromItsRectangle)
{
    FakeWindow window(200, 200);
    MCanvas canvas(&window, MRect{50, 60, 70, 75});
    ASSERT_TRUE(canvas.IsValid());
    EXPECT_EQ(canvas.Image().size(), QSize(20, 15));
    ASSERT_TRUE(canvas.BeginDraw());
    canvas.Clear(Background);
    canvas.FillRect({52, 62, 54, 64}, Red);
    canvas.EndDraw();
    EXPECT_EQ(Pixel(canvas, 2, 2), 0xffff0000u);
    EXPECT_EQ(Pixel(canvas, 3, 3), 0xffff0000u);
    EXPECT_EQ(Pixel(canvas, 4, 4), Black);
    ASSERT_EQ(window.frames.size(), 1u);
    EXPECT_EQ(window.frames[0].x, 50);
    EXPECT_EQ(window.frames[0].y, 60);
}

// A radius of zero or less is refused as given, before the scale is applied and before a brush is
// made. Without mapping, neither centre nor radius is scaled: the circle stays at (5, 5) with
// radius 2, so pixel 9 is outside.
TEST(MCanvasTest, CircleRadiusIsTestedBeforeMapping)
{
    struct Case
    {
        int radius;
        float scale;
        bool map;
        bool drawn;
    } cases[] = {
        {0, 10.0f, true, false},
        {-2, -1.0f, true, false},  // -2 x -1 would be 2, but the test comes first
        {2, 10.0f, true, true},
        {2, 10.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " at " << c.scale << (c.map ? " mapped" : ""));
        Drawing d(c.scale);
        d.canvas.DrawCircle({5, 5}, c.radius, Red, true, 1.0f, c.map);
        EXPECT_EQ(d.canvas.BrushesMade(), c.drawn ? 1 : 0);
        if (!c.drawn)
            continue;
        if (c.map) {
            // Centre (50, 50), radius 20.
            EXPECT_EQ(Pixel(d.canvas, 50, 50), 0xffff0000u);
            EXPECT_EQ(Pixel(d.canvas, 65, 50), 0xffff0000u);
            EXPECT_EQ(Pixel(d.canvas, 72, 50), Black);
        } else {
            EXPECT_EQ(Pixel(d.canvas, 5, 5), 0xffff0000u);
            EXPECT_EQ(Pixel(d.canvas, 9, 5), Black);
        }
    }
}

TEST(MCanvasTest, OutlinedCircleLeavesTheInsideEmpty)
{
    Drawing d;
    d.canvas.DrawCircle({50, 50}, 20, Red, false, 2.0f, true);
    // The stroke, 2 wide, runs from radius 19 to 21.
    EXPECT_EQ(Pixel(d.canvas, 50, 50), Black);
    EXPECT_EQ(Pixel(d.canvas, 60, 50), Black);
    // Pixel 69 covers the distance 19 to 20 from the centre and row 29 covers 20 to 21, so the two
    // checks see the inner and the outer half of the stroke.
    EXPECT_GT(qRed(Pixel(d.canvas, 69, 50)), 200);
    EXPECT_GT(qRed(Pixel(d.canvas, 50, 29)), 200);
    EXPECT_EQ(Pixel(d.canvas, 73, 50), Black);
}

// The size runs from the centre to a corner, and at angle 0 the corners lie on the axes. The
// middle of pixel (43, 43) is 6.5 away on both axes: inside the square, but 6.5 + 6.5 = 13 puts it
// outside the diamond. Pixel (50, 41) is 8.5 above the centre, beyond the square's side and within
// the diamond's tip.
TEST(MCanvasTest, MarkerAtAQuarterPiIsASquare)
{
    const float quarterPi = 0.78539816f;
    Drawing square, diamond;
    square.canvas.DrawMarker({50, 50}, 10, Red, true, 1.0f, quarterPi, true);
    diamond.canvas.DrawMarker({50, 50}, 10, Red, true, 1.0f, 0.0f, true);
    // The square's sides lie 10 / sqrt 2 = 7.07 from the centre.
    EXPECT_EQ(Pixel(square.canvas, 43, 43), 0xffff0000u);
    EXPECT_EQ(Pixel(square.canvas, 56, 56), 0xffff0000u);
    EXPECT_EQ(Pixel(square.canvas, 50, 41), Black);
    EXPECT_EQ(Pixel(square.canvas, 58, 50), Black);
    EXPECT_EQ(Pixel(diamond.canvas, 43, 43), Black);
    EXPECT_EQ(Pixel(diamond.canvas, 50, 41), 0xffff0000u);
}

// The cap of the wide line is a half circle of radius 5 around (20, 50), so it reaches x = 15. The
// nearest corner of pixel (15, 45) is 4 away on both axes, about 5.66, and stays black. Both lines
// share one stroke style although their widths differ.
TEST(MCanvasTest, LinesHaveRoundCapsAndOneStrokeStyle)
{
    Drawing d;
    d.canvas.DrawLine({20, 50}, {80, 50}, 10.0f, Red);
    d.canvas.DrawLine({20, 20}, {80, 20}, 4.0f, Blue);
    EXPECT_EQ(d.canvas.StrokeStylesMade(), 1);
    EXPECT_EQ(Pixel(d.canvas, 50, 50), 0xffff0000u);
    EXPECT_EQ(Pixel(d.canvas, 16, 50), 0xffff0000u);  // inside the cap
    EXPECT_EQ(Pixel(d.canvas, 15, 45), Black);        // a square cap would cover it
    EXPECT_EQ(Pixel(d.canvas, 13, 50), Black);
    EXPECT_EQ(Pixel(d.canvas, 50, 20), 0xff0000ffu);
}

// A line cut into pieces, each drawn with its neighbours' chords into a
// layer of its own over part of the canvas, and the layers composited: the
// same picture as the line drawn as one stroke, also half transparent
// (where pieces overlapped, the line would show a darker dot).
TEST(MCanvasTest, PiecesOfALineJoinAsOneStroke)
{
    constexpr int W = 240, H = 200;
    // A spiral of short chords (sub-pixel ones near the middle), a bend and a
    // zigzag of long chords with sharp corners; the line does not
    // cross itself (where pieces cross, their layers lie over each other as
    // two lines' do).
    std::vector<MPoint2> line;
    // The chords grow from 0.2 to 1.6 long as the radius goes from 10 to about 80. One turn adds
    // about 15.7 to the radius, so even the 4 wide line keeps clear of the turn beside it.
    for (int i = 0; i < 1400; ++i) {
        const float a = float(i) * 0.02f, r = 10.0f + float(i) * 0.05f;
        line.push_back({150.0f + r * std::cos(a), 96.0f + r * std::sin(a)});
    }
    for (int i = 0; i < 40; ++i)
        line.push_back({line.back().x - 0.9f, line.back().y + ((i / 20) ? 0.4f : -0.4f)});
    // (the long chords in steps of a fifth, so that the pieces meet on them)
    for (int i = 0; i < 4; ++i)
        for (int k = 1; k <= 5; ++k) {
            const MPoint2 to{14.0f + float(i % 2) * 45.0f, 125.0f + float(i) * 24.0f}, from = line.back();
            const float t = float(k) / 5.0f;
            line.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
    const int32_t n = int32_t(line.size());
    // Neighbouring pieces share their cut point, so nine entries make eight pieces. The cuts fall
    // among the short chords near the middle, further out on the spiral, where the bend turns
    // (1420), and on zigzag chords between two corners (1448 and 1453). n is 1400 + 40 + 20 =
    // 1460.
    const std::vector<int32_t> cuts = {0, 37, 380, 900, 1391, 1420, 1448, 1453, n - 1};
    for (const float width : {2.0f, 4.0f})
        for (const MColour colour : {MColour(0xffffffffu), MColour(0x80ffffffu)})
            for (const float scale : {1.0f, 1.25f}) {
                SCOPED_TRACE(testing::Message() << "width " << width << " alpha " << int(colour.a) << " scale "
                                                << scale);
                Drawing whole(scale, W, H), pieces(scale, W, H);
                whole.canvas.DrawPolyline(line.data(), n, width, colour);
                whole.canvas.EndDraw();
                const float reach = MCanvas::JoinReach(width, scale);
                ASSERT_GT(reach, width);
                for (size_t c = 0; c + 1 < cuts.size(); ++c) {
                    // The neighbours' chords up to reach from the meeting points.
                    int32_t first = cuts[c], last = cuts[c + 1], lo = first, hi = last;
                    auto apart = [&](int32_t i, int32_t j) {
                        return std::hypot(line[size_t(i)].x - line[size_t(j)].x,
                                          line[size_t(i)].y - line[size_t(j)].y) >= reach;
                    };
                    // lo stops at the first point at least reach away from the piece's start, or
                    // at the line's own start, so the chord that crosses the reach is taken whole.
                    // hi does the same at the other end.
                    while (lo > 0 && !apart(lo, first))
                        --lo;
                    while (hi < n - 1 && !apart(hi, last))
                        ++hi;
                    // A layer over the piece's own part of the canvas, placed
                    // as the frame places one.
                    const MRect part{c % 2 ? 0 : 7, c % 3 ? 0 : 5, W, H};
                    MCanvas layer(part, scale);
                    ASSERT_TRUE(layer.BeginDraw());
                    // The piece's range is counted from lo, with its end one past the last point.
                    // For a piece from 37 to 380 with lo = 30 and hi = 390, the call gets 361
                    // points and the range 7 to 351. The points outside the range tell the canvas
                    // how the line goes on.
                    layer.DrawPolylinePiece(line.data() + lo, hi - lo + 1, first - lo, last - lo + 1, width,
                                            colour);
                    layer.EndDraw();
                    pieces.canvas.DrawLayer(layer);
                }
                pieces.canvas.EndDraw();
                // QPainter's one stroke of the same chords, eight times as
                // large and averaged down, over the same black.
                constexpr int Fine = 8;
                QImage fine(W * Fine, H * Fine, QImage::Format_ARGB32_Premultiplied);
                fine.fill(Qt::transparent);
                {
                    // The block ends the painter before the image is read. Pen width and points
                    // carry both the scale and the factor of 8, so averaging down brings them back
                    // to the canvas's size.
                    QPainter painter(&fine);
                    painter.setRenderHint(QPainter::Antialiasing, true);
                    painter.setPen(QPen(QColor(colour.r, colour.g, colour.b, colour.a), double(width * scale) * Fine,
                                        Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    std::vector<QPointF> mapped;
                    for (const MPoint2& p : line)
                        mapped.emplace_back(double(p.x * scale) * Fine, double(p.y * scale) * Fine);
                    painter.drawPolyline(mapped.data(), int(mapped.size()));
                }
                QImage reference(W, H, QImage::Format_ARGB32_Premultiplied);
                reference.fill(Qt::black);
                {
                    QPainter over(&reference);
                    over.drawImage(0, 0, fine.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                }
                int worst = 0, over = 0, brightest = 0, brightestWhole = 0, worstWhole = 0;
                double inkReference = 0.0, inkPieces = 0.0;
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        // Green stands for brightness: the line is white on black, so the colour
                        // channels agree.
                        const int a = qGreen(reference.pixel(x, y));
                        const int b = qGreen(pieces.canvas.Image().pixel(x, y));
                        worst = std::max(worst, std::abs(a - b));
                        over += std::abs(a - b) > 24;
                        // Ink is the sum of coverage in whole pixels. Comparing sums catches a
                        // line that is a little too thin or thick everywhere, which the limits for
                        // single pixels would let through.
                        inkReference += a / 255.0;
                        inkPieces += b / 255.0;
                        brightest = std::max(brightest, b);
                        brightestWhole = std::max(brightestWhole, qGreen(whole.canvas.Image().pixel(x, y)));
                        worstWhole = std::max(worstWhole, std::abs(a - qGreen(whole.canvas.Image().pixel(x, y))));
                    }
                // The frame tests' tolerances for antialiasing (where the
                // canvas's one stroke of the whole line is further off at a
                // pixel, the pieces may be as far); a pixel covered twice
                // shows as brighter than the line anywhere.
                EXPECT_LE(worst, std::max(64, worstWhole + 8));
                EXPECT_LE(over, int(inkReference * 0.005));
                EXPECT_NEAR(inkPieces, inkReference, inkReference * 0.015);
                // The half transparent colour makes this check bite: covered once it gives 128
                // over black, covered twice about 192. An opaque line is at 255 either way.
                EXPECT_LE(brightest, brightestWhole + 2);
            }
}

// A w x h Bgra8 picture whose left half is red and right half blue.
MImage Halves(int w, int h)
{
    MImage p(uint32_t(w), uint32_t(h), MPixelType::Bgra8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p.PixelAddress(x, y);
            bool left = x < w / 2;
            // Bytes are in the order blue, green, red, alpha.
            px[0] = left ? 0 : 255;
            px[1] = 0;
            px[2] = left ? 255 : 0;
            px[3] = 255;
        }
    return p;
}

// The picture keeps its shape and is centred in what is left over. In 400 x 400 it stays 100 x 50,
// with (400 - 100) / 2 = 150 to the left and (400 - 50) / 2 = 175 above. In 50 x 50 it is halved
// to 50 x 25, and the 12.5 rows above it are cut to 12. With scale 2 the fit is taken after
// mapping, so a 50 x 25 rectangle has room for the full size.
TEST(MCanvasTest, PicturesAreNeverEnlargedAndShrinkToFit)
{
    const MImage picture = Halves(100, 50);
    {
        SCOPED_TRACE("into 400 x 400");
        Drawing d(1.0f, 400, 400);
        d.canvas.DrawImage(&picture, {0, 0, 400, 400}, true);
        // At its own size, centred: (150, 175)-(250, 225).
        EXPECT_EQ(Pixel(d.canvas, 150, 175), 0xffff0000u);
        EXPECT_EQ(Pixel(d.canvas, 249, 224), 0xff0000ffu);
        EXPECT_EQ(Pixel(d.canvas, 199, 200), 0xffff0000u);
        EXPECT_EQ(Pixel(d.canvas, 200, 200), 0xff0000ffu);
        EXPECT_EQ(Pixel(d.canvas, 149, 200), Black);
        EXPECT_EQ(Pixel(d.canvas, 250, 200), Black);
        EXPECT_EQ(Pixel(d.canvas, 200, 174), Black);
        EXPECT_EQ(Pixel(d.canvas, 200, 225), Black);
    }
    {
        SCOPED_TRACE("into 50 x 50");
        Drawing d(1.0f, 50, 50);
        d.canvas.DrawImage(&picture, {0, 0, 50, 50}, true);
        // Resampled to 50 x 25, drawn at rows 12 to 36.
        EXPECT_EQ(Pixel(d.canvas, 0, 12), 0xffff0000u);
        EXPECT_EQ(Pixel(d.canvas, 24, 36), 0xffff0000u);
        EXPECT_EQ(Pixel(d.canvas, 25, 12), 0xff0000ffu);
        EXPECT_EQ(Pixel(d.canvas, 49, 36), 0xff0000ffu);
        EXPECT_EQ(Pixel(d.canvas, 10, 11), Black);
        EXPECT_EQ(Pixel(d.canvas, 10, 37), Black);
    }
    {
        SCOPED_TRACE("mapped at scale 2");
        Drawing d(2.0f, 200, 200);
        d.canvas.DrawImage(&picture, {0, 0, 50, 25}, true);  // (0, 0)-(100, 50): the picture's own size
        EXPECT_EQ(Pixel(d.canvas, 0, 0), 0xffff0000u);
        EXPECT_EQ(Pixel(d.canvas, 99, 49), 0xff0000ffu);
        EXPECT_EQ(Pixel(d.canvas, 100, 20), Black);
    }
}

TEST(MCanvasTest, TranslucentPicturesAreBlendedPremultiplied)
{
    MImage p(10, 10, MPixelType::Bgra8);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            uint8_t* px = p.PixelAddress(x, y);
            // The colour bytes are not multiplied by alpha, as the transparent half is red 255
            // too. That red would show if alpha were not applied. At alpha 128 the result is 255 x
            // 128 / 255 = 128 red and 127 of the blue ground.
            px[0] = 0, px[1] = 0, px[2] = 255, px[3] = x < 5 ? 0 : 128;
        }
    Drawing d(1.0f, 10, 10);
    d.canvas.Clear(MColour(0xff0000ffu));
    d.canvas.DrawImage(&p, {0, 0, 10, 10}, false);
    EXPECT_EQ(Pixel(d.canvas, 2, 5), 0xff0000ffu);  // fully transparent: the ground shows
    const QRgb mixed = Pixel(d.canvas, 7, 5);
    EXPECT_NEAR(qRed(mixed), 128, 2);
    EXPECT_NEAR(qBlue(mixed), 127, 2);
}

TEST(MCanvasTest, ImagePartTakesRightAndBottomAsOnePast)
{
    // Every pixel its own colour.
    MImage p(10, 10, MPixelType::Bgra8);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            uint8_t* px = p.PixelAddress(x, y);
            // Blue tells the row and green the column, at most 20 x 9 = 180, so a part that is off
            // by one pixel shows at once.
            px[0] = uint8_t(20 * y), px[1] = uint8_t(20 * x), px[2] = 100, px[3] = 255;
        }
    auto expected = [&](int x, int y) { return qRgb(100, 20 * x, 20 * y); };
    {
        // Four columns and rows, drawn at their own size (a fifth would
        // make the part shrink and blend).
        SCOPED_TRACE("4 x 4 part");
        Drawing d(1.0f, 4, 4);
        d.canvas.DrawImagePart(&p, {2, 2, 6, 6}, {0, 0, 4, 4});
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(Pixel(d.canvas, x, y), expected(x + 2, y + 2)) << x << "," << y;
    }
    {
        SCOPED_TRACE("one pixel");
        Drawing d(1.0f, 2, 2);
        // From 7 to 8 and 3 to 4 is one column and one row. The pixel is not enlarged to fill 2 x
        // 2, and the half pixel left for centring is cut to 0, so it lands at the top left.
        d.canvas.DrawImagePart(&p, {7, 3, 8, 4}, {0, 0, 2, 2});
        EXPECT_EQ(Pixel(d.canvas, 0, 0), expected(7, 3));
        EXPECT_EQ(Pixel(d.canvas, 1, 1), Black);
    }
    {
        SCOPED_TRACE("whole picture");
        Drawing d(1.0f, 10, 10);
        d.canvas.DrawImagePart(&p, {0, 0, 10, 10}, {0, 0, 10, 10});
        EXPECT_EQ(Pixel(d.canvas, 9, 9), expected(9, 9));
        EXPECT_EQ(Pixel(d.canvas, 0, 0), expected(0, 0));
    }
}

// The rectangle goes in as the bounds and comes back as the place drawn, so a caller that needs
// its bounds again has to keep a copy. Unlike DrawImage above, this call enlarges, unless the last
// argument is true: then 20 x 10 stays and is centred at (40, 30).
TEST(MCanvasTest, WicBitmapRectangleIsOverwrittenWithTheFit)
{
    Drawing d(1.0f, 100, 100);
    QImage bitmap(20, 10, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::red);
    MRect r{0, 0, 81, 60};
    d.canvas.DrawWicBitmap(bitmap, r, true, false);
    // Enlarged four times, centred at (40, 30).
    EXPECT_EQ(r, (MRect{0, 9, 80, 50}));
    MRect kept{0, 0, 81, 60};
    d.canvas.DrawWicBitmap(bitmap, kept, true, true);
    EXPECT_EQ(kept, (MRect{30, 25, 50, 35}));
}

// An empty name, a folder and a file that does not exist each leave the canvas as it was and still
// usable, as the real picture drawn afterwards shows.
TEST(MCanvasTest, DrawImageFileSkipsMissingFilesAndFolders)
{
    Drawing d(1.0f, 40, 40);
    d.canvas.DrawImageFile(u"", {0, 0, 40, 40});
    d.canvas.DrawImageFile(MString::FromUtf8(TestTempFolder()), {0, 0, 40, 40});
    d.canvas.DrawImageFile(MString::FromUtf8(TestTempFolder() + "/none.png"), {0, 0, 40, 40});
    EXPECT_EQ(Pixel(d.canvas, 20, 20), Black);

    QImage file(40, 40, QImage::Format_RGB32);
    file.fill(Qt::red);
    const std::string path = TestTempFolder() + "/skin.png";
    ASSERT_TRUE(file.save(QString::fromStdString(path)));
    d.canvas.DrawImageFile(MString::FromUtf8(path), {0, 0, 40, 40});
    EXPECT_EQ(Pixel(d.canvas, 20, 20), 0xffff0000u);
}

// Binding the same window and rectangle again returns the canvas already held; a change of either
// makes a new one. A rectangle without area returns false and leaves what was bound before, so
// Canvas may be non-null after a refused Bind.
TEST(MCanvasTest, DeviceContextHolderKeepsItsCanvasUntilTheRectangleChanges)
{
    FakeWindow window(200, 100), other(200, 100);
    MCanvasDC dc;
    EXPECT_FALSE(dc.Bind(&window, {10, 10, 10, 50}));
    EXPECT_EQ(dc.Canvas(), nullptr);
    ASSERT_TRUE(dc.Bind(&window, {10, 10, 60, 50}));
    MCanvas* first = dc.Canvas();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(dc.Bind(&window, {10, 10, 60, 50}));
    EXPECT_EQ(dc.Canvas(), first);
    // An empty rectangle is refused and the canvas stays.
    EXPECT_FALSE(dc.Bind(&window, {10, 10, 60, 10}));
    EXPECT_EQ(dc.Canvas(), first);
    ASSERT_TRUE(dc.Bind(&window, {10, 10, 70, 50}));
    // The new canvas is known by its area, not by its pointer, since it may be placed at the
    // address of the old one.
    EXPECT_EQ(dc.Canvas()->Area(), (MRect{10, 10, 70, 50}));
    ASSERT_TRUE(dc.Bind(&other, {10, 10, 70, 50}));
    EXPECT_EQ(dc.Window(), &other);
    dc.Release();
    EXPECT_EQ(dc.Canvas(), nullptr);
    EXPECT_EQ(dc.Window(), nullptr);
    EXPECT_EQ(dc.Rect(), MRect());
    // Bound again after a release: a new canvas.
    EXPECT_TRUE(dc.Bind(&other, {10, 10, 70, 50}));
    EXPECT_NE(dc.Canvas(), nullptr);
}

// A generator tool's worker paints its preview on a canvas of its own and
// hands the frame over; nothing of it touches the user-interface thread.
TEST(MCanvasTest, WorkerThreadPaintsItsOwnCanvas)
{
    FakeWindow window(100, 80);
    std::thread worker([&] {
        MCanvas canvas(&window, MRect{10, 10, 60, 40});
        if (!canvas.BeginDraw())
            return;
        canvas.Clear(Background);
        canvas.FillRect({20, 20, 30, 30}, Red);
        canvas.DrawText({40, 30, 60, 40}, u"Preview", u"Segoe UI", 12.0f, Blue, 0, 0, true);
        canvas.EndDraw();
    });
    // The frame list has no lock, so it may be read once join has returned. If BeginDraw had
    // failed, the worker would have left the list empty, which the size check reports.
    worker.join();
    ASSERT_EQ(window.frames.size(), 1u);
    const FakeWindow::Frame& f = window.frames[0];
    EXPECT_EQ(f.x, 10);
    EXPECT_EQ(f.image.size(), QSize(50, 30));
    // The rectangle, away from the clipped text.
    EXPECT_EQ(f.image.pixel(12, 12) | 0xff000000u, 0xffff0000u);
    EXPECT_EQ(f.image.pixel(5, 5) | 0xff000000u, Black);
}

// Each channel is mixed on its own with the far end of the range: factor 1 keeps it, factor 0
// gives 0 for a light channel and 255 for a dark one, with 0x80 still counted as dark. At 0.5,
// 0x80 becomes 255 - 127 / 2 = 191.5, cut to 0xBF, and 0xC8 becomes 200 / 2 = 100, which is 0x64.
// The result is opaque whatever the factor.
TEST(MCanvasTest, ButtonFaceColour)
{
    struct Case
    {
        uint32_t face;
        float factor;
        uint32_t expected;
    } cases[] = {
        {0xF0F0F0, 1.0f, 0xFFF0F0F0},  {0x336699, 1.0f, 0xFF336699}, {0xF0F0F0, 0.0f, 0xFF000000},
        {0x404080, 0.0f, 0xFFFFFFFF},  {0x80FF00, 0.0f, 0xFFFF00FF}, {0x808080, 0.5f, 0xFFBFBFBF},
        {0xC8C8C8, 0.5f, 0xFF646464},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.face << " " << c.factor);
        FakePlatform::Get().buttonFace = c.face;
        EXPECT_EQ(ButtonFaceColour(c.factor).Value(), c.expected);
    }
}

} // namespace
