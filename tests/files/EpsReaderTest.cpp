#include "files/EpsReader.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Writes the text as a file and reads it back.
MEpsPath Read(const std::string& text, const std::string& name = "t.eps")
{
    std::string path = MakeTestFolder("eps") + "/" + name;
    WriteBytes(path, text);
    return ReadEpsPath(MString::FromUtf8(path));
}

struct E
{
    int32_t kind;
    MPoint3 point;
};

// The kinds and end points of the elements, compactly.
std::vector<E> Ends(const MEpsPath& p)
{
    std::vector<E> out;
    for (int32_t i = 0; i < p.ElementCount; ++i) {
        const MEpsPathElement& e = p.Elements[i];
        out.push_back({e.Kind, e.Kind == Cubic ? e.End : e.Point});
    }
    return out;
}

void ExpectEnds(const MEpsPath& p, const std::vector<E>& expected)
{
    std::vector<E> got = Ends(p);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, expected[i].kind) << "element " << i;
        EXPECT_FLOAT_EQ(got[i].point.x, expected[i].point.x) << "element " << i;
        EXPECT_FLOAT_EQ(got[i].point.y, expected[i].point.y) << "element " << i;
        EXPECT_FLOAT_EQ(got[i].point.z, expected[i].point.z) << "element " << i;
    }
}

TEST(EpsReaderTest, MissingOrEmptyFileGivesDefaults)
{
    for (const std::string& text : {std::string(), std::string("%!PS\nnewpath\n")}) {
        MEpsPath p = Read(text);
        EXPECT_EQ(p.ElementCount, 0);
        EXPECT_EQ(p.Centre, 1);
        EXPECT_EQ(p.Scale, 1);
        EXPECT_EQ(p.MaxLinesPerCurve, 100);
        EXPECT_EQ(p.Solid, 0);
        EXPECT_EQ(p.HasRoll, 0);
    }
    MEpsPath missing = ReadEpsPath(MString::FromUtf8(TestTempFolder() + "/no-such.eps"));
    EXPECT_EQ(missing.ElementCount, 0);
    EXPECT_EQ(missing.MaxLinesPerCurve, 100);
}

TEST(EpsReaderTest, EndMarkerAloneInAnyCaseStopsReading)
{
    const std::string body = "0 0 moveto\n10 0 lineto\n";
    const std::string after = "20 0 lineto\n";
    for (const char* marker : {"%%EOF", "%%eof", "  %%Eof  "}) {
        MEpsPath p = Read(body + marker + "\n" + after);
        EXPECT_EQ(p.ElementCount, 2) << marker;
    }
    MEpsPath goesOn = Read(body + "%%EOF x\n" + after);
    EXPECT_EQ(goesOn.ElementCount, 3);
}

TEST(EpsReaderTest, TwoDimensionalOperatorsAndTheirAliases)
{
    MEpsPath p = Read("1 2 m\n"
                      "3 4 L\n"
                      "5 6 li\n"
                      "1 1 rlineto\n"
                      "1 1 2 2 10 0 C\n"
                      "0 0 mo\n"
                      "1 0 lineto\n"
                      "stroke\n");
    ExpectEnds(p, {{StrokedStart, {1, 2, 0}},
                   {Straight, {3, 4, 0}},
                   {Straight, {5, 6, 0}},
                   {Straight, {6, 7, 0}},
                   {Cubic, {10, 0, 0}},
                   {StrokedStart, {0, 0, 0}},
                   {Straight, {1, 0, 0}}});
    // A start followed by another start counts as stroked, as does a
    // stroked subpath.
    for (int32_t i = 0; i < p.ElementCount; ++i) {
        EXPECT_EQ(p.Elements[i].Roll.z, 1.0f);
        EXPECT_EQ(p.Elements[i].Roll.x, 0.0f);
    }
}

TEST(EpsReaderTest, RelativeAliasesBeforeAndAfterDefinitions)
{
    // "l" and "c" are relative until a prolog makes them absolute.
    MEpsPath before = Read("5 5 moveto\n10 20 l\n1 1 2 2 3 3 c\n");
    ExpectEnds(before, {{Start, {5, 5, 0}}, {Straight, {15, 25, 0}}, {Cubic, {18, 28, 0}}});
    EXPECT_FLOAT_EQ(before.Elements[2].Point.x, 16.0f);
    EXPECT_FLOAT_EQ(before.Elements[2].Control2.y, 27.0f);

    MEpsPath after = Read("/l { lineto } bind def\n/c { curveto } bd\n"
                          "5 5 moveto\n10 20 l\n1 1 2 2 30 3 c\n");
    ExpectEnds(after, {{Start, {5, 5, 0}}, {Straight, {10, 20, 0}}, {Cubic, {30, 3, 0}}});

    // No relative operator takes 3D operands: ignored before, a 3D line after.
    MEpsPath slash = Read("0 0 0 moveto\n1 2 3 l\n/l/lineto\n4 5 6 l\n");
    ExpectEnds(slash, {{Start, {0, 0, 0}}, {Straight, {4, 5, 6}}});

    // A definition must be the whole line.
    MEpsPath partial = Read("/l { lineto } bind def % absolute\n5 5 moveto\n10 20 l\n");
    ExpectEnds(partial, {{Start, {5, 5, 0}}, {Straight, {15, 25, 0}}});
}

