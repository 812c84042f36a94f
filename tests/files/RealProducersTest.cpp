// Our files against real PostScript software, and real producers' files
// against our import. Every file is made here at test time.

#include "files/EpsReader.h"
#include "files/SketchEps.h"
#include "files/SketchImport.h"

#include "sketch/WSettings.h"
#include "tests/files/RealTools.h"
#include "tests/sketch/SketchFixture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class GhostscriptTest : public SketchTest
{
protected:
    void SetUp() override
    {
        SketchTest::SetUp();
        if (QStandardPaths::findExecutable("gs").isEmpty())
            FAIL() << "Ghostscript is not installed (scripts/install-deps)";
    }

    // A closed square and a closed round curve of four cubics, all inside
    // the page so the ink box is the whole drawing.
    void LoadDrawing()
    {
        WSketchPoint round[5];
        const float cx = 250, cy = 300, r = 40, k = 0.5523f * r;
        const MPoint3 at[4] = {{cx, cy + r, 0}, {cx + r, cy, 0}, {cx, cy - r, 0}, {cx - r, cy, 0}};
        const MPoint3 dir[4] = {{k, 0, 0}, {0, -k, 0}, {-k, 0, 0}, {0, k, 0}};
        for (int i = 0; i < 5; ++i) {
            round[i] = Pt(i == 0 ? Move : Curve, at[i % 4].x, at[i % 4].y);
            round[i].HandleIn = at[i % 4] - dir[i % 4];
            round[i].HandleOut = at[i % 4] + dir[i % 4];
        }
        Load({Pt(Move, 60, 80), Pt(Line, 160, 80), Pt(Line, 160, 180), Pt(Line, 60, 180), Pt(Line, 60, 80),
              round[0], round[1], round[2], round[3], round[4]});
    }

    void ExpectInkInsideTheBox(bool solid)
    {
        settings.SaveSolid = solid;
        LoadDrawing();
        std::string path = MakeTestFolder("gs") + (solid ? "/solid.eps" : "/outline.eps");
        ASSERT_TRUE(SaveSketchEps(sketch, MString::FromUtf8(path)));
        ToolRun run = RunGhostscriptBox(path);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;

        double ink[4], declared[4];
        ASSERT_TRUE(FindBox(run.output, "%%HiResBoundingBox:", ink)) << run.output;
        ASSERT_TRUE(FindBox(ReadBytes(path), "%%BoundingBox:", declared));
        EXPECT_GE(ink[0], declared[0]);
        EXPECT_GE(ink[1], declared[1]);
        EXPECT_LE(ink[2], declared[2]);
        EXPECT_LE(ink[3], declared[3]);
        // And it drew the whole drawing, from the square's corner to the top
        // of the round curve (the stroke adds one unit on either side).
        const double slack = solid ? 0.5 : 1.5;
        EXPECT_NEAR(ink[0], 60, slack);
        EXPECT_NEAR(ink[1], 80, slack);
        EXPECT_NEAR(ink[2], 290, slack);
        EXPECT_NEAR(ink[3], 340, slack);
    }

    WSettings settings;
};

TEST_F(GhostscriptTest, RunsOurOutlineFile) { ExpectInkInsideTheBox(false); }

TEST_F(GhostscriptTest, RunsOurSolidFile) { ExpectInkInsideTheBox(true); }

// The box of every element's points, controls included.
struct Box
{
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    void Add(const MPoint3& p)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
};

class ProducerTest : public SketchTest
{
protected:
    int Curves() const
    {
        int n = 0;
        for (int32_t i = 0; i < sketch.PointCount; ++i)
            n += sketch.Points[i].Kind == Move;
        return n;
    }
    int ClosedCurves() const
    {
        int n = 0;
        for (int32_t i = 0; i < sketch.PointCount; ++i)
            n += sketch.Points[i].Kind == Move && sketch.ClosingTwin(i) >= 0;
        return n;
    }

    WSettings settings;
};

// Two black rectangles on white, as a plain PBM: x 10..39 by rows 8..29,
// and x 50..59 by rows 35..44 of a 64 x 48 picture.
std::string TwoRectangles()
{
    std::string pbm = "P1\n64 48\n";
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            bool black = (x >= 10 && x < 40 && y >= 8 && y < 30) || (x >= 50 && x < 60 && y >= 35 && y < 45);
            pbm += black ? '1' : '0';
        }
        pbm += '\n';
    }
    return pbm;
}

