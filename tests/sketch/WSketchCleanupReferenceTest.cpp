// The clean-up's passes run in linear time; here they are checked against a
// plain transcription of the rules, which removes one point at a time and
// compares every curve with every later one, on many small random sketches
// built to hit repeats, straight runs, copies and tolerance edges.

#include "tests/sketch/SketchFixture.h"

#include <cstring>
#include <random>

namespace {

// What a run must leave behind: the surviving points, the debug lines in order, and the value
// Cleanup returns.
struct Result
{
    std::vector<WSketchPoint> points;
    std::vector<std::u16string> lines;
    bool ok;
};

// Field by field and bit for bit (so a NaN matches itself), never the whole
// record: its padding bytes hold whatever the memory held before.
bool SameBits(const WSketchPoint& a, const WSketchPoint& b)
{
    // Bits also tell +0 from -0, which == does not. A new field of the record must be added here.
    const MPoint3* const fa[] = {&a.Position, &a.HandleIn, &a.HandleOut, &a.Roll};
    const MPoint3* const fb[] = {&b.Position, &b.HandleIn, &b.HandleOut, &b.Roll};
    for (int i = 0; i < 4; ++i)
        if (std::memcmp(fa[i], fb[i], sizeof(MPoint3)) != 0)
            return false;
    return a.Align == b.Align && a.Kind == b.Kind;
}

// Later points move down by n, so callers look at the same index again after an erase.
void Erase(std::vector<WSketchPoint>& p, size_t i, size_t n = 1)
{
    p.erase(p.begin() + std::ptrdiff_t(i), p.begin() + std::ptrdiff_t(i + n));
}

// The start counts too, so the result is at least 1: kinds MLLML give 3 from index 0 and 2 from
// index 3.
size_t CurveLength(const std::vector<WSketchPoint>& p, size_t start)
{
    size_t j = start + 1;
    while (j < p.size() && p[j].Kind != Move)
        ++j;
    return j - start;
}

void EmptyCurves(std::vector<WSketchPoint>& p, std::vector<std::u16string>& lines)
{
    // Written as j + 1 because size() - 1 would wrap on an empty vector. j stays after an erase,
    // so MMML loses two points and gives two lines.
    for (size_t j = 0; j + 1 < p.size();) {
        if (p[j].Kind == Move && p[j + 1].Kind == Move) {
            Erase(p, j);
            lines.push_back(u"Curve deleted with no points\n");
        } else {
            ++j;
        }
    }
}

// Steps 1 to 3 are taken from the sketch itself (they remove nothing); the
// passes that remove points are transcribed one removal at a time.
Result Reference(WSketch& sketch, std::vector<WSketchPoint> input)
{
    sketch.PointCount = 0;
    sketch.EnsureCapacity(int32_t(input.size()));
    for (const WSketchPoint& q : input)
        sketch.Points[sketch.PointCount++] = q;
    std::vector<WSketchPoint>& p = input;
    if (!p.empty())
        sketch.Points[0].Kind = Move;
    if (p.size() >= 2 && sketch.Points[int32_t(p.size()) - 1].Kind == Move)
        sketch.Points[int32_t(p.size()) - 1].Kind = Line;
    for (int32_t i = 0; i < sketch.PointCount; ++i) {
        MMatrix f = sketch.Points[i].GetFrame(false, false);
        // Without its translation the frame turns {1, 0, 0} into its own x axis, a direction and
        // not a position.
        f.m[12] = f.m[13] = f.m[14] = 0.0f;
        sketch.Points[i].Roll = f.Transform({1, 0, 0});
    }
    for (int32_t i = 0; i < sketch.PointCount; ++i) {
        int32_t t = sketch.ClosingTwin(i);
        if (t >= 0 && t != i)
            sketch.Points[t].CopyAllButKind(sketch.Points[i]);
    }
    p.assign(sketch.Points.begin(), sketch.Points.begin() + sketch.PointCount);

    std::vector<std::u16string> lines;
    // Only a sketch of one point can still end in a Move here, since the last point of a longer
    // one was made a Line above.
    if (!p.empty() && p.back().Kind == Move)
        p.pop_back();
    EmptyCurves(p, lines);
    int changed = 0;
    // This runs before repeats are removed, so a flat Curve that also repeats its predecessor is
    // counted here and then erased below.
    for (size_t k = 1; k < p.size(); ++k)
        if (p[k].Kind == Curve && IsNearZero(DistanceToLine3(p[k - 1].Position, p[k].Position, p[k - 1].HandleOut)) &&
            IsNearZero(DistanceToLine3(p[k - 1].Position, p[k].Position, p[k].HandleIn))) {
            p[k].Kind = Line;
            ++changed;
        }
    for (size_t j = 1; j < p.size();) {
        if ((p[j].Kind == Line || p[j].Kind == Curve) && Coincide3(p[j].Position, p[j - 1].Position))
            Erase(p, j);
        else
            ++j;
    }
    int unnecessary = 0;
    // With equal rolls and x = 0, 10, 20, 35: at l = 2 the point at 10 goes, l stays 2, and the
    // triple 0, 20, 35 then loses 20.
    for (size_t l = 2; l < p.size();) {
        size_t m = l - 1;
        if (p[m].Kind == Line && p[l].Kind == Line &&
            IsNearZero(DistanceToLine3(p[l - 2].Position, p[l].Position, p[m].Position)) &&
            Coincide3(p[m].Roll, p[l].Roll)) {
            Erase(p, m);
            ++unnecessary;
            l = std::max<size_t>(l - 1, 2); // the triple that now ends at the former point l
        } else {
            ++l;
        }
    }
    for (size_t k = 0; k < p.size(); ++k) {
        if (p[k].Kind != Move)
            continue;
        const size_t length = CurveLength(p, k);
        for (size_t b = k + 1; b < p.size();) {
            if (p[b].Kind != Move) {
                ++b;
                continue;
            }
            // Without the test for equal lengths, ML would match the first two points of MLL.
            bool same = b + length <= p.size() && CurveLength(p, b) == length;
            for (size_t i = 0; same && i < length; ++i)
                same = p[k + i].Kind == p[b + i].Kind && Coincide3(p[k + i].Position, p[b + i].Position);
            if (same) {
                Erase(p, b, length);
                lines.push_back(u"Duplicate curve with " + std::u16string(MString::FromInt(int32_t(length)).View()) +
                                u" points deleted\n");
                b = k + 1; // compared again with all later curves
            } else {
                ++b;
            }
        }
    }
    // Erased repeats can leave a Move directly before another Move, so a second sweep is needed;
    // its lines come after those for duplicates.
    EmptyCurves(p, lines);
    if (!p.empty() && p.back().Kind == Move)
        p.pop_back();
    // Points are reported before curves, although the curves were changed first.
    if (unnecessary > 0)
        lines.push_back(std::u16string(MString::FromInt(unnecessary).View()) + u" unnecessary points deleted!\n");
    if (changed > 0)
        lines.push_back(std::u16string(MString::FromInt(changed).View()) + u" unnecessary curves changed into lines\n");
    const bool ok = p.size() > 1;
    if (!ok)
        p.clear();
    return {p, lines, ok};
}

TEST_F(SketchTest, CleanupMatchesTheRulesOnRandomSketches)
{
    std::mt19937 random(20261219);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Pairs that coincide across the edges of the unit and of the 1/64 grids,
    // and points near those edges that do not coincide.
    const float coordinates[] = {0.0f, 1.0f, 2.0f, 0.5f, 0.5f + 0.00003f, 0.5f - 0.00003f,
                                 0.0078125f, 0.0078125f + 0.00003f, 0.0078125f - 0.00003f, 0.0078125f + 0.0002f};
    const MPoint3 rolls[] = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}};

    for (int round = 0; round < 3300; ++round) {
        std::vector<WSketchPoint> in;
        // The last rounds: many short curves from a few places, so that a
        // curve has more earlier ones to be told apart from than are
        // compared one by one.
        const bool crowded = round >= 3000;
        const int n = crowded ? 300 + pick(200) : 1 + pick(24);
        // Some sketches of few long curves, whose many coordinates near cell
        // edges make the clean-up look curves up by their first point.
        const int odds = crowded ? 5 : pick(3) == 0 ? 80 : 10;
        for (int i = 0; i < n; ++i) {
            const int k = pick(odds) < 2 ? 0 : 2 + pick(8);
            WSketchPoint p = Pt(k < 2 ? Move : k < 7 ? Line : Curve, coordinates[pick(10)],
                                pick(2) ? coordinates[pick(3)] : coordinates[6 + pick(4)]);
            if (pick(3) == 0 && !in.empty())
                p = in[size_t(pick(int(in.size())))]; // copies and repeats
            if (pick(2) == 0) {
                p.HandleIn = p.Position + MPoint3{0.3f, float(pick(3)) * 0.2f, 0};
                p.HandleOut = p.Position + MPoint3{-0.3f, float(pick(3)) * -0.2f, 0};
            }
            p.Roll = rolls[pick(4)];
            in.push_back(p);
        }
        // Now and then a whole copy of the sketch behind itself.
        if (pick(4) == 0) {
            const size_t m = in.size();
            // Now and then moved by less than the tolerance, so that the
            // copy's points may lie across a cell edge from the original's.
            const bool nudged = pick(2) == 0;
            for (size_t i = 0; i < m; ++i) {
                in.push_back(in[i]);
                if (nudged) {
                    in.back().Position.x += pick(2) ? 0.00004f : -0.00004f;
                    in.back().Position.y += pick(2) ? 0.00004f : -0.00004f;
                }
            }
            in[m].Kind = Move;
        }

        WSketch& s = sketch;
        Result expected = Reference(s, in);

        FakePlatform::Get().debugLines.clear();
        s.PointCount = 0;
        ASSERT_TRUE(s.EnsureCapacity(int32_t(in.size())));
        for (const WSketchPoint& q : in)
            s.Points[s.PointCount++] = q;
        const bool ok = s.Cleanup();

        SCOPED_TRACE(testing::Message() << "round " << round << ", " << in.size() << " points");
        ASSERT_EQ(ok, expected.ok);
        ASSERT_EQ(size_t(s.PointCount), expected.points.size());
        for (size_t i = 0; i < expected.points.size(); ++i)
            ASSERT_TRUE(SameBits(s.Points[int32_t(i)], expected.points[i])) << "point " << i;
        ASSERT_EQ(FakePlatform::Get().debugLines, expected.lines);
    }
}

} // namespace