TEST(EpsReaderTest, ConcatBracketsAndItsZRow)
{
    // The translation lands in the z row: 2D operands are scaled, not moved;
    // 3D operands are never transformed.
    MEpsPath p = Read("[2 0 0 2 7 7] concat\n1 1 moveto\n2 1 lineto\n1 1 0 moveto\n3 1 0 lineto\n");
    ExpectEnds(p, {{StrokedStart, {2, 2, 0}}, {Straight, {4, 2, 0}}, {Start, {1, 1, 0}}, {Straight, {3, 1, 0}}});

    // "cm" is no operator until a prolog defines it.
    MEpsPath undefined = Read("2 0 0 2 5 5 cm\n1 1 moveto\n2 2 lineto\n");
    ExpectEnds(undefined, {{Start, {1, 1, 0}}, {Straight, {2, 2, 0}}});
    MEpsPath defined = Read("/cm { 6 array astore concat } bind def\n2 0 0 2 5 5 cm\n1 1 moveto\n2 2 lineto\n");
    ExpectEnds(defined, {{Start, {2, 2, 0}}, {Straight, {4, 4, 0}}});

    // A concat replaces the matrix in force, it does not multiply it.
    MEpsPath replaced = Read("3 0 0 3 0 0 concat\n2 0 0 2 0 0 concat\n1 1 moveto\n2 2 lineto\n");
    ExpectEnds(replaced, {{Start, {2, 2, 0}}, {Straight, {4, 4, 0}}});
}

TEST(EpsReaderTest, OperandCountsOffByOneAreIgnored)
{
    MEpsPath p = Read("0 0 moveto\n"
                      "9 moveto\n"                       // 2 tokens
                      "1 2 3 4 moveto\n"                 // 5 tokens
                      "1 2 3 4 5 lineto\n"               // 6 tokens
                      "1 2 3 4 5 curveto\n"              // 6 tokens
                      "1 2 3 4 5 6 7 curveto\n"          // 8 tokens
                      "1 2 3 4 5 6 7 8 9 10 curveto\n"   // 11 tokens
                      "1 0 0 1 0 concat\n"               // 6 tokens
                      "1 fill\n"                         // fill takes no operands
                      "1 2 3 stroke\n"                   // stroke takes at most two
                      "5 0 lineto\n");
    ExpectEnds(p, {{Start, {0, 0, 0}}, {Straight, {5, 0, 0}}});
    EXPECT_EQ(p.Solid, 0);
    EXPECT_EQ(p.Elements[0].Kind, Start);
}

TEST(EpsReaderTest, ThreeDimensionalAndRollOperands)
{
    MEpsPath p = Read("0 0 5 moveto\n"
                      "10 0 5 lineto\n"
                      "10 1 5 10 2 5 10 10 5 curveto\n"
                      "0 0 7 0 1 0 moveto\n"
                      "5 0 7 0 0 1 lineto\n"
                      "5 1 7 5 2 7 5 9 7 1 0 0 curveto\n");
    ExpectEnds(p, {{StrokedStart, {0, 0, 5}},
                   {Straight, {10, 0, 5}},
                   {Cubic, {10, 10, 5}},
                   {Start, {0, 0, 7}},
                   {Straight, {5, 0, 7}},
                   {Cubic, {5, 9, 7}}});
    EXPECT_EQ(p.HasRoll, 1);
    // Off the plane z = 0, zero rolls stay zero.
    EXPECT_EQ(p.Elements[1].Roll.z, 0.0f);
    EXPECT_EQ(p.Elements[3].Roll.y, 1.0f);
    EXPECT_EQ(p.Elements[4].Roll.z, 1.0f);
    EXPECT_EQ(p.Elements[5].Roll.x, 1.0f);
    EXPECT_FLOAT_EQ(p.Elements[5].Control2.y, 2.0f);
    EXPECT_FLOAT_EQ(p.Elements[5].Control2.z, 7.0f);
}

TEST(EpsReaderTest, RollOperandsSetHasRollEvenWhenNothingIsAdded)
{
    MEpsPath p = Read("0 0 0 moveto\n5 0 0 lineto\n5 0 0 0 0 1 lineto\n");
    EXPECT_EQ(p.ElementCount, 2);
    EXPECT_EQ(p.HasRoll, 1);
}

TEST(EpsReaderTest, RollFixUpForFilesInThePlane)
{
    // 3D operands all at z = 0 without roll read as a 2D file.
    MEpsPath flat = Read("0 0 0 moveto\n5 0 0 lineto\n5 1 0 6 1 0 6 5 0 curveto\n");
    for (int32_t i = 0; i < flat.ElementCount; ++i)
        EXPECT_EQ(flat.Elements[i].Roll.z, 1.0f) << i;
    // One z of 5 anywhere, a control point included, keeps the zero rolls.
    MEpsPath lifted = Read("0 0 0 moveto\n5 0 0 lineto\n5 1 0 6 1 5 6 5 0 curveto\n");
    for (int32_t i = 0; i < lifted.ElementCount; ++i)
        EXPECT_EQ(lifted.Elements[i].Roll.z, 0.0f) << i;
}

TEST(EpsReaderTest, HeaderKeys)
{
    struct Case
    {
        const char* lines;
        int centre, scale, maxLines;
    } cases[] = {
        {"%%Glimmerquay Centre N\n%%Glimmerquay Scale N\n%%Glimmerquay MaxLinesPerCurve 7\n", 0, 0, 7},
        {"%%Glimmerquay Centre y\n%%Glimmerquay Scale Y\n%%Glimmerquay MaxLinesPerCurve 0\n", 0, 1, 100},
        {"%%Glimmerquay MaxLinesPerCurve -5\n", 1, 1, 100},
        {"%%Glimmerquay MaxLinesPerCurve\n", 1, 1, 100},
        {"%%Glimmerquay MaxLinesPerCurve 12x\n%%glimmerquay Centre N\n", 1, 1, 12},
    };
    for (const Case& c : cases) {
        MEpsPath p = Read(std::string(c.lines) + "0 0 moveto\n1 0 lineto\n");
        EXPECT_EQ(p.Centre, c.centre) << c.lines;
        EXPECT_EQ(p.Scale, c.scale) << c.lines;
        EXPECT_EQ(p.MaxLinesPerCurve, c.maxLines) << c.lines;
    }
}

