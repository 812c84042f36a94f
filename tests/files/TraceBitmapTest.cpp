// Tracing pictures into the sketch: the built-in tracer through the
// recorder's fitting, and the external tracer's hand-off (scripted, and with
// the real potrace). Every picture is drawn here.

#include "files/TraceBitmap.h"

#include "common/MGeometry.h"
#include "common/pictures/MImage.h"
#include "sketch/WRecording.h"
#include "sketch/WSettings.h"
#include "sketch/WView.h"
#include "tests/sketch/SketchFixture.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// A picture w x h: colour(x, y) gives each pixel as 0xAARRGGBB.
QImage Picture(int w, int h, const std::function<uint32_t(int, int)>& colour)
{
    // Format_ARGB32 keeps colour and alpha apart, unmultiplied, so a pixel such as 0x00FF0000
    // stays red with alpha 0. The loops set every pixel, because a new QImage holds undefined
    // content.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, colour(x, y));
    return image;
}

// Opaque white where inside(x, y) holds, transparent elsewhere.
QImage Mask(int w, int h, const std::function<bool(int, int)>& inside)
{
    // Both values are white and differ only in alpha, so a trace of a mask can find its shape by
    // transparency alone, not by colour.
    return Picture(w, h, [&](int x, int y) { return inside(x, y) ? 0xFFFFFFFFu : 0x00FFFFFFu; });
}

// A pixel belongs to the circle when its centre lies strictly inside it.
bool InCircle(int x, int y, double cx, double cy, double r)
{
    // The 0.5 moves from the pixel's corner to its centre. For a centre at (50, 60), pixels (49,
    // 59) and (50, 60) are equally far away, so the disc comes out symmetric.
    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
    return dx * dx + dy * dy < r * r;
}

// Two rectangles of a 64 x 48 picture: x 10..40, y 8..30 and x 50..60, y 35..45.
bool InTwoRectangles(int x, int y)
{
    // The upper bounds are exclusive, so the rectangles are 30 x 22 and 10 x 10 pixels, and their
    // outlines run exactly along x 10 and 40, 50 and 60.
    return (x >= 10 && x < 40 && y >= 8 && y < 30) || (x >= 50 && x < 60 && y >= 35 && y < 45);
}

// One curve of the sketch as a range of point indexes, both ends included.
struct TracedCurve
{
    int32_t first = 0, last = 0;
    // The x and y ranges start inside out, so the first point added sets both ends. The order is
    // MinX, MaxX, MinY, MaxY.
    BoundingBox box{1e30f, -1e30f, 1e30f, -1e30f, 0, 0};
};

// Shared base of the built-in and external tests: it draws a picture to a file of its own folder,
// lets the tracer under test change the sketch, and cuts the resulting points into curves. The
// trace calls receive only the sketch and a path; their effect on the save options is read from
// the settings member.
class TraceTest : public SketchTest
{
protected:
    void SetUp() override
    {
        SketchTest::SetUp();
        folder = MakeTestFolder("trace");
    }

    // Writes the picture and returns its path for the tracer. A failed save is reported with
    // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    MString Save(const QImage& image, const std::string& name)
    {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return MString::FromUtf8(path);
    }

    // The sketch's curves with the box of their on-curve points.
    std::vector<TracedCurve> Curves() const
    {
        // Each Move point opens a new curve, and the points up to the next Move belong to it.
        std::vector<TracedCurve> out;
        for (int32_t i = 0; i < sketch.PointCount; ++i) {
            // The check for an empty list also opens a curve when the first point is not a Move;
            // without it, back() would be called on an empty vector.
            if (sketch.Points[i].Kind == Move || out.empty())
                out.push_back(TracedCurve{i, i});
            // The reference is taken after push_back, which may move the elements.
            TracedCurve& c = out.back();
            c.last = i;
            // Only positions count. Handles may reach outside the outline and would widen the box.
            const MPoint3& p = sketch.Points[i].Position;
            c.box.MinX = std::min(c.box.MinX, p.x);
            c.box.MaxX = std::max(c.box.MaxX, p.x);
            c.box.MinY = std::min(c.box.MinY, p.y);
            c.box.MaxY = std::max(c.box.MaxY, p.y);
        }
        return out;
    }
    bool IsClosed(const TracedCurve& c) const
    {
        // A curve of a single point would coincide with itself, so it needs at least two points to
        // count as closed.
        return c.last > c.first && Coincide3(sketch.Points[c.first].Position, sketch.Points[c.last].Position);
    }

