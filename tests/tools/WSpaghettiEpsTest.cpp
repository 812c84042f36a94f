// The Spaghetti EPS file: its lines for a small set of curves, the reading
// back of its parameter lines, the refusals, and the save's file names.

#include "tools/WSpaghettiEps.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Ends each line with CR LF, the last one included, so the expected text closes with "%%EOF" plus
// CR LF. The file is compared byte for byte, and a bare LF would fail.
std::string Lines(std::initializer_list<std::string> lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

// The four points are in Bezier order: start, start handle, end handle, end. The tangent belongs
// to the end point alone.
WSpaghettiCurve Curve(bool starts, MPoint3 p0, MPoint3 p1, MPoint3 p2, MPoint3 p3, MPoint3 tangent)
{
    WSpaghettiCurve c;
    c.startsString = starts;
    c.points[0] = p0;
    c.points[1] = p1;
    c.points[2] = p2;
    c.points[3] = p3;
    c.endTangent = tangent;
    return c;
}

// Two strings: two curves off the picture plane, then one curve whose ends
// lie in it. A 200 x 100 picture at 2.5 units per pixel.
void SmallRun(MVector<WSpaghettiCurve>& curves, int32_t& count)
{
    // The array is made far longer than the three curves in use, so a writer that went by the
    // array's size instead of count would put out extra curves and fail the comparison.
    curves.SetSize(1000);
    curves[0] = Curve(true, {100, 50, 4}, {100, 50, 6}, {140, 30, 6}, {140, 30, 4}, {0.6f, 0.8f, 0});
    curves[1] = Curve(false, {140, 30, -4}, {140, 30, -7}, {60, 70, -7}, {60, 70, -4}, {-1, 0, 0});
    curves[2] = Curve(true, {20, 10, 0}, {20, 10, 3}, {180, 90, 3}, {180, 90, 0}, {0, -1, 0});
    count = 3;
}

// The trailing blank is part of the marker: it separates the marker from the key, and the reading
// test relies on a marker without it not being recognised.
const std::string M = "%%QuandorexisSpaghettiTool ";

std::string TempPath(const std::string& name)
{
    return TestTempFolder() + "/" + name;
}

} // namespace

// Runs on default parameters, so the expected text also pins each default value and its shortest
// number form, such as 0.05.
TEST(SpaghettiEpsTest, TheFileForASmallRun)
{
    MVector<WSpaghettiCurve> curves;
    int32_t count = 0;
    SmallRun(curves, count);
    const std::string path = TempPath("knot.eps");
    ASSERT_TRUE(WriteSpaghettiEps(MString::FromUtf8(path), WSpaghettiParameters(), u"/p/logo.png", curves, count,
                                  WToolEpsMapping(200, 100, 2.5f)));
    // A point moves its origin to the picture's centre, turns y upwards and scales by 2.5: (140,
    // 30, 4) becomes (140 - 100) * 2.5 = 100, (50 - 30) * 2.5 = 50 and 4 * 2.5 = 10. Tangents only
    // have y turned, so (0.6, 0.8) gives 0.6 -0.8. A curve that ends off the plane is followed by
    // a lineto to the same x and y at the opposite z, with the tangent just reached. The third
    // curve ends at z 0 and gets none.
    const std::string expected = Lines({
        "%!PS-Adobe-3.0 EPSF-3.0",
        "%%Creator: Tamberlind Software Spaghetti Generator",
        "%%LanguageLevel: 2",
        "%%BoundingBox: -100 -100 100 100",
        "%%Glimmerquay Scale N",
        "%%Glimmerquay Centre N",
        M + "PathBitmap \"/p/logo.png\"",
        M + "Strings 10",
        M + "CurvesPerString 20",
        M + "Radius 1",
        M + "MarginMin 1",
        M + "MarginMax 2",
        M + "CurveLengthMin 0.05",
        M + "CurveLengthMax 0.5",
        M + "ShapeJumps 0",
        M + "Depth 6",
        M + "BezierMin 0.2",
        M + "BezierMax 0.3",
        M + "CollisionDetection N",
        M + "Shape 2",
        M + "Texture 3",
        M + "Particle 0",
        M + "Animation 1",
        "%%Pages: 1",
        "%%EndComments",
        "%%Page: 1 1",
        "gsave",
        "1 1 scale",
        "0 0 10 0.6 -0.8 0 moveto",
        "0 0 15 100 50 15 100 50 10 0.6 -0.8 0 curveto",
        "100 50 -10 0.6 -0.8 0 lineto",
        "100 50 -17.5 -100 -50 -17.5 -100 -50 -10 -1 0 0 curveto",
        "-100 -50 10 -1 0 0 lineto",
        "-200 100 0 0 1 0 moveto",
        "-200 100 7.5 200 -100 7.5 200 -100 0 0 1 0 curveto",
        "0 setgray",
        "2 setlinewidth stroke",
        "grestore",
        "%%EOF",
    });
    EXPECT_EQ(ReadBytes(path), expected);
}

