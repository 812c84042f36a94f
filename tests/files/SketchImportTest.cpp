#include "files/SketchImport.h"

#include "common/MParallel.h"
#include "files/SketchEps.h"
#include "sketch/WElement.h"
#include "sketch/WElementGeometry.h"
#include "sketch/WNotify.h"
#include "sketch/WSettings.h"
#include "tests/sketch/SketchFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

class SketchImportTest : public SketchTest
{
protected:
    void SetUp() override
    {
        SketchTest::SetUp();
        folder = MakeTestFolder("import");
    }

    MString PathOf(const std::string& name) const { return MString::FromUtf8(folder + "/" + name); }

    // The bytes reach the disk unchanged, so a test decides the encoding and line ends. The name
    // matters too, since its extension picks the format.
    bool LoadText(const std::string& name, const std::string& bytes)
    {
        WriteBytes(folder + "/" + name, bytes);
        return LoadSketchFile(sketch, PathOf(name));
    }

    int Curves() const
    {
        int n = 0;
        for (int32_t i = 0; i < sketch.PointCount; ++i)
            n += sketch.Points[i].Kind == Move;
        return n;
    }

    // Checks each message's style on the way. The list grows until it is cleared, so a test that
    // loads several files clears it before each one to see just that file's messages.
    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> out;
        for (const auto& m : FakePlatform::Get().messages) {
            EXPECT_EQ(m.style, MessageStyle::Error);
            out.push_back(MString(m.text.c_str()).ToUtf8());
        }
        return out;
    }

    // One undo level with nothing to undo: the history holds the imported sketch as its starting
    // state, so Undo can't go back behind the import.
    void ExpectImportedSketchIsClean()
    {
        EXPECT_EQ(sketch.Modified, 0);
        EXPECT_EQ(history.UndoLevels, 1);
        EXPECT_EQ(history.RedoLevels, 0);
        EXPECT_FALSE(history.CanUndo());
    }

    WSettings settings;
    WElement element;
    std::string folder;
};

// The do-while makes the three checks one statement. p and q are evaluated once per coordinate, so
// they should have no side effects. A braced MPoint3 has to stand in parentheses, because the
// preprocessor would split it at its commas.
#define EXPECT_NEAR3(p, q, tol)                                                                                        \
    do {                                                                                                               \
        EXPECT_NEAR((p).x, (q).x, (tol));                                                                              \
        EXPECT_NEAR((p).y, (q).y, (tol));                                                                              \
        EXPECT_NEAR((p).z, (q).z, (tol));                                                                              \
    } while (0)

// Appends a curve point whose segment starts with the previous point's
// out-handle set to out.
void AddCurve(WSketch& s, MPoint3 out, MPoint3 in, MPoint3 at)
{
    ASSERT_TRUE(s.EnsureCapacity(s.PointCount + 1));
    // Needs a point before it: index PointCount - 1 is not valid in an empty sketch, so AddMove
    // comes first.
    s.Points[s.PointCount - 1].HandleOut = out;
    WSketchPoint p = Pt(Curve, at.x, at.y, at.z);
    p.HandleIn = in;
    // The out-handle is the in-handle mirrored in the point: at x = 40 with an in-handle at 30 it
    // is 2 * 40 - 30 = 50. A following AddCurve replaces it.
    p.HandleOut = at * 2.0f - in;
    s.Points[s.PointCount++] = p;
}

void AddMove(WSketch& s, MPoint3 at)
{
    ASSERT_TRUE(s.EnsureCapacity(s.PointCount + 1));
    s.Points[s.PointCount++] = Pt(Move, at.x, at.y, at.z);
}