    // Three points standing for an earlier sketch.
    void LoadEarlierSketch()
    {
        // Modified is raised by hand after loading, so a test can tell a trace that resets it to 0
        // from one that leaves the sketch alone.
        Load({Pt(Move, 1, 2), Pt(Line, 5, 2), Pt(Line, 5, 9)});
        sketch.Modified = 1;
    }
    void ExpectEarlierSketch() const
    {
        // The count is asserted before Points[2] is read. ASSERT leaves only this helper; the
        // calling test goes on.
        ASSERT_EQ(sketch.PointCount, 3);
        EXPECT_POINT3(sketch.Points[2].Position, 5, 9, 0);
    }

    WSettings settings;
    WView view;
    WRecording recording;
    std::string folder;
};

// ---- the built-in tracer ----

using BuiltInTraceTest = TraceTest;

TEST_F(BuiltInTraceTest, DiscBecomesOneSmoothClosedCurveOfSize200)
{
    // The three options start with values opposite to or different from those expected at the end,
    // so the checks below prove that the trace set them.
    settings.SaveCentre = settings.SaveNormalizeSize = false;
    settings.MaxLinesPerCurve = 7;
    LoadEarlierSketch();
    // The disc's centre (50, 60) is not the picture's (60, 50), so centring by the picture instead
    // of the outline would fail. Its diameter of 80 pixels becomes 200, a scale of 2.5.
    const MString picture = Save(Mask(120, 100, [](int x, int y) { return InCircle(x, y, 50, 60, 40); }), "disc.png");

    EXPECT_TRUE(TraceBitmapBuiltIn(sketch, picture));

    const std::vector<TracedCurve> curves = Curves();
    ASSERT_EQ(curves.size(), 1u);
    ASSERT_TRUE(IsClosed(curves[0]));
    EXPECT_GT(curves[0].last - curves[0].first, 8);
    // Point 0 is the Move, so the kinds are checked from 1 on.
    for (int32_t i = 1; i <= curves[0].last; ++i)
        EXPECT_EQ(sketch.Points[i].Kind, Curve) << i;
    // Centred at the origin, its larger side 200: every outline point lies
    // near the circle of radius 100.
    const BoundingBox b = sketch.GetBounds();
    EXPECT_NEAR(std::max(b.MaxX - b.MinX, b.MaxY - b.MinY), 200.0f, 0.01f);
    EXPECT_NEAR(b.MinX + b.MaxX, 0.0f, 0.01f);
    EXPECT_NEAR(b.MinY + b.MaxY, 0.0f, 0.01f);
    // The tolerance of 4 units is 1.6 pixels at a scale of 2.5, room for the steps of the pixel
    // edge and their fitting.
    for (int32_t i = 0; i < sketch.PointCount; ++i)
        EXPECT_NEAR(Length3(sketch.Points[i].Position), 100.0f, 4.0f) << i;
    // The start of the loop is as smooth as the rest: its handles lie on one line.
    const WSketchPoint& start = sketch.Points[0];
    // Both vectors point along the direction of travel: out from the point to its out-handle, in
    // from its in-handle to the point. A dot product above 0.9999 allows a bend of about 0.8
    // degrees.
    MPoint3 out = start.HandleOut - start.Position, in = start.Position - start.HandleIn;
    Normalise3(out);
    Normalise3(in);
    EXPECT_GT(Dot3(out, in), 0.9999f);
    EXPECT_EQ(start.Align, 1);

    // An import: nothing to save, nothing to undo; the save options of a trace.
    EXPECT_EQ(sketch.Modified, 0);
    // One undo level is there, yet there is no earlier state to return to: the points loaded at
    // the start cannot be brought back by undo.
    EXPECT_EQ(history.UndoLevels, 1);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(settings.SaveCentre);
    EXPECT_TRUE(settings.SaveNormalizeSize);
    EXPECT_EQ(settings.MaxLinesPerCurve, 100);
    EXPECT_EQ(sketch.Selected, -1);
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
}