TEST_F(ProducerTest, PotraceEpsImports)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("potrace").isEmpty()) << "potrace is not installed";
    std::string folder = MakeTestFolder("potrace");
    WriteBytes(folder + "/rects.pbm", TwoRectangles());
    // The options the external tracer is run with, and the EPS back end.
    ToolRun run = RunTool("potrace", {"-e", "-c", "-q", "-o", QString::fromStdString(folder + "/rects.eps"), "--",
                                      QString::fromStdString(folder + "/rects.pbm")});
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    // potrace writes tenths of a pixel, y up; its "scale" is not applied.
    MEpsPath path = ReadEpsPath(MString::FromUtf8(folder + "/rects.eps"));
    Box box;
    int starts = 0;
    for (int32_t i = 0; i < path.ElementCount; ++i) {
        const MEpsPathElement& e = path.Elements[i];
        starts += e.Kind == FilledStart;
        box.Add(e.Point);
        if (e.Kind == Cubic) {
            box.Add(e.Control2);
            box.Add(e.End);
        }
    }
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(path.Solid, 1);
    EXPECT_FLOAT_EQ(box.minX, 100);
    EXPECT_FLOAT_EQ(box.maxX, 600);
    EXPECT_FLOAT_EQ(box.minY, 30);
    EXPECT_FLOAT_EQ(box.maxY, 400);

    ASSERT_TRUE(LoadSketchFile(sketch, MString::FromUtf8(folder + "/rects.eps")));
    EXPECT_EQ(Curves(), 2);
    EXPECT_EQ(ClosedCurves(), 2);
    EXPECT_TRUE(settings.SaveSolid);
    // Centred and normalised (no header keys): 500 x 370 becomes 200 x 148.
    BoundingBox b = sketch.GetBounds();
    EXPECT_NEAR(b.MinX, -100, 1e-3);
    EXPECT_NEAR(b.MaxX, 100, 1e-3);
    EXPECT_NEAR(b.MinY, -74, 1e-3);
    EXPECT_NEAR(b.MaxY, 74, 1e-3);
    // And it can be saved as a solid again.
    EXPECT_TRUE(SaveSketchEps(sketch, MString::FromUtf8(folder + "/again.eps")));
}

TEST_F(ProducerTest, CairoEpsImports)
{
    std::string file = MakeTestFolder("cairo") + "/page.eps";
    ToolRun run = RunTool(QX_CAIRO_EPS, {QString::fromStdString(file)});
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    // In cairo's own units, as they stand: the stroke drawn under its own
    // matrix lands where cairo put it, and the line drawn after it is not
    // scaled or mirrored.
    MEpsPath path = ReadEpsPath(MString::FromUtf8(file));
    bool nestedCurve = false, line = false;
    for (int32_t i = 1; i < path.ElementCount; ++i) {
        const MEpsPathElement& e = path.Elements[i];
        const MEpsPathElement& before = path.Elements[i - 1];
        if (e.Kind == Cubic && Coincide3(before.Point, {120, 20, 0})) {
            nestedCurve = true;
            EXPECT_NEAR(e.Control2.x, 160, 1e-3);
            EXPECT_NEAR(e.Control2.y, 80, 1e-3);
            EXPECT_NEAR(e.End.x, 180, 1e-3);
            EXPECT_NEAR(e.End.y, 50, 1e-3);
        }
        if (e.Kind == Straight && Coincide3(e.Point, {190, 90, 0})) {
            line = true;
            EXPECT_TRUE(Coincide3(before.Point, {100, 90, 0}));
        }
    }
    EXPECT_TRUE(nestedCurve);
    EXPECT_TRUE(line);

    // The triangle (closed by closepath), the curve, the round shape and the
    // line; cairo's empty starts after each fill are dropped by the clean-up.
    ASSERT_TRUE(LoadSketchFile(sketch, MString::FromUtf8(file)));
    EXPECT_EQ(Curves(), 4);
    EXPECT_EQ(ClosedCurves(), 2);
    EXPECT_TRUE(settings.SaveSolid);
}

} // namespace
