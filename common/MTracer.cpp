/*
 * Turns the opaque area of a picture into closed polygons in pixel-corner coordinates. LoadImage
 * reduces the picture to a mask of 0 and 1 with an empty one-cell border. Trace then takes one of
 * three paths: a rectangle for a fully opaque picture, MOutline for a small mask, or a boundary
 * walk for a large one. In the walk, a TraceContour call finds an edge, follows it, thins the
 * points and inverts what lies inside, so that holes become shapes for later calls. Mask, region
 * marks and scan position are shared state, so loading must come before tracing.
 */
#include "common/MTracer.h"

#include "common/MGeometry.h"
#include "common/MImage.h"
#include "common/MOutline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// --- MTracePolygon -----------------------------------------------------------

bool MTracePolygon::AddPoint(MTracePoint p)
{
    // Coming back to the start only sets closed; the point is not stored twice. Merging below
    // replaces index 1 or higher, so the start stays available for this test.
    if (pointCount >= 1 && p == points[0]) {
        closed = true;
        return true;
    }
    if (pointCount >= 2) {
        const MTracePoint& a = points[pointCount - 2];
        MTracePoint& b = points[pointCount - 1];
        // The last point is replaced when it adds no corner: on a common row or column, or exactly
        // halfway. (0,0), (1,1), (2,2) is kept as (0,0), (2,2).
        bool sameY = a.y == b.y && b.y == p.y;
        bool sameX = a.x == b.x && b.x == p.x;
        bool middle = a.x + p.x == 2 * b.x && a.y + p.y == 2 * b.y;
        if (sameY || sameX || middle) {
            b = p;
            return true;
        }
    }
    if (pointCount >= points.Count()) {
        int grow = std::max(1000, pointCount + 1 - points.Count());
        if (!points.SetSize(points.Count() + grow)) {
            // The failed SetSize has emptied the vector, so the count must follow.
            pointCount = 0;
            return false;
        }
    }
    points[pointCount++] = p;
    return true;
}

bool MTracePolygon::Simplify(int window, float tolerance)
{
    int from = 1;
    return SimplifyFrom(window, tolerance, from);
}

// Looks for one run of window-1 points lying close to the chord between its two neighbours, and
// removes it. With window 4 and i = 1 the chord runs from point 0 to point 4 and points 1, 2, 3
// are tested in the order 2, 3, 1. Returns true after one removal; the caller repeats with the
// same from until it gets false.
bool MTracePolygon::SimplifyFrom(int window, float tolerance, int& from)
{
    const int n = pointCount;
    const int interior = window - 1;
    if (n <= 2 || interior < 1)
        return false;
    const MTracePoint* p = points.Data();
    // One point may deviate by twice the tolerance, but the average must stay below it: tolerance
    // 2 and three interior points allow 4 for a single point and a sum under 6.
    const float pointLimit = 2.0f * tolerance;
    const float sumLimit = float(interior) * tolerance;
    const int middle = (window - 1) / 2;
    auto at = [&](int index) { return MPoint2{float(p[index % n].x), float(p[index % n].y)}; };

    for (int i = std::max(1, from); i <= n; ++i) {
        MPoint2 a = at(i - 1), b = at(i - 1 + window);
        float sum = 0.0f;
        bool pass = true;
        // From the middle out: on a bend the middle point strays furthest,
        // so a failing window is usually told at its first point.
        for (int k = 0; k < interior; ++k) {
            if (sum >= sumLimit) {
                pass = false;
                break;
            }
            int offset = middle + k;
            if (offset >= interior)
                offset -= interior;
            float d = DistanceToLineSquared2(a, b, at(i + offset));
            if (d > pointLimit) {
                pass = false;
                break;
            }
            sum += d;
        }
        if (!pass || sum >= sumLimit)
            continue;
        // A window whose interior wraps past the end, or that would take
        // point 0, is left alone.
        if (interior >= n || i + window - 2 >= n || i % n == 0)
            continue;
        MTracePoint* q = points.Data();
        // The points behind the window close the gap: 12 points, i = 1 and interior 3 move 8
        // points down from index 4 to 1 and leave 9.
        std::memmove(q + i, q + i + interior, sizeof(MTracePoint) * size_t(n - i - interior));
        pointCount = n - interior;
        // Windows ending before i saw none of the changed points and failed
        // before: the next scan can start at the first one that reaches i.
        from = std::max(1, i - window + 1);
        return true;
    }
    return false;
}

// Counts corners inclusively, so a 2 by 2 pixel square, with corners 0 to 2, gives 3 * 3 = 9 and
// falls below the limit of 11 in Trace.
int MTracePolygon::BoundingBoxArea() const
{
    if (pointCount <= 0)
        return 0;
    if (pointCount == 1)
        return 1;
    int minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (int k = 1; k < pointCount; ++k) {
        minX = std::min(minX, points[k].x);
        maxX = std::max(maxX, points[k].x);
        minY = std::min(minY, points[k].y);
        maxY = std::max(maxY, points[k].y);
    }
    return (maxX - minX + 1) * (maxY - minY + 1);
}

