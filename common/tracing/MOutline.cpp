/*
 * Collects directed edges, joins them into closed rings and gives each ring's corners normals and
 * inward offsets. AddPixel and AddSegment fill the segment array; Build then links the edges,
 * merges them, derives normals and offsets, lists the rings, runs Bevel for a positive depth and
 * ends with Validate. Links are indexes into the segment array, so edges are added before linking,
 * and once linked, segments move only through Compact. Each corner's offset is stored twice, as
 * the endOffset of one segment and the startOffset of the next, and code that changes one copy
 * must write the other.
 */
#include "common/tracing/MOutline.h"

#include "common/Platform.h"

#include <algorithm>
#include <cmath>

namespace {

// Compares per axis with a tolerance, so end points that differ only by rounding still cancel or
// link.
bool Equal(MPoint2 a, MPoint2 b)
{
    return IsNearZero(a.x - b.x) && IsNearZero(a.y - b.y);
}

float Distance(MPoint2 a, MPoint2 b)
{
    float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

float Length(MPoint2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

MPoint2 Midpoint(MPoint2 a, MPoint2 b)
{
    return MPoint2{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
}

// The offset is subtracted because normals point out of the shape: (2,3) with offset (1,0) and
// depth 0.5 gives (1.5,3).
MPoint2 Along(MPoint2 p, MPoint2 offset, float depth)
{
    return MPoint2{p.x - offset.x * depth, p.y - offset.y * depth};
}

// The bounds may come in either order and both are included.
bool Within(float v, float a, float b)
{
    return v >= std::min(a, b) && v <= std::max(a, b);
}

// The half-plane through p and q with inside on the side of `inside`.
MHalfPlane PlaneThrough(MPoint2 p, MPoint2 q, MPoint2 inside)
{
    MHalfPlane h{};
    h.nx = p.y - q.y;
    h.ny = q.x - p.x;
    h.nz = 0.0f;
    h.d = h.nx * p.x + h.ny * p.y;
    // A negative value at `inside` means the normal points away from it, so the whole plane is
    // negated. For p (0,0), q (1,0) and inside (0.5,-1) the normal (0,1) gives -1 and becomes
    // (0,-1). The normal is not of unit length, so values against the plane are scaled distances.
    if (h.nx * inside.x + h.ny * inside.y - h.d < 0.0f) {
        h.nx = -h.nx;
        h.ny = -h.ny;
        h.d = -h.d;
    }
    return h;
}

// Sums the cross products of successive corners. The absolute value makes the winding irrelevant,
// and an empty polygon gives 0. The unit square sums to 2 and returns 1.
float PolygonArea(const MConvexPolygon& poly)
{
    float a = 0.0f;
    for (int i = 0; i < poly.count; ++i) {
        const MPoint2& p = poly.points[i];
        const MPoint2& q = poly.points[(i + 1) % poly.count];
        a += p.x * q.y - q.x * p.y;
    }
    return std::fabs(a) * 0.5f;
}

} // namespace

// --- MOutlineSegment -------------------------------------------------------

bool MOutlineSegment::OffsetCollapses(float depth) const
{
    // The offset edge has turned round when the paths of its two corners cross before reaching
    // depth. With start (0,0), end (2,0) and offsets (-1,-1) and (1,-1), depth 2 moves the corners
    // to (2,2) and (0,2), whose paths cross at (1,1), a collapse. Depth 0.5 stops both short of
    // that point.
    MPoint2 a0 = start, a1 = Along(start, startOffset, depth);
    MPoint2 b0 = end, b1 = Along(end, endOffset, depth);
    MPoint2 x{0.0f, 0.0f};
    if (!IntersectLines2(a0, a1, b0, b1, x))
        return false;
    return Within(x.x, a0.x, a1.x) && Within(x.y, a0.y, a1.y) && Within(x.x, b0.x, b1.x) &&
           Within(x.y, b0.y, b1.y);
}

void MOutlineSegment::OffsetQuad(float depth, MHalfPlane planes[4]) const
{
    // The corners run round the strip between the edge and its offset copy. Their average lies
    // inside a convex strip, which lets PlaneThrough turn all four planes inwards.
    MPoint2 q[4] = {start, Along(start, startOffset, depth), Along(end, endOffset, depth), end};
    MPoint2 centre{(q[0].x + q[1].x + q[2].x + q[3].x) * 0.25f, (q[0].y + q[1].y + q[2].y + q[3].y) * 0.25f};
    for (int i = 0; i < 4; ++i)
        planes[i] = PlaneThrough(q[i], q[(i + 1) % 4], centre);
}

// --- Adding edges ----------------------------------------------------------

MOutline::~MOutline() = default;

bool MOutline::AddSegment(MPoint2 from, MPoint2 to)
{
    // Each edge is compared with all stored ones. An edge already present is accepted without
    // being stored again, so the array holds neither duplicates nor opposite pairs.
    for (int i = 0; i < segmentCount_; ++i) {
        const MOutlineSegment& s = segments_[i];
        if (Equal(s.start, to) && Equal(s.end, from)) {
            // The reverse edge: the two cancel. Nothing is linked yet, so
            // the last segment simply takes the slot.
            --segmentCount_;
            if (i != segmentCount_)
                segments_[i] = segments_[segmentCount_];
            // The vacated slot is reset so that slots past segmentCount_ hold no stale links or
            // flags.
            segments_[segmentCount_] = MOutlineSegment();
            return true;
        }
        if (Equal(s.start, from) && Equal(s.end, to))
            return true;
    }
    if (segmentCount_ >= segments_.Count()) {
        int grow = std::max(100, segmentCount_ + 1 - segments_.Count());
        if (!segments_.SetSize(segments_.Count() + grow)) {
            // A failed SetSize loses the entries, so the count must not go on claiming them.
            segmentCount_ = 0;
            DebugOutput(u"OUT OF MEMORY: too many outlines\n");
            return false;
        }
    }
    // The reference is taken only after the array has grown, since growing may move the storage.
    MOutlineSegment& s = segments_[segmentCount_++];
    s = MOutlineSegment();
    s.start = from;
    s.end = to;
    return true;
}

// All four edges run the same way round, so two neighbouring pixels produce their common edge in
// opposite directions and AddSegment cancels it. Pixels 0..1 and 1..2 in x give (1,1)-(1,0) and
// (1,0)-(1,1), leaving only the outer border.
bool MOutline::AddPixel(float x0, float x1, float y0, float y1)
{
    return AddSegment({x0, y1}, {x1, y1}) && AddSegment({x1, y1}, {x1, y0}) &&
           AddSegment({x1, y0}, {x0, y0}) && AddSegment({x0, y0}, {x0, y1});
}

// --- Compaction ------------------------------------------------------------

void MOutline::Compact()
{
    // Fills each removed slot with the last segment and redirects the links that named the old
    // slot, so segment order is not kept. With slot 1 of four removed, segment 3 moves to 1 and
    // its neighbours' links change from 3 to 1. No live segment may still link to a removed one,
    // because such links are not repaired here.
    int i = 0;
    while (i < segmentCount_) {
        if (!segments_[i].removed) {
            ++i;
            continue;
        }
        int last = segmentCount_ - 1;
        --segmentCount_;
        if (i == last) {
            segments_[last] = MOutlineSegment();
            break;
        }
        if (segments_[last].removed) {
            // The last one goes too: drop it and look at slot i again.
            segments_[last] = MOutlineSegment();
            continue;
        }
        segments_[i] = segments_[last];
        segments_[last] = MOutlineSegment();
        MOutlineSegment& moved = segments_[i];
        // Only links that really pointed at the moved segment change.
        if (moved.predecessor == last)
            moved.predecessor = i;
        if (moved.successor == last)
            moved.successor = i;
        if (moved.predecessor >= 0 && segments_[moved.predecessor].successor == last)
            segments_[moved.predecessor].successor = i;
        if (moved.successor >= 0 && segments_[moved.successor].predecessor == last)
            segments_[moved.successor].predecessor = i;
        // Slot i now holds a live segment; move on.
        ++i;
    }
}

void MOutline::RemoveUnlinked()
{
    // Called only when no chain is open, so a segment without a predecessor has no successor
    // either and can go without breaking a ring.
    for (int i = 0; i < segmentCount_; ++i)
        if (segments_[i].predecessor < 0)
            segments_[i].removed = true;
    Compact();
}

// --- Linking and repair ----------------------------------------------------

bool MOutline::LinkAndRepair()
{
    MOutlineSegment* s = segments_.Data();
    const int n = segmentCount_;
    // Both ends of each segment take the first free partner with a matching point. The checks for
    // -1 keep every end in at most one link, even where several rings touch at the same corner.
    for (int j = 0; j < n; ++j) {
        if (s[j].predecessor < 0) {
            for (int k = 0; k < n; ++k)
                if (k != j && s[k].successor < 0 && Equal(s[k].end, s[j].start)) {
                    s[j].predecessor = k;
                    s[k].successor = j;
                    break;
                }
        }
        if (s[j].successor < 0) {
            for (int k = 0; k < n; ++k)
                if (k != j && s[k].predecessor < 0 && Equal(s[k].start, s[j].end)) {
                    s[j].successor = k;
                    s[k].predecessor = j;
                    break;
                }
        }
    }

    // Segments with no link at all are counted apart from chains that lack only their first or
    // last link, because the former can be dropped while the latter need closing.
    int rogue = 0, openStarts = 0, openEnds = 0;
    for (int j = 0; j < n; ++j) {
        bool p = s[j].predecessor >= 0, q = s[j].successor >= 0;
        if (!p && !q)
            ++rogue;
        else if (q && !p)
            ++openStarts;
        else if (p && !q)
            ++openEnds;
    }

    if (openStarts == 0 && openEnds == 0) {
        if (rogue > 0) {
            RemoveUnlinked();
            DebugOutput(MString(u"WARNING: outline fixed by removing ") + MString::FromInt(rogue) + " rogue lines\n");
        }
        return true;
    }
    if (openStarts != openEnds) {
        DebugOutput(u"ERROR: this outline is not OK: could not close holes\n");
        return false;
    }
    // A single gap is closed whatever its width. Without rogue segments, a is the chain's last
    // segment and b its first, and both open points move to their midpoint: an end at (4,0) and a
    // start at (4.5,0) meet at (4.25,0).
    if (openStarts == 1 && rogue == 0) {
        int a = -1, b = -1;
        for (int j = 0; j < n; ++j) {
            if (a < 0 && s[j].successor < 0)
                a = j;
            if (b < 0 && s[j].predecessor < 0)
                b = j;
        }
        s[a].successor = b;
        s[b].predecessor = a;
        MPoint2 m = Midpoint(s[a].end, s[b].start);
        s[a].end = m;
        s[b].start = m;
        DebugOutput(u"WARNING: outline fixed by connecting a hole\n");
        return true;
    }

    int open = openEnds;
    for (int j = 0; j < n; ++j) {
        if (s[j].predecessor < 0 || s[j].successor >= 0)
            continue;
        int best = -1;
        // Only gaps shorter than one unit are closed; a gap of exactly 1 stays open. Among equally
        // near starts the lowest index wins.
        float bestDistance = 1.0f;
        for (int k = 0; k < n; ++k) {
            if (k == j || s[k].predecessor >= 0)
                continue;
            float d = Distance(s[j].end, s[k].start);
            if (d < bestDistance) {
                best = k;
                bestDistance = d;
            }
        }
        if (best < 0)
            continue;
        s[j].successor = best;
        s[best].predecessor = j;
        MPoint2 m = Midpoint(s[j].end, s[best].start);
        s[j].end = m;
        s[best].start = m;
        --open;
    }
    if (open > 0) {
        DebugOutput(u"ERROR: this outline is not OK: could not close holes\n");
        return false;
    }
    DebugOutput(MString(u"WARNING: outline fixed by closing ") + MString::FromInt(openEnds) + " holes\n");
    return true;
}

// --- Merging ---------------------------------------------------------------

void MOutline::Absorb(int i)
{
    // Drops the successor of i and stretches i to the segment after it: starts (0,0), (1,0), (2,0)
    // leave one segment from (0,0) to (2,0). Callers must make sure that both following segments
    // exist and that the second is not i. The dropped segment's links are cut and its removal
    // waits for Compact, so indexes stay valid during the caller's loop.
    MOutlineSegment* s = segments_.Data();
    int next = s[i].successor;
    int next2 = s[next].successor;
    s[i].end = s[next2].start;
    s[i].successor = next2;
    s[next2].predecessor = i;
    s[next].removed = true;
    s[next].predecessor = -1;
    s[next].successor = -1;
}

void MOutline::MergeShortSegments()
{
    MOutlineSegment* s = segments_.Data();
    for (int i = 0; i < segmentCount_; ++i) {
        if (s[i].removed || s[i].predecessor < 0)
            continue;
        int next = s[i].successor;
        if (next < 0 || s[next].successor < 0)
            continue;
        int next2 = s[next].successor;
        // Two segments that lead to each other enclose nothing. Both go together, so no live link
        // is left pointing at either.
        if (next2 == i) {
            s[i].removed = true;
            s[next].removed = true;
            continue;
        }
        // Both steps must be shorter than one unit. Starts (0,0), (0.5,0), (0.5,0.5) become a
        // single diagonal. Each i absorbs at most one segment per call.
        if (Distance(s[i].start, s[next].start) < 1.0f && Distance(s[next].start, s[next2].start) < 1.0f)
            Absorb(i);
    }
    Compact();
}

void MOutline::MergeCollinear()
{
    MOutlineSegment* s = segments_.Data();
    for (int i = 0; i < segmentCount_; ++i) {
        if (s[i].removed || s[i].predecessor < 0)
            continue;
        int next = s[i].successor;
        // A ring of two is left alone, since absorbing would link the segment to itself.
        if (next < 0 || s[next].successor < 0 || s[next].successor == i)
            continue;
        // The middle point b is dropped when it lies on the line from a to c. Horizontal and
        // vertical runs are recognised by their coordinates before the general distance test. As
        // each segment absorbs once at most, a long straight run may still consist of several
        // segments afterwards.
        MPoint2 a = s[i].start, b = s[next].start, c = s[s[next].successor].start;
        bool sameX = IsNearZero(a.x - b.x) && IsNearZero(b.x - c.x);
        bool sameY = IsNearZero(a.y - b.y) && IsNearZero(b.y - c.y);
        if (sameX || sameY || IsNearZero(DistanceToLineSquared2(a, c, b)))
            Absorb(i);
    }
    Compact();
}

// --- Normals and offsets ---------------------------------------------------

MPoint2 MiterOffset(const MOutlineSegment& a, const MOutlineSegment& b)
{
    // The offset points along the bisector of both normals and has length 1/c, c being the cosine
    // of half the angle between them, so that both edges move by the full depth. Normals (1,0) and
    // (0,1) give c = 0.707, k = 1.414 and the offset (1,1).
    MPoint2 s{a.normal.x + b.normal.x, a.normal.y + b.normal.y};
    MPoint2 an = a.normal;
    Normalise2(s);
    Normalise2(an);
    float c = s.x * an.x + s.y * an.y;
    if (IsNearZero(c))
        c = 0.0f;
    // Sharp corners would give very long offsets, so k stays within -3 and 3. Opposite normals
    // make c zero and take the fixed value instead of a division by zero.
    float k = c == 0.0f ? -3.0f : std::clamp(1.0f / c, -3.0f, 3.0f);
    return MPoint2{s.x * k, s.y * k};
}

namespace {

MPoint2 VertexNormal(MPoint2 other, MPoint2 own)
{
    float dot = other.x * own.x + other.y * own.y;
    // For unit normals this is an angle below about 45 degrees: such corners share an averaged
    // normal and look smooth. Sharper ones, such as the right angle of a pixel with dot 0, keep
    // the segment's own normal.
    if (dot > 0.71f && !IsNearZero(dot)) {
        MPoint2 v{other.x + own.x, other.y + own.y};
        Normalise2(v);
        return v;
    }
    return own;
}

} // namespace

void MOutline::VertexNormals(int i)
{
    MOutlineSegment* s = segments_.Data();
    int p = s[i].predecessor, q = s[i].successor;
    if (p < 0 || q < 0)
        return;
    // Neighbours compute their common corner with the same arguments in the same order, so both
    // copies are identical to the bit. Validate compares them exactly and depends on this.
    s[i].startOffset = MiterOffset(s[p], s[i]);
    s[i].endOffset = MiterOffset(s[i], s[q]);
    s[i].startVertexNormal = VertexNormal(s[p].normal, s[i].normal);
    s[i].endVertexNormal = VertexNormal(s[q].normal, s[i].normal);
}

// --- Outline list and checks -----------------------------------------------

bool MOutline::BuildOutlineList()
{
    outlineCount_ = 0;
    MVector<unsigned char> visited;
    if (!visited.SetSize(segmentCount_, false))
        return false;
    std::fill(visited.begin(), visited.end(), 0);
    // Each unvisited segment starts a new outline, and the walk marks its whole ring, so a ring is
    // listed once, under its lowest index. Start points alone suffice for the box because each end
    // is the next segment's start.
    for (int first = 0; first < segmentCount_; ++first) {
        if (visited[first])
            continue;
        MOutlineInfo info;
        info.firstSegment = first;
        info.minX = info.maxX = segments_[first].start.x;
        info.minY = info.maxY = segments_[first].start.y;
        // A broken chain (successor -1) ends the walk instead of reading
        // before the array.
        for (int i = first; i >= 0 && i < segmentCount_ && !visited[i]; i = segments_[i].successor) {
            visited[i] = 1;
            const MPoint2& p = segments_[i].start;
            info.minX = std::min(info.minX, p.x);
            info.maxX = std::max(info.maxX, p.x);
            info.minY = std::min(info.minY, p.y);
            info.maxY = std::max(info.maxY, p.y);
        }
        if (outlineCount_ >= outlines_.Count()) {
            int grow = std::max(10, outlineCount_ + 1 - outlines_.Count());
            if (!outlines_.SetSize(outlines_.Count() + grow)) {
                // The array is gone with its entries: this outline is not
                // recorded and the list starts again.
                outlineCount_ = 0;
                continue;
            }
        }
        outlines_[outlineCount_++] = info;
    }
    return outlineCount_ > 0;
}

bool MOutline::Validate()
{
    const int n = segmentCount_;
    for (int i = 0; i < n; ++i) {
        const MOutlineSegment& s = segments_[i];
        // Code 1 has to be tested first, as it protects the indexing in the later tests. Codes 2
        // and 3 check that links agree in both directions, 4 and 5 that both copies of a corner
        // offset are equal, 6 and 7 reject rings of one and two segments. The first failure ends
        // the check.
        int code = 0;
        if (s.predecessor < 0 || s.successor < 0 || s.predecessor >= n || s.successor >= n)
            code = 1;
        else if (segments_[s.successor].predecessor != i)
            code = 2;
        else if (segments_[s.predecessor].successor != i)
            code = 3;
        else if (s.startOffset.x != segments_[s.predecessor].endOffset.x ||
                 s.startOffset.y != segments_[s.predecessor].endOffset.y)
            code = 4;
        else if (s.endOffset.x != segments_[s.successor].startOffset.x ||
                 s.endOffset.y != segments_[s.successor].startOffset.y)
            code = 5;
        else if (s.successor == i)
            code = 6;
        else if (segments_[s.successor].successor == i)
            code = 7;
        if (code != 0) {
            DebugOutput(MString(u"ERROR: this outline is not OK, ErrorCode=") + MString::FromInt(code) + "\n");
            return false;
        }
    }
    return true;
}

// --- Build -----------------------------------------------------------------

bool MOutline::Build(float depth)
{
    if (!LinkAndRepair())
        return false;
    MergeShortSegments();
    // Fewer than three segments cannot enclose an area.
    if (segmentCount_ <= 2)
        return false;
    MergeCollinear();
    if (segmentCount_ <= 2)
        return false;

    MOutlineSegment* s = segments_.Data();
    for (int i = 0; i < segmentCount_; ++i) {
        // The direction turned by 90 degrees. The pixel edge from (0,1) to (1,1) gets (0,1), which
        // points out of the pixel, given AddPixel's order and y1 above y0.
        s[i].normal = MPoint2{s[i].start.y - s[i].end.y, s[i].end.x - s[i].start.x};
        Normalise2(s[i].normal);
    }
    // A separate loop, because each corner needs the finished normals of both neighbours.
    for (int i = 0; i < segmentCount_; ++i)
        VertexNormals(i);

    // Merging can shrink a ring to two segments, which Validate would reject for the entire
    // outline, so such rings are taken out first.
    for (int i = 0; i < segmentCount_; ++i) {
        int q = s[i].successor;
        if (q == i)
            s[i].removed = true;
        else if (q >= 0 && s[q].successor == i) {
            s[i].removed = true;
            s[q].removed = true;
        }
    }
    Compact();

    // The list stores segment indexes, so it is built only after the last Compact. Bevel in turn
    // needs the list and its boxes.
    if (segmentCount_ <= 2 || !BuildOutlineList())
        return false;
    if (depth > 0.0f)
        Bevel(depth);
    return Validate();
}

// --- Bevel -----------------------------------------------------------------
// Pulls the corner offsets in so that the outline moved inwards by depth
// neither folds over itself nor overlaps its other parts.

void MOutline::ShrinkOffsets(int i)
{
    // Shortens both corners by 5 percent and copies them to the neighbours, whose strips change
    // too. That is why Bevel repeats its passes over all segments.
    MOutlineSegment* s = segments_.Data();
    s[i].startOffset = MPoint2{s[i].startOffset.x * 0.95f, s[i].startOffset.y * 0.95f};
    s[i].endOffset = MPoint2{s[i].endOffset.x * 0.95f, s[i].endOffset.y * 0.95f};
    if (s[i].predecessor >= 0)
        s[s[i].predecessor].endOffset = s[i].startOffset;
    if (s[i].successor >= 0)
        s[s[i].successor].startOffset = s[i].endOffset;
}

bool MOutline::OffsetOverlaps(int i, float depth, const MVector<int>& outlineOf) const
{
    const MOutlineSegment& a = segments_[i];
    MHalfPlane planes[4];
    a.OffsetQuad(depth, planes);
    // Miter offsets are at most 3 long, hence a reach of three depths. Comparing it with the box
    // of the other segment's whole outline skips distant rings before any clipping.
    float reach = 3.0f * depth;
    float ax0 = std::min(a.start.x, a.end.x) - reach, ax1 = std::max(a.start.x, a.end.x) + reach;
    float ay0 = std::min(a.start.y, a.end.y) - reach, ay1 = std::max(a.start.y, a.end.y) + reach;
    for (int k = 0; k < segmentCount_; ++k) {
        // Neighbours share a corner and its offset with i, so their strips always touch.
        if (k == i || k == a.predecessor || k == a.successor)
            continue;
        int o = outlineOf[k];
        if (o < 0)
            continue;
        const MOutlineInfo& box = outlines_[o];
        if (box.maxX < ax0 || box.minX > ax1 || box.maxY < ay0 || box.minY > ay1)
            continue;
        const MOutlineSegment& b = segments_[k];
        // Clips the other segment's strip by the four planes of this one; what remains is the
        // common area. The area limit grows with depth squared, so the test behaves alike at every
        // scale: depth 2 allows 0.0004.
        MConvexPolygon poly{};
        poly.count = 4;
        poly.points[0] = b.start;
        poly.points[1] = Along(b.start, b.startOffset, depth);
        poly.points[2] = Along(b.end, b.endOffset, depth);
        poly.points[3] = b.end;
        bool inside = true;
        for (int h = 0; h < 4 && inside; ++h)
            inside = ClipPolygon(poly, planes[h]);
        // Quadrilaterals that only touch along an edge do not overlap.
        if (inside && PolygonArea(poly) > 1e-4f * depth * depth)
            return true;
    }
    return false;
}

void MOutline::SmoothOffsets()
{
    MOutlineSegment* s = segments_.Data();
    const int n = segmentCount_;
    MVector<float> weight;
    if (!weight.SetSize(n, false))
        return;
    float longest = 0.0f;
    for (int i = 0; i < n; ++i)
        longest = std::max(longest, Distance(s[i].start, s[i].end));
    // Short segments weigh nearly 1 and the longest weighs 0, so corners influence each other
    // mainly across short edges. Lengths 1 and 4 give weights 0.75 and 0.
    for (int i = 0; i < n; ++i)
        weight[i] = longest > 0.0f ? 1.0f - Distance(s[i].start, s[i].end) / longest : 0.0f;
    for (int round = 0; round < 2; ++round)
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < n; ++i) {
                int p = s[i].predecessor;
                if (p < 0)
                    continue;
                float own = Length(s[i].startOffset);
                // A weighted mean of the previous, own and next corner lengths. Lengths 1, 2, 1
                // with both weights 0.5 give 3 / 2 = 1.5, so the middle offset is scaled by 0.75.
                // Offsets are only shortened, never lengthened, and later segments in the pass
                // already see the new values.
                float target = (Length(s[p].startOffset) * weight[p] + own + Length(s[i].endOffset) * weight[i]) /
                               (weight[p] + 1.0f + weight[i]);
                if (own > target && own > 0.0f) {
                    float f = target / own;
                    s[i].startOffset = MPoint2{s[i].startOffset.x * f, s[i].startOffset.y * f};
                    s[p].endOffset = s[i].startOffset;
                }
            }
}

void MOutline::Bevel(float depth)
{
    if (depth <= 0.0f || segmentCount_ == 0)
        return;
    const int n = segmentCount_;
    MOutlineSegment* s = segments_.Data();
    MVector<MPoint2> saved;
    MVector<int> outlineOf;
    if (!saved.SetSize(n, false) || !outlineOf.SetSize(n, false))
        return;
    // The initial offsets set the limit for growing back later. Saving startOffset is enough, as
    // endOffset repeats the next segment's value.
    for (int i = 0; i < n; ++i) {
        saved[i] = s[i].startOffset;
        outlineOf[i] = -1;
    }
    for (int o = 0; o < outlineCount_; ++o) {
        int i = outlines_[o].firstSegment;
        while (i >= 0 && i < n && outlineOf[i] < 0) {
            outlineOf[i] = o;
            i = s[i].successor;
        }
    }

    bool changedAny = false;
    // Folded edges are dealt with first, since the overlap test expects convex strips. The pass
    // limit guarantees an end; a corner shrunk once in each of 101 passes keeps about 0.6 percent
    // of its length.
    for (int pass = 0; pass < 101; ++pass) {
        bool changed = false;
        for (int i = 0; i < n; ++i)
            if (s[i].OffsetCollapses(depth)) {
                ShrinkOffsets(i);
                changed = true;
            }
        changedAny |= changed;
        if (!changed)
            break;
    }
    for (int pass = 0; pass < 101; ++pass) {
        bool changed = false;
        for (int i = 0; i < n; ++i)
            if (OffsetOverlaps(i, depth, outlineOf)) {
                ShrinkOffsets(i);
                changed = true;
            }
        changedAny |= changed;
        if (!changed)
            break;
    }
    // Shrinking may have gone further than needed, so corners grow back in 5 percent steps while
    // they stay free of conflicts. Growth stops once the saved length is reached, which the last
    // step may slightly exceed: from 1, one shrink gives 0.95, then 0.9975, then about 1.047.
    for (int pass = 0; pass < 101; ++pass) {
        bool changed = false;
        for (int i = 0; i < n; ++i) {
            if (Length(s[i].startOffset) >= Length(saved[i]))
                continue;
            int p = s[i].predecessor;
            MPoint2 before = s[i].startOffset;
            s[i].startOffset = MPoint2{before.x * 1.05f, before.y * 1.05f};
            if (p >= 0)
                s[p].endOffset = s[i].startOffset;
            // The corner belongs to two segments, so both are tested, and a failure of either
            // restores both copies.
            bool bad = s[i].OffsetCollapses(depth) || OffsetOverlaps(i, depth, outlineOf);
            if (!bad && p >= 0)
                bad = s[p].OffsetCollapses(depth) || OffsetOverlaps(p, depth, outlineOf);
            if (bad) {
                s[i].startOffset = before;
                if (p >= 0)
                    s[p].endOffset = before;
            } else
                changed = true;
        }
        changedAny |= changed;
        if (!changed)
            break;
    }
    // Outlines that needed no correction keep their exact miter offsets.
    if (changedAny)
        SmoothOffsets();
}
