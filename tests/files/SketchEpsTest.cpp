/*
 * Saves sketches through SaveSketchEps and checks the PostScript that results, along with what the
 * save does to the sketch, the options and the message list. The options are not passed in: tests
 * change the fixture's WSettings beforehand, and the save can change them in turn. A save also
 * cleans up the sketch, so expectations built from its points or bounds are read after it. Save
 * returns the file's bytes and Body cuts out the drawing lines. The last test compares random
 * sketches with a second, plain composition of the file, ReferenceFile.
 */
#include "files/SketchEps.h"

#include "sketch/WSettings.h"
#include "tests/sketch/SketchFixture.h"
#include "tests/support/ReferenceFloatText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SketchEpsTest : public SketchTest
{
protected:
    void SetUp() override
    {
        SketchTest::SetUp();
        folder = MakeTestFolder("save");
    }

    // Saves to folder/name and returns the bytes written ("" when no file).
    std::string Save(const std::string& name, bool expect = true)
    {
        std::string path = folder + "/" + name;
        EXPECT_EQ(SaveSketchEps(sketch, MString::FromUtf8(path)), expect);
        // The save puts .eps in place of the name's extension, so the same is done here to find
        // the file: "Open" and "Square.eps" both work. A file left by an earlier save under the
        // same name would be read back too, so a refused save needs a name not yet used in its
        // test.
        std::filesystem::path written = std::filesystem::path(path).replace_extension(".eps");
        return std::filesystem::exists(written) ? ReadBytes(written.string()) : std::string();
    }

    // The fifth point repeats the first, which makes the curve closed, and all five share z, which
    // keeps the sketch flat at any height. A Solid save needs both.
    void LoadSquare(float z = 0.0f)
    {
        Load({Pt(Move, 0, 0, z), Pt(Line, 100, 0, z), Pt(Line, 100, 100, z), Pt(Line, 0, 100, z), Pt(Line, 0, 0, z)});
    }

    // The body lines between "1 1 scale" and "grestore".
    static std::vector<std::string> Body(const std::string& file)
    {
        std::vector<std::string> lines;
        std::istringstream in(file);
        std::string line;
        bool inBody = false;
        while (std::getline(in, line)) {
            // getline takes off the LF but leaves the CR, and with it no line would equal
            // "grestore" or "1 1 scale".
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line == "grestore")
                break;
            // The flag is tested before it is set below, so the "1 1 scale" line itself stays out
            // of the result; "grestore" has already ended the loop.
            if (inBody)
                lines.push_back(line);
            if (line == "1 1 scale")
                inBody = true;
        }
        return lines;
    }

    // Tests that set no option rely on the starting values that show in SquareFile: Centre and
    // Scale on, 100 lines per curve, no roll and no solid.
    WSettings settings;
    std::string folder;
};

// Transcribed from the file layout: the closed square of four lines, saved
// with Solid and Roll off, Centre and Normalize size on, 100 lines per curve.
const char* const SquareFile = "%!PS-Adobe-3.0 EPSF-3.0\r\n"
                               "%%Creator: Tamberlind Software Quandorexis\r\n"
                               "%%Glimmerquay Centre Y\r\n"
                               "%%Glimmerquay Scale Y\r\n"
                               "%%Glimmerquay MaxLinesPerCurve 100\r\n"
                               "%%LanguageLevel: 2\r\n"
                               "%%BoundingBox: -10 -10 110 110\r\n"
                               "%%Pages: 1\r\n"
                               "%%EndComments\r\n"
                               "%%Page: 1 1\r\n"
                               "gsave\r\n"
                               "1 1 scale\r\n"
                               "0 0 moveto\r\n"
                               "100 0 lineto\r\n"
                               "100 100 lineto\r\n"
                               "0 100 lineto\r\n"
                               "0 0 lineto\r\n"
                               "0 setgray\r\n"
                               "2 setlinewidth stroke\r\n"
                               "grestore\r\n"
                               "%%EOF\r\n";

TEST_F(SketchEpsTest, SquareOutlineByteForByte)
{
    LoadSquare();
    sketch.Modified = 1;
    // With Centre and Scale on, the coordinates still go out as drawn, 0 to 100: the header just
    // records the two options for a later load. The box is the bounds with 10 added on each side.
    EXPECT_EQ(Save("Square.eps"), SquareFile);
    EXPECT_EQ(sketch.Modified, 0);
}