TEST_F(BuiltInTraceTest, RingGivesOuterAndInnerCurve)
{
    const MString picture = Save(Mask(120, 120, [](int x, int y) {
        return InCircle(x, y, 60, 60, 45) && !InCircle(x, y, 60, 60, 20);
    }), "ring.png");

    // Asserted, because everything after it reads the traced points.
    ASSERT_TRUE(TraceBitmapBuiltIn(sketch, picture));

    std::vector<TracedCurve> curves = Curves();
    ASSERT_EQ(curves.size(), 2u);
    // The test does not rely on the order in which the tracer delivers the curves; after sorting,
    // the wider, outer one is first.
    std::sort(curves.begin(), curves.end(),
              [](const TracedCurve& a, const TracedCurve& b) { return a.box.MaxX - a.box.MinX > b.box.MaxX - b.box.MinX; });
    // The outer radius 45 becomes 100, so the inner 20 becomes 100 x 20 / 45, about 44.4. Both
    // circles must share one scale and one centre.
    const float radii[2] = {100.0f, 100.0f * 20.0f / 45.0f};
    for (int k = 0; k < 2; ++k) {
        const TracedCurve& c = curves[size_t(k)];
        EXPECT_TRUE(IsClosed(c)) << k;
        for (int32_t i = c.first; i <= c.last; ++i)
            EXPECT_NEAR(Length3(sketch.Points[i].Position), radii[k], 4.0f) << k << " " << i;
    }
}

TEST_F(BuiltInTraceTest, OutlineStandsUprightWithThePicturesProportions)
{
    struct Case
    {
        const char* name;
        int w, h;
        std::function<bool(int, int)> inside;
        BoundingBox box;   // of the outline points
        bool t;            // the T: wide above y 55, 50 wide below y -50
    };
    // A T: a bar across the top rows, a stem below it. Picture rows run
    // down, the sketch's y up, so the bar must end up at the top.
    const Case cases[] = {
        {"opaque", 80, 40, [](int, int) { return true; }, {-100, 100, -50, 50, 0, 0}, false},
        {"T", 100, 100, [](int x, int y) { return (y >= 10 && y < 30 && x >= 10 && x < 90) || (y >= 30 && y < 90 && x >= 40 && x < 60); },
         {-100, 100, -100, 100, 0, 0}, true},
    };
    // The cases run on the same sketch, so a single curve in the second one also shows that a
    // trace replaces the points of the previous trace.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MString picture = Save(Mask(c.w, c.h, c.inside), std::string(c.name) + ".png");
        ASSERT_TRUE(TraceBitmapBuiltIn(sketch, picture));
        const std::vector<TracedCurve> curves = Curves();
        ASSERT_EQ(curves.size(), 1u);
        EXPECT_TRUE(IsClosed(curves[0]));
        // The opaque picture of 80 x 40 is outlined along its own border and scaled by 2.5 to 200
        // x 100. The T spans 80 pixels both ways, so it becomes 200 x 200 at the same scale.
        EXPECT_NEAR(curves[0].box.MinX, c.box.MinX, 0.5f);
        EXPECT_NEAR(curves[0].box.MaxX, c.box.MaxX, 0.5f);
        EXPECT_NEAR(curves[0].box.MinY, c.box.MinY, 0.5f);
        EXPECT_NEAR(curves[0].box.MaxY, c.box.MaxY, 0.5f);
        if (!c.t)
            continue;
        // The bar (x 10..90, rows 10..30) lands at y 50..100, the stem
        // (x 40..60, rows 30..90) at y -100..50.
        float wide = 0, narrow = 0;
        // Points from y -50 to 55 are left out, since the bar's lower edge lies at y 50 and would
        // mix both widths there. The half widths are 40 x 2.5 = 100 and 10 x 2.5 = 25; an
        // upside-down T would swap them.
        for (int32_t i = 0; i < sketch.PointCount; ++i) {
            const MPoint3& p = sketch.Points[i].Position;
            if (p.y > 55)
                wide = std::max(wide, std::fabs(p.x));
            if (p.y < -50)
                narrow = std::max(narrow, std::fabs(p.x));
        }
        EXPECT_NEAR(wide, 100.0f, 0.5f);
        EXPECT_NEAR(narrow, 25.0f, 0.5f);
    }
}