TEST(EpsReaderTest, NumberTexts)
{
    struct Case
    {
        const char16_t* text;
        float value;
    } cases[] = {
        {u"+5", 5.0f},   {u" -.5e1x", -5.0f}, {u"1e", 1.0f},     {u"0x10", 0.0f},
        {u"inf", 0.0f},  {u"nan", 0.0f},      {u"", 0.0f},       {u"abc", 0.0f},
        {u"1e39", 0.0f}, {u"-1e39", 0.0f},    {u"2.5E-1", 0.25f}, {u"7.", 7.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EpsNumber(c.text), c.value) << MString(c.text).ToUtf8();

    // Out-of-range numbers never reach a point.
    MEpsPath p = Read("1e39 5 moveto\n10 -1e39 lineto\n");
    ExpectEnds(p, {{Start, {0, 5, 0}}, {Straight, {10, 0, 0}}});
}

// The rule as it stands, for checking the quick answer for plainly curved
// cubics against it.
bool StraightByTheRule(const MPoint3& p0, const MPoint3& p1, const MPoint3& p2, const MPoint3& p3)
{
    float chord = Length3(p3 - p0);
    if (!(chord > 0.0f))
        return false;
    if (!(Length3(p1 - p0) / chord < 0.1f))
        return false;
    return Length3(p2 - p3) / chord < 0.1f;
}

TEST(EpsReaderTest, IsCubicStraightAnswersAsTheRuleOnRandomCubics)
{
    // Handles around the 10% boundary, at every scale from the tiny to the
    // huge, and NaNs and infinities.
    uint32_t seed = 21;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    int straight = 0;
    for (int i = 0; i < 400000; ++i) {
        const float scale = std::ldexp(1.0f, int(next(260)) - 130);
        auto coordinate = [&]() { return (float(next(20001)) - 10000.0f) * 1e-4f * scale; };
        MPoint3 p0{coordinate(), coordinate(), coordinate()}, p3{coordinate(), coordinate(), coordinate()};
        const float reach = float(next(3000)) * 1e-4f; // handle length against the chord, 0 to 0.3
        const MPoint3 d = p3 - p0;
        MPoint3 p1 = p0 + MPoint3{d.y, -d.x, d.z} * reach, p2 = p3 - d * (reach * 0.5f);
        if (next(500) == 0)
            p1.x = next(2) ? NAN : INFINITY;
        if (next(500) == 0)
            p3.y = -INFINITY;
        const bool want = StraightByTheRule(p0, p1, p2, p3);
        ASSERT_EQ(IsCubicStraight(p0, p1, p2, p3), want) << i;
        straight += want;
    }
    EXPECT_GT(straight, 10000);
}

TEST(EpsReaderTest, IsCubicStraightAtTenPercent)
{
    const MPoint3 a{0, 0, 0}, b{100, 0, 0};
    struct Case
    {
        MPoint3 c1, c2;
        bool straight;
    } cases[] = {
        {{9.99f, 0, 0}, {90.01f, 0, 0}, true},
        {{0, 0, 0}, {100, 0, 0}, true},          // handles on the end points
        {{10, 0, 0}, {95, 0, 0}, false},         // exactly 10% is not within
        {{5, 0, 0}, {90, 0, 0}, false},
        {{0, 9.9f, 0}, {100, 0, 9.9f}, true},    // any direction counts
        {{0, 0, 10.5f}, {100, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCubicStraight(a, c.c1, c.c2, b), c.straight) << c.c1.x << " " << c.c2.x;
    // No chord, no straight line.
    EXPECT_FALSE(IsCubicStraight(a, a, a, a));
    EXPECT_FALSE(IsCubicStraight(a, a, a, {NAN, 0, 0}));

    // The reader turns such a cubic into a straight element.
    MEpsPath p = Read("0 0 moveto\n1 0 99 0 100 0 curveto\n");
    ExpectEnds(p, {{Start, {0, 0, 0}}, {Straight, {100, 0, 0}}});
}

TEST(EpsReaderTest, RepeatsAndRetractedHandles)
{
    MEpsPath p = Read("0 0 moveto\n"
                      "0 0 lineto\n"           // right after a start: always added
                      "0 0 lineto\n"           // repeats the last end: dropped
                      "10 0 lineto\n"
                      // First handle retracted onto the start: still a curve.
                      "10 0 20 10 20 20 curveto\n"
                      // Ends where the last segment ended: nothing added, but
                      // the current point moves on.
                      "30 30 40 30 20 20 curveto\n"
                      "5 5 rlineto\n");
    ExpectEnds(p, {{Start, {0, 0, 0}},
                   {Straight, {0, 0, 0}},
                   {Straight, {10, 0, 0}},
                   {Cubic, {20, 20, 0}},
                   {Straight, {25, 25, 0}}});
    EXPECT_FLOAT_EQ(p.Elements[3].Point.x, 10.0f);
    EXPECT_FLOAT_EQ(p.Elements[3].Point.y, 0.0f);
}

TEST(EpsReaderTest, FillStrokeAndTheTrailingStart)
{
    MEpsPath p = Read("fill\n"                 // nothing open: still a solid
                      "0 0 moveto\n5 0 lineto\n2 setlinewidth stroke\n"
                      "0 5 moveto\n5 5 lineto\nfill\n"
                      "0 9 moveto\n");         // a start without a segment at the end
    ASSERT_EQ(p.ElementCount, 4);
    EXPECT_EQ(p.Elements[0].Kind, StrokedStart);
    EXPECT_EQ(p.Elements[2].Kind, FilledStart);
    EXPECT_EQ(p.Solid, 1);

    MEpsPath twoStarts = Read("0 0 moveto\n1 1 moveto\n2 1 lineto\n");
    ExpectEnds(twoStarts, {{StrokedStart, {0, 0, 0}}, {Start, {1, 1, 0}}, {Straight, {2, 1, 0}}});
}

TEST(EpsReaderTest, ClosePathDrawsTheClosingSide)
{
    // Closed only by closepath (or cairo's "h"): the side back to the start
    // comes in, in the operand form of the subpath, and the current point
    // returns to the start.
    MEpsPath p = Read("10 10 moveto\n20 10 lineto\n20 20 lineto\nclosepath\n1 1 rlineto\n"
                      "0 0 5 0 0 0 moveto\n5 0 5 lineto\nh\n");
    ExpectEnds(p, {{StrokedStart, {10, 10, 0}},
                   {Straight, {20, 10, 0}},
                   {Straight, {20, 20, 0}},
                   {Straight, {10, 10, 0}},
                   {Straight, {11, 11, 0}},
                   {Start, {0, 0, 5}},
                   {Straight, {5, 0, 5}},
                   {Straight, {0, 0, 5}}});

    // Already closed (our own solids): nothing more. A bare start: nothing.
    MEpsPath closed = Read("0 0 moveto\n9 0 lineto\n9 9 lineto\n0 0 lineto\nclosepath\nfill\n"
                           "50 50 moveto\nclosepath\n");
    ExpectEnds(closed, {{FilledStart, {0, 0, 0}}, {Straight, {9, 0, 0}}, {Straight, {9, 9, 0}}, {Straight, {0, 0, 0}}});
}

TEST(EpsReaderTest, SavedLevelsRestoreTheMatrix)
{
    MEpsPath p = Read("/cm { 6 array astore concat } bind def\n"
                      "gsave\n2 0 0 2 0 0 cm\n1 1 moveto\n2 1 lineto\ngrestore\n"
                      "1 1 moveto\n2 1 lineto\n"
                      "Q\n"                    // an unbalanced restore changes nothing
                      "3 1 lineto\n");
    ExpectEnds(p, {{StrokedStart, {2, 2, 0}}, {Straight, {4, 2, 0}}, {Start, {1, 1, 0}}, {Straight, {2, 1, 0}}, {Straight, {3, 1, 0}}});
}

// What a cairo page looks like: operators strung together on lines, a
// page-flip matrix and a stroke nested under its own matrix.
const char* const CairoPage = "%!PS-Adobe-3.0 EPSF-3.0\n"
                              "%%Creator: cairo 1.16.0 (https://cairographics.org)\n"
                              "/q { gsave } bind def\n"
                              "/Q { grestore } bind def\n"
                              "/cm { 6 array astore concat } bind def\n"
                              "/m { moveto } bind def\n"
                              "/l { lineto } bind def\n"
                              "/c { curveto } bind def\n"
                              "/h { closepath } bind def\n"
                              "/S { stroke } bind def\n"
                              "/f { fill } bind def\n"
                              "%%EndPageSetup\n"
                              "q 0 0 200 100 rectclip\n"
                              "1 0 0 -1 0 842 cm q\n"
                              "0 0 m 10 0 l 10 10 l h\n"
                              "0 0 m f\n"
                              "10 M q 1 0 0 0.5 0 0 cm\n"
                              "120 40 m 120 40 160 160 180 100 c S Q\n"
                              "3 w\n"
                              "100 90 m 190\n 90 l S\n"
                              "Q Q\n"
                              "showpage\n"
                              "%%EOF\n";

TEST(EpsReaderTest, CairoRewriteAndPageFlip)
{
    // The page flip is taken as it stands (its translation aside): cairo's
    // y-down numbers come out mirrored into y-up, the page as it prints.
    MEpsPath p = Read(CairoPage);
    ExpectEnds(p, {{StrokedStart, {0, 0, 0}},
                   {Straight, {10, 0, 0}},
                   {Straight, {10, -10, 0}},
                   {Straight, {0, 0, 0}},   // from "h"
                   {FilledStart, {0, 0, 0}}, // cairo's "0 0 m f" after the closed path
                   {StrokedStart, {120, -20, 0}},
                   {Cubic, {180, -50, 0}},
                   {StrokedStart, {100, -90, 0}},
                   {Straight, {190, -90, 0}}});
    EXPECT_EQ(p.Solid, 1);
    // The nested stroke keeps its own scale for every control point, under
    // the page's flip like everything else, and the paths after it are read
    // under the page matrix again.
    EXPECT_FLOAT_EQ(p.Elements[6].Control2.y, -80.0f);
    EXPECT_FLOAT_EQ(p.Elements[6].Point.y, -20.0f);
}

TEST(EpsReaderTest, CairoPageFlipMirrorsLikeAnyOtherFile)
{
    // The same matrix reads the same with or without the creator line: the
    // translation in the z row leaves 2D operands in place, the -1 mirrors.
    for (const char* creator : {"%%Creator: cairo 1.16.0\n", ""}) {
        MEpsPath p = Read(std::string(creator) + "/cm { 6 array astore concat } bind def\n"
                                                 "1 0 0 -1 0 842 cm\n5 7 moveto\n6 8 lineto\n");
        ExpectEnds(p, {{Start, {5, -7, 0}}, {Straight, {6, -8, 0}}});
    }
}

TEST(EpsReaderTest, ManyCreatorLinesRewriteOnce)
{
    // Every creator line after the first changes nothing: the page reads as
    // with one, and the rewrite runs once (a rerun per line took the square
    // of the file's length). Lines of the same page with and without repeats:
    std::string page = CairoPage;
    const size_t setup = page.find("%%EndPageSetup");
    std::string repeated = page.substr(0, setup);
    for (int i = 0; i < 3000; ++i)
        repeated += "%%Creator: cairo 1.16.0 (https://cairographics.org)\n";
    repeated += page.substr(setup);
    const size_t body = repeated.find("showpage");
    for (int i = 0; i < 3000; ++i)
        repeated.insert(body, "%%Creator: cairo 1.16.0\n");
    MEpsPath one = Read(page, "one.eps");
    MEpsPath many = Read(repeated, "many.eps");
    ASSERT_EQ(many.ElementCount, one.ElementCount);
    for (int32_t i = 0; i < one.ElementCount; ++i) {
        const MEpsPathElement &a = one.Elements[i], &b = many.Elements[i];
        ASSERT_EQ(a.Kind, b.Kind) << i;
        ASSERT_TRUE(a.Point == b.Point && a.Control2 == b.Control2 && a.End == b.End && a.Roll == b.Roll) << i;
    }
}

TEST(EpsReaderTest, CairoOneLineRewrite)
{
    MEpsPath p = Read("%%Creator: cairo 1.16.0\n/l { lineto } bind def\n%%EndPageSetup\n"
                      "0 0 m 10 0 l 10 10 l h\n");
    // One start, two segments and the closing side from "h".
    ExpectEnds(p, {{Start, {0, 0, 0}}, {Straight, {10, 0, 0}}, {Straight, {10, 10, 0}}, {Straight, {0, 0, 0}}});
    // Without the creator line nothing is rewritten and the line is ignored.
    MEpsPath plain = Read("/l { lineto } bind def\n%%EndPageSetup\n0 0 m 10 0 l 10 10 l h\n");
    EXPECT_EQ(plain.ElementCount, 0);
}

TEST(EpsReaderTest, CairoReplaceInBuffer)
{
    std::string bytes = "a m b\nm c\n m\nx m m y";
    MCairo cairo(reinterpret_cast<unsigned char*>(bytes.data()), int32_t(bytes.size()));
    cairo.BreakAfterOperator(u"m");
    EXPECT_EQ(bytes, "a m\nb\nm\nc\n m\nx m\nm\ny");

    std::string same = "abcabc";
    MCairo other(reinterpret_cast<unsigned char*>(same.data()), int32_t(same.size()));
    other.ReplaceInBuffer(u"bc", u"xyz");
    EXPECT_EQ(same, "abcabc");
    EXPECT_EQ(FakePlatform::Get().DebugText(), "ERROR MCairo 1\n");
    other.ReplaceInBuffer(u"bc", u"BC");
    EXPECT_EQ(same, "aBCaBC");
}

TEST(EpsReaderTest, OperatorTableMovesAliases)
{
    MEpsOperatorTable t;
    EXPECT_TRUE(t.Contains(OpRLineTo, u"l"));
    EXPECT_FALSE(t.Contains(OpLineTo, u"l"));
    EXPECT_FALSE(t.Contains(OpLineTo, u""));
    EXPECT_FALSE(t.Contains(OpMoveTo, u"MOVETO"));
    t.MoveAlias(u"l", OpLineTo);
    EXPECT_TRUE(t.Contains(OpLineTo, u"l"));
    EXPECT_FALSE(t.Contains(OpRLineTo, u"l"));
    EXPECT_TRUE(t.Contains(OpRLineTo, u"rlineto"));
    t.MoveAlias(u"l", OpRLineTo);
    EXPECT_TRUE(t.Contains(OpRLineTo, u"l"));
    EXPECT_FALSE(t.Contains(OpLineTo, u"l"));
}

TEST(EpsReaderTest, EncodingsAndEscapes)
{
    // UTF-16 files read like 8-bit ones; escaped definition lines are
    // decoded before they are compared.
    std::u16string text = u"0 0 moveto\r\n10 20 l\r\n<NEW LINE>/l { lineto } bind def\r\n7 7 l\r\n";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (char16_t c : text) {
        le.push_back(char(c & 0xFF));
        le.push_back(char(c >> 8));
        be.push_back(char(c >> 8));
        be.push_back(char(c & 0xFF));
    }
    for (const std::string& bytes : {le, be}) {
        MEpsPath p = Read(bytes);
        ExpectEnds(p, {{Start, {0, 0, 0}}, {Straight, {10, 20, 0}}, {Straight, {7, 7, 0}}});
    }
}

TEST(EpsReaderTest, FailedGrowthKeepsWhatWasRead)
{
    MEpsPath p;
    MEpsPathElement e;
    e.Kind = Start;
    e.Point = {1, 2, 3};
    ASSERT_TRUE(p.Append(e));
    e.Kind = Straight;
    ASSERT_TRUE(p.Append(e));
    ASSERT_EQ(p.Elements.Count(), 1000);

    MMemory::FailAfter(0);
    EXPECT_FALSE(p.Reserve(5000));
    MMemory::FailAfter(-1);
    EXPECT_EQ(p.ElementCount, 2);
    EXPECT_EQ(p.Elements.Count(), 1000);
    EXPECT_EQ(p.Elements[0].Point.z, 3.0f);
    EXPECT_EQ(FakePlatform::Get().DebugText(), "MVector: out of memory exception\n");

    // An append that needs to grow and cannot drops only itself.
    for (int32_t i = p.ElementCount; i < 1000; ++i)
        ASSERT_TRUE(p.Append(e));
    MMemory::FailAfter(0);
    EXPECT_FALSE(p.Append(e));
    MMemory::FailAfter(-1);
    EXPECT_EQ(p.ElementCount, 1000);
    EXPECT_EQ(p.Elements[0].Kind, Start);
    EXPECT_TRUE(p.Append(e));
    EXPECT_EQ(p.ElementCount, 1001);

    EXPECT_TRUE(p.Reserve(0));
    EXPECT_EQ(p.ElementCount, 0);
    EXPECT_EQ(p.Elements.Count(), 0);
}

TEST(EpsReaderTest, LargeFilesGrowTheArrayAndKeepEveryElement)
{
    std::string text = "0 0 moveto\n";
    for (int i = 1; i <= 5000; ++i)
        text += std::to_string(i) + " " + std::to_string(i % 7) + " lineto\n";
    MEpsPath p = Read(text);
    ASSERT_EQ(p.ElementCount, 5001);
    EXPECT_FLOAT_EQ(p.Elements[5000].Point.x, 5000.0f);
    EXPECT_FLOAT_EQ(p.Elements[4321].Point.y, float(4321 % 7));
}

} // namespace

namespace {

std::string AsUtf16LE(const std::string& bytes)
{
    std::string out = "\xFF\xFE";
    for (unsigned char c : bytes) {
        out.push_back(char(c));
        out.push_back('\0');
    }
    return out;
}

TEST(EpsReaderTest, EightBitFilesSplitLikeTheTextFile)
{
    // 8-bit files are split straight from the preloaded bytes; every other
    // encoding goes through the text file's own line reader. Both must see
    // the same lines and tokens.
    const std::string texts[] = {
        "0 0 moveto\r10 0 lineto\r\r\n5 5 lineto\n\n7 7 lineto",
        "0 0 moveto\n9 9 lineto", // no line end at the end
        std::string("0 0 moveto\n1 1 lineto\0 2 2 lineto\n3 3 lineto\n", 45),
        "0 0 moveto\n\"1\"\"2\" lineto\n\"4 4\" lineto\n5\t6\tlineto \"\n",
        "0 0 moveto\n1 1\"x lineto\n&#34;2 3 lineto\n4 <br />5 lineto\n\xE9 6 lineto\n",
        "  /l/lineto\n0 0 moveto\n1 0 l\n 2 2 l\n",
    };
    for (const std::string& t : texts) {
        MEpsPath eight = Read(t, "eight.eps");
        MEpsPath wide = Read(AsUtf16LE(t), "wide.eps");
        ASSERT_EQ(eight.ElementCount, wide.ElementCount) << t;
        EXPECT_GT(eight.ElementCount, 1) << t;
        for (int32_t i = 0; i < eight.ElementCount; ++i) {
            EXPECT_EQ(eight.Elements[i].Kind, wide.Elements[i].Kind) << t << " " << i;
            EXPECT_EQ(eight.Elements[i].Point.x, wide.Elements[i].Point.x) << t << " " << i;
            EXPECT_EQ(eight.Elements[i].Point.y, wide.Elements[i].Point.y) << t << " " << i;
        }
    }
}

} // namespace

namespace {

// Deterministic soups of lines built from the tokens and bytes the reader has
// rules for: operand runs of nearly the right length, the operators and their
// aliases, prolog lines, escapes, quotes, stray bytes and every kind of break.
std::string RandomEps(uint32_t& seed, bool cairo)
{
    static const char* const numbers[] = {"0", "1", "-2.5", "17.125", "1e39", "nan", "0x10", "+5", ".5", "1e",
                                          "[2", "0]", "\"3", "4\"", "\"\"", "&#34;7", "<QUOTE>", "1.5e-3"};
    static const char* const ops[] = {"moveto", "m", "M", "lineto", "L", "l", "rlineto", "curveto", "C", "c",
                                      "rcurveto", "concat", "CT", "cm", "fill", "f", "stroke", "S", "closepath",
                                      "h", "gsave", "q", "grestore", "Q", "%%EOF", "setgray", "<br />"};
    static const char* const lines[] = {
        "/l { lineto } bind def", "/c { curveto } bind def", "/cm { 6 array astore concat } bind def",
        "/l/lineto", "/c/curveto", "%%EndPageSetup", "%%Glimmerquay Centre N", "%%Glimmerquay MaxLinesPerCurve 9",
    };
    static const int operands[] = {0, 1, 2, 3, 2, 3, 4, 5, 6, 6, 7, 9, 10, 12, 13};
    static const char* const gaps[] = {" ", " ", " ", " ", "  ", "\t", "\n", " \n"};
    static const char* const ends[] = {"\n", "\r\n", "\r", "\n\n", " \n", "\r\r\n"};
    auto next = [&seed](uint32_t n) {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) % n;
    };
    std::string text = cairo ? "%%Creator: cairo 1.16\n" : "";
    const int count = 150 + int(next(150));
    for (int i = 0; i < count; ++i) {
        uint32_t pick = next(100);
        if (pick < 6) {
            text += lines[next(std::size(lines))];
        } else {
            const int k = operands[next(std::size(operands))];
            for (int j = 0; j < k; ++j) {
                if (next(50) == 0)
                    text.push_back(char(next(256)));
                else
                    text += numbers[next(std::size(numbers))];
                text += next(20) ? " " : gaps[next(std::size(gaps))];
            }
            text += ops[next(std::size(ops))];
        }
        text += ends[next(std::size(ends))];
    }
    return text;
}

TEST(EpsReaderTest, TokenSoupsReadSafelyAndAlikeInBothLineReaders)
{
    uint32_t seed = 7;
    int64_t totalElements = 0;
    for (int round = 0; round < 60; ++round) {
        const bool cairo = round % 3 == 2;
        const std::string text = RandomEps(seed, cairo);
        MEpsPath eight = Read(text, "soup.eps");
        totalElements += eight.ElementCount;
        for (int32_t i = 0; i < eight.ElementCount; ++i) {
            const MEpsPathElement& e = eight.Elements[i];
            ASSERT_TRUE(e.Kind >= Start && e.Kind <= Cubic) << round;
            for (const MPoint3* p : {&e.Point, &e.Control2, &e.End, &e.Roll})
                ASSERT_TRUE(std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z)) << round;
        }
        ASSERT_GE(eight.MaxLinesPerCurve, 1);
        if (cairo)
            continue; // the cairo rewrite works on bytes, so UTF-16 files are not rewritten
        MEpsPath wide = Read(AsUtf16LE(text), "soup16.eps");
        ASSERT_EQ(eight.ElementCount, wide.ElementCount) << round;
        EXPECT_EQ(eight.Solid, wide.Solid);
        EXPECT_EQ(eight.HasRoll, wide.HasRoll);
        EXPECT_EQ(eight.Centre, wide.Centre);
        EXPECT_EQ(eight.MaxLinesPerCurve, wide.MaxLinesPerCurve);
        for (int32_t i = 0; i < eight.ElementCount; ++i) {
            const MEpsPathElement &a = eight.Elements[i], &b = wide.Elements[i];
            ASSERT_EQ(a.Kind, b.Kind) << round << " " << i;
            ASSERT_TRUE(a.Point == b.Point && a.Control2 == b.Control2 && a.End == b.End && a.Roll == b.Roll)
                << round << " " << i;
        }
    }
    // The soups do reach the operator rules.
    EXPECT_GT(totalElements, 600);
}

} // namespace