TEST_F(SketchImportTest, EpsRoundTripOfLinesCurves3DAndRoll)
{
    for (bool roll : {false, true}) {
        SCOPED_TRACE(roll ? "with roll" : "without roll");
        // Built the way the import builds: straight steps through
        // AppendLinePoint, so both sides give every point the same handles.
        sketch.PointCount = 0;
        AddMove(sketch, {0, 0, 0});
        AddCurve(sketch, {10, 5, 0}, {30, 25, 5}, {40, 20, 10});
        sketch.AppendLinePoint({60.125f, -10, 20}, {});
        AddCurve(sketch, {70, -12.5f, 15}, {80, -20, 10}, {90.5f, 0, 5});
        AddMove(sketch, {100, 100, 0});
        sketch.AppendLinePoint({150, 100, 0}, {});
        sketch.AppendLinePoint({150, 150, -3.25f}, {});
        // Ends where the second curve began, so that one is closed while the first is open; the
        // two get their start's in-handle in different ways.
        AddCurve(sketch, {160, 160, 0}, {90, 140, 0}, {100, 100, 0});
        ASSERT_TRUE(FinishSketchImport(sketch, false, false));
        settings.SaveRoll = roll;
        // Both off, or the load would move and scale the points and they could not be compared
        // directly.
        settings.SaveCentre = false;
        settings.SaveNormalizeSize = false;
        settings.MaxLinesPerCurve = 37;
        ASSERT_TRUE(SaveSketchEps(sketch, PathOf("Round.eps")));
        const std::vector<WSketchPoint> saved = Current();

        ASSERT_TRUE(LoadSketchFile(sketch, PathOf("Round.eps")));
        ASSERT_EQ(size_t(sketch.PointCount), saved.size());
        for (size_t i = 0; i < saved.size(); ++i) {
            SCOPED_TRACE("point " + std::to_string(i));
            const WSketchPoint& a = saved[i];
            const WSketchPoint& b = sketch.Points[int32_t(i)];
            EXPECT_EQ(a.Kind, b.Kind);
            EXPECT_NEAR3(a.Position, b.Position, 1e-5);
            // The file holds handles for cubics alone, the first of them being the previous
            // point's out-handle. Point 0 is a Move, so i - 1 stays valid.
            if (a.Kind == Curve) {
                EXPECT_NEAR3(a.HandleIn, b.HandleIn, 1e-5);
                EXPECT_NEAR3(saved[i - 1].HandleOut, sketch.Points[int32_t(i) - 1].HandleOut, 1e-5);
            }
            EXPECT_NEAR3(a.Roll, b.Roll, 1e-5);
        }
        EXPECT_FALSE(settings.SaveCentre);
        EXPECT_FALSE(settings.SaveNormalizeSize);
        EXPECT_EQ(settings.MaxLinesPerCurve, 37);
        // No header line tells of roll, so the load has to see it from the body, where a lineto
        // has six numbers with roll and two or three without.
        EXPECT_EQ(settings.SaveRoll, roll);
        EXPECT_FALSE(settings.SaveSolid);
        ExpectImportedSketchIsClean();
    }
}

TEST_F(SketchImportTest, SolidRoundTripKeepsSolidAndTheClosedCurve)
{
    Load({Pt(Move, 0, 0), Pt(Line, 100, 0), Pt(Line, 100, 100), Pt(Line, 0, 100), Pt(Line, 0, 0)});
    settings.SaveSolid = true;
    ASSERT_TRUE(SaveSketchEps(sketch, PathOf("Solid.eps")));
    settings.SaveSolid = false;
    ASSERT_TRUE(LoadSketchFile(sketch, PathOf("Solid.eps")));
    EXPECT_TRUE(settings.SaveSolid);
    EXPECT_EQ(Kinds(), "MLLLL");
    // Centre and Normalize size were on: the square comes back centred at
    // the origin with its largest extent 200.
    EXPECT_POINT3(sketch.Points[0].Position, -100, -100, 0);
    // Centring takes 100 to 50, and the extent of 100 is doubled to 200, so the corner lands at
    // 100.
    EXPECT_POINT3(sketch.Points[2].Position, 100, 100, 0);
    EXPECT_EQ(sketch.ClosingTwin(0), 4);
}

TEST_F(SketchImportTest, EpsSubpathsAndCubicsThatReturn)
{
    ASSERT_TRUE(LoadText("Two.eps", "%%Glimmerquay Centre N\n%%Glimmerquay Scale N\n"
                                    "0 0 moveto\n10 0 lineto\n10 10 lineto\n"
                                    "50 50 moveto\n60 60 70 40 50 50 curveto\n60 50 lineto\n"));
    // Two curves, each from its own start; the cubic that returns to its
    // start is left out.
    EXPECT_EQ(Kinds(), "MLLML");
    EXPECT_POINT3(sketch.Points[2].Position, 10, 10, 0);
    EXPECT_POINT3(sketch.Points[4].Position, 60, 50, 0);
    ExpectImportedSketchIsClean();
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
}

