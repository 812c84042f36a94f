#pragma once
// The contour follower's rules as written, one cell and one window at a time:
// what the tracer's fast paths are held to. Slow on purpose; kept plain so
// that each step reads like its rule.

#include "common/MGeometry.h"
#include "common/pictures/MImage.h"
#include "common/tracing/MTracer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tracetest {

// The simplification rule as written: a full scan per call, the plain
// distance operation, removal only of interiors that do not wrap.
inline bool PlainSimplify(std::vector<MTracePoint>& p, int window, float t)
{
    const int n = int(p.size());
    if (n <= 2)
        return false;
    auto at = [&](int k) { return MPoint2{float(p[size_t(k % n)].x), float(p[size_t(k % n)].y)}; };
    for (int i = 1; i <= n; ++i) {
        MPoint2 a = at(i - 1), b = at(i - 1 + window);
        float sum = 0.0f;
        bool pass = true;
        for (int k = 0; k <= window - 2 && pass; ++k) {
            if (sum >= float(window - 1) * t) {
                pass = false;
                break;
            }
            float d = DistanceToLineSquared2(a, b, at(i + ((window - 1) / 2 + k) % (window - 1)));
            if (d > 2.0f * t)
                pass = false;
            sum += d;
        }
        if (!pass || sum >= float(window - 1) * t)
            continue;
        int first = i % n, last = (i + window - 2) % n;
        if (first <= last && first != 0 && window - 1 < n) {
            p.erase(p.begin() + first, p.begin() + last + 1);
            return true;
        }
    }
    return false;
}

// Every window size from `widest` down to 2, each repeated until it removes
// nothing.
inline void PlainSimplifyAll(std::vector<MTracePoint>& p, int widest, float t)
{
    for (int window = widest; window >= 2; --window)
        while (PlainSimplify(p, window, t)) {
        }
}

struct PlainPolygon
{
    bool closed = false;
    std::vector<MTracePoint> points;
};

// The contour follower on a picture larger than 32 x 32 pixels: the mask
// from the alpha channel, the clean-up, then contour after contour: the
// search column by column, the walk with the area on its left, the
// simplification, the fill of the contour's region from the seeds on the
// walk's left and the toggle of the region in the mask. The polygons kept
// are the closed ones whose corners span a box of 11 or more.
class PlainTracer
{
public:
    std::vector<PlainPolygon> polygons;
    std::vector<unsigned char> mask;  // as left at the end
    int W = 0, H = 0;

    PlainTracer(const MImage& picture, uint32_t quality)
    {
        W = int(picture.Width()) + 2;
        H = int(picture.Height()) + 2;
        mask.assign(size_t(W) * H, 0);
        region_.assign(size_t(W) * H, 0);
        for (int y = 0; y < H - 2; ++y)
            for (int x = 0; x < W - 2; ++x)
                mask[Index(x + 1, y + 1)] =
                    MImage::PixelToColour(picture.PixelAddress(x, y), picture.Type()).a >= 128 ? 1 : 0;
        const float tolerance = quality == 0 ? 4.0f : quality == 1 ? 2.0f : 1.0f;
        Clean();
        PlainPolygon p;
        while (Contour(tolerance, p)) {
            if (Area(p) >= 11)
                polygons.push_back(p);
            p = PlainPolygon();
        }
    }

private:
    size_t Index(int x, int y) const { return size_t(y) * size_t(W) + size_t(x); }
    int Cell(int x, int y) const { return x < 0 || y < 0 || x >= W || y >= H ? 0 : mask[Index(x, y)]; }

    void Clean()
    {
        for (int y = 1; y <= H - 2; ++y)
            for (int x = 1; x <= W - 2; ++x) {
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (dx || dy)
                            n += mask[Index(x + dx, y + dy)];
                if (n == 8)
                    mask[Index(x, y)] = 1;
                else if (n == 0)
                    mask[Index(x, y)] = 0;
            }
    }

    bool Search()
    {
        for (int n = column_; n < W; ++n)
            for (int r = (n == column_ ? row_ : 0); r < H; ++r) {
                const int here = Cell(n, r), right = Cell(n + 1, r);
                if (here != right) {
                    direction_ = here ? 0 : 2;
                    column_ = n;
                    row_ = r;
                    return true;
                }
            }
        column_ = W;
        row_ = 0;
        return false;
    }