TEST_F(SketchEpsTest, SolidSquareEndsWithClosepathAndFill)
{
    LoadSquare(7.0f); // a 2D sketch off z = 0 is still 2D; z is not written
    settings.SaveSolid = true;
    std::string file = Save("Solid.eps");
    EXPECT_EQ(Body(file), (std::vector<std::string>{"0 0 moveto", "100 0 lineto", "100 100 lineto", "0 100 lineto",
                                                    "0 0 lineto", "closepath", "fill"}));
}

TEST_F(SketchEpsTest, IsSketch2DEdgeCases)
{
    EXPECT_FALSE(IsSketch2D(sketch)); // empty
    struct Case
    {
        const char* what;
        float inZ, rollX, rollY;
        bool flat;
    } cases[] = {
        {"all at z = 7", 7.0f, 0.0f, 0.0f, true},
        {"one handle 0.001 off the plane", 7.001f, 0.0f, 0.0f, false},
        {"a roll with x", 7.0f, 0.5f, 0.0f, false},
        {"a roll with y", 7.0f, 0.0f, -0.25f, false},
        {"a NaN handle", NAN, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        LoadSquare(7.0f);
        // Point 2 belongs to a straight line, yet its handle counts: one handle off the plane
        // makes the sketch non-flat. NaN fails every ordered comparison, so a check for "too far
        // off" would let it pass; flatness has to rest on a comparison that holds.
        sketch.Points[2].HandleIn.z = c.inZ;
        // The roll's z is 1 in each row, the flat one included, so x and y alone decide.
        sketch.Points[3].Roll = {c.rollX, c.rollY, 1.0f};
        EXPECT_EQ(IsSketch2D(sketch), c.flat) << c.what;
    }
}

TEST_F(SketchEpsTest, HeaderLinesAndBoundingBox)
{
    BoundingBox b;
    b.MinX = -37.5f;
    b.MaxX = 62.25f;
    b.MinY = 0.0f;
    b.MaxY = 100.25f;
    b.MinZ = -999.0f; // z never enters the box
    // The two flags differ so that swapping them would show. Each side of the box moves out by 10:
    // -37.5 becomes -47.5 and 100.25 becomes 110.25.
    std::string withLines = EpsHeader(false, true, 7, b).ToUtf8();
    EXPECT_EQ(withLines, "%!PS-Adobe-3.0 EPSF-3.0\r\n"
                         "%%Creator: Tamberlind Software Quandorexis\r\n"
                         "%%Glimmerquay Centre N\r\n"
                         "%%Glimmerquay Scale Y\r\n"
                         "%%Glimmerquay MaxLinesPerCurve 7\r\n"
                         "%%LanguageLevel: 2\r\n"
                         "%%BoundingBox: -47.5 -10 72.25 110.25\r\n"
                         "%%Pages: 1\r\n"
                         "%%EndComments\r\n"
                         "%%Page: 1 1\r\n"
                         "gsave\r\n"
                         "1 1 scale\r\n");
    // Not above 0: the MaxLinesPerCurve line is left out (eleven lines).
    for (int32_t maxLines : {0, -3}) {
        std::string without = EpsHeader(true, false, maxLines, b).ToUtf8();
        EXPECT_EQ(without.find("MaxLinesPerCurve"), std::string::npos);
        size_t lines = 0;
        for (size_t at = without.find("\r\n"); at != std::string::npos; at = without.find("\r\n", at + 2))
            ++lines;
        EXPECT_EQ(lines, 11u);
        EXPECT_NE(without.find("%%Glimmerquay Centre Y\r\n%%Glimmerquay Scale N\r\n%%LanguageLevel: 2\r\n"),
                  std::string::npos);
    }
    EXPECT_EQ(EpsTrailer().ToUtf8(), "grestore\r\n%%EOF\r\n");
}

TEST_F(SketchEpsTest, SolidIsRefusedForOpenOrNonFlatSketches)
{
    settings.SaveSolid = true;
    settings.Template[3] = true; // would switch Centre off if the save went on

    // Two curves, the second open.
    Load({Pt(Move, 0, 0), Pt(Line, 10, 0), Pt(Line, 10, 10), Pt(Line, 0, 0), Pt(Move, 50, 0), Pt(Line, 60, 0),
          Pt(Line, 60, 10)});
    // All points lie at z = 0, so the open curve is the one reason left to refuse.
    EXPECT_EQ(Save("Open", false), "");
    ASSERT_EQ(FakePlatform::Get().messages.size(), 1u);
    EXPECT_EQ(MString(FakePlatform::Get().messages[0].text.c_str()).ToUtf8(),
              "Your sketch can't be saved as solid because not all curves are closed");
    EXPECT_EQ(FakePlatform::Get().messages[0].style, MessageStyle::Error);
    // Still on: the refusal comes before the step in which Template[3] would turn it off, so a
    // refused save leaves this option alone.
    EXPECT_TRUE(settings.SaveCentre);

    LoadSquare();
    // Point 2 is a corner between the ends, so the curve stays closed and the flatness check has
    // to be the one that refuses.
    sketch.Points[2].Position.z = 3.0f;
    EXPECT_EQ(Save("Lifted", false), "");
    ASSERT_EQ(FakePlatform::Get().messages.size(), 2u);
    EXPECT_EQ(MString(FakePlatform::Get().messages[1].text.c_str()).ToUtf8(),
              "Your sketch can't be saved as solid because it's not 2D");
    EXPECT_TRUE(settings.SaveNormalizeSize);
}

TEST_F(SketchEpsTest, OperandFormsFollowFlatnessAndRoll)
{
    // Flat at z = 5 without roll: x y only.
    Load({Pt(Move, 0, 0, 5), Pt(Line, 10, 0, 5), Pt(Curve, 20, 10, 5)});
    sketch.Points[1].HandleOut = {12, 0, 5};
    // A curveto takes its first control point from the previous point's HandleOut and its second
    // from its own HandleIn, which gives 12 0, then 20 5, then the end 20 10.
    sketch.Points[2].HandleIn = {20, 5, 5};
    EXPECT_EQ(Body(Save("Flat")), (std::vector<std::string>{"0 0 moveto", "10 0 lineto", "12 0 20 5 20 10 curveto",
                                                            "0 setgray", "2 setlinewidth stroke"}));

    // One point lifted: x y z.
    Load({Pt(Move, 0, 0, 5), Pt(Line, 10, 0, 5), Pt(Curve, 20, 10, 6)});
    sketch.Points[1].HandleOut = {12, 0, 5};
    sketch.Points[2].HandleIn = {20, 5, 6};
    // Whether z is written is settled once for the whole sketch: one point at 6 gives the others
    // their z of 5 too.
    EXPECT_EQ(Body(Save("Lifted")), (std::vector<std::string>{"0 0 5 moveto", "10 0 5 lineto",
                                                              "12 0 5 20 5 6 20 10 6 curveto", "0 setgray",
                                                              "2 setlinewidth stroke"}));

    // Roll on: x y z and the roll vector the clean-up left on each point.
    settings.SaveRoll = true;
    // No new Load: this saves the lifted sketch again as the save above left it. rollText has to
    // run after this save, because it reads the sketch's current rolls.
    std::vector<std::string> body = Body(Save("Roll"));
    ASSERT_EQ(body.size(), 5u);
    auto rollText = [this](int i) {
        const MPoint3& r = sketch.Points[i].Roll;
        return MString::FromFloat(r.x).ToUtf8() + " " + MString::FromFloat(r.y).ToUtf8() + " " +
               MString::FromFloat(r.z).ToUtf8();
    };
    EXPECT_EQ(body[0], "0 0 5 " + rollText(0) + " moveto");
    EXPECT_EQ(body[1], "10 0 5 " + rollText(1) + " lineto");
    // Roll belongs to the end point alone: nine numbers for the controls and the end, then three
    // for the roll, twelve in all.
    EXPECT_EQ(body[2], "12 0 5 20 5 6 20 10 6 " + rollText(2) + " curveto");
}

TEST_F(SketchEpsTest, EveryCurveGetsOneEnding)
{
    Load({Pt(Move, 0, 0), Pt(Line, 10, 0), Pt(Move, 0, 20), Pt(Line, 10, 20), Pt(Move, 0, 40), Pt(Line, 10, 40)});
    EXPECT_EQ(Body(Save("Three")),
              (std::vector<std::string>{"0 0 moveto", "10 0 lineto", "0 setgray", "2 setlinewidth stroke",
                                        "0 20 moveto", "10 20 lineto", "0 setgray", "2 setlinewidth stroke",
                                        "0 40 moveto", "10 40 lineto", "0 setgray", "2 setlinewidth stroke"}));
}

TEST_F(SketchEpsTest, TrackShowsSwitchCentreAndScaleOff)
{
    for (int show : {0, 1, 8})
        settings.Template[show] = true;
    LoadSquare();
    std::string kept = Save("Logo");
    EXPECT_NE(kept.find("%%Glimmerquay Centre Y\r\n%%Glimmerquay Scale Y\r\n"), std::string::npos);

    settings.Template[5] = true;
    LoadSquare();
    std::string track = Save("Road");
    EXPECT_NE(track.find("%%Glimmerquay Centre N\r\n%%Glimmerquay Scale N\r\n"), std::string::npos);
    // The options themselves are changed, not just this header, so they stay off for later saves
    // as well.
    EXPECT_FALSE(settings.SaveCentre);
    EXPECT_FALSE(settings.SaveNormalizeSize);
}

TEST_F(SketchEpsTest, ExtensionBecomesEpsAndTheCallersPathStays)
{
    LoadSquare();
    MString path = MString::FromUtf8(folder + "/Loop.txt");
    EXPECT_TRUE(SaveSketchEps(sketch, path));
    EXPECT_EQ(path.ToUtf8(), folder + "/Loop.txt");
    EXPECT_TRUE(std::filesystem::exists(folder + "/Loop.eps"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Loop.txt"));
    LoadSquare();
    // A name without an extension gets .eps added. Loop.eps is there from the first save, so this
    // one also replaces an existing file.
    EXPECT_TRUE(SaveSketchEps(sketch, MString::FromUtf8(folder + "/Loop")));
    EXPECT_EQ(ReadBytes(folder + "/Loop.eps"), SquareFile);
}

TEST_F(SketchEpsTest, FailuresLeaveModifiedAndReportFalse)
{
    // Fewer than two points after the clean-up: nothing written, nothing shown.
    Load({Pt(Move, 5, 5)});
    sketch.Modified = 1;
    EXPECT_EQ(Save("Empty", false), "");
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
    EXPECT_EQ(sketch.Modified, 1);

    // A file that cannot be created: said once, with the path.
    LoadSquare();
    sketch.Modified = 1;
    EXPECT_FALSE(SaveSketchEps(sketch, MString::FromUtf8(folder + "/no-such-folder/Square")));
    EXPECT_EQ(sketch.Modified, 1);
    ASSERT_EQ(FakePlatform::Get().messages.size(), 1u);
    EXPECT_EQ(FakePlatform::Get().messages[0].style, MessageStyle::Error);
    EXPECT_EQ(MString(FakePlatform::Get().messages[0].text.c_str()).ToUtf8(),
              "Could not save:\n\n\"" + folder + "/no-such-folder/Square.eps\"");
    FakePlatform::Get().messages.clear();

    // An existing file is replaced whole, or not at all.
    WriteBytes(folder + "/Keep.eps", "old");
    LoadSquare();
    EXPECT_TRUE(SaveSketchEps(sketch, MString::FromUtf8(folder + "/Keep.eps")));
    EXPECT_EQ(ReadBytes(folder + "/Keep.eps"), SquareFile);
}

} // namespace

namespace {

// The file as the writer composed it before it formatted numbers into bytes:
// every number through the general formatter, line by line, from the
// cleaned-up sketch and the save options.
std::string ReferenceFile(const WSketch& sketch, const WSettings& settings)
{
    // Call this after the save, with the sketch and options as it left them: the clean-up can
    // change points and bounds, and a template can switch the two header flags off.
    std::string out;
    auto line = [&out](const std::string& l) { out += l + "\r\n"; };
    const BoundingBox b = sketch.GetBounds();
    line("%!PS-Adobe-3.0 EPSF-3.0");
    line("%%Creator: Tamberlind Software Quandorexis");
    line(std::string("%%Glimmerquay Centre ") + (settings.SaveCentre ? "Y" : "N"));
    line(std::string("%%Glimmerquay Scale ") + (settings.SaveNormalizeSize ? "Y" : "N"));
    if (settings.MaxLinesPerCurve > 0)
        line("%%Glimmerquay MaxLinesPerCurve " + std::to_string(settings.MaxLinesPerCurve));
    line("%%LanguageLevel: 2");
    line("%%BoundingBox: " + ReferenceFloatText(b.MinX - 10.0f) + " " + ReferenceFloatText(b.MinY - 10.0f) + " " +
         ReferenceFloatText(b.MaxX + 10.0f) + " " + ReferenceFloatText(b.MaxY + 10.0f));
    for (const char* l : {"%%Pages: 1", "%%EndComments", "%%Page: 1 1", "gsave", "1 1 scale"})
        line(l);
    // Roll forces z on even in a flat sketch, since the roll vector follows a full x y z.
    const bool roll = settings.SaveRoll, withZ = !IsSketch2D(sketch) || roll;
    std::string numbers;
    auto point = [&numbers, withZ](const MPoint3& p, bool z) {
        numbers += ReferenceFloatText(p.x) + " " + ReferenceFloatText(p.y) + " ";
        if (z || withZ)
            numbers += ReferenceFloatText(p.z) + " ";
    };
    auto ending = [&line, &settings] {
        line(settings.SaveSolid ? "closepath" : "0 setgray");
        line(settings.SaveSolid ? "fill" : "2 setlinewidth stroke");
    };
    // Set by the first line or cubic and not cleared again. The first moveto therefore writes no
    // ending, a later one ends the curve before it, and the last curve is ended after the loop.
    bool segment = false;
    for (int32_t i = 0; i < sketch.PointCount; ++i) {
        const WSketchPoint& p = sketch.Points[i];
        numbers.clear();
        std::string op;
        if (p.Kind == Move) {
            if (segment)
                ending();
            op = "moveto";
        } else if (p.Kind == Line) {
            op = "lineto";
            segment = true;
        } else if (p.Kind == Curve && i > 0) {
            // The i > 0 in the condition above guards this index. A Curve as the very first point
            // has no start and is skipped by the continue.
            point(sketch.Points[i - 1].HandleOut, false);
            point(p.HandleIn, false);
            op = "curveto";
            segment = true;
        } else {
            continue;
        }
        point(p.Position, false);
        if (roll)
            point(p.Roll, true);
        line(numbers + op);
    }
    if (segment)
        ending();
    line("grestore");
    line("%%EOF");
    return out;
}

TEST_F(SketchEpsTest, LargeSketchesWriteTheSameBytesAsTheGeneralFormatter)
{
    // Curves of lines and cubics over every scale of number: whole numbers,
    // halves at the seventh decimal, values below a millionth, large values
    // past the quick formatter's range, negative zeros; flat and lifted,
    // with and without roll, outlines and solids, small and large.
    uint32_t seed = 5;
    // A fixed seed and wrapping unsigned arithmetic give repeatable numbers, so a failing round
    // can be run again. The high bits are used because the low bits of such a generator repeat
    // quickly.
    auto next = [&seed](uint32_t n) {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) % n;
    };
    auto value = [&next]() -> float {
        switch (next(8)) {
        case 0:
            return float(int(next(2001)) - 1000);
        case 1:
            // 0.0078125 is 1/128, exact in a float. Its odd multiples end in a 5 at the seventh
            // decimal, so they lie halfway between two six-decimal values: 0.0078125 between
            // 0.007812 and 0.007813.
            return float(int(next(1000)) - 500) * 0.0078125f;
        case 2:
            return float(int(next(2001)) - 1000) * 1e-7f;
        case 3:
            return std::ldexp(float(next(1 << 20)), int(next(40)) - 10) * (next(2) ? 1.0f : -1.0f);
        case 4:
            return -0.0f;
        default:
            return float(int(next(2000001)) - 1000000) * 0.001f + float(next(1000)) * 1e-6f;
        }
    };
    for (int round = 0; round < 8; ++round) {
        // Solid falls on even rounds because it is refused for a sketch that is not flat.
        const bool flat = round % 2 == 0, solid = round == 4 || round == 6;
        settings.SaveRoll = round == 3 || round == 5;
        settings.SaveSolid = solid;
        std::vector<WSketchPoint> points;
        // The last sketches are large enough to be formatted in ranges on
        // several threads.
        for (int c = 0; c < (round >= 6 ? 800 : 40); ++c) {
            const int n = 3 + int(next(60));
            for (int i = 0; i < n; ++i) {
                WSketchPoint p = Pt(i == 0 ? Move : next(2) ? Line : Curve, value(), value(), flat ? 0.0f : value());
                p.HandleIn = {value(), value(), flat ? 0.0f : value()};
                p.HandleOut = {value(), value(), flat ? 0.0f : value()};
                p.Roll = {value(), value(), value()};
                // IsSketch2D refuses a sketch with roll in x or y, so both are cleared here; the
                // roll's z may stay random.
                if (flat)
                    p.Roll.x = p.Roll.y = 0.0f;
                points.push_back(p);
            }
            if (solid) {
                // The n points of this curve are the last ones added, so size minus n is its
                // start. A copy of it as a Line closes the curve, which Solid requires.
                WSketchPoint close = points[points.size() - size_t(n)];
                close.Kind = Line;
                points.push_back(close);
            }
        }
        ASSERT_TRUE(sketch.EnsureCapacity(int32_t(points.size())));
        std::copy(points.begin(), points.end(), sketch.Points.begin());
        sketch.PointCount = int32_t(points.size());
        const std::string written = Save("Random" + std::to_string(round));
        ASSERT_FALSE(written.empty()) << round;
        ASSERT_GT(sketch.PointCount, 1000) << round; // the clean-up left the sketch as it was made
        EXPECT_EQ(written, ReferenceFile(sketch, settings)) << round;
    }
}

} // namespace