TEST_F(SketchImportTest, ClosepathOnlySubpathCanBeSavedAsSolid)
{
    // Other producers close by closepath alone; the import must give a
    // closed curve, which a Solid save accepts.
    ASSERT_TRUE(LoadText("Closed.eps", "0 0 moveto\n50 0 lineto\n50 50 lineto\nclosepath\nfill\n"));
    // Two lineto give two lines; closepath adds the third, back to the start, as point 3.
    EXPECT_EQ(Kinds(), "MLLL");
    EXPECT_EQ(sketch.ClosingTwin(0), 3);
    EXPECT_TRUE(settings.SaveSolid);
    EXPECT_TRUE(SaveSketchEps(sketch, PathOf("Closed.eps")));
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
}

TEST_F(SketchImportTest, ExtensionsAndUnreadableFiles)
{
    // The same bytes load as Mixed.Eps, so Square.txt below is refused for its extension alone,
    // while a mix of upper and lower case is accepted.
    const std::string square = "%%Glimmerquay Centre N\n%%Glimmerquay Scale N\n0 0 moveto\n9 0 lineto\n9 9 lineto\n";
    EXPECT_TRUE(LoadText("Mixed.Eps", square));
    EXPECT_EQ(sketch.PointCount, 3);

    struct Case
    {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"Square.txt", square},                 // not an EPS or QS file
        {"Nothing.eps", "%!PS\nnewpath\n"},     // no element
        {"Dot.eps", "0 0 moveto\n0 0 lineto\n"}, // fewer than two points after the clean-up
    };
    for (const Case& c : refused) {
        FakePlatform::Get().messages.clear();
        EXPECT_FALSE(LoadText(c.name, c.bytes)) << c.name;
        EXPECT_EQ(sketch.PointCount, 0) << c.name;
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Could not open:\n\n\"" + folder + "/" + c.name + "\""});
    }
    // The emptied sketch was recorded: Undo brings the last loaded sketch back.
    EXPECT_TRUE(history.CanUndo());
}

// An open the clean-up leaves with a point or none fails, and the history
// is left as the emptying left it: its current step is the empty sketch,
// Undo brings back the sketch that was open, and Redo then brings back the
// empty sketch, never a half-opened one.
TEST_F(SketchImportTest, AFailedOpenLeavesTheEmptiedSketchAsTheCurrentStep)
{
    const std::string square = "0 0 moveto\n9 0 lineto\n9 9 lineto\n";
    struct Case
    {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"Dot.eps", "0 0 moveto\n0 0 lineto\n"},                   // one point before the clean-up
        {"Starts.eps", "3 4 moveto\n3 4 moveto\n"},                // two, one after it
        {"FarDot.eps", "%%Glimmerquay Scale N\n7 8 moveto\n"},      // centred, not sized
        {"OneMove.qs", "Quandorexis\nMove 1 2 3 0\n"},              // neither centred nor sized
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LoadText("Square.eps", square));
        std::vector<WSketchPoint> open(sketch.Points.begin(), sketch.Points.begin() + sketch.PointCount);

        EXPECT_FALSE(LoadText(c.name, c.bytes));
        EXPECT_EQ(sketch.PointCount, 0);
        EXPECT_EQ(sketch.Modified, 0);
        EXPECT_EQ(history.UndoLevels, 2);
        EXPECT_EQ(history.RedoLevels, 0);
        EXPECT_EQ(history.Slots[history.Current].PointCount, 0);
        // Recording the sketch as it stands finds nothing new.
        EXPECT_FALSE(history.Record(sketch));

        history.Undo(sketch);
        ASSERT_EQ(sketch.PointCount, int32_t(open.size()));
        for (int32_t i = 0; i < sketch.PointCount; ++i)
            EXPECT_POINT3(sketch.Points[i].Position, open[i].Position.x, open[i].Position.y, open[i].Position.z);
        EXPECT_FALSE(history.CanUndo());
        history.Redo(sketch);
        EXPECT_EQ(sketch.PointCount, 0);
        EXPECT_FALSE(history.CanRedo());
    }
}

