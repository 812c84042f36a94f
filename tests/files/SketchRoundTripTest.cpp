// Sketches as users draw them, saved as EPS and opened again: everything the
// file carries must come back, within the six decimals of the number texts.

#include "files/SketchEps.h"
#include "files/SketchImport.h"

#include "sketch/WSettings.h"
#include "tests/sketch/SketchFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One drawn point: a Line or Move point at its position, or a Curve point
// with the segment's two control points (the previous point's out-handle and
// this point's in-handle). Out-handles of curve points mirror the in-handle.
struct Drawn
{
    PointKind kind;
    MPoint3 at;
    MPoint3 out{}; // Curve: the previous point's out-handle
    MPoint3 in{};  // Curve: this point's in-handle
};

struct RoundTrip
{
    const char* what;
    std::vector<Drawn> points;
    bool solid;
    bool roll;
};

Drawn M(float x, float y, float z = 0) { return {Move, {x, y, z}}; }
Drawn L(float x, float y, float z = 0) { return {Line, {x, y, z}}; }
Drawn C(MPoint3 out, MPoint3 in, MPoint3 at) { return {Curve, at, out, in}; }

const RoundTrip Cases[] = {
    {"open polyline", {M(0, 0), L(40, 0), L(40, 30), L(75.5f, -12.25f)}, false, false},
    {"closed square, solid", {M(0, 0), L(100, 0), L(100, 100), L(0, 100), L(0, 0)}, true, false},
    {"shape with a hole, solid",
     {M(0, 0), L(100, 0), L(100, 100), L(0, 100), L(0, 0), M(30, 30), C({40, 20, 0}, {60, 20, 0}, {70, 30}),
      L(50, 70), L(30, 30)},
     true,
     false},
    {"open Bezier curve",
     {M(0, 0), C({10, 20, 0}, {30, 40, 0}, {50, 30}), C({70, 20, 0}, {90, 0, 0}, {100, -20})},
     false,
     false},
    // The first handle of each segment retracted onto its start: what other
    // producers and a freshly drawn corner give.
    {"retracted first handles",
     {M(0, 0), C({0, 0, 0}, {30, 40, 0}, {50, 30}), C({50, 30, 0}, {90, 10, 0}, {100, -20})},
     false,
     false},
    {"closed Bezier loop, solid",
     {M(0, 0), C({20, -20, 0}, {80, -20, 0}, {100, 0}), C({120, 20, 0}, {120, 80, 0}, {100, 100}),
      C({80, 120, 0}, {-20, 80, 0}, {0, 0})},
     true,
     false},
    {"several curves, lines and Beziers",
     {M(0, 0), L(40, 0), L(40, 30), M(100, 100), C({120, 100, 0}, {150, 130, 0}, {150, 150}), L(100, 160),
      L(100, 100), M(-50, 20), C({-40, 40, 0}, {-20, 40, 0}, {-10, 20})},
     false,
     false},
    {"fractional coordinates",
     {M(1.0f / 3, -2.0f / 7), L(1234.5678f, 0.125f), C({1300.25f, 10, 0}, {1400, 99.999f, 0}, {1500.0625f, -0.5f}),
      L(-1e-3f, 7e-4f)},
     false,
     false},
    {"3D path",
     {M(0, 0, 0), L(50, 0, 10), C({70, 5, 20}, {90, 40, 35}, {100, 60, 30}), L(80, 90, -12.5f),
      C({60, 100, -20}, {10, 60, 5}, {0, 0, 0})},
     false,
     false},
    {"3D path with roll",
     {M(0, 0, 0), L(50, 0, 10), C({70, 5, 20}, {90, 40, 35}, {100, 60, 30}), L(80, 90, -12.5f), M(0, 200, 5),
      L(60, 200, 5), L(60, 260, 25)},
     false,
     true},
    {"closed 3D loop with roll",
     {M(0, 0, 0), C({30, -20, 5}, {70, -20, 15}, {100, 0, 20}), C({130, 20, 25}, {100, 80, 10}, {60, 90, 0}),
      C({20, 100, -10}, {-30, 30, -5}, {0, 0, 0})},
     false,
     true},
    {"flat sketch with roll", {M(0, 0), L(40, 0), C({60, 0, 0}, {80, 20, 0}, {80, 40}), L(0, 40), L(0, 0)}, false, true},
};