// --- Loading -----------------------------------------------------------------

bool MTracer::LoadPicture(const MString& path)
{
    MImage picture(path);
    if (!picture.IsValid())
        return false;
    return LoadImage(picture);
}

// Uses up the picture: it may be replaced by a reduced one, and it is cleared once the mask is
// built.
bool MTracer::LoadImage(MImage& picture)
{
    if (!picture.IsValid())
        return false;
    uint32_t w = picture.Width(), h = picture.Height();
    if (w > uint32_t(MaxSide) || h > uint32_t(MaxSide)) {
        // The smaller factor is taken so that both sides fit and the proportions hold.
        float f = std::min(float(MaxSide) / float(w), float(MaxSide) / float(h));
        MImage reduced(picture, uint32_t(float(w) * f), uint32_t(float(h) * f), picture.Type());
        picture = std::move(reduced);
        if (!picture.IsValid())
            return false;
        w = picture.Width();
        h = picture.Height();
    }

    // Picture pixel (0,0) is cell (1,1), so a 3 by 2 picture needs 5 by 4 cells. The border lets
    // CleanMask read eight neighbours without range tests.
    maskWidth = int32_t(w) + 2;
    maskHeight = int32_t(h) + 2;
    const int cells = maskWidth * maskHeight;
    if (!mask.SetSize(cells, false) || !region.SetSize(cells, false) || !regionCells_.SetSize(cells, false)) {
        mask.SetSize(0);
        region.SetSize(0);
        regionCells_.SetSize(0);
        return false;
    }
    // SetSize keeps the old contents when the size is unchanged and does not zero new ones, so
    // both arrays must be filled here.
    std::fill(mask.begin(), mask.end(), 0);
    std::fill(region.begin(), region.end(), 0);
    regionCount_ = 0;
    allTransparent = true;
    allOpaque = true;

    const MPixelType type = picture.Type();
    const bool hasAlpha = MImage::HasAlpha(type);
    if (hasAlpha) {
        const uint32_t bpp = picture.BytesPerPixel();
        // The scan stops as soon as both kinds of pixel have been seen; alpha 128 and above counts
        // as opaque.
        for (uint32_t y = 0; y < h && (allTransparent || allOpaque); ++y) {
            const uint8_t* row = picture.PixelAddress(0, int(y));
            for (uint32_t x = 0; x < w; ++x) {
                if (MImage::PixelToColour(row + x * bpp, type).a >= 128)
                    allTransparent = false;
                else
                    allOpaque = false;
                if (!allTransparent && !allOpaque)
                    break;
            }
        }
        if (allTransparent) {
            picture.Clear();
            return true;
        }
    } else {
        allTransparent = false;
        allOpaque = true;
    }

    // A fully opaque picture leaves the mask at zero, because Trace then uses only its size.
    if (!allOpaque) {
        const uint32_t bpp = picture.BytesPerPixel();
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* row = picture.PixelAddress(0, int(y));
            unsigned char* cell = mask.Data() + (y + 1) * maskWidth + 1;
            for (uint32_t x = 0; x < w; ++x)
                cell[x] = MImage::PixelToColour(row + x * bpp, type).a >= 128 ? 1 : 0;
        }
    }
    picture.Clear();
    return true;
}

// --- Tracing -----------------------------------------------------------------

MTracePolygon* MTracer::NewPolygon()
{
    if (polygonCount >= polygons.Count()) {
        int grow = std::max(64, polygons.Count());
        if (!polygons.SetSize(polygons.Count() + grow)) {
            // Failure has destroyed the earlier polygons too. On success the vector owns the
            // polygon, and the returned pointer survives later growth because only the owning
            // pointers move.
            polygonCount = 0;
            return nullptr;
        }
    }
    polygons[polygonCount] = std::make_unique<MTracePolygon>();
    return polygons[polygonCount++].get();
}

bool MTracer::Trace()
{
    if (allTransparent)
        return true;
    const int w = maskWidth - 2, h = maskHeight - 2;
    if (allOpaque) {
        if (MTracePolygon* poly = NewPolygon()) {
            for (MTracePoint p : {MTracePoint{0, 0}, MTracePoint{0, h}, MTracePoint{w, h}, MTracePoint{w, 0}})
                if (!poly->AddPoint(p))
                    break;
            // The corners do not repeat the first one, so AddPoint has not closed the polygon.
            poly->closed = true;
        }
        return true;
    }
    if (maskWidth > MaxOutlineMask || maskHeight > MaxOutlineMask) {
        CleanMask();
        scanColumn = 1;
        scanRow = 1;
        while (TraceContour()) {
        }
        // Dropped polygons leave null entries below polygonCount, so readers must test for null.
        // This also removes the empty polygon left by the last TraceContour call.
        for (int k = 0; k < polygonCount; ++k) {
            MTracePolygon* poly = polygons[k].get();
            if (poly && (poly->BoundingBoxArea() < 11 || !poly->closed))
                polygons[k].reset();
        }
        return true;
    }
    TraceSmallMask();
    return true;
}