TEST_F(SketchImportTest, HeaderKeysBecomeSaveOptions)
{
    // The file has no roll, so loading it must turn this off.
    settings.SaveRoll = true;
    ASSERT_TRUE(LoadText("Keys.eps", "%%Glimmerquay Centre N\n%%Glimmerquay Scale N\n"
                                     "%%Glimmerquay MaxLinesPerCurve 12\n30 30 moveto\n50 30 lineto\n"));
    EXPECT_FALSE(settings.SaveCentre);
    EXPECT_FALSE(settings.SaveNormalizeSize);
    EXPECT_EQ(settings.MaxLinesPerCurve, 12);
    EXPECT_FALSE(settings.SaveRoll);
    // Neither centred nor normalised.
    EXPECT_POINT3(sketch.Points[0].Position, 30, 30, 0);
    // With centring and sizing the two would be at x = -100 and x = 100.
    EXPECT_POINT3(sketch.Points[1].Position, 50, 30, 0);
}

// Encoding 1 is one byte per character without a mark, 2 is UTF-16 low byte first, 3 is UTF-16
// high byte first and 4 is UTF-8, the last three with their byte-order marks. For 1 the text must
// stay within U+00FF, because the high byte is dropped.
std::string Encode(const std::u16string& text, int encoding)
{
    std::string out;
    if (encoding == 2)
        out = "\xFF\xFE";
    if (encoding == 3)
        out = "\xFE\xFF";
    if (encoding == 4) {
        out = "\xEF\xBB\xBF";
        out += MString(text.c_str()).ToUtf8();
        return out;
    }
    for (char16_t c : text) {
        char lo = char(c & 0xFF), hi = char(c >> 8);
        if (encoding == 1)
            out.push_back(lo);
        else if (encoding == 2)
            out += std::string{lo, hi};
        else
            out += std::string{hi, lo};
    }
    return out;
}

TEST_F(SketchImportTest, ElementFilesInEveryEncoding)
{
    // The accented letters have different bytes in each of the four encodings. The text also mixes
    // in what the reader has to pass over or accept: an empty line, a Comment line, a quoted name
    // with a space and a last line that ends in LF alone.
    const std::u16string text = u"Quandorexis\tTrack r\u00E9sum\u00E9\r\n"
                                u"Move\t0\t0\t0\t0\r\n"
                                u"Element\t\"Straight line\"\t50\r\n"
                                u"\r\n"
                                u"Comment\twhatever\r\n"
                                u"Element\tTurn\t90\t30\t0\t20\n";
    for (int encoding : {1, 2, 3, 4}) {
        SCOPED_TRACE(encoding);
        // Set opposite to what an element file must leave: Centre, Normalize size and Solid off,
        // Roll on.
        settings.SaveCentre = settings.SaveNormalizeSize = settings.SaveSolid = true;
        settings.SaveRoll = false;
        ASSERT_TRUE(LoadText("Track.qs", Encode(text, encoding)));
        EXPECT_EQ(sketch.Points[0].Kind, Move);
        EXPECT_POINT3(sketch.Points[0].Position, 0, 0, 0);
        EXPECT_GT(sketch.PointCount, 3);
        // The straight line runs 50 along z from the start heading 0 degrees.
        bool foundLineEnd = false;
        for (int32_t i = 1; i < sketch.PointCount; ++i)
            foundLineEnd |= Coincide3(sketch.Points[i].Position, {0, 0, 50});
        EXPECT_TRUE(foundLineEnd);
        EXPECT_FALSE(settings.SaveCentre);
        EXPECT_FALSE(settings.SaveNormalizeSize);
        EXPECT_FALSE(settings.SaveSolid);
        EXPECT_TRUE(settings.SaveRoll);
        ExpectImportedSketchIsClean();
        EXPECT_TRUE(FakePlatform::Get().messages.empty());
    }
}

