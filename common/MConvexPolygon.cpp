/*
 * Cuts a convex polygon in place by one half-plane, so that successive calls narrow the same
 * polygon. Each corner is classified once, then the edges are walked in order and the kept corners
 * and boundary crossings are gathered in a separate buffer. Coinciding points are merged before
 * the result is copied back. A polygon that has become empty stays empty in later calls, because a
 * count below 3 is refused at the start.
 */
#include "common/MConvexPolygon.h"

namespace {

bool Inside(const MPoint2& p, const MHalfPlane& h)
{
    const float v = h.nx * p.x + h.ny * p.y - h.d;
    return v >= 0.0f || IsNearZero(v);
}

struct Output
{
    MPoint2 points[MConvexPolygon::MaxPoints];
    int count = 0;

    void Append(const MPoint2& p)
    {
        if (count < MConvexPolygon::MaxPoints)
            points[count++] = p;
    }
    void Remove(int i)
    {
        for (int k = i; k + 1 < count; ++k)
            points[k] = points[k + 1];
        --count;
    }
};

} // namespace

bool ClipPolygon(MConvexPolygon& poly, const MHalfPlane& h)
{
    // A count past the slots cannot be a polygon of ours; never read or
    // write beyond them.
    const int n = poly.count > MConvexPolygon::MaxPoints ? MConvexPolygon::MaxPoints : poly.count;
    if (n < 3) {
        poly.count = 0;
        return false;
    }
    MPoint2* p = poly.points;
    // The closing copy lets edge j run from p[j] to p[j + 1] without wrapping; n is at most 15, so
    // it fits the 16th slot.
    p[n] = p[0];
    bool inside[MConvexPolygon::MaxPoints + 1];
    int insideCount = 0;
    for (int i = 0; i < n; ++i) {
        inside[i] = Inside(p[i], h);
        insideCount += inside[i] ? 1 : 0;
    }
    inside[n] = inside[0];
    if (insideCount == 0) {
        poly.count = 0;
        return false;
    }
    if (insideCount == n)
        return true;

    Output out;
    if (inside[0])
        out.Append(p[0]);
    // Cutting the square (0,0) (2,0) (2,2) (0,2) by x >= 1 crosses the first edge at t = 0.5 and
    // gives (1,0) (2,0) (2,2) (1,2).
    for (int j = 0; j < n; ++j) {
        const MPoint2& a = p[j];
        const MPoint2& b = p[j + 1];
        if (inside[j] && inside[j + 1]) {
            out.Append(b);
            continue;
        }
        if (inside[j] == inside[j + 1])
            continue; // outside to outside
        // The edge crosses the boundary nx x + ny y = d.
        const float den = h.ny * (b.y - a.y) + h.nx * (b.x - a.x);
        // The tolerance in Inside can separate two ends of an edge almost parallel to the
        // boundary; dividing by so small a value would throw the crossing far away.
        if (!IsNearZero(den)) {
            const float t = (h.d - (h.ny * a.y + h.nx * a.x)) / den;
            out.Append({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
        if (inside[j + 1])
            out.Append(b);
    }

    // Merge runs of coinciding points, keeping the earlier one of each pair.
    bool changed = true;
    // After a removal i still advances, so the third point of a run meets the first only in the
    // next pass.
    while (changed) {
        changed = false;
        for (int i = 0; i + 1 < out.count; ++i)
            if (Coincide2(out.points[i], out.points[i + 1])) {
                out.Remove(i + 1);
                changed = true;
            }
    }
    // When p[0] is inside, the last edge appends it a second time; that closing copy goes here.
    if (out.count > 2 && Coincide2(out.points[out.count - 1], out.points[0]))
        --out.count;

    if (out.count <= 2) {
        poly.count = 0;
        return false;
    }
    for (int i = 0; i < out.count; ++i)
        p[i] = out.points[i];
    poly.count = out.count;
    return true;
}
