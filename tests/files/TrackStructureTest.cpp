/*
 * Checks the supports, foundations and trees that are computed around a sketch's path. The fixture
 * writes them to four files through WriteTrackStructure, and ReadStructure parses a file back into
 * segments to hold against numbers worked out by hand. PlaceThePlainWay computes the same
 * placement by brute force from the same samples and seed, so the indexed search can be held to
 * equal results and equal random draws. RandomSeed and UseTrackIndex are global: a test that wants
 * a repeatable run sets the seed before it, and the switch goes back to true after use.
 */
#include "files/TrackStructure.h"

#include "common/MRandom.h"
#include "sketch/WSettings.h"
#include "tests/sketch/SketchFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Seg
{
    MPoint3 a, b;
};

// The segments and the bounding-box line of a structure file, read back by
// hand: "x y z moveto", "x y z lineto", "0 setgray", "2 setlinewidth stroke".
struct StructureFile
{
    std::string box;
    std::vector<Seg> segments;
    // Collects format errors without stopping the reader, so a test can still look at the segments
    // of a file that is partly wrong.
    bool wellFormed = true;
};

StructureFile ReadStructure(const std::string& path)
{
    StructureFile f;
    std::istringstream in(ReadBytes(path));
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        if (line.empty() || line.back() != '\r')
            f.wellFormed = false;
        else
            line.pop_back();
        lines.push_back(line);
    }
    const std::vector<std::string> head = {"%!PS-Adobe-3.0 EPSF-3.0", "%%Creator: Tamberlind Software Quandorexis",
                                           "%%Glimmerquay Centre N", "%%Glimmerquay Scale N",
                                           "%%Glimmerquay MaxLinesPerCurve 100", "%%LanguageLevel: 2"};
    // 14 is the number of lines in a file without segments: 12 before them and 2 after. With
    // fewer, the fixed positions read below would lie outside the list.
    if (lines.size() < 14) {
        f.wellFormed = false;
        return f;
    }
    for (size_t i = 0; i < head.size(); ++i)
        if (lines[i] != head[i])
            f.wellFormed = false;
    f.box = lines[6];
    if (lines[7] != "%%Pages: 1" || lines[8] != "%%EndComments" || lines[9] != "%%Page: 1 1" || lines[10] != "gsave" ||
        lines[11] != "1 1 scale" || lines[lines.size() - 2] != "grestore" || lines.back() != "%%EOF")
        f.wellFormed = false;
    // A segment takes four lines, so n segments make 14 + 4n lines. The bound keeps "grestore" and
    // "%%EOF" out of the loop, and the remainder test after it catches a group that is cut short.
    for (size_t i = 12; i + 3 < lines.size() - 1; i += 4) {
        Seg s;
        char op1[16] = {}, op2[16] = {};
        std::istringstream a(lines[i]), b(lines[i + 1]);
        a >> s.a.x >> s.a.y >> s.a.z >> op1;
        b >> s.b.x >> s.b.y >> s.b.z >> op2;
        if (std::string(op1) != "moveto" || std::string(op2) != "lineto" || lines[i + 2] != "0 setgray" ||
            lines[i + 3] != "2 setlinewidth stroke")
            f.wellFormed = false;
        f.segments.push_back(s);
    }
    if ((lines.size() - 14) % 4 != 0)
        f.wellFormed = false;
    return f;
}

WSketchPoint Rolled(PointKind kind, float x, float y, float z, MPoint3 roll)
{
    WSketchPoint p = Pt(kind, x, y, z);
    p.Roll = roll;
    return p;
}

WSketchPoint Bezier(float x, float y, float z, MPoint3 handleIn)
{
    WSketchPoint p = Pt(Curve, x, y, z);
    p.HandleIn = handleIn;
    return p;
}

class TrackStructureTest : public SketchTest
{
protected:
    void SetUp() override
    {
        SketchTest::SetUp();
        settings.MaxLinesPerCurve = 100;
        settings.Smooth = 0;
        settings.TreeType = 0;
        folder = MakeTestFolder("track");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        RandomSeed = 1234;
    }

    std::vector<WSketchPoint> Samples(int32_t maxPieces, int32_t smooth)
    {
        // The number returned, not the size of out, says how many samples are valid, so just the
        // first n are copied.
        MVector<WSketchPoint> out;
        int32_t n = SampleTrackPath(sketch, maxPieces, smooth, out);
        return {out.begin(), out.begin() + n};
    }

    // A track of lines through at(0) .. at(points - 1), each point rolled
    // level across the way the track goes there.
    bool SetTrack(int points, MPoint3 (*at)(int))
    {
        if (!sketch.EnsureCapacity(points))
            return false;
        sketch.PointCount = 0;
        for (int i = 0; i < points; ++i) {
            WSketchPoint p = Pt(i == 0 ? Move : Line, 0, 0);
            p.Position = p.HandleIn = p.HandleOut = at(i);
            // The direction at a point is taken from its neighbours, so at() is also called with
            // points, one past the last, and must give a sensible position there. The roll (d.z,
            // 0, -d.x) is level and at right angles to it, and path cross roll then has y = d.x *
            // d.x + d.z * d.z, so the track is upright wherever it moves sideways. For d = (1, 0,
            // 0) the roll is (0, 0, -1).
            MPoint3 d = at(i + 1) - at(i > 0 ? i - 1 : i);
            p.Roll = {d.z, 0.0f, -d.x};
            Normalise3(p.Roll);
            sketch.Points[sketch.PointCount++] = p;
        }
        return true;
    }