TEST_F(SketchImportTest, MoveLinesFaceTheirAngle)
{
    // Two starts: the clean-up turns the last into a line, and both keep the
    // handles and roll of their "Move" lines. "1e39" is beyond the float
    // range and reads as 0.
    ASSERT_TRUE(LoadText("Move.qs", "Quandorexis\nMove 0 1e39 0 0\nMove 10 0 0 90\n"));
    ASSERT_EQ(Kinds(), "ML");
    const WSketchPoint& a = sketch.Points[0];
    EXPECT_POINT3(a.Position, 0, 0, 0);
    // Angle 0 faces along z, so the handles lie 10 behind and 10 ahead of the point on that axis.
    // At 90 the facing is along x: around x = 10 they are at 0 and 20, and the roll turns from x
    // to -z.
    EXPECT_NEAR3(a.HandleIn, (MPoint3{0, 0, -10}), 1e-4);
    EXPECT_NEAR3(a.HandleOut, (MPoint3{0, 0, 10}), 1e-4);
    EXPECT_NEAR3(a.Roll, (MPoint3{1, 0, 0}), 1e-4);
    const WSketchPoint& b = sketch.Points[1];
    EXPECT_POINT3(b.Position, 10, 0, 0);
    EXPECT_NEAR3(b.HandleIn, (MPoint3{0, 0, 0}), 1e-4);
    EXPECT_NEAR3(b.HandleOut, (MPoint3{20, 0, 0}), 1e-4);
    EXPECT_NEAR3(b.Roll, (MPoint3{0, 0, -1}), 1e-4);
}

TEST_F(SketchImportTest, NoFileNumberBecomesAnInfinityInTheSketch)
{
    // Finite numbers near the float limit: mirrored handles (2 point -
    // handle), centring (sums of two) and sizing (differences) would
    // overflow them.
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"Far.qs", "Quandorexis\nMove\nMove 3e38\n"},
        {"FarBoth.qs", "Quandorexis\nMove -3.4e38 -3e38 0 0\nMove 3.4e38 3e38 3e38 45\n"},
        {"FarTrack.qs", "Quandorexis\nMove 3e38 0 0 0\nElement \"Straight line\" 50\nMove -3e38\nElement \"Straight line\" 50\n"},
        {"Far.eps", "%%Glimmerquay Centre N\n%%Glimmerquay Scale N\n0 0 moveto\n"
                    "3e38 3e38 -3e38 -3e38 3e38 0 curveto\n-3e38 0 lineto\n"},
        {"FarCentred.eps", "0 0 moveto\n3e38 3e38 -3e38 -3e38 3e38 0 curveto\n-3e38 -3e38 lineto\n"},
        // Sized by a curve only 8 wide while a handle lies 1e37 away: the
        // sizing carries the handle past the floats.
        {"FarHandle.eps", "% 3e38 m\r2 4 c 8 4 c c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform::Get().messages.clear();
        // These files are accepted, not refused, so the numbers have to be held within the float
        // range, which ends near 3.4e38. Mirroring a handle at -3e38 in a point at 3e38 would give
        // 9e38.
        ASSERT_TRUE(LoadText(c.name, c.text));
        ASSERT_GT(sketch.PointCount, 1);
        for (int32_t i = 0; i < sketch.PointCount; ++i) {
            const WSketchPoint& p = sketch.Points[i];
            for (const MPoint3& q : {p.Position, p.HandleIn, p.HandleOut, p.Roll})
                EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) << "point " << i;
        }
        // The bounds and a frame's sampling of the curves stay finite too.
        const BoundingBox b = sketch.GetBounds();
        for (float v : {b.MinX, b.MaxX, b.MinY, b.MaxY, b.MinZ, b.MaxZ})
            EXPECT_TRUE(std::isfinite(v));
    }
}

TEST_F(SketchImportTest, RefusedElementFiles)
{
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"lower-case product name", "quandorexis\nMove 0 0 0 0\nElement \"Straight line\" 40\n"},
        {"empty file", ""},
        {"only a start", "Quandorexis\nMove 0 0 0 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform::Get().messages.clear();
        EXPECT_FALSE(LoadText("Bad.qs", c.bytes));
        EXPECT_EQ(sketch.PointCount, 0);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Could not open:\n\n\"" + folder + "/Bad.qs\""});
    }
}

TEST_F(SketchImportTest, UnknownElementIsReportedOnceAndReadingGoesOn)
{
    ASSERT_TRUE(LoadText("Unknown.qs", "Quandorexis\nMove 0 0 0 0\nElement Warp 1 2 3 4\n"
                                       "Element \"Straight line\" 40\n"));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Unknown element \"Warp\" in:\n\n\"" + folder + "/Unknown.qs\""});
    // The unknown element adds no length: the straight line starts at the Move and ends at 40.
    EXPECT_TRUE(Coincide3(sketch.Points[sketch.PointCount - 1].Position, {0, 0, 40}));
}