namespace {

TEST(EpsReaderTest, RepeatedDefinitionsAreReadInLinearTime)
{
    // A prolog pasted over and over must not make the reading quadratic in
    // its lines: tens of thousands of definitions read in well under a second.
    std::string text = "0 0 moveto\n";
    for (int i = 0; i < 40000; ++i)
        text += i % 2 ? "/l/lineto\n" : "/c { curveto } bd\n";
    text += "1 1 l\n2 2 3 3 4 4 c\n";
    const auto start = std::chrono::steady_clock::now();
    MEpsPath p = Read(text);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ExpectEnds(p, {{Start, {0, 0, 0}}, {Straight, {1, 1, 0}}, {Cubic, {4, 4, 0}}});
    EXPECT_LT(elapsed, 2000);
}

} // namespace

namespace {

void ExpectSamePath(const MEpsPath& a, const MEpsPath& b, const std::string& what)
{
    ASSERT_EQ(a.ElementCount, b.ElementCount) << what;
    EXPECT_EQ(a.Solid, b.Solid) << what;
    EXPECT_EQ(a.HasRoll, b.HasRoll) << what;
    for (int32_t i = 0; i < a.ElementCount; ++i) {
        const MEpsPathElement &x = a.Elements[i], &y = b.Elements[i];
        ASSERT_EQ(x.Kind, y.Kind) << what << " " << i;
        ASSERT_TRUE(x.Point == y.Point && x.Control2 == y.Control2 && x.End == y.End && x.Roll == y.Roll)
            << what << " " << i;
    }
}

TEST(EpsReaderTest, NumbersInFilesFollowTheTextToRealRule)
{
    // Plain decimals are read from the file's bytes by their own quick
    // path; every text must still give the very float of the general rule,
    // bit for bit (signs of zero included), wherever it stands in the file.
    static const char alphabet[] = "0123456789012345678901234567890123456789....--+eEx";
    uint32_t seed = 99;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int file = 0; file < 8; ++file) {
        std::vector<std::string> texts;
        std::string body;
        for (int line = 0; line < 4000; ++line) {
            for (int k = 0; k < 2; ++k) {
                std::string t;
                const uint32_t length = 1 + next(file < 4 ? 10 : 20);
                for (uint32_t j = 0; j < length; ++j)
                    t.push_back(alphabet[next(sizeof(alphabet) - 1)]);
                texts.push_back(t);
                body += t + (next(4) ? " " : "\t");
            }
            body += "moveto\n";
        }
        body += "0 0 moveto\n"; // the last start is dropped; this one carries no text
        MEpsPath p = Read(body, "numbers.eps");
        ASSERT_EQ(p.ElementCount, 4000);
        for (int32_t i = 0; i < p.ElementCount; ++i) {
            const float coordinates[] = {p.Elements[i].Point.x, p.Elements[i].Point.y};
            for (int k = 0; k < 2; ++k) {
                const std::string& t = texts[size_t(2 * i + k)];
                const float expected = ToFiniteFloat(TextToReal(std::string_view(t)));
                ASSERT_EQ(std::bit_cast<uint32_t>(coordinates[k]), std::bit_cast<uint32_t>(expected)) << t;
                ASSERT_EQ(std::bit_cast<uint32_t>(EpsNumber(std::string_view(t))), std::bit_cast<uint32_t>(expected)) << t;
            }
        }
    }
}