    std::string P(const char* name) const { return folder + "/" + name; }
    bool WriteAll(WTrackStructure& record)
    {
        return WriteTrackStructure(sketch, record, MString::FromUtf8(P("S.eps")), MString::FromUtf8(P("F.eps")),
                                   MString::FromUtf8(P("T.eps")), MString::FromUtf8(P("L.eps")));
    }

    WSettings settings;
    std::string folder;
};

TEST_F(TrackStructureTest, PiecesPerSegment)
{
    struct Case
    {
        const char* what;
        std::vector<WSketchPoint> points;
        int32_t maxPieces;
        int32_t samples; // after the Move sample
    };
    const MPoint3 up{0, 1, 0};
    // A line gets one piece for 2 units of length, at least one and at most maxPieces: 10 gives 5,
    // 1.5 gives 1, and 500 would give 250 but is held at 100. With no pieces allowed a long line
    // yields no sample, not even its end. A short curve gets 8 pieces even where 5 are allowed,
    // while the long curve obeys the limit.
    const std::vector<Case> cases = {
        {"line of 10", {Pt(Move, 0, 0), Pt(Line, 10, 0)}, 100, 5},
        {"line of 1.5", {Pt(Move, 0, 0), Pt(Line, 1.5f, 0)}, 100, 1},
        {"line of 500", {Pt(Move, 0, 0), Pt(Line, 500, 0)}, 100, 100},
        {"line of length 0", {Pt(Move, 3, 3), Pt(Line, 3, 3)}, 100, 1},
        {"long line, no pieces allowed", {Pt(Move, 0, 0), Pt(Line, 50, 0)}, 0, 0},
        {"short curve", {Pt(Move, 0, 0), Bezier(4, 0, 0, {4, 3, 0})}, 100, 8},
        {"long curve, 5 allowed", {Pt(Move, 0, 0), Bezier(80, 0, 0, {80, 30, 0})}, 5, 5},
        {"curve of about 10, 5 allowed", {Pt(Move, 0, 0), Bezier(8, 0, 0, {8, 3, 0})}, 5, 8},
        {"straight curve counts as a line", {Pt(Move, 0, 0), Bezier(10, 0, 0, {9.5f, 0, 0})}, 100, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sketch.EnsureCapacity(int32_t(c.points.size())));
        sketch.PointCount = 0;
        for (WSketchPoint p : c.points) {
            p.Roll = up;
            sketch.Points[sketch.PointCount++] = p;
        }
        // The straight curve's out-handle sits just off its start.
        if (std::string(c.what).find("straight") != std::string::npos)
            sketch.Points[0].HandleOut = {0.5f, 0, 0};
        else if (sketch.Points[1].Kind == Curve)
            sketch.Points[0].HandleOut = {0, 3, 0};
        std::vector<WSketchPoint> s = Samples(c.maxPieces, 0);
        ASSERT_EQ(int32_t(s.size()), c.samples + 1);
        EXPECT_EQ(s[0].Kind, Move);
        for (size_t k = 1; k < s.size(); ++k)
            EXPECT_EQ(s[k].Kind, Line);
        if (c.samples > 0) {
            EXPECT_TRUE(s.back().Position == sketch.Points[1].Position) << "the last piece ends on the point exactly";
        }
    }
}

TEST_F(TrackStructureTest, LineSamplesAndRollAreInterpolated)
{
    Load({Rolled(Move, 0, 7, 0, {0, 0, 1}), Rolled(Line, 6, 7, -8, {1, 0, 1})});
    std::vector<WSketchPoint> s = Samples(100, 0);
    ASSERT_EQ(s.size(), 6u);
    // The line is 10 long, from the steps 6 and -8, and so has 5 pieces of 1.2 in x and -1.6 in z.
    // The roll is interpolated the same way and not normalised: its x grows by 0.2 a piece while z
    // stays exactly 1.
    for (int k = 1; k <= 5; ++k) {
        EXPECT_FLOAT_EQ(s[k].Position.x, 1.2f * k);
        EXPECT_EQ(s[k].Position.y, 7.0f) << "an equal coordinate is copied";
        EXPECT_FLOAT_EQ(s[k].Position.z, -1.6f * k);
        EXPECT_FLOAT_EQ(s[k].Roll.x, 0.2f * k);
        EXPECT_EQ(s[k].Roll.z, 1.0f);
    }
}