TEST_F(SketchImportTest, CloseJoinsTheLastTrackToItsOwnStart)
{
    ASSERT_TRUE(LoadText("Two.qs", "Quandorexis\n"
                                   "Move 0 0 0 0\nElement Turn 180 30 0 0\n"
                                   "Move 500 0 0 0\nElement Turn 180 30 0 0\nElement \"Straight line\" 10\n"
                                   "Close\n"));
    ASSERT_EQ(Curves(), 2);
    // Ends up as the index of the last Move. The search starts at 1 because point 0 is the first
    // track's own start.
    int32_t second = 0;
    for (int32_t i = 1; i < sketch.PointCount; ++i)
        if (sketch.Points[i].Kind == Move)
            second = i;
    const int32_t last = sketch.PointCount - 1;
    EXPECT_POINT3(sketch.Points[second].Position, 500, 0, 0);
    EXPECT_TRUE(Coincide3(sketch.Points[last].Position, sketch.Points[second].Position));
    EXPECT_EQ(sketch.ClosingTwin(second), last);
    EXPECT_NE(sketch.Points[last].Kind, Move);
    // The first track is left as it was: its own ends do not meet.
    EXPECT_EQ(sketch.ClosingTwin(0), -1);
}

TEST_F(SketchImportTest, ALongElementFileIsBuiltWithoutRecordingOrFittingEachLine)
{
    int fits = 0;
    // Install puts in new hooks and returns the ones before. Installing an empty set is a way to
    // get at the current ones, which go back in with FitSketch replaced, so refreshes are still
    // recorded.
    WNotify::Hooks hooks = WNotify::Install({});
    hooks.FitSketch = [&] { ++fits; };
    WNotify::Install(hooks);

    std::string text = "Quandorexis\nMove 0 0 0 0\n";
    for (int i = 0; i < 2000; ++i)
        text += i % 2 ? "Element \"Straight line\" 10\n" : "Element Turn 90 30 0 0\n";
    ASSERT_TRUE(LoadText("Long.qs", text));
    EXPECT_GT(sketch.PointCount, 2000);
    ExpectImportedSketchIsClean();
    EXPECT_EQ(fits, 0);
    // A refresh or two for the finished sketch, not three for every line.
    EXPECT_LT(refreshes.size(), 10u);

    // The shell's hooks and the history are back in place afterwards.
    WNotify::FitSketch();
    EXPECT_EQ(fits, 1);
    EXPECT_EQ(sketch.Undo, &history);
    // An element added directly takes the normal path: it fits the view and records an edit, so
    // the load has left neither switched off.
    element.AddElement(0, 40, 0, 0, 0);
    EXPECT_EQ(fits, 2);
    EXPECT_GT(history.UndoLevels, 1);
}

TEST_F(SketchImportTest, AnElementFileBuildsAtMostAMillionPoints)
{
    // Each line asks for MaxElementPoints points (2500 whole turns).
    std::string text = "Quandorexis\nMove 0 0 0 0\n";
    for (int i = 0; i < 150; ++i)
        text += "Element Turn 899000 30 0 0\n";
    text += "Element \"Straight line\" 10\n";
    ASSERT_TRUE(LoadText("Huge.qs", text));
    // Reaching the limit ends the building, not the load: the file still succeeds. The upper bound
    // leaves room for one more full element, since the limit may be passed by the element that
    // reaches it.
    EXPECT_GE(sketch.PointCount, MaxElementFilePoints / 2);
    EXPECT_LE(sketch.PointCount, MaxElementFilePoints + MaxElementPoints);
    ExpectImportedSketchIsClean();
}