TEST_F(BuiltInTraceTest, CtrlHeldGivesPolylines)
{
    // The key state comes from the fake platform, so it has to be set before the trace starts.
    FakePlatform::Get().ctrl = true;
    const MString picture = Save(Mask(80, 80, [](int x, int y) { return InCircle(x, y, 40, 40, 30); }), "disc.png");
    ASSERT_TRUE(TraceBitmapBuiltIn(sketch, picture));
    const std::vector<TracedCurve> curves = Curves();
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_TRUE(IsClosed(curves[0]));
    // A closed triangle already has four points, its start being repeated at the end. More than
    // four rules out a disc reduced to that.
    EXPECT_GT(sketch.PointCount, 4);
    for (int32_t i = 1; i < sketch.PointCount; ++i)
        EXPECT_EQ(sketch.Points[i].Kind, Line) << i;
}

TEST_F(BuiltInTraceTest, PictureWithoutOutlinesEmptiesTheSketchQuietly)
{
    // The file begins with the PNG signature but has no valid chunks after it, so it looks like a
    // picture and cannot be decoded.
    WriteBytes(folder + "/broken.png", "\x89PNG\r\n\x1a\n not really");
    // Three ways to get no outline: a picture without a visible pixel, a file that cannot be
    // decoded and a file that does not exist.
    const MString cases[] = {
        Save(Mask(30, 20, [](int, int) { return false; }), "clear.png"),
        MString::FromUtf8(folder + "/broken.png"),
        MString::FromUtf8(folder + "/missing.png"),
    };
    for (const MString& picture : cases) {
        SCOPED_TRACE(picture.ToUtf8());
        // Loaded again for each case, because the trace before has emptied the sketch. The
        // built-in tracer clears it even on failure, unlike the external one when no outlines were
        // written.
        LoadEarlierSketch();
        EXPECT_FALSE(TraceBitmapBuiltIn(sketch, picture));
        EXPECT_EQ(sketch.PointCount, 0);
        EXPECT_EQ(sketch.Modified, 0);
        EXPECT_TRUE(FakePlatform::Get().messages.empty());
    }
}

// ---- the external tracer, scripted ----

class ExternalTraceTest : public TraceTest
{
protected:
    void SetUp() override
    {
        TraceTest::SetUp();
        settings.ExternalTracer = MString(u"/usr/bin/potrace");
        // This repeats the folder that the tracing code derives from the application data folder.
        // If that path changes there, it must change here, or the checks for leftover files look
        // in the wrong place.
        temp = FakePlatform::Get().appDataFolder.ToUtf8() + "/Tamberlind Software/Quandorexis/Temp";
    }

    std::string BmpPath() const { return temp + "/temp.bmp"; }
    std::string EpsPath() const { return temp + "/temp.eps"; }

    // Makes the scripted tracer call look(bmp) and then write eps (nothing
    // when empty) to the path after -o.
    void ScriptTracer(std::string eps, std::function<void(const std::string& bmp)> look = {})
    {
        // The script is kept in the platform and runs later, so eps and look are captured by copy.
        // Variables that look itself refers to must still be alive when the trace is called.
        FakePlatform::Get().runProgram = [eps, look](const MString&, const std::vector<MString>& args) {
            // The expected call is -c -q -o, the output path, --, the picture path. So index 3 is
            // the output and index 5 the picture; any other count returns 1 before they are read.
            if (args.size() != 6)
                return 1;
            if (look)
                look(args[5].ToUtf8());
            if (!eps.empty())
                WriteBytes(args[3].ToUtf8(), eps);
            // Exit code 0 is returned even when no file was written, so the caller has to look for
            // the output itself.
            return 0;
        };
    }

    bool TempFilesLeft() const
    {
        return std::filesystem::exists(BmpPath()) || std::filesystem::exists(EpsPath());
    }

    std::string temp;
};