void MTracer::TraceSmallMask()
{
    MOutline outline;
    bool any = false;
    for (int y = 0; y < maskHeight; ++y)
        for (int x = 0; x < maskWidth; ++x)
            if (mask[y * maskWidth + x]) {
                any = true;
                // Taking 1 off for the border gives picture coordinates: cell 1 covers 0 to 1.
                if (!outline.AddPixel(float(x - 1), float(x), float(y - 1), float(y)))
                    return;
            }
    if (!any || !outline.Build(0.0f))
        return;
    for (int o = 0; o < outline.OutlineCount(); ++o) {
        MTracePolygon* poly = NewPolygon();
        if (!poly)
            continue;
        int first = outline.Outline(o).firstSegment;
        int i = first;
        int steps = 0;
        // Follows the successor links until they return to the first segment or end; the step
        // count stops a chain that never does.
        do {
            const MPoint2& s = outline.Segment(i).start;
            poly->AddPoint(MTracePoint{int32_t(s.x), int32_t(s.y)});
            i = outline.Segment(i).successor;
        } while (i >= 0 && i != first && ++steps < outline.SegmentCount());
        const MPoint2& s = outline.Segment(first).start;
        // Adding the start again makes AddPoint set closed.
        poly->AddPoint(MTracePoint{int32_t(s.x), int32_t(s.y)});
    }
}

// Fills single-cell holes and drops isolated cells, diagonals included. It works in place, so
// cells to the right and below already see the changes.
void MTracer::CleanMask()
{
    const int W = maskWidth;
    unsigned char* m = mask.Data();
    for (int y = 1; y <= maskHeight - 2; ++y)
        for (int x = 1; x <= maskWidth - 2; ++x) {
            unsigned char* c = m + y * W + x;
            int n = c[-W - 1] + c[-W] + c[-W + 1] + c[-1] + c[1] + c[W - 1] + c[W] + c[W + 1];
            if (n == 8)
                *c = 1;
            else if (n == 0)
                *c = 0;
        }
}

// Searches column by column for a cell that differs from its right neighbour, resuming at the last
// find. The direction is chosen so that the filled cell lies on the left of the walk.
bool MTracer::FindNextStart()
{
    const int W = maskWidth;
    const unsigned char* m = mask.Data();
    for (int n = scanColumn; n < maskWidth; ++n) {
        const bool lastColumn = n + 1 >= maskWidth;
        for (int r = (n == scanColumn ? scanRow : 0); r < maskHeight; ++r) {
            unsigned char here = m[r * W + n];
            unsigned char right = lastColumn ? 0 : m[r * W + n + 1];
            if (here == right)
                continue;
            direction = here ? 0 : 2;
            scanColumn = n;
            scanRow = r;
            return true;
        }
    }
    scanColumn = maskWidth;
    scanRow = 0;
    return false;
}

// Directions 0 to 3 are up, right, down, left, and the two cells ahead decide the turn. The right
// one is tested first, so cells touching only at a corner join one contour: heading up with (j+1,
// i) filled turns right.
int MTracer::NextDirection(int j, int i, int dir) const
{
    int lx, ly, rx, ry;
    switch (dir & 3) {
    case 0: lx = j, ly = i, rx = j + 1, ry = i; break;
    case 1: lx = j + 1, ly = i, rx = j + 1, ry = i + 1; break;
    case 2: lx = j + 1, ly = i + 1, rx = j, ry = i + 1; break;
    default: lx = j, ly = i + 1, rx = j, ry = i; break;
    }
    if (Cell(rx, ry))
        return (dir + 1) & 3;
    if (Cell(lx, ly))
        return dir & 3;
    return (dir + 3) & 3;
}

// Lists a cell only once, so regionCells_ cannot outgrow the mask and the final inversion flips a
// cell just once.
bool MTracer::MarkRegion(int index)
{
    if (region[index])
        return true;
    region[index] = 1;
    regionCells_[regionCount_++] = index;
    return true;
}

bool MTracer::AddSeed(int x, int y)
{
    if (!mask[y * maskWidth + x])
        return true;
    if (seedCount >= seeds.Count()) {
        int grow = std::max(2000, seeds.Count());
        if (!seeds.SetSize(seeds.Count() + grow)) {
            seedCount = 0;
            return false;
        }
    }
    seeds[seedCount++] = MTracePoint{x, y};
    return true;
}