TEST_F(SketchImportTest, FinishSketchImportCompletesHandlesAndRestartsTheHistory)
{
    // An open curve: the start's in-handle mirrors its out-handle; a closed
    // curve: the start takes the closing point's in-handle.
    Load({Pt(Move, 0, 0), Pt(Line, 10, 0), Pt(Move, 20, 0), Pt(Curve, 30, 10), Pt(Line, 20, 0)});
    sketch.Points[0].HandleOut = {3, 0, 0};
    sketch.Points[2].HandleOut = {25, -5, 0};
    sketch.Points[3].HandleIn = {28, 6, 0};
    sketch.Points[3].HandleOut = {32, 14, 0};
    sketch.Points[4].HandleIn = {24, 4, 0};
    // Two edits give the history something to drop; without them the check for a single level at
    // the end would prove little.
    sketch.RecordEdit();
    sketch.RecordEdit();
    ASSERT_TRUE(FinishSketchImport(sketch, false, false));
    EXPECT_POINT3(sketch.Points[0].HandleIn, -3, 0, 0);
    EXPECT_POINT3(sketch.Points[2].HandleIn, 24, 4, 0);
    // The start's handles are at -3 and 3 around 0. Point 3 lies at 30 10 with handles at offsets
    // -2 -4 and 2 4, equal and opposite, so they are in line too.
    EXPECT_EQ(sketch.Points[0].Align, 1); // handles on one line through the point
    EXPECT_EQ(sketch.Points[3].Align, 1);
    ExpectImportedSketchIsClean();
}

// A large file's open passes run in ranges on a few threads; the sketch, the
// reports and the history are those of one pass in order, bit for bit. The
// file has what every pass looks at: closed curves, far numbers tamed at the
// float limit, flat curves, repeated and straight-run points, and copies.
TEST_F(SketchImportTest, ALargeFileOpensInRangesAsInOnePass)
{
    std::mt19937 random(20270103);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const char* const numbers[] = {"0", "1", "2", "0.5", "0.50003", "-0", "7.25", "-1"};
    std::string text = "%!PS-Adobe-3.0 EPSF-3.0\n%%Glimmerquay Centre N\n%%Glimmerquay Scale N\n";
    std::string curve;
    auto number = [&]() {
        if (pick(3000) == 0)
            return std::string(pick(2) ? "3e38 " : "-3.4e38 ") + std::to_string(pick(400)) + " ";
        return std::string(numbers[pick(8)]) + " " + std::to_string(pick(400)) + " ";
    };
    while (text.size() < (6u << 20)) {
        if (pick(8) == 0 && !curve.empty()) {
            text += curve; // a copy of the curve before
            continue;
        }
        const std::string start = number();
        curve = start + "moveto\n";
        const int n = 2 + pick(30);
        for (int i = 0; i < n; ++i) {
            if (pick(3) == 0)
                curve += number() + number() + number() + "curveto\n";
            else
                curve += number() + "lineto\n";
        }
        if (pick(3) == 0)
            curve += start + "lineto\n"; // closed onto its start
        curve += "stroke\n";
        text += curve;
    }
    WriteBytes(folder + "/Large.eps", text);

    auto open = [&](int ranges, std::vector<WSketchPoint>& points, std::vector<std::u16string>& lines) {
        const int before = MParallel::MaxRanges.exchange(ranges);
        FakePlatform::Get().debugLines.clear();
        const bool ok = LoadSketchFile(sketch, PathOf("Large.eps"));
        MParallel::MaxRanges = before;
        points = Current();
        lines = FakePlatform::Get().debugLines;
        return ok;
    };
    std::vector<WSketchPoint> expected, points;
    std::vector<std::u16string> expectedLines, lines;
    ASSERT_TRUE(open(1, expected, expectedLines));
    ASSERT_GT(expected.size(), 200000u);
    ASSERT_FALSE(expectedLines.empty()); // the clean-up had things to report
    for (int ranges : {3, 8}) {
        ASSERT_TRUE(open(ranges, points, lines));
        ASSERT_EQ(points.size(), expected.size()) << ranges << " ranges";
        for (size_t i = 0; i < expected.size(); ++i) {
            const WSketchPoint &a = points[i], &b = expected[i];
            ASSERT_TRUE(std::memcmp(&a.Position, &b.Position, sizeof(MPoint3) * 4) == 0 && a.Align == b.Align &&
                        a.Kind == b.Kind)
                << ranges << " ranges, point " << i;
        }
        EXPECT_EQ(lines, expectedLines) << ranges << " ranges";
        ExpectImportedSketchIsClean();
        ASSERT_EQ(history.Slots[history.Current].PointCount, int32_t(expected.size()));
    }
}

} // namespace