// What potrace writes for a 30 x 10 rectangle at (5, 5) of a 40 x 20 picture.
const char* const RectangleEps =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: potrace 1.16\n%%BoundingBox: 0 0 40 20\n%%EndComments\n"
    "save\n0.100000 0.100000 scale\n0 setgray\n50 100 moveto\n0 -50 rlineto\n300 0 rlineto\n"
    "0 100 rlineto\n-300 0 rlineto\n0 -50 rlineto\nclosepath\nfill\nrestore\n%%EOF\n";

TEST_F(ExternalTraceTest, RunsTheTracerWithItsArgumentsAndLoadsItsOutlines)
{
    // Cleared first, so that the check at the end shows the trace turned it on.
    settings.SaveSolid = false;
    LoadEarlierSketch();
    bool sawPicture = false;
    // Whether temp.bmp exists has to be noted while the tracer runs, because it is deleted by the
    // time the trace returns.
    ScriptTracer(RectangleEps, [&](const std::string& bmp) { sawPicture = std::filesystem::exists(bmp); });
    const MString picture = Save(Mask(40, 20, [](int x, int y) { return x >= 5 && x < 35 && y >= 5 && y < 15; }), "r.png");

    EXPECT_TRUE(TraceBitmapExternal(sketch, picture));

    const auto& runs = FakePlatform::Get().programRuns;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, u"/usr/bin/potrace");
    // The whole list is compared, order included. The -- ends the options, so a path beginning
    // with a dash would not be read as one.
    const std::vector<std::u16string> expected{u"-c", u"-q", u"-o", std::u16string(MString::FromUtf8(EpsPath()).View()),
                                               u"--", std::u16string(MString::FromUtf8(BmpPath()).View())};
    EXPECT_EQ(runs[0].arguments, expected);
    EXPECT_TRUE(sawPicture);
    EXPECT_FALSE(TempFilesLeft());
    // The outlines replace the sketch, centred and normalised.
    const std::vector<TracedCurve> curves = Curves();
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_TRUE(IsClosed(curves[0]));
    // In the EPS the path runs from (50, 100) at scale 0.1 around x 5..35, y 5..15. That is 30 x
    // 10, scaled by 200 / 30 to 200 x 66.7, hence 100 and 100 / 3 on either side of the origin.
    EXPECT_NEAR(curves[0].box.MinX, -100, 1e-3);
    EXPECT_NEAR(curves[0].box.MaxX, 100, 1e-3);
    EXPECT_NEAR(curves[0].box.MinY, -100.0f / 3, 1e-3);
    EXPECT_NEAR(curves[0].box.MaxY, 100.0f / 3, 1e-3);
    EXPECT_TRUE(settings.SaveSolid);
    EXPECT_EQ(sketch.Modified, 0);
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
}