TEST_F(TrackStructureTest, SmoothingKeepsOpenEndsAndClosedCurvesClosed)
{
    // Open: a bend; the ends stay, the middle moves to the average.
    Load({Pt(Move, 0, 0), Pt(Line, 2, 0), Pt(Line, 2, 2)});
    std::vector<WSketchPoint> raw = Samples(100, 0);
    ASSERT_EQ(raw.size(), 3u);
    // Both lines are 2 long and give one piece each, so the samples are the three points. One pass
    // puts the middle at the mean of itself and its neighbours: x = (0 + 2 + 2) / 3 and y = (0 + 0
    // + 2) / 3.
    std::vector<WSketchPoint> once = Samples(100, 1);
    EXPECT_TRUE(once[0].Position == raw[0].Position);
    EXPECT_TRUE(once[2].Position == raw[2].Position);
    EXPECT_FLOAT_EQ(once[1].Position.x, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(once[1].Position.y, 2.0f / 3.0f);

    // Closed: a square; its first sample moves by its neighbours and the
    // last one follows it.
    Load({Pt(Move, 0, 0), Pt(Line, 2, 0), Pt(Line, 2, 2), Pt(Line, 0, 2), Pt(Line, 0, 0)});
    std::vector<WSketchPoint> closed = Samples(100, 3);
    ASSERT_EQ(closed.size(), 5u);
    EXPECT_TRUE(closed[0].Position == closed[4].Position);
    // The first sample's neighbours are (2, 0) and, around the closure, (0, 2), so its mean is
    // (2/3, 2/3). The last sample repeats the first and is passed over as a neighbour; counting it
    // would pull the mean back towards the corner.
    std::vector<WSketchPoint> firstPass = Samples(100, 1);
    EXPECT_FLOAT_EQ(firstPass[0].Position.x, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(firstPass[0].Position.y, 2.0f / 3.0f);
    EXPECT_FALSE(closed[0].Position == firstPass[0].Position) << "every pass smooths again";
}

TEST_F(TrackStructureTest, LevelTrackGetsVerticalSupportsEveryElevenSamples)
{
    const MPoint3 roll{0, 0, -1};
    Load({Rolled(Move, 0, 50, 0, roll), Rolled(Line, 200, 50, 0, roll)});
    WTrackStructure record;
    ASSERT_TRUE(WriteAll(record));
    EXPECT_FLOAT_EQ(record.Length, 200.0f);
    EXPECT_FLOAT_EQ(record.BaseLevel, 44.5f);

    StructureFile s = ReadStructure(P("S.eps"));
    EXPECT_TRUE(s.wellFormed);
    // The box is the track's own bounds grown by 10 on each side: x 0 to 200 and y 50 to 50.
    EXPECT_EQ(s.box, "%%BoundingBox: -10 40 210 60");
    // Supports at samples 1, 12, 23, ..., 89 (x = 2 per sample), written in
    // the passes 0 4 8, 2 6, 1 5, 3 7.
    const std::vector<float> xs = {2, 90, 178, 46, 134, 24, 112, 68, 156};
    // A new support needs more than 10 samples since the last one, counted from -10 at the start,
    // which admits sample 1 first. The path has samples 0 to 100 and its last is no candidate, so
    // nothing follows sample 89. The first try takes no random shift and meets no obstacle here,
    // which makes the positions exact.
    ASSERT_EQ(s.segments.size(), xs.size());
    for (size_t k = 0; k < xs.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(s.segments[k].a.x, xs[k]);
        EXPECT_FLOAT_EQ(s.segments[k].b.x, xs[k]);
        EXPECT_FLOAT_EQ(s.segments[k].a.y, 45.0f);
        EXPECT_FLOAT_EQ(s.segments[k].b.y, 50.0f);
        EXPECT_EQ(s.segments[k].a.z, 0.0f);
    }
    StructureFile f = ReadStructure(P("F.eps"));
    EXPECT_TRUE(f.wellFormed);
    ASSERT_EQ(f.segments.size(), xs.size());
    for (size_t k = 0; k < xs.size(); ++k) {
        EXPECT_FLOAT_EQ(f.segments[k].a.x, xs[k]);
        // A foundation reaches half a unit below and above the support's foot: 45 gives 44.5 to
        // 45.5.
        EXPECT_FLOAT_EQ(f.segments[k].a.y, 44.5f);
        EXPECT_FLOAT_EQ(f.segments[k].b.y, 45.5f);
    }
}

TEST_F(TrackStructureTest, TrackUpsideDownGetsNoSupportsButTrees)
{
    const MPoint3 roll{0, 0, 1};
    Load({Rolled(Move, 0, 50, 0, roll), Rolled(Line, 200, 50, 0, roll)});
    WriteBytes(P("S.eps"), "old");
    WTrackStructure record;
    ASSERT_TRUE(WriteAll(record));
    EXPECT_EQ(ReadBytes(P("S.eps")), "old") << "an older file stays when there is nothing to write";
    EXPECT_FALSE(std::filesystem::exists(P("F.eps")));

    // 200 wide, 0 deep: 120 candidates on the area widened by 200 each side.
    StructureFile trunks = ReadStructure(P("T.eps")), leaves = ReadStructure(P("L.eps"));
    EXPECT_TRUE(trunks.wellFormed);
    EXPECT_TRUE(leaves.wellFormed);
    ASSERT_GE(trunks.segments.size(), 1u);
    EXPECT_LE(trunks.segments.size(), 120u);
    ASSERT_EQ(leaves.segments.size(), trunks.segments.size());
    for (size_t k = 0; k < trunks.segments.size(); ++k) {
        SCOPED_TRACE(k);
        const Seg& t = trunks.segments[k];
        const Seg& l = leaves.segments[k];
        // The foot is at the base level, 50 - 5 - 0.5. The trunk adds 5 to 20 and the leaves 20 to
        // 40 more; the slack on the lower bounds allows for rounding.
        EXPECT_FLOAT_EQ(t.a.y, 44.5f);
        EXPECT_TRUE(t.a.x == t.b.x && t.a.z == t.b.z && l.a.x == t.a.x && l.b.z == t.a.z);
        EXPECT_EQ(l.a.y, t.b.y);
        EXPECT_GE(t.b.y - t.a.y, 5.0f - 1e-4f);
        EXPECT_LT(t.b.y - t.a.y, 20.0f);
        EXPECT_GE(l.b.y - l.a.y, 20.0f - 1e-4f);
        EXPECT_LT(l.b.y - l.a.y, 40.0f);
        EXPECT_GE(t.a.x, -200.0f);
        EXPECT_LE(t.a.x, 400.0f);
        EXPECT_GE(t.a.z, -200.0f);
        EXPECT_LE(t.a.z, 200.0f);
        // Each tree spans y = 50: its distance to the track is the distance
        // of (x, z) from the track's ground line x 0..200 at z 0.
        const float dx = std::max({0.0f, -t.a.x, t.a.x - 200.0f});
        EXPECT_GE(std::sqrt(dx * dx + t.a.z * t.a.z), 20.0f - 1e-3f);
    }
    EXPECT_EQ(record.TreeCount, 0) << "no tree model chosen";
}

TEST_F(TrackStructureTest, TreeRecordsAndTheCornerTree)
{
    settings.TreeType = 2;
    const MPoint3 roll{0, 0, 1};
    Load({Rolled(Move, 0, 50, 0, roll), Rolled(Line, 200, 50, 0, roll)});
    WTrackStructure record;
    ASSERT_TRUE(WriteAll(record));
    StructureFile leaves = ReadStructure(P("L.eps"));
    ASSERT_EQ(size_t(record.TreeCount), leaves.segments.size());
    for (int32_t i = 0; i < record.TreeCount; ++i) {
        const WTreePlacement& t = record.Trees[i];
        EXPECT_EQ(t.Y, record.BaseLevel);
        // The recorded height runs from the base level to the top of the leaves, trunk included,
        // so it lies between 5 + 20 = 25 and 20 + 40 = 60. Records and leaf segments are in the
        // same order.
        EXPECT_FLOAT_EQ(t.Height, leaves.segments[size_t(i)].b.y - record.BaseLevel);
        EXPECT_GE(t.Height, 25.0f - 1e-4f);
        EXPECT_LT(t.Height, 60.0f);
    }

    // Width and depth 0: M = 20 and 40 x 40 x 0.0005 < 1, so no trees at all.
    Load({Rolled(Move, 0, 50, 0, roll), Rolled(Line, 0, 80, 0, roll)});
    WTrackStructure none;
    WriteAll(none);
    EXPECT_EQ(none.TreeCount, 0);

    // 12 wide: 40 x 52 x 0.0005 gives one candidate, the last one, which
    // stands untested at the corner of the area (20 beyond the box).
    Load({Rolled(Move, 0, 50, 0, roll), Rolled(Line, 12, 50, 0, roll)});
    WTrackStructure corner;
    ASSERT_TRUE(WriteAll(corner));
    ASSERT_EQ(corner.TreeCount, 1);
    EXPECT_EQ(corner.Trees[0].X, -20.0f);
    EXPECT_EQ(corner.Trees[0].Z, -20.0f);
    EXPECT_EQ(ReadStructure(P("T.eps")).segments.size(), 1u);
}

TEST_F(TrackStructureTest, LoopTrackSupportsStandOnTheGroundAndClearTheTrack)
{
    // Run-in, a vertical loop of four Bezier quarters (radius 40, centre at
    // x 100, y 50), run-out; roll points across the track in z, so the loop's
    // top half is upside down.
    const MPoint3 roll{0, 0, -1};
    // Handles of 0.5523 times the radius make a cubic Bezier follow a quarter circle closely; for
    // radius 40 that is about 22.1.
    const float k = 40.0f * 0.5523f;
    auto bez = [&](float x, float y, MPoint3 in, MPoint3 out) {
        WSketchPoint p = Rolled(Curve, x, y, 0, roll);
        p.HandleIn = in;
        p.HandleOut = out;
        return p;
    };
    WSketchPoint start = Rolled(Move, 0, 10, 0, roll);
    WSketchPoint entry = Rolled(Line, 100, 10, 0, roll);
    entry.HandleOut = {100 + k, 10, 0};
    Load({start, entry, bez(140, 50, {140, 50 - k, 0}, {140, 50 + k, 0}), bez(100, 90, {100 + k, 90, 0}, {100 - k, 90, 0}),
          bez(60, 50, {60, 50 + k, 0}, {60, 50 - k, 0}), bez(100, 10, {100 - k, 10, 0}, {100, 10, 0}),
          Rolled(Line, 220, 10, 0, roll)});
    WTrackStructure record;
    ASSERT_TRUE(WriteAll(record));
    EXPECT_EQ(record.BaseLevel, 4.5f);
    // The run-in and run-out add up to 220 and the loop to a circle of radius 40, about 251.
    // Straight pieces cut across the bends and measure slightly short, hence the factor 0.98.
    EXPECT_GT(record.Length, 220.0f + 2.0f * 3.14159f * 40.0f * 0.98f);

    StructureFile s = ReadStructure(P("S.eps")), f = ReadStructure(P("F.eps"));
    EXPECT_TRUE(s.wellFormed);
    EXPECT_EQ(s.box, "%%BoundingBox: -10 0 230 100");
    EXPECT_EQ(f.box, s.box);
    ASSERT_GE(s.segments.size(), 10u);
    ASSERT_EQ(f.segments.size(), s.segments.size());
    for (size_t i = 0; i < s.segments.size(); ++i) {
        SCOPED_TRACE(i);
        const Seg& sup = s.segments[i];
        EXPECT_NEAR(sup.a.y, 5.0f, 1e-3f) << "the foot stands on the ground";
        EXPECT_LE(sup.b.y, 50.0f + 1e-3f) << "no support under the upside-down half";
        // At most 20 of lean and 99 / 4 of random shift.
        EXPECT_LE(std::fabs(sup.a.x - sup.b.x), 20.0f + 24.75f);
        EXPECT_FLOAT_EQ(f.segments[i].a.x, sup.a.x);
        EXPECT_FLOAT_EQ(f.segments[i].a.y, sup.a.y - 0.5f);
        EXPECT_FLOAT_EQ(f.segments[i].b.y, sup.a.y + 0.5f);
        for (size_t j = 0; j < i; ++j)
            EXPECT_GE(SegmentDistance3(sup.a, sup.b, s.segments[j].a, s.segments[j].b), 8.0f - 1e-3f);
    }
}

TEST_F(TrackStructureTest, MeasuringOnlyAndEmptySketch)
{
    WTrackStructure record;
    // A value that no calculation here would give, so it can be seen whether a call touches the
    // field.
    record.BaseLevel = 3.0f;
    EXPECT_FALSE(WriteTrackStructure(sketch, record, MString(), MString(), MString(), MString()));
    EXPECT_EQ(record.Length, 0.0f);

    Load({Pt(Move, 0, 50), Pt(Line, 200, 50)});
    settings.TreeType = 1;
    // With four default paths the call just measures: it sets the length and succeeds, but places
    // no trees even though a tree model is chosen, and keeps the caller's base level.
    EXPECT_TRUE(WriteTrackStructure(sketch, record, MString(), MString(), MString(), MString()));
    EXPECT_FLOAT_EQ(record.Length, 200.0f);
    EXPECT_EQ(record.BaseLevel, 3.0f) << "only the files' computation sets the base level";
    EXPECT_EQ(record.TreeCount, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    Load({Pt(Move, 5, 5), Pt(Line, 5, 5)});
    EXPECT_FALSE(WriteAll(record)) << "a path of length 0";
}

TEST_F(TrackStructureTest, SameSketchTwiceGivesOtherDrawsButTheSameMeasures)
{
    const MPoint3 roll{0, 0, 1};
    Load({Rolled(Move, 0, 50, 0, roll), Rolled(Line, 200, 50, 0, roll)});
    WTrackStructure a, b;
    ASSERT_TRUE(WriteAll(a));
    std::string first = ReadBytes(P("T.eps"));
    ASSERT_TRUE(WriteAll(b));
    EXPECT_EQ(a.Length, b.Length);
    EXPECT_EQ(a.BaseLevel, b.BaseLevel);
    // WriteTrackStructure does not reseed by itself; the second call goes on from where the first
    // left RandomSeed. Setting 1234 again, as SetUp did, brings back the first call's trees.
    EXPECT_NE(ReadBytes(P("T.eps")), first);
    RandomSeed = 1234;
    WTrackStructure c;
    ASSERT_TRUE(WriteAll(c));
    EXPECT_EQ(ReadBytes(P("T.eps")), first) << "the same seed gives the same trees";
}

TEST_F(TrackStructureTest, GridLookupGivesTheFullScansStructure)
{
    // A helix (supports only under its lowest turn, the others search and
    // fail), a meander with hills among its trees,, and a long flat zigzag
    // with pieces of 100 units (pieces across many cells).
    struct Track
    {
        const char* what;
        int points;
        int32_t maxPieces;
        MPoint3 (*at)(int);
    };
    const Track tracks[] = {
        {"helix", 600, 100,
         [](int i) {
             const float a = float(i) * 0.0628318f;
             return MPoint3{30.0f * std::cos(a), 20.0f + float(i) * 0.12f, 30.0f * std::sin(a)};
         }},
        {"meander", 300, 100,
         [](int i) {
             const float t = float(i) * 0.01f;
             return MPoint3{float(i) * 6.0f, 40.0f + 25.0f * std::sin(t * 7.0f), 300.0f * std::sin(t * 3.0f)};
         }},
        {"zigzag", 12, 5,
         [](int i) { return MPoint3{float(i % 2) * 500.0f, 30.0f + float(i) * 2.0f, float(i) * 15.0f}; }},
    };
    for (const Track& t : tracks) {
        SCOPED_TRACE(t.what);
        settings.MaxLinesPerCurve = t.maxPieces;
        settings.Smooth = 2;
        settings.TreeType = 1;
        ASSERT_TRUE(SetTrack(t.points, t.at));
        std::string files[2][4];
        for (int pass = 0; pass < 2; ++pass) {
            // The first pass looks up near pieces through the index and the second scans them all.
            // Both start from the same seed, so one different answer to a clearance test would
            // shift the later draws and show up in the files.
            UseTrackIndex = pass == 0;
            RandomSeed = 77;
            WTrackStructure record;
            ASSERT_TRUE(WriteAll(record));
            int k = 0;
            for (const char* name : {"S.eps", "F.eps", "T.eps", "L.eps"})
                files[pass][k++] = std::filesystem::exists(P(name)) ? ReadBytes(P(name)) : "";
            // A pass with nothing to write leaves an existing file alone, so the first pass's
            // files must go or they could be taken for the second's.
            for (const char* name : {"S.eps", "F.eps", "T.eps", "L.eps"})
                std::filesystem::remove(P(name));
        }
        UseTrackIndex = true;
        // Two empty results would also compare equal, so each track has to give supports and trees
        // at least with the index.
        EXPECT_FALSE(files[0][0].empty());
        EXPECT_FALSE(files[0][2].empty());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(files[0][k], files[1][k]) << k;
    }
}

// The supports and trees computed the plain way, straight from the rules:
// every clearance test scans every track piece and every support placed so
// far. What happened along the way is counted, so a table of tracks can show
// that it met each branch of the search.
struct PlainStructure
{
    std::vector<Seg> supports, trees; // trees: foot to leaves top
    std::vector<float> trunkTops;
    uint32_t seedAfter = 0;
    int turnedDownBySupport = 0, replaced = 0, givenUp = 0, treesTurnedDownBySupport = 0;
};

// Supports come first and trees after, since the trees have to keep clear of the supports. The
// order of the draws is part of the result: one draw more or fewer changes each position after it
// and the final seed. The input must be the sampled and smoothed path, not the sketch's points.
PlainStructure PlaceThePlainWay(const std::vector<WSketchPoint>& s, const BoundingBox& box)
{
    PlainStructure out;
    const int count = int(s.size());
    // The last sample takes no part in the search for the lowest point, just as it gets no
    // support.
    float lowest = s[0].Position.y;
    for (int i = 1; i <= count - 2; ++i)
        lowest = std::min(lowest, s[i].Position.y);
    const float ground = lowest - 5.0f, base = ground - 0.5f;
    // With skip at 6 the pieces up to six from sample i are ignored, because a support ends on the
    // track and would always be too near to them. A negative skip tests all pieces, as the trees
    // need. Writing the test as not (distance >= d) makes a distance that is not a number count as
    // too near.
    auto nearTrack = [&](const MPoint3& a, const MPoint3& b, int i, int skip, float d) {
        for (int l = 0; l + 1 < count; ++l)
            if ((skip < 0 || std::abs(l - i) > skip) &&
                !(SegmentDistance3(a, b, s[size_t(l)].Position, s[size_t(l) + 1].Position) >= d))
                return true;
        return false;
    };
    auto nearSupport = [&](const MPoint3& a, const MPoint3& b, float d) {
        for (const Seg& sup : out.supports)
            if (!(SegmentDistance3(a, b, sup.a, sup.b) >= d))
                return true;
        return false;
    };
    auto sign = [](float v) { return (v > 0.0f) - (v < 0.0f); };
    // Starts far enough back for sample 1 to pass the spacing test: 1 - (-10) = 11.
    int last = -10;
    for (int i = 1; count >= 3 && i <= count - 2; ++i) {
        const MPoint3 p = s[size_t(i)].Position, before = s[size_t(i) - 1].Position;
        // A sample is a candidate when it is 11 or more past the last support, or where the slope
        // changes sign, as on a hilltop or where level track starts to climb. When no support is
        // placed, last stays as it was, so after a long gap the very next sample is tried.
        if (!(i - last > 10 || sign(p.y - before.y) != sign(s[size_t(i) + 1].Position.y - p.y)))
            continue;
        MPoint3 up = Cross3(p - before, s[size_t(i)].Roll);
        Normalise3(up);
        // Leaves out track that is upside down or on its side. It also keeps a zero or a value
        // that is not a number out of the division by up.y.
        if (!(up.y > 0.0f))
            continue;
        // f is the distance to go against up until the ground is reached, so p.y - up.y * f is the
        // ground level. Just the sideways parts are clamped, so a support held at 20 is steeper
        // than the track's bank but its foot still stands on the ground.
        const float f = (p.y - ground) / up.y;
        const MPoint3 baseFoot{p.x - std::clamp(up.x * f, -20.0f, 20.0f), p.y - up.y * f,
                               p.z - std::clamp(up.z * f, -20.0f, 20.0f)};
        bool placed = false;
        for (int n = 0; n < 100 && !placed; ++n) {
            MPoint3 foot = baseFoot;
            // The first try draws nothing, so a support that fits at once leaves the seed
            // unchanged. Try n shifts the foot by up to n / 4 each way, x drawn before z: 0.25 on
            // the second try, 24.75 on the last.
            if (n >= 1) {
                foot.x += RandomFloat(-n / 4.0f, n / 4.0f);
                foot.z += RandomFloat(-n / 4.0f, n / 4.0f);
            }
            if (nearTrack(foot, p, i, 6, 8.0f))
                continue;
            if (nearSupport(foot, p, 8.0f)) {
                ++out.turnedDownBySupport;
                continue;
            }
            // Within 10 samples of the last support this can only be a change of slope, and the
            // new support takes the old one's place. It was still tested against the one it
            // replaces, so it must stand at least 8 from it.
            if (i - last <= 10 && !out.supports.empty()) {
                out.supports.back() = Seg{foot, p};
                ++out.replaced;
            } else {
                out.supports.push_back(Seg{foot, p});
            }
            last = i;
            placed = true;
        }
        out.givenUp += placed ? 0 : 1;
    }

    // The area is the track's box widened by m, twice the larger half-width. A side of length 0
    // counts as 10, so a vertical line still gets m = 20. The count is the area times 0.0005, cut
    // to a whole number: a track 200 by 0 has m = 200 and 400 x 600 x 0.0005 = 120 candidates.
    // Below 1 there are no trees, and 1000 is the most.
    float hx = (box.MaxX - box.MinX) * 0.5f, hz = (box.MaxZ - box.MinZ) * 0.5f;
    hx = hx > 0.0f ? hx : 10.0f;
    hz = hz > 0.0f ? hz : 10.0f;
    const float m = 2.0f * std::max(hx, hz);
    const float wanted = (2.0f * m + (box.MaxZ - box.MinZ)) * (2.0f * m + (box.MaxX - box.MinX)) * 0.0005f;
    const int n = wanted < 1.0f ? 0 : wanted >= 1000.0f ? 1000 : int(wanted);
    for (int k = 0; k < n; ++k) {
        // Trunk, leaves, z and x are drawn in this order for each candidate, before any test, so a
        // rejected tree uses up as many draws as one that stands.
        const float t = float(RandomInt(10000)) * 15.0f * 0.0001f + 5.0f + base;
        const float l = t + 20.0f + 20.0f * float(RandomInt(10000)) * 0.0001f;
        float z = RandomFloat(box.MinZ - m, box.MaxZ + m);
        float x = RandomFloat(box.MinX - m, box.MaxX + m);
        // The last candidate goes to the corner of the area untested when no other tree stood, so
        // a count of 1 or more always gives a tree. Its own draws for x and z are made and then
        // dropped.
        if (k == n - 1 && out.trees.empty()) {
            x = box.MinX - m;
            z = box.MinZ - m;
        } else {
            const MPoint3 foot{x, base, z}, top{x, l, z};
            if (nearTrack(foot, top, 0, -1, 20.0f))
                continue;
            if (nearSupport(foot, top, 20.0f)) {
                ++out.treesTurnedDownBySupport;
                continue;
            }
        }
        out.trees.push_back(Seg{{x, base, z}, {x, l, z}});
        out.trunkTops.push_back(t);
    }
    out.seedAfter = RandomSeed;
    return out;
}

// The numbers of a structure file's segments as written ("x y z"), in file order.
std::vector<std::string> SegmentTexts(const std::string& path)
{
    std::vector<std::string> texts;
    if (!std::filesystem::exists(path))
        return texts;
    std::istringstream in(ReadBytes(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        for (const char* op : {" moveto", " lineto"}) {
            const size_t at = line.find(op);
            if (at != std::string::npos && at + std::strlen(op) == line.size())
                texts.push_back(line.substr(0, at));
        }
    }
    return texts;
}

// Formats through MString::FromFloat, so expected points can be compared with the file's text and
// need no tolerance.
std::string PointText(const MPoint3& p)
{
    return MString::FromFloat(p.x).ToUtf8() + " " + MString::FromFloat(p.y).ToUtf8() + " " +
           MString::FromFloat(p.z).ToUtf8();
}

TEST_F(TrackStructureTest, IndexedSearchPlacesWhatThePlainScanPlaces)
{
    struct Track
    {
        const char* what;
        int points;
        MPoint3 (*at)(int);
    };
    const Track tracks[] = {
        // Hills close together: slope changes just behind a support move it
        // or are turned down by it.
        {"hilly meander", 400,
         [](int i) {
             const float t = float(i) * 0.02f;
             return MPoint3{float(i) * 4.0f, 40.0f + 12.0f * std::sin(t * 9.0f), 250.0f * std::sin(t)};
         }},
        // Turns stacked 6 apart: most supports meet the turn below and give up.
        {"helix", 500,
         [](int i) {
             const float a = float(i) * 0.0628318f;
             return MPoint3{30.0f * std::cos(a), 20.0f + float(i) * 0.06f, 30.0f * std::sin(a)};
         }},
        // Two laps of one ring a few units apart, with a rise: supports of the
        // second lap stand among those of the first.
        {"two laps", 720,
         [](int i) {
             const float a = float(i) * 0.0174533f, r = 200.0f + (i >= 360 ? 9.0f : 0.0f);
             return MPoint3{r * std::cos(a), 30.0f + 20.0f * std::sin(a * 3.0f), r * std::sin(a)};
         }},
        // Tall and far from the origin: supports over many cells, in cells
        // with negative numbers.
        {"tall, far out", 300,
         [](int i) {
             const float t = float(i) * 0.03f;
             return MPoint3{-90000.0f + float(i) * 5.0f, 300.0f + 200.0f * std::sin(t),
                            -70000.0f + 60.0f * std::cos(t)};
         }},
    };
    int turnedDownBySupport = 0, replaced = 0, givenUp = 0, treesTurnedDownBySupport = 0;
    for (const Track& t : tracks) {
        ASSERT_TRUE(SetTrack(t.points, t.at));
        for (int32_t smooth : {0, 3}) {
            for (uint32_t seed : {1u, 4242u, 900001u}) {
                SCOPED_TRACE(std::string(t.what) + ", smooth " + std::to_string(smooth) + ", seed " +
                             std::to_string(seed));
                settings.Smooth = smooth;
                settings.TreeType = 1;
                RandomSeed = seed;
                // The plain run needs the samples the writer will use: the 100 pieces SetUp chose
                // and the same smoothing. It runs first and moves the seed on, so the seed is set
                // again before WriteAll.
                const PlainStructure plain = PlaceThePlainWay(Samples(100, smooth), sketch.GetBounds());
                turnedDownBySupport += plain.turnedDownBySupport;
                replaced += plain.replaced;
                givenUp += plain.givenUp;
                treesTurnedDownBySupport += plain.treesTurnedDownBySupport;

                for (const char* name : {"S.eps", "F.eps", "T.eps", "L.eps"})
                    std::filesystem::remove(P(name));
                RandomSeed = seed;
                WTrackStructure record;
                ASSERT_TRUE(WriteAll(record));
                EXPECT_EQ(uint32_t(RandomSeed), plain.seedAfter) << "the same draws, no more, no fewer";

                // Structure: passes 0 4 8..., 2 6..., 1 5..., 3 7...
                std::vector<std::string> expected;
                // The file holds the supports in four interleaved passes, not in the order they
                // were placed: ten supports come out as 0 4 8, 2 6, 1 5 9, 3 7.
                for (int start : {0, 2, 1, 3})
                    for (size_t i = size_t(start); i < plain.supports.size(); i += 4) {
                        expected.push_back(PointText(plain.supports[i].a));
                        expected.push_back(PointText(plain.supports[i].b));
                    }
                EXPECT_EQ(SegmentTexts(P("S.eps")), expected);
                std::vector<std::string> trunks, leaves;
                for (size_t k = 0; k < plain.trees.size(); ++k) {
                    const Seg& tree = plain.trees[k];
                    const MPoint3 trunkTop{tree.a.x, plain.trunkTops[k], tree.a.z};
                    trunks.push_back(PointText(tree.a));
                    trunks.push_back(PointText(trunkTop));
                    leaves.push_back(PointText(trunkTop));
                    leaves.push_back(PointText(tree.b));
                }
                EXPECT_EQ(SegmentTexts(P("T.eps")), trunks);
                EXPECT_EQ(SegmentTexts(P("L.eps")), leaves);
                ASSERT_EQ(size_t(record.TreeCount), plain.trees.size());
            }
        }
    }
    // The table reaches every branch of the search.
    EXPECT_GT(turnedDownBySupport, 0);
    EXPECT_GT(replaced, 0);
    EXPECT_GT(givenUp, 0);
    EXPECT_GT(treesTurnedDownBySupport, 0);
}

TEST_F(TrackStructureTest, BankedTrackLeansItsSupportsAtMostTwentyAcross)
{
    // Banked so that up = (0, 0.4, 1.8) normalised: the foot would lie 22.5
    // across in z; it is held at 20.
    const MPoint3 roll{0, 0.9f, -0.2f};
    // A step of 2 along x crossed with the roll gives (0, 0.4, 1.8). Going down 5 to the ground
    // would carry the foot 5 x 1.8 / 0.4 = 22.5 across.
    Load({Rolled(Move, 0, 50, 0, roll), Rolled(Line, 100, 50, 0, roll)});
    WTrackStructure record;
    ASSERT_TRUE(WriteAll(record));
    StructureFile s = ReadStructure(P("S.eps"));
    ASSERT_FALSE(s.segments.empty());
    for (const Seg& sup : s.segments) {
        EXPECT_FLOAT_EQ(sup.a.z, -20.0f);
        // An unchanged x shows that the first try, the one without a random shift, was taken.
        EXPECT_FLOAT_EQ(sup.a.x, sup.b.x);
        EXPECT_NEAR(sup.a.y, 45.0f, 1e-4f) << "the foot still stands on the ground";
        EXPECT_EQ(sup.b.z, 0.0f);
    }
}

TEST_F(TrackStructureTest, SampleWithoutRoomIsLeftOut)
{
    const MPoint3 roll{0, 0, -1};
    Load({Rolled(Move, 0, 50, 0, roll), Rolled(Line, 10, 50, 0, roll)});
    MMemory::FailAfter(0); // the first sample finds no room
    WTrackStructure record;
    EXPECT_TRUE(WriteAll(record));
    // Switched off before the checks, so that they can get memory themselves.
    MMemory::FailAfter(-1);
    // The path is measured from the first sample that was stored. Without the one at 0 it runs
    // from 2 to 10, which is 8, and the call still reports success.
    EXPECT_FLOAT_EQ(record.Length, 8.0f) << "the samples at 2, 4, 6, 8 and 10 remain";
    EXPECT_NE(FakePlatform::Get().DebugText().find("MVector: out of memory exception"), std::string::npos);
}

} // namespace