class SketchRoundTripTest : public SketchTest
{
protected:
    void Draw(const std::vector<Drawn>& points)
    {
        ASSERT_TRUE(sketch.EnsureCapacity(int32_t(points.size())));
        sketch.PointCount = 0;
        for (const Drawn& d : points) {
            // A straight step carries no handles in the file: drawn with the
            // handles every straight step gets, so that the frames (and with
            // them the clean-up's roll vectors) are the same on both sides.
            if (d.kind == Line && sketch.PointCount > 0) {
                sketch.AppendLinePoint(d.at, {});
                continue;
            }
            WSketchPoint p = Pt(d.kind, d.at.x, d.at.y, d.at.z);
            if (d.kind == Curve) {
                sketch.Points[sketch.PointCount - 1].HandleOut = d.out;
                p.HandleIn = d.in;
                p.HandleOut = d.at * 2.0f - d.in;
            }
            sketch.Points[sketch.PointCount++] = p;
        }
        for (int32_t i = 0; i < sketch.PointCount; ++i) {
            WSketchPoint& p = sketch.Points[i];
            if (p.Kind == Move)
                p.HandleIn = p.Position * 2.0f - p.HandleOut;
        }
    }

    WSettings settings;
};

void ExpectNear(const MPoint3& a, const MPoint3& b, const std::string& what)
{
    // Six decimals, and the float's own precision for large values.
    auto tolerance = [](float v) { return 1e-6 + std::abs(v) * 1e-7; };
    EXPECT_NEAR(a.x, b.x, tolerance(a.x)) << what;
    EXPECT_NEAR(a.y, b.y, tolerance(a.y)) << what;
    EXPECT_NEAR(a.z, b.z, tolerance(a.z)) << what;
}

TEST_F(SketchRoundTripTest, DrawnSketchesComeBackAsSaved)
{
    for (const RoundTrip& c : Cases) {
        SCOPED_TRACE(c.what);
        Draw(c.points);
        settings.SaveSolid = c.solid;
        settings.SaveRoll = c.roll;
        settings.SaveCentre = false;
        settings.SaveNormalizeSize = false;
        settings.MaxLinesPerCurve = 25;
        const MString path = MString::FromUtf8(MakeTestFolder("roundtrip") + "/Drawn.eps");
        ASSERT_TRUE(SaveSketchEps(sketch, path));
        const std::vector<WSketchPoint> saved = Current();
        std::vector<int32_t> twins;
        for (int32_t i = 0; i < sketch.PointCount; ++i)
            twins.push_back(sketch.ClosingTwin(i));
        const std::string kinds = Kinds();

        settings.SaveSolid = !c.solid;
        settings.SaveRoll = !c.roll;
        settings.MaxLinesPerCurve = 100;
        ASSERT_TRUE(LoadSketchFile(sketch, path));
        EXPECT_TRUE(FakePlatform::Get().messages.empty());
        ASSERT_EQ(Kinds(), kinds);
        for (int32_t i = 0; i < sketch.PointCount; ++i) {
            const std::string at = "point " + std::to_string(i);
            const WSketchPoint& a = saved[size_t(i)];
            const WSketchPoint& b = sketch.Points[i];
            ExpectNear(a.Position, b.Position, at);
            if (a.Kind == Curve) {
                ExpectNear(a.HandleIn, b.HandleIn, at + " in-handle");
                ExpectNear(saved[size_t(i) - 1].HandleOut, sketch.Points[i - 1].HandleOut, at + " control 1");
            }
            if (c.roll)
                ExpectNear(a.Roll, b.Roll, at + " roll");
            EXPECT_EQ(sketch.ClosingTwin(i), twins[size_t(i)]) << at;
        }
        // The file's options are the options of the next save.
        EXPECT_EQ(settings.SaveSolid, c.solid);
        EXPECT_EQ(settings.SaveRoll, c.roll);
        EXPECT_FALSE(settings.SaveCentre);
        EXPECT_FALSE(settings.SaveNormalizeSize);
        EXPECT_EQ(settings.MaxLinesPerCurve, 25);
        EXPECT_EQ(sketch.Modified, 0);
        EXPECT_FALSE(history.CanUndo());

        // Saved again, the file is the same, byte for byte.
        const std::string first = ReadBytes(path.ToUtf8());
        ASSERT_TRUE(SaveSketchEps(sketch, path));
        EXPECT_EQ(ReadBytes(path.ToUtf8()), first);
    }
}

} // namespace