TEST_F(ExternalTraceTest, PictureGoesAsTwentyFourBitBmpWithTransparencyAsGrey)
{
    struct Case
    {
        const char* name;
        uint32_t in[3];       // three pixels of the picture, 0xAARRGGBB
        uint32_t out[3];      // the same pixels in temp.bmp
    };
    // With any transparency in the picture, grey is 255 minus alpha: 0xFF gives 0, 0x00 gives 255
    // and 0x80 gives 127, which is 0x7F.
    const Case cases[] = {
        // Opaque black, fully transparent white, half transparent grey; the colour does not matter.
        {"transparent", {0xFF123456u, 0x00FF0000u, 0x80FFFFFFu}, {0xFF000000u, 0xFFFFFFFFu, 0xFF7F7F7Fu}},
        // Without transparency the colours go as they are.
        {"opaque", {0xFF123456u, 0xFFFF0000u, 0xFFFFFFFFu}, {0xFF123456u, 0xFFFF0000u, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so a picture that is never looked at cannot pass with the values of
        // the case before.
        uint32_t seen[3] = {};
        int bits = 0;
        // All inspection happens inside the script, the only time at which temp.bmp exists.
        ScriptTracer("", [&](const std::string& bmp) {
            const std::string bytes = ReadBytes(bmp);
            // A BMP header stores the bits per pixel at offsets 28 and 29, low byte first. The
            // casts keep a byte above 127 from being sign-extended.
            if (bytes.size() > 30 && bytes.compare(0, 2, "BM") == 0)
                bits = uint8_t(bytes[28]) | uint8_t(bytes[29]) << 8;
            MImage back(MString::FromUtf8(bmp));
            // Returning early leaves seen at 0, so an unreadable or wrongly sized picture shows up
            // as failed comparisons below.
            if (!back.IsValid() || back.Width() != 3 || back.Height() != 1)
                return;
            for (int x = 0; x < 3; ++x)
                seen[x] = MImage::PixelToColour(back.PixelAddress(x, 0), back.Type()).Value();
        });
        const MString picture = Save(Picture(3, 1, [&](int x, int) { return c.in[x]; }), std::string(c.name) + ".png");
        EXPECT_FALSE(TraceBitmapExternal(sketch, picture));
        EXPECT_EQ(bits, 24);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(seen[x], c.out[x]) << x;
        EXPECT_FALSE(TempFilesLeft());
    }
}

TEST_F(ExternalTraceTest, NothingWrittenLeavesTheSketchAndNoMessage)
{
    // Outlines left behind by a run that never finished are not this
    // picture's: they must not be loaded when the tracer writes nothing.
    std::filesystem::create_directories(temp);
    // These are valid outlines, so if they survived until after the run they would be loaded and
    // the trace would succeed.
    WriteBytes(EpsPath(), RectangleEps);
    LoadEarlierSketch();
    ScriptTracer("");
    const MString picture = Save(Mask(10, 10, [](int x, int) { return x < 5; }), "half.png");

    EXPECT_FALSE(TraceBitmapExternal(sketch, picture));

    EXPECT_EQ(FakePlatform::Get().programRuns.size(), 1u);
    ExpectEarlierSketch();
    // Still 1: with no output the sketch is not touched at all, neither its points nor its state.
    EXPECT_EQ(sketch.Modified, 1);
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
    EXPECT_FALSE(TempFilesLeft());
}

TEST_F(ExternalTraceTest, RefusedTracerOrUnreadablePictureRunsNothing)
{
    const MString good = Save(Mask(10, 10, [](int x, int) { return x < 5; }), "half.png");
    struct Case
    {
        const char16_t* tracer;
        MString picture;
        bool runs;
    };
    // The file name as a whole decides, not a part of it: potrace.exe.bak and trace are refused,
    // while Potrace.EXE passes in spite of its capitals and folder.
    const Case cases[] = {
        {u"/opt/bin/potrace.exe.bak", good, false},
        {u"/opt/bin/trace", good, false},
        {u"", good, false},
        {u"/usr/bin/potrace", MString::FromUtf8(folder + "/missing.png"), false},
        {u"C:/Tools/Potrace.EXE", good, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MString(c.tracer).ToUtf8() + " " + c.picture.ToUtf8());
        // The platform collects runs across calls, so the list is cleared to count this case
        // alone.
        FakePlatform::Get().programRuns.clear();
        settings.ExternalTracer = MString(c.tracer);
        ScriptTracer("");
        LoadEarlierSketch();
        EXPECT_FALSE(TraceBitmapExternal(sketch, c.picture));
        EXPECT_EQ(FakePlatform::Get().programRuns.size(), c.runs ? 1u : 0u);
        // EXPECT does not stop the test, so the list is checked again before its first entry is
        // read.
        if (c.runs && !FakePlatform::Get().programRuns.empty()) {
            EXPECT_EQ(FakePlatform::Get().programRuns[0].program, c.tracer);
        }
        ExpectEarlierSketch();
        EXPECT_TRUE(FakePlatform::Get().messages.empty());
        EXPECT_FALSE(TempFilesLeft());
    }
}

TEST_F(ExternalTraceTest, OutputWithoutOutlinesNamesTempEps)
{
    LoadEarlierSketch();
    // A valid frame without a path: the file exists, so the trace goes on to load it, and the
    // failure comes from there.
    ScriptTracer("%!PS-Adobe-3.0 EPSF-3.0\n%%EOF\n");
    const MString picture = Save(Mask(10, 10, [](int x, int) { return x < 5; }), "half.png");

    EXPECT_FALSE(TraceBitmapExternal(sketch, picture));

    const auto& messages = FakePlatform::Get().messages;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].style, MessageStyle::Error);
    // The message names the temporary outline file, not the picture that was chosen. That file is
    // deleted nevertheless, and the sketch is left empty.
    EXPECT_EQ(MString(messages[0].text.c_str()).ToUtf8(), "Could not open:\n\n\"" + EpsPath() + "\"");
    EXPECT_EQ(sketch.PointCount, 0);
    EXPECT_FALSE(TempFilesLeft());
}