// Every value differs from its default, so a key that the reader skips leaves the default in q and
// fails. The fractions are exact in binary, which lets the floats be compared without a tolerance.
TEST(SpaghettiEpsTest, ParametersComeBackAsWritten)
{
    WSpaghettiParameters p;
    p.Strings = 500; // beyond the limit: kept as read, limited by the next run
    p.CurvesPerString = 7;
    p.Radius = 2.5f;
    p.MarginMin = 0.25f;
    p.MarginMax = 3.0f;
    p.CurveLengthMin = 0.125f;
    p.CurveLengthMax = 0.75f;
    p.ShapeJumps = 42;
    p.Depth = 12.5f;
    p.BezierMin = 0.5f;
    p.BezierMax = 1.5f;
    p.CollisionDetection = true;
    p.Shape = 0;
    p.Texture = 9;
    p.Particle = 1;
    p.Animation = 4;
    MVector<WSpaghettiCurve> curves;
    int32_t count = 0;
    SmallRun(curves, count);
    // Both the file name and the picture path hold a blank. The path is quoted in the file, so the
    // reader must take all of it and not stop at the first blank.
    const std::string path = TempPath("round trip.eps");
    ASSERT_TRUE(WriteSpaghettiEps(MString::FromUtf8(path), p, u"/p/my logo.png", curves, count,
                                  WToolEpsMapping(200, 100, 2.5f)));

    WSpaghettiParameters q;
    MString picture;
    // The writer puts out 17 marked lines, and reading them back must give exactly the minimum
    // that counts as a complete file.
    EXPECT_EQ(ReadSpaghettiEps(MString::FromUtf8(path), q, picture), SpaghettiMinimumMarkers);
    EXPECT_EQ(picture, MString(u"/p/my logo.png"));
    EXPECT_EQ(q.Strings, 500);
    EXPECT_EQ(q.CurvesPerString, 7);
    EXPECT_EQ(q.Radius, 2.5f);
    EXPECT_EQ(q.MarginMin, 0.25f);
    EXPECT_EQ(q.MarginMax, 3.0f);
    EXPECT_EQ(q.CurveLengthMin, 0.125f);
    EXPECT_EQ(q.CurveLengthMax, 0.75f);
    EXPECT_EQ(q.ShapeJumps, 42);
    EXPECT_EQ(q.Depth, 12.5f);
    EXPECT_EQ(q.BezierMin, 0.5f);
    EXPECT_EQ(q.BezierMax, 1.5f);
    EXPECT_TRUE(q.CollisionDetection);
    EXPECT_EQ(q.Shape, 0);
    EXPECT_EQ(q.Texture, 9);
    EXPECT_EQ(q.Particle, 1);
    EXPECT_EQ(q.Animation, 4);
}

TEST(SpaghettiEpsTest, OnlyTheToolsOwnLinesCount)
{
    const std::string head = "%!PS-Adobe-3.0 EPSF-3.0\r\n";
    std::string all;
    // Sixteen of the seventeen keys; Animation is held back so that each case can decide what the
    // last line is.
    for (const char* line : {"PathBitmap \"a.png\"", "Strings 3", "CurvesPerString 4", "Radius 1", "MarginMin 1",
                             "MarginMax 2", "CurveLengthMin 0.05", "CurveLengthMax 0.5", "ShapeJumps 0", "Depth 6",
                             "BezierMin 0.2", "BezierMax 0.3", "CollisionDetection Y", "Shape 2", "Texture 3",
                             "Particle 0"})
        all += M + line + "\r\n";
    struct Case
    {
        const char* name;
        std::string text;
        int32_t markers;
        bool collision;
    };
    // The count is of marked lines, not of distinct keys: a second CollisionDetection line brings
    // 16 to 17 just as Animation does, even with no value. A later line overrides an earlier one,
    // and only the exact text "Y" means true, so y, Yes and an empty value each turn the earlier Y
    // off.
    const Case cases[] = {
        {"one line short", head + all, 16, true},
        {"complete", head + all + M + "Animation 1\r\n", 17, true},
        {"lower-case y", head + all + M + "CollisionDetection y\r\n", 17, false},
        {"Yes", head + all + M + "CollisionDetection Yes\r\n", 17, false},
        {"no value", head + all + M + "CollisionDetection\r\n", 17, false},
        {"the other tool's marker", head + "%%QuandorexisArrowsTool Strings 3\r\n", 0, false},
        {"a marker as a prefix only", head + "%%QuandorexisSpaghettiToolX Strings 3\r\n", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath("case.eps");
        WriteBytes(path, c.text);
        // Fresh parameters for each case, so a true left by the case before can't leak in. In the
        // last two cases false is simply the untouched default.
        WSpaghettiParameters p;
        MString picture;
        EXPECT_EQ(ReadSpaghettiEps(MString::FromUtf8(path), p, picture), c.markers);
        EXPECT_EQ(p.CollisionDetection, c.collision);
    }
    // A file that can't be opened is reported as no markers, the same answer as for a file from
    // elsewhere.
    WSpaghettiParameters p;
    MString picture;
    EXPECT_EQ(ReadSpaghettiEps(MString::FromUtf8(TempPath("missing.eps")), p, picture), 0);
}

// The extension .gq is added when absent and not doubled when present, so both spellings of the
// name lead to the same pair. The EPS name replaces .gq and does not follow it.
TEST(SpaghettiEpsTest, SaveNamesTheShowThenTheEpsFile)
{
    MString show, eps;
    SpaghettiSavePaths(u"/shows/knot.gq", show, eps);
    EXPECT_EQ(show, MString(u"/shows/knot.gq"));
    EXPECT_EQ(eps, MString(u"/shows/knot.eps"));
    SpaghettiSavePaths(u"/shows/knot", show, eps);
    EXPECT_EQ(show, MString(u"/shows/knot.gq"));
    EXPECT_EQ(eps, MString(u"/shows/knot.eps"));
    // The text numbers the files from 1, show first, and separates its lines with a bare LF,
    // unlike the CR LF of the EPS file.
    EXPECT_EQ(SpaghettiSavedText(u"/shows/knot.gq", u"/shows/knot.eps"),
              MString(u"The following 2 files have been generated:\n\n1 /shows/knot.gq\n2 /shows/knot.eps"));
}
