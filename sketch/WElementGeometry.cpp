/*
 * Turns an element type and its four parameters into curve points in a local frame: the element
 * starts at the origin heading +z, with y up and +x as the upright roll. One dispatcher picks a
 * builder, which checks its parameters, sizes the list, writes the points in travel order and sets
 * LeadIn, the out-handle for the point the element is attached to. Handles are stored as
 * positions, not as offsets from their point. The entry function then accepts the list only if
 * every value is finite, and otherwise leaves it empty. Moving the result to the end of the track
 * is the caller's work.
 */
#include "sketch/WElementGeometry.h"

#include "common/MMatrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Everything here is single precision, as the parameters are: the Turn's
// point count in particular depends on it (90 degrees times the float
// 0.017453292 over the float pi / 2 is exactly 1, one point; in double it
// would be a hair above 1 and give two).

namespace {

constexpr float DegreesToRadians = 0.017453292f;
constexpr float Pi = std::numbers::pi_v<float>;
constexpr float HalfPi = Pi / 2.0f;

// The handle factor of a circular arc of angle beta drawn as one cubic: the
// handle length is k(beta) x radius.
float ArcHandleFactor(float beta)
{
    // A quarter circle gives 4/3 x tan(22.5 degrees), about 0.5523, and a half circle exactly 4/3
    // in theory. The factor grows without bound as beta nears a full circle, so long arcs have to
    // be cut up first.
    return 4.0f / 3.0f * std::tan(beta / 4.0f);
}

const float QuarterArcFactor = ArcHandleFactor(HalfPi); // about 0.5523

float Sign(float t)
{
    // Zero counts as negative. The builders use the result only where the twist is not zero, so
    // that case never reaches a point.
    return t > 0.0f ? 1.0f : -1.0f;
}

MPoint3 Normalised(MPoint3 p)
{
    Normalise3(p);
    return p;
}

MPoint3 Negated(const MPoint3& p)
{
    return {-p.x, -p.y, -p.z};
}

// The level side of a direction: across it and horizontal.
MPoint3 LevelSide(MPoint3 d)
{
    Normalise3(d);
    // The heading (0, 0, 1) gives (1, 0, 0), the same roll as Across. The height of the direction
    // is dropped, so a climbing road is not banked.
    return {d.z, 0.0f, -d.x};
}

bool IsFinite(const MPoint3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Fills the element list point by point.
class ListWriter
{
public:
    ListWriter(WElementList& list, int32_t count) : list_(list)
    {
        // The whole list is sized before the first point is written. A builder must test Ok()
        // before it adds anything and must add exactly count points, since Add does not check its
        // index.
        ok_ = list_.Points.SetSize(count, false);
    }
    bool Ok() const { return ok_; }

    void Add(const MPoint3& p, const MPoint3& in, const MPoint3& out, const MPoint3& roll)
    {
        // Only the geometry is filled in. Align and Kind are set by WElement::AddElement, when it
        // moves the points to the track.
        WSketchPoint& point = list_.Points[next_++];
        point.Position = p;
        point.HandleIn = in;
        point.HandleOut = out;
        point.Roll = roll;
    }
    // Handles along z by a.
    void AddAlongZ(const MPoint3& p, float a, const MPoint3& roll)
    {
        Add(p, p - MPoint3{0.0f, 0.0f, a}, p + MPoint3{0.0f, 0.0f, a}, roll);
    }
    // Handles p - h and p + h.
    void AddThrough(const MPoint3& p, const MPoint3& h, const MPoint3& roll)
    {
        Add(p, p - h, p + h, roll);
    }

private:
    WElementList& list_;
    int32_t next_ = 0;
    bool ok_ = false;
};

// The upright roll for a track heading +z. Elements that end upright but heading back along -z use
// (-1, 0, 0) instead, because their right and left have changed places.
const MPoint3 Across{1.0f, 0.0f, 0.0f};

bool BuildStraightLine(float length, WElementList& list)
{
    // A NaN length passes this test, as it does the similar ones below; the finite check in
    // BuildElementList refuses it afterwards.
    if (length <= 0.0f)
        return false;
    ListWriter w(list, 1);
    if (!w.Ok())
        return false;
    // A length of 10 puts the end at z = 10 with its in-handle at z = 7, and the lead-in at z = 3.
    // All of them lie on one line, so the cubic is straight.
    w.AddAlongZ({0.0f, 0.0f, length}, 0.3f * length, Across);
    list.LeadIn = {0.0f, 0.0f, 0.3f * length};
    return true;
}

bool BuildLiftHill(float length, float height, WElementList& list)
{
    if (length <= 0.0f || height <= 0.0f)
        return false;
    ListWriter w(list, 1);
    if (!w.Ok())
        return false;
    // The handles are level at both ends, which makes an S-shaped climb. Length 50 and height 20
    // give an end at (0, 20, 50), its in-handle at z = 40 and the lead-in at z = 10.
    w.AddAlongZ({0.0f, height, length}, 0.2f * length, Across);
    list.LeadIn = {0.0f, 0.0f, 0.2f * length};
    return true;
}

// Pre-drop and Dive: the in-handle lies level with the end, above the start.
bool BuildDrop(float length, float height, WElementList& list)
{
    if (length <= 0.0f || height <= 0.0f)
        return false;
    ListWriter w(list, 1);
    if (!w.Ok())
        return false;
    // The handle is as long as the element, so the in-handle comes out at z = 0. With length 20
    // and height 30 it is (0, -30, 0) for an end at (0, -30, 20). Against a lead-in of only 4 this
    // makes a steep fall and a long pull-out.
    w.AddAlongZ({0.0f, -height, length}, length, Across);
    list.LeadIn = {0.0f, 0.0f, 0.2f * length};
    return true;
}

bool BuildHill(float length, float height, WElementList& list)
{
    if (length <= 0.0f)
        return false;
    ListWriter w(list, 2);
    if (!w.Ok())
        return false;
    // The height is not tested, so a negative one makes a dip. Length 100 and height 20 put the
    // top at (0, 20, 50) with level handles of 20, and the end at z = 100 with handles of 30.
    w.AddAlongZ({0.0f, height, 0.5f * length}, 0.2f * length, Across);
    w.AddAlongZ({0.0f, 0.0f, length}, 0.3f * length, Across);
    list.LeadIn = {0.0f, 0.0f, 0.3f * length};
    return true;
}

bool BuildRoadStraight(float length, float slopePercent, WElementList& list)
{
    if (length <= 0.0f)
        return false;
    ListWriter w(list, 1);
    if (!w.Ok())
        return false;
    // The length is measured horizontally: 50 at 10 percent rises by 5. The handles are 15 long
    // and follow the slope, and the lead-in does too, so the road climbs at full slope from its
    // first point.
    const float rise = length * slopePercent * 0.01f;
    const MPoint3 p{0.0f, rise, length};
    const MPoint3 h = Normalised(p) * (0.3f * length);
    w.AddThrough(p, h, LevelSide(h));
    list.LeadIn = h;
    return true;
}

// The Turn and the Road bend: a horizontal arc of radius r cut into quarter
// arcs or less, climbing evenly by rise, banking up to the slant at its middle.
bool BuildBend(bool road, float angle, float radius, float third, float slant, WElementList& list)
{
    const float alpha = angle * DegreesToRadians;
    const float sigma = slant * DegreesToRadians;
    if (radius <= 0.0f || alpha == 0.0f)
        return false;
    // The arc is built for a positive angle and mirrored point by point further down, so
    // everything up to there may take the turn as positive.
    const float turn = std::fabs(alpha);
    const float arcLength = turn * radius;
    // The third parameter is a slope in percent for a road and the rise itself for a Turn. A road
    // arc 40 long at 5 percent rises by 2.
    const float rise = road ? arcLength * third * 0.01f : third;

    const float quarters = std::ceil(turn / HalfPi);
    // Written as a negation so that NaN is refused too. It must come before the cast, because
    // converting a float outside the range of int32_t is undefined.
    if (!(quarters <= float(MaxElementPoints)))
        return false;
    int32_t n = std::max(int32_t(quarters), int32_t(1));
    // A banked bend needs a point exactly at its middle, where the slant is greatest, and so an
    // even count. A slanted 90 degree turn gets 2 points instead of 1, and a 270 degree one 4
    // instead of 3. Rounding up can pass the maximum, hence the second test below.
    if (sigma != 0.0f) {
        n = std::max(n, int32_t(2));
        if (n % 2 != 0)
            ++n;
    }
    if (n > MaxElementPoints)
        return false;

    const float beta = turn / float(n);
    const float f = ArcHandleFactor(beta) * radius;
    // An arc too small to hold a float length climbs without a handle slope
    // (f is as good as 0 then) rather than dividing by zero.
    const float v = arcLength != 0.0f ? f * rise / arcLength : 0.0f;

    ListWriter w(list, n);
    if (!w.Ok())
        return false;
    for (int32_t i = 1; i <= n; ++i) {
        const float a = float(i) / float(n);
        const float theta = a * turn;
        const float s = std::sin(theta);
        const float c = std::cos(theta);
        // A raised sine that starts and ends at 0 with no slope. With 2 points, a = 0.5 gives
        // sin(90 degrees) = 1 and b = sigma, and a = 1 gives sin(270 degrees) = -1 and b = 0, so
        // the bend ends unbanked.
        const float b = (std::sin(2.0f * Pi * a - HalfPi) + 1.0f) * sigma / 2.0f;
        MPoint3 p{radius - radius * c, a * rise, radius * s};
        MPoint3 in = p - MPoint3{f * s, v, f * c};
        MPoint3 out = p + MPoint3{f * s, i == n ? 0.0f : v, f * c};
        MPoint3 roll{c * std::cos(b), -std::sin(b), -s * std::cos(b)};
        // A negative angle mirrors the bend in x. The roll is mirrored and then negated, which
        // leaves its x as it was: it still points to the same side of the track.
        if (alpha < 0.0f) {
            p.x = -p.x;
            in.x = -in.x;
            out.x = -out.x;
            roll = {c * std::cos(b), std::sin(b), s * std::cos(b)};
        }
        w.Add(p, in, out, roll);
    }

    if (!road) {
        list.LeadIn = {0.0f, 0.0f, f};
    } else {
        // A Turn starts level, but a road starts on its slope: the lead-in is f long in the
        // direction of rise over arc length. The first branch avoids a division by zero and takes
        // the vector as it is when its length is already f.
        const float j = Length3({0.0f, rise, arcLength});
        if (j == 0.0f || j == f)
            list.LeadIn = {0.0f, rise, arcLength};
        else
            list.LeadIn = {0.0f, f * rise / j, f * arcLength / j};
    }
    return true;
}

// The Immelmann turn and the Circular loop share their handles: half circles
// without twist, quarter circles with it, moved sideways by the width.
struct LoopHandles
{
    float f;
    float d;
};

LoopHandles GetLoopHandles(float radius, float width, float twist)
{
    LoopHandles h;
    // With a twist, an extra point halves each half circle, so the shorter quarter factor applies.
    // For radius 10 the handles are about 13.33 without twist and 5.52 with it. Point counts in
    // both callers must follow the same test of twist.
    h.f = twist == 0.0f ? 4.0f / 3.0f * radius : QuarterArcFactor * radius;
    const float around = 2.0f * Pi * radius;
    const float slope = std::sqrt(around * around + width * width);
    // A radius so small that its square vanishes, with no width, has no
    // sideways part (rather than 0 / 0).
    h.d = slope != 0.0f ? h.f * width / slope : 0.0f;
    return h;
}

bool BuildImmelmannTurn(float radius, float width, float twist, WElementList& list)
{
    if (radius <= 0.0f)
        return false;
    const LoopHandles h = GetLoopHandles(radius, width, twist);
    ListWriter w(list, twist != 0.0f ? 2 : 1);
    if (!w.Ok())
        return false;
    if (twist != 0.0f)
        w.AddThrough({width / 4.0f, radius, radius}, {h.d, h.f, 0.0f}, {0.0f, 0.0f, Sign(twist)});
    const MPoint3 top{width / 2.0f, 2.0f * radius, 0.0f};
    // Half a loop uses half the width. The track arrives heading -z: the roll Across then means
    // upside down, and (-1, 0, 0) upright. Only the sign of the twist counts, as it picks the side
    // the track rolls to on the way up.
    w.Add(top, top + MPoint3{-h.d, 0.0f, h.f}, top + MPoint3{h.d, 0.0f, -h.f},
          twist != 0.0f ? MPoint3{-1.0f, 0.0f, 0.0f} : Across);
    list.LeadIn = {0.0f, 0.0f, h.f};
    return true;
}

bool BuildCircularLoop(float radius, float width, float twist, WElementList& list)
{
    if (radius <= 0.0f)
        return false;
    const LoopHandles h = GetLoopHandles(radius, width, twist);
    ListWriter w(list, twist != 0.0f ? 4 : 2);
    if (!w.Ok())
        return false;
    const MPoint3 side{0.0f, 0.0f, Sign(twist)};
    if (twist != 0.0f)
        w.AddThrough({width / 4.0f, radius, radius}, {h.d, h.f, 0.0f}, side);
    const MPoint3 top{width / 2.0f, 2.0f * radius, 0.0f};
    // The top lies at half the width and the last point at the full width, back at the starting
    // height. Radius 10 and width 4 give (2, 20, 0) and (4, 0, 0), and a twist adds (1, 10, 10)
    // and (3, 10, -10).
    w.Add(top, top + MPoint3{-h.d, 0.0f, h.f}, top + MPoint3{h.d, 0.0f, -h.f},
          twist != 0.0f ? MPoint3{-1.0f, 0.0f, 0.0f} : Across);
    if (twist != 0.0f) {
        const MPoint3 p{3.0f * width / 4.0f, radius, -radius};
        w.Add(p, p + MPoint3{-h.d, h.f, 0.0f}, p + MPoint3{h.d, -h.f, 0.0f}, side);
    }
    w.AddAlongZ({width, 0.0f, 0.0f}, h.f, Across);
    list.LeadIn = {0.0f, 0.0f, h.f};
    return true;
}

bool BuildClothoidLoop(float r1, float r2, float width, float twist, WElementList& list)
{
    if (r1 <= 0.0f || r2 <= 0.0f)
        return false;
    ListWriter w(list, 4);
    if (!w.Ok())
        return false;
    // The length of the loop: a quarter circle of r1, a half circle of r2 and another quarter of
    // r1. The width is spread over it evenly. With r1 = 20 and r2 = 10 the first point has a third
    // of the width, the top half and the third point two thirds.
    const float around = Pi * (r1 + r2);
    const float f1 = QuarterArcFactor * r1;
    const float f2 = QuarterArcFactor * r2;
    const float d1 = f1 * width / around;
    const float d2 = f2 * width / around;
    const MPoint3 side = twist != 0.0f ? MPoint3{0.0f, 0.0f, Sign(twist)} : Across;
    const MPoint3 top = twist != 0.0f ? MPoint3{-1.0f, 0.0f, 0.0f} : Across;

    const MPoint3 p0{(Pi * r1 / 2.0f) * width / around, r1, r1};
    // Where the radii meet, each handle takes the length of the arc on its own side: f1 towards
    // the r1 quarter, f2 towards the r2 half. Swapping them would distort both arcs.
    w.Add(p0, p0 - MPoint3{d1, f1, 0.0f}, p0 + MPoint3{d2, f2, 0.0f}, side);
    const MPoint3 p1{width / 2.0f, r1 + r2, r1 - r2};
    w.Add(p1, p1 + MPoint3{-d2, 0.0f, f2}, p1 + MPoint3{d2, 0.0f, -f2}, top);
    const MPoint3 p2{(Pi * r2 + Pi * r1 / 2.0f) * width / around, r1, r1 - 2.0f * r2};
    w.Add(p2, p2 + MPoint3{-d2, f2, 0.0f}, p2 + MPoint3{d1, -f1, 0.0f}, side);
    w.AddAlongZ({width, 0.0f, 2.0f * r1 - 2.0f * r2}, f1, Across);
    list.LeadIn = {0.0f, 0.0f, f1};
    return true;
}

bool BuildDiveLoop(float angle, float radius, float height, WElementList& list)
{
    const float alpha = angle * DegreesToRadians;
    if (alpha == 0.0f || radius <= 0.0f)
        return false;
    ListWriter w(list, 2);
    if (!w.Ok())
        return false;
    const float f = 4.0f / 3.0f * radius;
    // The turning point lies 2 x radius from the vertical axis through the start, in the direction
    // phi. For 90 degrees phi is 315 degrees, which puts it at about (-1.41, 1.41) x radius in x
    // and z.
    const float phi = (alpha + Pi) / 2.0f + Pi;
    const float rho = 2.0f * radius;

    const float sp = std::sin(phi);
    const float cp = std::cos(phi);
    const MPoint3 p0{rho * sp, height / 2.0f + rho, rho * cp};
    const MPoint3 roll0 = alpha < 0.0f ? Normalised(Negated(p0)) : Normalised(p0);
    w.Add(p0, p0 + MPoint3{f * cp, 0.0f, -f * sp}, p0 + MPoint3{-f * cp, 0.0f, f * sp}, roll0);

    const float sa = std::sin(alpha);
    const float ca = std::cos(alpha);
    // The element ends straight above its start, heading turned by the angle: 90 degrees leaves it
    // heading +x, with the roll (0, 0, -1) that is upright there.
    w.AddThrough({0.0f, height, 0.0f}, {f * sa, 0.0f, f * ca}, {ca, 0.0f, -sa});
    list.LeadIn = {0.0f, 0.0f, f};
    return true;
}

bool BuildTopHat(float bottom, float top, float height, WElementList& list)
{
    if (bottom <= 0.0f || top <= 0.0f || height <= 0.0f)
        return false;
    ListWriter w(list, 5);
    if (!w.Ok())
        return false;
    const float fb = QuarterArcFactor * bottom;
    const float ft = 4.0f / 3.0f * top;
    const MPoint3 up{0.0f, 1.0f, 0.0f};
    // Quarter circle, vertical line, half circle, vertical line, quarter circle. With bottom 10,
    // top 5 and height 30 the points are at y = 10, 40, 40, 10, 0 and z = 10, 10, 20, 20, 30. On
    // the way down the handle is negated, since it must point along the travel.
    w.AddThrough({0.0f, bottom, bottom}, up * fb, Across);
    w.AddThrough({0.0f, bottom + height, bottom}, up * ft, Across);
    w.AddThrough({0.0f, bottom + height, bottom + 2.0f * top}, up * -ft, Across);
    w.AddThrough({0.0f, bottom, bottom + 2.0f * top}, up * -fb, Across);
    w.AddAlongZ({0.0f, 0.0f, 2.0f * bottom + 2.0f * top}, fb, Across);
    list.LeadIn = {0.0f, 0.0f, fb};
    return true;
}

bool BuildCorkscrew(float length, float radius, float twist, WElementList& list)
{
    if (length <= 0.0f || twist == 0.0f)
        return false;
    ListWriter w(list, 4);
    if (!w.Ok())
        return false;
    float g = 0.0f;
    float f = 1.0f;
    // The handle follows the slope of a helix: g around the circle for f along the axis. Radius 10
    // and length 60 give g = 5.52 and f = 5.27. With radius 0 that would be 0 / 0, so a handle of
    // 1 along z is used and the track only rolls about its line.
    if (radius > 0.0f) {
        g = QuarterArcFactor * radius;
        f = g * length / (2.0f * Pi * radius);
    }
    const MPoint3 p0{0.0f, radius, length / 4.0f};
    const MPoint3 p2{0.0f, -radius, 3.0f * length / 4.0f};
    // The sign of the twist decides both the side the track passes on and the way the roll goes
    // round: from +x over -y, -x and +y for a positive twist, over +y, -x and -y for a negative
    // one.
    if (twist > 0.0f) {
        w.AddThrough(p0, {g, 0.0f, f}, {0.0f, -1.0f, 0.0f});
        const MPoint3 p1{radius, 0.0f, length / 2.0f};
        w.Add(p1, p1 + MPoint3{0.0f, g, -f}, p1 + MPoint3{0.0f, -g, f}, {-1.0f, 0.0f, 0.0f});
        w.AddThrough(p2, {-g, 0.0f, f}, {0.0f, 1.0f, 0.0f});
    } else {
        w.AddThrough(p0, {-g, 0.0f, f}, {0.0f, 1.0f, 0.0f});
        const MPoint3 p1{-radius, 0.0f, length / 2.0f};
        w.Add(p1, p1 + MPoint3{0.0f, g, -f}, p1 + MPoint3{0.0f, -g, f}, {-1.0f, 0.0f, 0.0f});
        w.AddThrough(p2, {g, 0.0f, f}, {0.0f, -1.0f, 0.0f});
    }
    w.AddAlongZ({0.0f, 0.0f, length}, f, Across);
    list.LeadIn = {0.0f, 0.0f, f};
    return true;
}

bool BuildCobraRoll(float radius, float angle, float width, WElementList& list)
{
    const float alpha = angle * DegreesToRadians;
    if (radius <= 0.0f || alpha == 0.0f || width == 0.0f)
        return false;
    ListWriter w(list, 6);
    if (!w.Ok())
        return false;
    const float beta = alpha / 3.0f;
    // Each side climbs in three equal arcs. Beyond half a circle per arc the factor would run off
    // towards infinity, so the handle is then simply the radius.
    const float h = std::fabs(beta) > Pi ? radius : ArcHandleFactor(std::fabs(beta)) * radius;
    const float c = width < 0.0f ? -(QuarterArcFactor * radius) : QuarterArcFactor * radius;
    const MPoint3 centre{width / 2.0f, radius, 0.0f};
    auto rollAt = [&](const MPoint3& p) {
        // The roll points to the centre for a positive width and away from it for a negative one.
        // Either way its x part is positive on the first side, in keeping with the +x roll at the
        // start. A width of 0 would leave no side to choose and is refused above.
        return width > 0.0f ? Normalised(centre - p) : Normalised(p - centre);
    };

    const float s1 = std::sin(beta), c1 = std::cos(beta);
    const float s2 = std::sin(2.0f * beta), c2 = std::cos(2.0f * beta);
    const MPoint3 h1{0.0f, h * s1, h * c1};
    const MPoint3 h2{0.0f, h * s2, h * c2};

    const MPoint3 p0{0.0f, radius - radius * c1, radius * s1};
    w.AddThrough(p0, h1, rollAt(p0));
    const MPoint3 p1{0.0f, radius - radius * c2, radius * s2};
    w.AddThrough(p1, h2, rollAt(p1));
    // The crossing from one side to the other, halfway across and heading along x. With 180
    // degrees and radius 10 it is at height 20, after points at heights 5 and 15.
    const MPoint3 p2{width / 2.0f, radius - radius * std::cos(alpha), radius * std::sin(alpha)};
    w.AddThrough(p2, {c, 0.0f, 0.0f}, rollAt(p2));
    // The second side repeats the first at x = width in reverse order. The handles are negated
    // because the same arcs are now travelled backwards.
    const MPoint3 p3{width, p1.y, p1.z};
    w.AddThrough(p3, Negated(h2), rollAt(p3));
    const MPoint3 p4{width, p0.y, p0.z};
    w.AddThrough(p4, Negated(h1), rollAt(p4));
    w.AddThrough({width, 0.0f, 0.0f}, {0.0f, 0.0f, -h}, {-1.0f, 0.0f, 0.0f});
    list.LeadIn = {0.0f, 0.0f, h};
    return true;
}

bool BuildBatwing(float radius, float width, float height, WElementList& list)
{
    if (radius <= 0.0f || width == 0.0f)
        return false;
    ListWriter w(list, 4);
    if (!w.Ok())
        return false;
    const float f = 4.0f / 3.0f * radius;
    const float y = height / 2.0f + 2.0f * radius;
    const float r2 = 2.0f * radius;
    const MPoint3 p1{width / 2.0f, height, 0.0f};
    // Radius 10, width 8 and height 12 give (-20, 26, 20), (4, 12, 0), (28, 26, 20) and the end
    // (8, 0, 0). The other branch is this one mirrored in x with the rolls also negated; a change
    // in one needs its counterpart in the other.
    if (width > 0.0f) {
        const MPoint3 p0{-r2, y, r2};
        w.AddThrough(p0, {-f, 0.0f, -f}, Normalised(p0));
        w.AddThrough(p1, {2.0f * f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
        // The roll is taken from the offset to the end point at x = width, not from the position
        // itself, so that it matches the first point's roll as a mirror image.
        w.AddThrough({r2 + width, y, r2}, {-f, 0.0f, f}, Normalised({r2, y, r2}));
    } else {
        const MPoint3 p0{r2, y, r2};
        w.AddThrough(p0, {f, 0.0f, -f}, Negated(Normalised(p0)));
        w.AddThrough(p1, {-2.0f * f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
        w.AddThrough({width - r2, y, r2}, {f, 0.0f, f}, Normalised({r2, -y, -r2}));
    }
    w.AddThrough({width, 0.0f, 0.0f}, {0.0f, 0.0f, -f}, {-1.0f, 0.0f, 0.0f});
    list.LeadIn = {0.0f, 0.0f, f};
    return true;
}

bool BuildHammerheadTurn(float length, float radius, float width, float angle, WElementList& list)
{
    if (radius <= 0.0f || width == 0.0f || length <= 0.0f)
        return false;
    ListWriter w(list, 4);
    if (!w.Ok())
        return false;
    const float across = std::fabs(width);
    const float g = QuarterArcFactor * radius;
    const float f = 4.0f * g;
    // The element is first laid out flat, with y = 0 for every point and handle. The bend below
    // relies on that, as it overwrites y.
    w.AddAlongZ({across / 2.0f - radius, 0.0f, length}, g, Normalised({1.0f, -1.0f, 0.0f}));
    w.AddThrough({across / 2.0f, 0.0f, length + radius}, {g, 0.0f, 0.0f}, {0.0f, -1.0f, -1.0f});
    w.AddThrough({radius + across / 2.0f, 0.0f, length}, {0.0f, 0.0f, -g}, Normalised({-1.0f, -1.0f, 0.0f}));
    w.AddThrough({across, 0.0f, 0.0f}, {0.0f, 0.0f, -f}, {-1.0f, 0.0f, 0.0f});

    if (width < 0.0f) {
        for (WSketchPoint& p : list.Points) {
            p.Position.x = -p.Position.x;
            p.HandleIn.x = -p.HandleIn.x;
            p.HandleOut.x = -p.HandleOut.x;
        }
        // These are the mirrored rolls, negated to keep the side of the track. They have to be in
        // place before the climb is applied, which rotates them. The last point's roll comes out
        // the same and is left alone.
        list.Points[0].Roll = {1.0f, 1.0f, 0.0f};
        list.Points[1].Roll = {0.0f, 1.0f, 1.0f};
        list.Points[2].Roll = {-1.0f, 1.0f, 0.0f};
    }

    // The climb bends the outward part onto a vertical arc of radius rho that
    // has turned by the angle at the far end (z = length + radius). A tiny
    // angle gives a radius too large for a float: the arc is then straight,
    // which is what it tends to, instead of inf - inf.
    const float alpha = angle * DegreesToRadians;
    const float rho = alpha != 0.0f ? (length + radius) / alpha : 0.0f;
    if (alpha != 0.0f && std::isfinite(rho)) {
        auto bend = [rho](MPoint3& q) {
            // The distance along z becomes an arc length. Length 40, radius 20 and 60 degrees give
            // rho = 57.3, so z = 60 turns by 60 degrees and lands at about y = 28.6, z = 49.6. The
            // angle t must be taken before z is overwritten.
            const float t = q.z / rho;
            q.y = rho - rho * std::cos(t);
            q.z = rho * std::sin(t);
        };
        // The last point is back at z = 0, where the climb has not begun, so only the first three
        // are bent. The pitch is worked out from the flat z and therefore has to come before
        // bend() changes the position.
        for (int i = 0; i < 3; ++i) {
            WSketchPoint& p = list.Points[i];
            MMatrix pitch;
            pitch.Rotation({0.0f, -p.Position.z / rho, 0.0f});
            p.Roll = pitch.Transform(p.Roll);
            bend(p.Position);
            bend(p.HandleIn);
            bend(p.HandleOut);
        }
    }
    list.LeadIn = {0.0f, 0.0f, f};
    return true;
}

bool IsFiniteList(const WElementList& list)
{
    // The lead-in is tested as well, since AddElement makes it the out-handle of an existing track
    // point.
    if (!IsFinite(list.LeadIn))
        return false;
    for (const WSketchPoint& p : list.Points)
        if (!IsFinite(p.Position) || !IsFinite(p.HandleIn) || !IsFinite(p.HandleOut) || !IsFinite(p.Roll))
            return false;
    return true;
}

bool Build(int32_t type, float p0, float p1, float p2, float p3, WElementList& list)
{
    // Each builder takes the parameters in its own order, some the radius first and others the
    // angle or length. Parameters an element does not use are ignored.
    switch (type) {
    case ElementStraightLine: return BuildStraightLine(p0, list);
    case ElementLiftHill: return BuildLiftHill(p0, p1, list);
    case ElementPreDrop:
    case ElementDive: return BuildDrop(p0, p1, list);
    case ElementHill: return BuildHill(p0, p1, list);
    case ElementTurn: return BuildBend(false, p0, p1, p2, p3, list);
    case ElementImmelmannTurn: return BuildImmelmannTurn(p0, p1, p2, list);
    case ElementCircularLoop: return BuildCircularLoop(p0, p1, p2, list);
    case ElementClothoidLoop: return BuildClothoidLoop(p0, p1, p2, p3, list);
    case ElementDiveLoop: return BuildDiveLoop(p0, p1, p2, list);
    case ElementTopHat: return BuildTopHat(p0, p1, p2, list);
    case ElementCorkscrew: return BuildCorkscrew(p0, p1, p2, list);
    case ElementCobraRoll: return BuildCobraRoll(p0, p1, p2, list);
    case ElementBatwing: return BuildBatwing(p0, p1, p2, list);
    case ElementHammerheadTurn: return BuildHammerheadTurn(p0, p1, p2, p3, list);
    case ElementRoadStraight: return BuildRoadStraight(p0, p1, list);
    case ElementRoadBend: return BuildBend(true, p0, p1, p2, p3, list);
    default: return false;
    }
}

} // namespace

bool BuildElementList(int32_t type, float p0, float p1, float p2, float p3, WElementList& list)
{
    list.LeadIn = {};
    // Parameters far beyond any ride (or not numbers at all) can make the
    // geometry overflow; such an element is refused rather than letting
    // infinities or NaN into the sketch.
    if (!Build(type, p0, p1, p2, p3, list) || !IsFiniteList(list)) {
        // A builder may have sized or filled the list before the refusal. Emptying it means that
        // after false there are no points and no lead-in left over.
        list.Points.SetSize(0);
        list.LeadIn = {};
        return false;
    }
    return true;
}