TEST_F(ExternalTraceTest, NoApplicationDataFolderMeansNoTemporaryFiles)
{
    FakePlatform::Get().appDataFolder = MString();
    // The script would deliver usable outlines, so the unchanged sketch below shows that it was
    // not run.
    ScriptTracer(RectangleEps);
    LoadEarlierSketch();
    const MString picture = Save(Mask(10, 10, [](int x, int) { return x < 5; }), "half.png");
    EXPECT_EQ(TraceTempFolder(), MString());
    EXPECT_FALSE(TraceBitmapExternal(sketch, picture));
    EXPECT_TRUE(FakePlatform::Get().programRuns.empty());
    ExpectEarlierSketch();
}

// ---- the external tracer, for real ----

TEST_F(ExternalTraceTest, PotraceOutlinesMatchThePicture)
{
    const QString potrace = QStringLiteral("/usr/bin/potrace");
    if (!QFileInfo(potrace).isExecutable())
        GTEST_SKIP() << "potrace is not installed";
    settings.ExternalTracer = MString(u"/usr/bin/potrace");
    // Replaces the scripted run by a real process. The arguments go to QProcess as a list, without
    // a shell, so paths need no quoting.
    FakePlatform::Get().runProgram = [](const MString& program, const std::vector<MString>& args) {
        QStringList list;
        for (const MString& a : args)
            list << QString::fromStdString(a.ToUtf8());
        QProcess p;
        p.start(QString::fromStdString(program.ToUtf8()), list);
        // The limits are in milliseconds: 10 seconds to start and 60 to finish. After a timeout
        // the QProcess destructor ends the program.
        if (!p.waitForStarted(10000) || !p.waitForFinished(60000))
            return -1;
        // The exit code only means something after a normal exit, so a crash is reported as -1.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };

    // The two rectangles' union is x 10..60, y 8..45: 50 x 37, centred on
    // (35, 26.5), scaled by 4, y up.
    struct Case
    {
        const char* name;
        QImage picture;
    };
    const Case cases[] = {
        {"transparent", Mask(64, 48, InTwoRectangles)},
        {"opaque", Picture(64, 48, [](int x, int y) { return InTwoRectangles(x, y) ? 0xFF000000u : 0xFFFFFFFFu; })},
    };
    // Worked out for the first rectangle: x (10 - 35) x 4 = -100 to (40 - 35) x 4 = 20, y (26.5 -
    // 30) x 4 = -14 to (26.5 - 8) x 4 = 74.
    const BoundingBox expected[2] = {{-100, 20, -14, 74, 0, 0}, {60, 100, -74, -34, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TraceBitmapExternal(sketch, Save(c.picture, std::string(c.name) + ".png")));
        std::vector<TracedCurve> curves = Curves();
        ASSERT_EQ(curves.size(), 2u);
        // Sorted by left edge, so that curve k is compared with box k whatever order potrace wrote
        // them in. The tolerance of 1 is a quarter of a pixel.
        std::sort(curves.begin(), curves.end(), [](const TracedCurve& a, const TracedCurve& b) { return a.box.MinX < b.box.MinX; });
        for (int k = 0; k < 2; ++k) {
            EXPECT_TRUE(IsClosed(curves[size_t(k)])) << k;
            EXPECT_NEAR(curves[size_t(k)].box.MinX, expected[k].MinX, 1.0f) << k;
            EXPECT_NEAR(curves[size_t(k)].box.MaxX, expected[k].MaxX, 1.0f) << k;
            EXPECT_NEAR(curves[size_t(k)].box.MinY, expected[k].MinY, 1.0f) << k;
            EXPECT_NEAR(curves[size_t(k)].box.MaxY, expected[k].MaxY, 1.0f) << k;
        }
        EXPECT_TRUE(settings.SaveSolid);
        EXPECT_FALSE(TempFilesLeft());
        EXPECT_TRUE(FakePlatform::Get().messages.empty());
    }
}

} // namespace