TEST(EpsReaderTest, LongFilesAndLongLinesSplitLikeTheTextFile)
{
    // 8-bit files are read in pieces; lines that cross from one piece to the
    // next, a line longer than a piece, and line breaks split across the end
    // of the first quarter megabyte must come out as the text file reads them.
    uint32_t seed = 5;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    static const char* const ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\r\n"};
    size_t zeros = 0; // leading zeros that make a number long
    auto operands = [&next, &zeros](std::string& out, int count) {
        for (int i = 0; i < count; ++i) {
            out.append(zeros ? zeros / 2 + next(uint32_t(zeros)) : 0, '0');
            out += std::to_string(next(2000)) + "." + std::to_string(next(1000));
            out += next(9) ? " " : (next(2) ? "\t" : " \"7\" ");
        }
    };
    auto pathLine = [&](std::string& out) {
        const uint32_t pick = next(4);
        if (pick == 0) {
            operands(out, 2);
            out += "moveto";
        } else if (pick == 1) {
            operands(out, 6);
            out += "curveto";
        } else {
            operands(out, 2 + int(next(2)));
            out += "lineto";
        }
        out += ends[next(std::size(ends))];
    };
    std::vector<std::string> files;
    {
        std::string text;
        while (text.size() < 900000) {
            if (next(50) == 0) {
                // A line of some thousand bytes: blanks before its path, or
                // numbers with long runs of leading zeros.
                if (next(2)) {
                    for (uint32_t b = 3000 + next(6000); b > 0; --b)
                        text.push_back(next(3) ? ' ' : '\t');
                    pathLine(text);
                } else {
                    zeros = 1500;
                    pathLine(text);
                    zeros = 0;
                }
            } else {
                pathLine(text);
            }
        }
        files.push_back(text);
    }
    {
        // One line longer than any piece among ordinary ones.
        std::string text = "0 0 moveto\n1 1 lineto\n";
        text.append(400000, ' ');
        text += "3 4 lineto\n";
        while (text.size() < 1200000)
            pathLine(text);
        files.push_back(text);
    }
    for (const char* split : {"\r\n", "\r", "\n"}) {
        // A line break at byte 262143 (and its line feed, if any, just after).
        std::string text = "5 5 moveto\n";
        while (text.size() < 250000)
            pathLine(text);
        std::string line = "7 8 lineto ";
        line.append(262143 - text.size() - line.size(), ' ');
        text += line + split + "9 9 lineto\n";
        while (text.size() < 270000)
            pathLine(text);
        files.push_back(text);
    }
    for (size_t f = 0; f < files.size(); ++f) {
        MEpsPath eight = Read(files[f], "long.eps");
        MEpsPath wide = Read(AsUtf16LE(files[f]), "long16.eps");
        EXPECT_GT(eight.ElementCount, 1000) << f;
        ExpectSamePath(eight, wide, "file " + std::to_string(f));
    }
}