bool MTracer::TraceContour()
{
    // Taken before the search, so the call that finds no edge leaves an empty polygon behind.
    MTracePolygon* poly = NewPolygon();
    if (!poly)
        return false;
    if (!FindNextStart())
        return false;

    // Clearing only the listed cells spares a pass over the whole array for small contours.
    for (int k = 0; k < regionCount_; ++k)
        region[regionCells_[k]] = 0;
    regionCount_ = 0;
    seedCount = 0;

    int j = scanColumn, i = scanRow, dir = direction;
    // A boundary walk comes back to its first point; the cap only guards
    // against a mask that is not one.
    const int64_t maxSteps = 4 * int64_t(maskWidth + 1) * int64_t(maskHeight + 1);
    for (int64_t step = 0; step < maxSteps; ++step) {
        dir = NextDirection(j, i, dir);
        switch (dir) {
        case 0: --i; break;
        case 1: ++j; break;
        case 2: ++i; break;
        default: --j; break;
        }
        if (j < 0 || i < 0 || j >= maskWidth || i >= maskHeight)
            break;
        if (!poly->AddPoint(MTracePoint{j, i}) || poly->closed)
            break;
        // Corner (j, i) is the lower right corner of cell (j, i). The marked cells form an
        // unbroken barrier, partly just outside the shape.
        MarkRegion(i * maskWidth + j);
        // The seed is the next cell towards the filled side. Seeds wait until the walk has closed,
        // since an incomplete barrier would let the fill escape.
        switch (dir) {
        case 0: if (j >= 2) AddSeed(j - 1, i); break;
        case 1: if (i >= 2) AddSeed(j, i - 1); break;
        case 2: if (j + 1 < maskWidth) AddSeed(j + 1, i); break;
        default: if (i + 1 < maskHeight) AddSeed(j, i + 1); break;
        }
    }
    if (!poly->closed)
        return false;

    const float tolerance = quality == 0 ? 4.0f : quality == 1 ? 2.0f : 1.0f;
    // Wide windows go first. Fewer than 12 points give a width below 3 and stay as they are.
    const int widest = std::min(poly->pointCount / 4, 500);
    if (widest >= 3)
        for (int window = widest; window >= 2; --window) {
            int from = 1;
            while (poly->SimplifyFrom(window, tolerance, from)) {
            }
        }
    poly->points.SetSize(poly->pointCount);

    // FloodFill appends to the same list, so the number of walked cells is saved first.
    const int walked = regionCount_;
    // Walked cells may be empty ones outside the shape; set to 1 here, they all become 0 below.
    // For a 2 by 2 block, the walk marks 8 cells, 5 of them empty, and the fill adds the ninth.
    for (int k = 0; k < walked; ++k)
        mask[regionCells_[k]] = 1;
    if (poly->pointCount > 0)
        for (int k = 0; k < seedCount; ++k)
            if (!region[seeds[k].y * maskWidth + seeds[k].x])
                FloodFill(seeds[k]);
    // Filled cells inside vanish and holes turn into filled cells, which a later call traces as
    // contours of their own.
    for (int k = 0; k < regionCount_; ++k)
        mask[regionCells_[k]] ^= 1;
    return true;
}

// Fills by vertical runs, stopped by region marks and not by the mask, so holes are included. If
// the stack cannot grow, the fill ends with the marks made so far.
void MTracer::FloodFill(MTracePoint seed)
{
    int top = 0;
    auto push = [&](int x, int y) {
        if (top >= stack_.Count()) {
            if (!stack_.SetSize(std::max(1024, stack_.Count() * 2)))
                return false;
        }
        stack_[top++] = MTracePoint{x, y};
        return true;
    };
    if (!push(seed.x, seed.y))
        return;
    const int W = maskWidth;
    unsigned char* reg = region.Data();
    while (top > 0) {
        MTracePoint p = stack_[--top];
        const int x = p.x;
        int y = p.y;
        if (reg[y * W + x])
            continue;  // filled by another run since it was pushed
        while (y > 0 && !reg[(y - 1) * W + x])
            --y;
        // One cell is pushed per open stretch of a neighbouring column: rows 3 to 5 and 7 to 8
        // open give pushes at 3 and 7 only.
        bool leftOpen = true, rightOpen = true;
        for (; y < maskHeight && !reg[y * W + x]; ++y) {
            MarkRegion(y * W + x);
            if (x > 0) {
                if (!reg[y * W + x - 1]) {
                    if (leftOpen && !push(x - 1, y))
                        return;
                    leftOpen = false;
                } else
                    leftOpen = true;
            }
            if (x + 1 < W) {
                if (!reg[y * W + x + 1]) {
                    if (rightOpen && !push(x + 1, y))
                        return;
                    rightOpen = false;
                } else
                    rightOpen = true;
            }
        }
    }
}