    int Next(int j, int i, int dir) const
    {
        const int lx[4] = {j, j + 1, j + 1, j}, ly[4] = {i, i, i + 1, i + 1};
        const int rx[4] = {j + 1, j + 1, j, j}, ry[4] = {i, i + 1, i + 1, i};
        if (Cell(rx[dir], ry[dir]))
            return (dir + 1) % 4;
        if (Cell(lx[dir], ly[dir]))
            return dir;
        return (dir + 3) % 4;
    }

    // Appends q, folding straight runs and midpoints into their end point.
    static void Append(PlainPolygon& p, MTracePoint q)
    {
        const size_t n = p.points.size();
        if (n >= 2) {
            const MTracePoint a = p.points[n - 2], b = p.points[n - 1];
            if ((a.y == b.y && b.y == q.y) || (a.x == b.x && b.x == q.x) ||
                (a.x + q.x == 2 * b.x && a.y + q.y == 2 * b.y)) {
                p.points[n - 1] = q;
                return;
            }
        }
        p.points.push_back(q);
    }

    void Fill(MTracePoint seed)
    {
        std::vector<MTracePoint> stack{seed};
        while (!stack.empty()) {
            const MTracePoint c = stack.back();
            stack.pop_back();
            if (c.x < 0 || c.y < 0 || c.x >= W || c.y >= H || region_[Index(c.x, c.y)])
                continue;
            region_[Index(c.x, c.y)] = 1;
            stack.push_back({c.x + 1, c.y});
            stack.push_back({c.x - 1, c.y});
            stack.push_back({c.x, c.y + 1});
            stack.push_back({c.x, c.y - 1});
        }
    }

    static int Area(const PlainPolygon& p)
    {
        if (p.points.empty() || !p.closed)
            return 0;
        int minX = p.points[0].x, maxX = minX, minY = p.points[0].y, maxY = minY;
        for (const MTracePoint& q : p.points) {
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
        return p.points.size() == 1 ? 1 : (maxX - minX + 1) * (maxY - minY + 1);
    }

    bool Contour(float tolerance, PlainPolygon& p)
    {
        if (!Search())
            return false;
        std::fill(region_.begin(), region_.end(), 0);
        std::vector<MTracePoint> seeds;
        int j = column_, i = row_, dir = direction_, first = -1;
        const long maxSteps = 4L * (W + 1) * (H + 1);
        for (long step = 0; step < maxSteps; ++step) {
            dir = Next(j, i, dir);
            j += dir == 1 ? 1 : dir == 3 ? -1 : 0;
            i += dir == 2 ? 1 : dir == 0 ? -1 : 0;
            if (j < 0 || i < 0 || j >= W || i >= H)
                break;
            const MTracePoint q{j, i};
            // The first corner ends the walk only when it is reached the
            // way the walk first left it.
            if (!p.points.empty() && q == p.points[0] && dir == first) {
                p.closed = true;
                break;
            }
            Append(p, q);
            if (first < 0)
                first = dir;
            region_[Index(j, i)] = 1;
            const int sx[4] = {j - 1, j, j + 1, j}, sy[4] = {i, i - 1, i, i + 1};
            const bool inside[4] = {j >= 2, i >= 2, j + 1 < W, i + 1 < H};
            if (inside[dir] && mask[Index(sx[dir], sy[dir])])
                seeds.push_back({sx[dir], sy[dir]});
        }
        if (!p.closed)
            return false;
        const int widest = std::min(int(p.points.size()) / 4, 500);
        if (widest >= 3)
            PlainSimplifyAll(p.points, widest, tolerance);
        for (size_t k = 0; k < region_.size(); ++k)
            if (region_[k])
                mask[k] = 1;
        for (const MTracePoint& s : seeds)
            Fill(s);
        for (size_t k = 0; k < region_.size(); ++k)
            mask[k] ^= region_[k];
        return true;
    }

    std::vector<unsigned char> region_;
    int column_ = 0, row_ = 0, direction_ = 0;
};

} // namespace tracetest