// Reads the same file with the lines split on one thread and on several.
void ExpectSameOnAnyThreads(const std::string& text, const std::string& what)
{
    const std::string path = MakeTestFolder("eps") + "/threads.eps";
    WriteBytes(path, text);
    const MString p = MString::FromUtf8(path);
    const MEpsPath one = ReadEpsPath(p, 0);
    for (int threads : {1, 3, 7}) {
        const MEpsPath many = ReadEpsPath(p, threads);
        const std::string how = what + " on " + std::to_string(threads) + " threads";
        ExpectSamePath(one, many, how);
        EXPECT_EQ(one.Centre, many.Centre) << how;
        EXPECT_EQ(one.Scale, many.Scale) << how;
        EXPECT_EQ(one.MaxLinesPerCurve, many.MaxLinesPerCurve) << how;
    }
}

TEST(EpsReaderTest, SplittingOnSeveralThreadsReadsTheSameElements)
{
    // Files of many small chunks: token soups with every kind of line the
    // rules treat apart (definitions, header keys, escapes, quotes, stray
    // bytes, %%EOF, concat), a creator line in the middle so that the cairo
    // rewrite changes the bytes ahead while the workers split them, lines
    // longer than a chunk, files of lone CR breaks, and our own files.
    uint32_t seed = 11;
    auto next = [&seed](uint32_t n) {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 24; ++round) {
        std::string text;
        while (text.size() < 150000) {
            std::string soup = RandomEps(seed, false);
            if (round % 4 != 3) { // the end marker stops a file early, so only some keep it
                for (size_t at; (at = soup.find("%%EOF")) != std::string::npos;)
                    soup.replace(at, 5, "%%EO");
            }
            text += soup;
        }
        if (round % 3 == 1)
            text.insert(text.size() / 2, "\n%%Creator: cairo 1.16\n%%EndPageSetup\n");
        if (round % 6 == 2)
            text.insert(text.size() / 3, std::string(40000 + next(20000), ' ') + "1 2 moveto\n");
        if (round % 8 == 5)
            for (char& c : text)
                if (c == '\n')
                    c = '\r';
        ExpectSameOnAnyThreads(text, "soup " + std::to_string(round));
    }
    // Our own layout, large enough to be read on several threads unasked.
    std::string own = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%Glimmerquay Centre N\r\n%%Glimmerquay MaxLinesPerCurve 7\r\n"
                      "gsave\r\n1 1 scale\r\n";
    while (own.size() < (5u << 20)) {
        own += std::to_string(next(1000)) + "." + std::to_string(next(1000)) + " " + std::to_string(next(100)) +
               " moveto\r\n";
        for (int i = 0; i < 40; ++i) {
            for (int k = 0; k < (i % 3 ? 6 : 2); ++k)
                own += std::to_string(int(next(2000)) - 1000) + "." + std::to_string(next(100)) + " ";
            own += i % 3 ? "curveto\r\n" : "lineto\r\n";
        }
        own += next(2) ? "0 setgray\r\n2 setlinewidth stroke\r\n" : "closepath\r\nfill\r\n";
    }
    own += "grestore\r\n%%EOF\r\n";
    ExpectSameOnAnyThreads(own, "own file");
    const std::string path = MakeTestFolder("eps") + "/own.eps";
    WriteBytes(path, own);
    ExpectSamePath(ReadEpsPath(MString::FromUtf8(path), 0), ReadEpsPath(MString::FromUtf8(path)), "own file, unasked");
}

TEST(EpsReaderTest, CairoRewriteReachesTheEndOfALongFile)
{
    // The rewrite works on the whole file at once, however far past the
    // creator line the pages run: every copy of the page reads alike.
    const std::string page = CairoPage;
    const size_t from = page.find("q 0 0 200");
    const size_t to = page.find("showpage");
    const std::string head = page.substr(0, from), body = page.substr(from, to - from);
    MEpsPath one = Read(page, "cairo1.eps");
    ASSERT_EQ(one.ElementCount, 9);
    std::string text = head;
    const int copies = 9000;
    for (int i = 0; i < copies; ++i)
        text += body;
    text += "showpage\n%%EOF\n";
    ASSERT_GT(text.size(), size_t(1) << 20);
    MEpsPath many = Read(text, "cairo-long.eps");
    ASSERT_EQ(many.ElementCount, copies * one.ElementCount);
    for (int32_t i = 0; i < many.ElementCount; ++i) {
        const MEpsPathElement &x = many.Elements[i], &y = one.Elements[i % one.ElementCount];
        ASSERT_EQ(x.Kind, y.Kind) << i;
        ASSERT_TRUE(x.Point == y.Point && x.Control2 == y.Control2 && x.End == y.End) << i;
    }
}

} // namespace
