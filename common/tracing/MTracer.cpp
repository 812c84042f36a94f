#include "common/tracing/MTracer.h"

#include "common/MGeometry.h"
#include "common/pictures/MImage.h"
#include "common/tracing/MOutline.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

// --- MTracePolygon -----------------------------------------------------------

bool MTracePolygon::AddPoint(MTracePoint p)
{
    if (pointCount >= 1 && p == points[0]) {
        closed = true;
        return true;
    }
    return AppendPoint(p);
}

bool MTracePolygon::AppendPoint(MTracePoint p)
{
    if (pointCount >= 2) {
        const MTracePoint& a = points[pointCount - 2];
        MTracePoint& b = points[pointCount - 1];
        bool sameY = a.y == b.y && b.y == p.y;
        bool sameX = a.x == b.x && b.x == p.x;
        bool middle = a.x + p.x == 2 * b.x && a.y + p.y == 2 * b.y;
        if (sameY || sameX || middle) {
            b = p;
            return true;
        }
    }
    if (pointCount >= points.Count()) {
        if (!points.SetSize(GrownCapacity(points.Count(), pointCount + 1))) {
            pointCount = 0;
            return false;
        }
    }
    points[pointCount++] = p;
    return true;
}

namespace {

bool NearZero(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7F800000u) <= 0x38000000u;
}

// DistanceToLineSquared2 (a, b, p), operation for operation, so that every
// window is judged exactly as the plain rule judges it; written out so that
// a run of windows can be measured in one loop.
inline float LineDistanceSquared(float ax, float ay, float bx, float by, float px, float py)
{
    const float dax = px - ax, day = py - ay;
    const float toA = day * day + dax * dax;
    const float qx = px + ay - by, qy = py + bx - ax;
    const float d = (py - qy) * (ax - bx) - (ay - by) * (px - qx);
    const float c12 = ax * by - ay * bx;
    const float c34 = px * qy - qx * py;
    const float fx = ((px - qx) * c12 - (ax - bx) * c34) / d;
    const float fy = ((py - qy) * c12 - (ay - by) * c34) / d;
    const float dx = px - fx, dy = py - fy;
    const float toLine = dy * dy + dx * dx;
    const bool coincide = NearZero(ax - bx) && NearZero(ay - by);
    return coincide || NearZero(d) ? toA : toLine;
}

// The same for four windows at once. Vector operations round as their
// single versions do; the lanes whose chord ends coincide or whose lines are
// parallel take the distance to a. |x| < 2^-14 is the near-zero test of the
// exponent bits, NaN and infinities included (they compare false).
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));

inline Floats4 Load4(const float* p)
{
    Floats4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Ints4 NearZero4(Floats4 x)
{
    Ints4 bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= 0x7fffffff;
    Floats4 magnitude;
    std::memcpy(&magnitude, &bits, sizeof bits);
    return magnitude < 6.103515625e-05f;
}

inline Floats4 LineDistanceSquared4(Floats4 ax, Floats4 ay, Floats4 bx, Floats4 by, Floats4 px, Floats4 py)
{
    const Floats4 dax = px - ax, day = py - ay;
    const Floats4 toA = day * day + dax * dax;
    const Floats4 qx = px + ay - by, qy = py + bx - ax;
    const Floats4 d = (py - qy) * (ax - bx) - (ay - by) * (px - qx);
    const Floats4 c12 = ax * by - ay * bx;
    const Floats4 c34 = px * qy - qx * py;
    const Floats4 fx = ((px - qx) * c12 - (ax - bx) * c34) / d;
    const Floats4 fy = ((py - qy) * c12 - (ay - by) * c34) / d;
    const Floats4 dx = px - fx, dy = py - fy;
    const Floats4 toLine = dy * dy + dx * dx;
    const Ints4 useA = (NearZero4(ax - bx) & NearZero4(ay - by)) | NearZero4(d);
    return useA ? toA : toLine;
}

// Sixteen mask cells at once.
using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Chars16 = char __attribute__((vector_size(16)));

// One bit per byte of a comparison's result, byte 0 in bit 0.
inline uint32_t ByteBits(Chars16 m)
{
#if defined(__SSE2__)
    return uint32_t(__builtin_ia32_pmovmskb128(m));
#else
    uint32_t bits = 0;
    for (int k = 0; k < 16; ++k)
        bits |= uint32_t(m[k] & 1) << k;
    return bits;
#endif
}

// One bit per lane of a comparison's result, lane 0 in bit 0.
inline uint32_t LaneBits(Ints4 m)
{
#if defined(__SSE2__)
    Floats4 f;
    std::memcpy(&f, &m, sizeof f);
    return uint32_t(__builtin_ia32_movmskps(f));
#else
    return uint32_t((m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8));
#endif
}

// A quick, sure verdict for four windows: lanes set where the middle point
// lies so far from the chord that the distance operation cannot come out
// within the limit. For integer points from 0 to 2050 the cross product
// below is exact, and the operation's foot of the perpendicular is off by
// less than 11.3 / length + 0.0008 (the rounding of products near 2^34
// over a denominator of length^2): a point further out than sqrt(limit)
// plus that margin is out. The margins here are twice that.
inline Ints4 FarFromChord4(Floats4 ax, Floats4 ay, Floats4 bx, Floats4 by, Floats4 mx, Floats4 my, float root)
{
    const Floats4 ux = bx - ax, uy = by - ay, vx = mx - ax, vy = my - ay;
    const Floats4 cross = ux * vy - uy * vx;
    Ints4 bits;
    std::memcpy(&bits, &cross, sizeof bits);
    bits &= 0x7fffffff;
    Floats4 magnitude;
    std::memcpy(&magnitude, &bits, sizeof bits);
    Ints4 ubx, uby;
    std::memcpy(&ubx, &ux, sizeof ubx);
    std::memcpy(&uby, &uy, sizeof uby);
    ubx &= 0x7fffffff;
    uby &= 0x7fffffff;
    Floats4 l1x, l1y;
    std::memcpy(&l1x, &ubx, sizeof l1x);
    std::memcpy(&l1y, &uby, sizeof l1y);
    return magnitude > (root * 1.0001f + 0.002f) * (l1x + l1y) + 24.0f;
}

// The points of a polygon being simplified, also as float columns that run
// on past the last point with the first ones again, so that a window that
// wraps reads straight on: column index j holds point j mod n. Windows are
// tested in runs of Lanes: the distance of each window's first tested point
// (its middle one) is taken for the whole run at once, and only the windows
// whose middle point is near enough are looked at further.
class Simplifier
{
public:
    static constexpr int Lanes = 16;

    explicit Simplifier(MTracePolygon& polygon) : poly_(polygon) {}
    ~Simplifier() { WriteBack(); }
    Simplifier(const Simplifier&) = delete;
    Simplifier& operator=(const Simplifier&) = delete;

    // One Simplify (window, tolerance) whose scan starts at `from`; after a
    // removal `from` is where the next scan may start with the same result.
    bool Run(int window, float tolerance, int& from)
    {
        const int n = poly_.pointCount;
        const int interior = window - 1;
        if (n <= 2 || interior < 1)
            return false;
        if (!Columns(window))
            return RunPlain(window, tolerance, from);
        const float pointLimit = 2.0f * tolerance;
        const float root = std::sqrt(pointLimit);
        const int middle = (window - 1) / 2;
        const float* X = x_.Data();
        const float* Y = y_.Data();
        float near[Lanes];
        for (int i = std::max(1, from); i <= n; i += Lanes) {
            if (filled_ < i + Lanes + window)
                Ensure(i + Lanes + window, window);
            uint32_t candidates = 0;
            for (int k = 0; k < Lanes; k += 4) {
                const int s = i - 1 + k;
                const Floats4 ax = Load4(X + s), ay = Load4(Y + s), bx = Load4(X + s + window),
                              by = Load4(Y + s + window), mx = Load4(X + s + 1 + middle),
                              my = Load4(Y + s + 1 + middle);
                const uint32_t far = gridPoints_ ? LaneBits(FarFromChord4(ax, ay, bx, by, mx, my, root)) : 0u;
                if (far == 0xF)
                    continue;
                const Floats4 d = LineDistanceSquared4(ax, ay, bx, by, mx, my);
                std::memcpy(near + k, &d, sizeof d);
                const Ints4 over = d > pointLimit;
                candidates |= (~LaneBits(over) & ~far & 0xFu) << k;
            }
            const int lanes = n + 1 - i;
            if (lanes < Lanes)
                candidates &= (1u << lanes) - 1u;
            while (candidates) {
                const int k = std::countr_zero(candidates);
                candidates &= candidates - 1;
                if (Passes(i + k, window, tolerance, near[k]) && Remove(i + k, window, from))
                    return true;
            }
        }
        return false;
    }

private:
    // A column made longer, its values kept; as it was when that fails.
    static bool Grow(MVector<float>& column, int size)
    {
        MVector<float> longer;
        if (!longer.SetSize(size, false))
            return false;
        std::copy(column.begin(), column.end(), longer.begin());
        column = std::move(longer);
        return true;
    }

    // Makes the columns hold the points with room for windows of this size;
    // false when they cannot be had.
    bool Columns(int window)
    {
        const int n = poly_.pointCount;
        const int needed = n + gap_ + window + Lanes;
        if (needed > x_.Count() && (!Grow(x_, needed + window) || !Grow(y_, needed + window))) {
            WriteBack();
            x_.SetSize(0);
            y_.SetSize(0);
            filled_ = 0;
            return false;
        }
        if (filled_ == 0) {
            gridPoints_ = true;
            for (int k = 0; k < n; ++k) {
                const MTracePoint& p = poly_.points[k];
                x_[k] = float(p.x);
                y_[k] = float(p.y);
                gridPoints_ = gridPoints_ && p.x >= 0 && p.y >= 0 && p.x <= GridLimit && p.y <= GridLimit;
            }
            filled_ = n;
        }
        if (gap_ == 0)
            Wrap(needed);
        return true;
    }

    // With the points in one run: columns n .. end - 1 hold points 0, 1, ...
    // again.
    void Wrap(int end)
    {
        const int n = poly_.pointCount;
        for (int k = filled_, from = (filled_ - n) % n; k < end; ++k) {
            x_[k] = x_[from];
            y_[k] = y_[from];
            from = from + 1 == n ? 0 : from + 1;
        }
        filled_ = std::max(filled_, end);
    }

    // A removal leaves a gap in the columns where its points were, which
    // the scan carries along ahead of it: points 0 .. gapAt_ - 1 are in
    // columns 0 .. gapAt_ - 1, the rest gap_ columns further on. Makes
    // points 0 .. end - 1 lie in one run (end at most n + window + Lanes),
    // moving up to Chunk points more across the gap at a time.
    void Ensure(int end, int window)
    {
        const int n = poly_.pointCount;
        if (gap_ > 0 && end > gapAt_) {
            const int m = std::min(n - gapAt_, std::max(end - gapAt_, Chunk));
            std::memmove(x_.Data() + gapAt_, x_.Data() + gapAt_ + gap_, sizeof(float) * size_t(m));
            std::memmove(y_.Data() + gapAt_, y_.Data() + gapAt_ + gap_, sizeof(float) * size_t(m));
            gapAt_ += m;
            filled_ = gapAt_;
            if (gapAt_ == n)
                gap_ = 0;
        }
        if (gap_ == 0 && filled_ < end)
            Wrap(n + window + Lanes);
    }

    // The scan without columns, for when they cannot be had.
    bool RunPlain(int window, float tolerance, int& from)
    {
        const int n = poly_.pointCount;
        const int middle = (window - 1) / 2;
        for (int i = std::max(1, from); i <= n; ++i) {
            const MPoint2 a = At(i - 1), b = At(i - 1 + window), m = At(i + middle);
            const float first = LineDistanceSquared(a.x, a.y, b.x, b.y, m.x, m.y);
            if (!(first > 2.0f * tolerance) && Passes(i, window, tolerance, first) && Remove(i, window, from))
                return true;
        }
        return false;
    }

    MPoint2 At(int index) const
    {
        if (filled_ > index)
            return MPoint2{x_[index], y_[index]};
        if (filled_ > 0) {
            int k = index % poly_.pointCount;
            k += gap_ > 0 && k >= gapAt_ ? gap_ : 0;
            return MPoint2{x_[k], y_[k]};
        }
        const MTracePoint& p = poly_.points[index % poly_.pointCount];
        return MPoint2{float(p.x), float(p.y)};
    }

    // While there are columns, removals move only them; the points follow
    // when the simplifier is done (the columns hold them exactly).
    void WriteBack()
    {
        if (!stale_)
            return;
        if (gap_ > 0) {
            const size_t rest = size_t(poly_.pointCount - gapAt_);
            std::memmove(x_.Data() + gapAt_, x_.Data() + gapAt_ + gap_, sizeof(float) * rest);
            std::memmove(y_.Data() + gapAt_, y_.Data() + gapAt_ + gap_, sizeof(float) * rest);
            gap_ = 0;
            filled_ = poly_.pointCount;
        }
        for (int k = 0; k < poly_.pointCount; ++k)
            poly_.points[k] = MTracePoint{int32_t(x_[k]), int32_t(y_[k])};
        stale_ = false;
    }

    // The window's interior from its middle point on, the middle point's
    // distance already known and within the point limit. The points are
    // summed in the order of the rule, so the sum rounds as it does there;
    // a point that is surely too far fails the window whatever its place.
    bool Passes(int i, int window, float tolerance, float first) const
    {
        const int interior = window - 1;
        const float pointLimit = 2.0f * tolerance;
        const float sumLimit = float(interior) * tolerance;
        const int middle = (window - 1) / 2;
        const MPoint2 a = At(i - 1), b = At(i - 1 + window);
        float sum = first;
        auto add = [&](float d) {
            if (sum >= sumLimit || d > pointLimit)
                return false;
            sum += d;
            return true;
        };
        // Offsets middle + 1 .. interior - 1, then 0 .. middle - 1.
        const int runs[2][2] = {{middle + 1, interior}, {0, middle}};
        const bool columns = filled_ >= i + interior;
        const float root = std::sqrt(pointLimit);
        for (const auto& run : runs) {
            int k = run[0];
            if (columns) {
                const Floats4 ax{a.x, a.x, a.x, a.x}, ay{a.y, a.y, a.y, a.y};
                const Floats4 bx{b.x, b.x, b.x, b.x}, by{b.y, b.y, b.y, b.y};
                for (; k + 4 <= run[1]; k += 4) {
                    const Floats4 px = Load4(x_.Data() + i + k), py = Load4(y_.Data() + i + k);
                    if (gridPoints_ && LaneBits(FarFromChord4(ax, ay, bx, by, px, py, root)) != 0)
                        return false;
                    const Floats4 d = LineDistanceSquared4(ax, ay, bx, by, px, py);
                    if (!add(d[0]) || !add(d[1]) || !add(d[2]) || !add(d[3]))
                        return false;
                }
            }
            for (; k < run[1]; ++k) {
                const MPoint2 p = At(i + k);
                if (!add(LineDistanceSquared(a.x, a.y, b.x, b.y, p.x, p.y)))
                    return false;
            }
        }
        return sum < sumLimit;
    }

    // Takes out the interior of window i unless it wraps past the end or
    // would take point 0.
    bool Remove(int i, int window, int& from)
    {
        const int n = poly_.pointCount;
        const int interior = window - 1;
        if (interior >= n || i + window - 2 >= n || i % n == 0)
            return false;
        const size_t tail = size_t(n - i - interior);
        poly_.pointCount = n - interior;
        if (filled_ > 0) {
            // The window lay in one run of columns: before the gap, if any.
            if (gap_ > 0) {
                const size_t between = size_t(gapAt_ - i - interior);
                std::memmove(x_.Data() + i, x_.Data() + i + interior, sizeof(float) * between);
                std::memmove(y_.Data() + i, y_.Data() + i + interior, sizeof(float) * between);
                gapAt_ -= interior;
                gap_ += interior;
            } else {
                gapAt_ = i;
                gap_ = interior;
            }
            filled_ = gapAt_;
            if (gapAt_ == poly_.pointCount)
                gap_ = 0;  // at the end: no gap; the wrapped copy is made again
            stale_ = true;
        } else {
            MTracePoint* q = poly_.points.Data();
            std::memmove(q + i, q + i + interior, sizeof(MTracePoint) * tail);
        }
        // Windows ending before i saw none of the changed points and failed
        // before: the next scan can start at the first one that reaches i.
        from = std::max(1, i - window + 1);
        return true;
    }

    // The corners of a traced picture: what FarFromChord4 is sure about.
    static constexpr int GridLimit = MTracer::MaxSide + 2;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    MTracePolygon& poly_;
    MVector<float> x_, y_;
    int filled_ = 0;  // columns 0..filled_ - 1 are points 0..filled_ - 1 (and on past n, 0, 1, ...)
    int gapAt_ = 0, gap_ = 0;  // see Ensure
    static constexpr int Chunk = 64;
    bool stale_ = false;  // the columns hold points the point array does not yet
    bool gridPoints_ = false;
};

} // namespace

bool MTracePolygon::Simplify(int window, float tolerance)
{
    Simplifier s(*this);
    int from = 1;
    return s.Run(window, tolerance, from);
}

namespace {

// The directions of the lines through a point that pass within a distance
// of every point seen so far, as an arc from lo to hi (counter-clockwise,
// under 180 degrees; a line is taken by its direction on the side of the
// first point that narrowed the arc). The arc's ends are kept at the length
// d^2 of the point that set them: only their directions count.
class LineCone
{
public:
    explicit LineCone(double radius) : r_(radius), r2_(radius * radius) {}

    // Narrows the arc by the point at v from the apex; false when no line
    // is left. Points nearer than twice the distance are passed over: what
    // is left is then too wide, never too narrow.
    bool Add(double vx, double vy)
    {
        const double d2 = vx * vx + vy * vy;
        if (d2 < 4.0 * r2_)
            return true;
        // The side of the arc's bisector, lo / |lo| + hi / |hi|.
        if (set_) {
            const double side = vx * (lox_ * hid_ + hix_ * lod_) + vy * (loy_ * hid_ + hiy_ * lod_);
            vx = side < 0.0 ? -vx : vx;
            vy = side < 0.0 ? -vy : vy;
        }
        const double c = std::sqrt(d2 - r2_), s = r_;
        // v turned by -alpha and +alpha, alpha = asin(r / d), at length d^2.
        const double ax = vx * c + vy * s, ay = -vx * s + vy * c;
        const double bx = vx * c - vy * s, by = vx * s + vy * c;
        if (!set_) {
            lox_ = ax, loy_ = ay, hix_ = bx, hiy_ = by, lod_ = hid_ = d2;
            set_ = true;
            return true;
        }
        // Without branches: which end moves is as good as random.
        const bool lo = lox_ * ay - loy_ * ax > 0.0, hi = hix_ * by - hiy_ * bx < 0.0;
        lox_ = lo ? ax : lox_;
        loy_ = lo ? ay : loy_;
        lod_ = lo ? d2 : lod_;
        hix_ = hi ? bx : hix_;
        hiy_ = hi ? by : hiy_;
        hid_ = hi ? d2 : hid_;
        return lox_ * hiy_ - loy_ * hix_ >= 0.0;
    }

private:
    double r_, r2_;
    bool set_ = false;
    double lox_ = 0, loy_ = 0, hix_ = 0, hiy_ = 0, lod_ = 1, hid_ = 1;
};

// The widest window that can pass anywhere on the polygon (at most
// `widest`): scans of wider windows would remove nothing and are skipped.
// A window passes only if each point up to its chord's end lies within the
// limit, sqrt(2 t), plus the distance operation's error, 24 / chord length
// + 0.002, of the chord's line (for the corners of a picture up to 2050:
// see FarFromChord4); with a chord of no length, within the limit of its
// start. For chords of 12 and longer, then, the points must lie within 3.5
// (t = 1) of some line through the window's first point. Shorter chords end
// within 12 of their start: those windows are found through a grid of the
// points and held to the rule for their middle point.
int WidestPassingWindow(const MTracePolygon& poly, int widest, float tolerance)
{
    const int n = poly.pointCount;
    if (n < 3 || widest <= 2)
        return widest;
    int maxX = 0, maxY = 0;
    for (int k = 0; k < n; ++k) {
        const MTracePoint& p = poly.points[k];
        if (p.x < 0 || p.y < 0 || p.x > MTracer::MaxSide + 2 || p.y > MTracer::MaxSide + 2)
            return widest;
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    constexpr int ShortChord = 12;
    const double limit = std::sqrt(2.0 * double(tolerance)) * 1.0001 + 0.002;
    const double longRadius = (limit + 24.0 / ShortChord) * 1.01 + 0.01;
    auto at = [&](int k) { return poly.points[k % n]; };

    // Long chords: the first offset k at which no line through point s stays
    // near points s + 1 .. s + k; a quick look at four points first tells
    // when that comes at best + 1 or before.
    int best = 2;
    for (int s = 0; s < n && best < widest; ++s) {
        const MTracePoint a = at(s);
        if (best + 1 <= widest) {
            LineCone quick(longRadius);
            bool empty = false;
            for (int q = 4; q >= 1 && !empty; --q) {
                const MTracePoint m = at(s + (best + 1) * q / 4);
                empty = !quick.Add(m.x - a.x, m.y - a.y);
            }
            if (empty)
                continue;
        }
        LineCone cone(longRadius);
        int k = 1;
        while (k <= widest) {
            const MTracePoint p = at(s + k);
            if (!cone.Add(p.x - a.x, p.y - a.y))
                break;
            ++k;
        }
        best = std::max(best, k - 1);
    }
    if (best >= widest)
        return widest;

    // Short chords: the points by grid cell, each cell's list in index order.
    const int columns = maxX / ShortChord + 1, rows = maxY / ShortChord + 1;
    std::vector<int> first(size_t(columns) * size_t(rows) + 1, 0);
    std::vector<int> order(static_cast<size_t>(n));
    auto cellOf = [&](const MTracePoint& p) { return (p.y / ShortChord) * columns + p.x / ShortChord; };
    for (int k = 0; k < n; ++k)
        ++first[size_t(cellOf(poly.points[k])) + 1];
    for (size_t c = 1; c < first.size(); ++c)
        first[c] += first[c - 1];
    {
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (int k = 0; k < n; ++k)
            order[size_t(fill[size_t(cellOf(poly.points[k]))]++)] = k;
    }
    auto possible = [&](int s, int w) {
        const MTracePoint a = at(s), b = at(s + w), m = at(s + 1 + (w - 1) / 2);
        const double ux = b.x - a.x, uy = b.y - a.y, vx = m.x - a.x, vy = m.y - a.y;
        const double length2 = ux * ux + uy * uy;
        if (length2 >= double(ShortChord) * ShortChord)
            return false;  // a long chord: ruled out above
        if (length2 == 0.0)
            return std::sqrt(vx * vx + vy * vy) <= limit * 1.01 + 0.01;
        const double length = std::sqrt(length2);
        return std::fabs(ux * vy - uy * vx) / length <= (limit + 24.0 / length + 0.002) * 1.01 + 0.01;
    };
    // Only windows whose chord ends at point n (point 0 again) or before
    // can take points away.
    for (int s = 0; s < n && best < widest; ++s) {
        const MTracePoint a = at(s);
        const int cx = a.x / ShortChord, cy = a.y / ShortChord;
        if (s + widest >= n && n - s > best && possible(s, n - s))
            best = n - s;
        for (int y = std::max(0, cy - 1); y <= std::min(rows - 1, cy + 1); ++y)
            for (int x = std::max(0, cx - 1); x <= std::min(columns - 1, cx + 1); ++x) {
                const int* lo = order.data() + first[size_t(y * columns + x)];
                const int* j = order.data() + first[size_t(y * columns + x) + 1];
                // From the end of the cell's list down to s + best + 1.
                while (j != lo && *(j - 1) > s + best) {
                    --j;
                    if (*j <= s + widest && possible(s, *j - s))
                        best = *j - s;
                }
            }
    }
    return std::min(best, widest);
}

} // namespace

void MTracePolygon::SimplifyAll(int widest, float tolerance)
{
    Simplifier s(*this);
    widest = WidestPassingWindow(*this, widest, tolerance);
    for (int window = widest; window >= 2; --window) {
        int from = 1;
        while (s.Run(window, tolerance, from)) {
        }
    }
}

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

namespace {

// cell[x] = 1 where the alpha of Bgra8 pixel x is 128 or more, else 0:
// the top bit of each pixel's last byte, sixteen pixels at a time.
void OpaqueCells(const uint8_t* row, uint32_t w, unsigned char* cell)
{
    using Pixels16 = uint32_t __attribute__((vector_size(64)));
    using Cells16 = unsigned char __attribute__((vector_size(16)));
    uint32_t x = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; x + 16 <= w; x += 16) {
            Pixels16 p;
            std::memcpy(&p, row + 4 * x, sizeof p);
            const Cells16 c = __builtin_convertvector(p >> 31, Cells16);
            std::memcpy(cell + x, &c, sizeof c);
        }
    for (; x < w; ++x)
        cell[x] = row[4 * x + 3] >= 128 ? 1 : 0;
}

} // namespace

bool MTracer::LoadPicture(const MString& path)
{
    MImage picture(path);
    return LoadImage(picture);
}

bool MTracer::LoadImage(MImage& picture)
{
    const bool loaded = LoadMaskOf(picture, &picture);
    picture.Clear();
    return loaded;
}

bool MTracer::LoadMask(const MImage& picture)
{
    return LoadMaskOf(picture, nullptr);
}

bool MTracer::StartMask(uint32_t w, uint32_t h)
{
    maskWidth = int32_t(w) + 2;
    maskHeight = int32_t(h) + 2;
    const int cells = maskWidth * maskHeight;
    // The lists of a contour's region cells grow as far as a contour needs.
    regionCells_.SetSize(0);
    spans_.SetSize(0);
    if (!mask.SetSize(cells, false) || !region.SetSize(cells, false)) {
        mask.SetSize(0);
        region.SetSize(0);
        return false;
    }
    std::memset(mask.Data(), 0, size_t(cells));
    std::memset(region.Data(), 0, size_t(cells));
    regionCount_ = 0;
    spanCount_ = 0;
    allTransparent = true;
    allOpaque = true;
    return true;
}

bool MTracer::LoadMaskOf(const MImage& picture, MImage* consumed)
{
    if (!picture.IsValid())
        return false;
    uint32_t w = picture.Width(), h = picture.Height();
    const MPixelType type = picture.Type();
    if (w > uint32_t(MaxSide) || h > uint32_t(MaxSide)) {
        // Only the reduced picture's alpha is ever read: it is all that is
        // made (a reduced copy of an 8192 x 8192 picture was 16 MB, its
        // alpha is 4 MB and takes a quarter of the time).
        const float f = std::min(float(MaxSide) / float(w), float(MaxSide) / float(h));
        w = std::max(uint32_t(float(w) * f), 1u);
        h = std::max(uint32_t(float(h) * f), 1u);
        if (!MImage::HasAlpha(type)) {
            // Every pixel of a picture without alpha is opaque: the
            // reduced size is all there is to know.
            if (!StartMask(w, h))
                return false;
            allTransparent = false;
            return true;
        }
        MVector<unsigned char> alpha;
        if (!alpha.SetSize(int(w * h), false) || !picture.ReducedAlpha(w, h, alpha.Data()))
            return false;
        // A picture of our own goes before the mask is made.
        if (consumed)
            consumed->Clear();
        return LoadAlpha(alpha.Data(), int(w), int(h));
    }

    if (!StartMask(w, h))
        return false;
    const bool hasAlpha = MImage::HasAlpha(type);
    if (hasAlpha) {
        const uint32_t bpp = picture.BytesPerPixel();
        for (uint32_t y = 0; y < h && (allTransparent || allOpaque); ++y) {
            const uint8_t* row = picture.PixelAddress(0, int(y));
            for (uint32_t x = 0; x < w; ++x) {
                const bool opaque = type == MPixelType::Bgra8 ? row[4 * x + 3] >= 128
                                                              : MImage::PixelToColour(row + x * bpp, type).a >= 128;
                if (opaque)
                    allTransparent = false;
                else
                    allOpaque = false;
                if (!allTransparent && !allOpaque)
                    break;
            }
        }
        if (allTransparent)
            return true;
    } else {
        allTransparent = false;
        allOpaque = true;
    }

    if (!allOpaque) {
        const uint32_t bpp = picture.BytesPerPixel();
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* row = picture.PixelAddress(0, int(y));
            unsigned char* cell = mask.Data() + (y + 1) * maskWidth + 1;
            if (type == MPixelType::Bgra8)  // the common case: the alpha byte's top bit itself
                OpaqueCells(row, w, cell);
            else
                for (uint32_t x = 0; x < w; ++x)
                    cell[x] = MImage::PixelToColour(row + x * bpp, type).a >= 128 ? 1 : 0;
        }
    }
    return true;
}

bool MTracer::LoadAlpha(const unsigned char* alpha, int w, int h)
{
    if (!alpha || w <= 0 || h <= 0 || w > MaxSide || h > MaxSide || !StartMask(uint32_t(w), uint32_t(h)))
        return false;
    const size_t count = size_t(w) * size_t(h);
    for (size_t k = 0; k < count && (allTransparent || allOpaque); ++k) {
        if (alpha[k] >= 128)
            allTransparent = false;
        else
            allOpaque = false;
    }
    if (allTransparent || allOpaque)
        return true;
    for (int y = 0; y < h; ++y) {
        const unsigned char* a = alpha + size_t(y) * size_t(w);
        unsigned char* cell = mask.Data() + (y + 1) * maskWidth + 1;
        for (int x = 0; x < w; ++x)
            cell[x] = a[x] >= 128 ? 1 : 0;
    }
    return true;
}

// --- Tracing -----------------------------------------------------------------

namespace {

// Grows a list that a contour fills to hold at least `needed` entries,
// doubling; false when it cannot.
template <typename T>
bool GrowList(MVector<T>& list, int needed)
{
    const int64_t size = std::max<int64_t>({needed, 2 * int64_t(list.Count()), 4096});
    return list.SetSize(int(std::min<int64_t>(size, std::numeric_limits<int>::max())), true);
}

} // namespace

// The simplification of one contour depends on its points alone, and what
// the tracer does next depends only on the contour's region: contours are
// simplified on threads of their own while the next ones are traced. Each
// polygon is written by one thread only; the threads are joined before the
// polygons are read.
class MTracer::Simplifiers
{
public:
    explicit Simplifiers(int threads) : wanted_(threads) {}
    ~Simplifiers() { Finish(); }

    void Add(MTracePolygon* poly, int widest, float tolerance)
    {
        if (!started_)
            Start();
        if (threads_.empty()) {
            Run(Job{poly, widest, tolerance});
            return;
        }
        bool queued = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Threads that fall behind (a busy machine) leave the tracing
            // thread the contours beyond a short queue.
            if (jobs_.size() < Backlog * threads_.size()) {
                try {
                    jobs_.push_back(Job{poly, widest, tolerance});
                    queued = true;
                } catch (const std::bad_alloc&) {
                }
            }
        }
        if (!queued) {
            Run(Job{poly, widest, tolerance});
            return;
        }
        ready_.notify_one();
    }

    // Takes a share of what is left, then waits for the threads.
    void Finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ready_.notify_all();
        Job job;
        while (Take(job, false))
            Run(job);
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

private:
    struct Job
    {
        MTracePolygon* poly = nullptr;
        int widest = 0;
        float tolerance = 0.0f;
    };

    static void Run(const Job& job)
    {
        job.poly->SimplifyAll(job.widest, job.tolerance);
        job.poly->points.SetSize(job.poly->pointCount);
    }

    // A thread that cannot be started leaves its share to the others, or
    // to the tracing thread when none could be.
    void Start()
    {
        started_ = true;
        for (int k = 0; k < wanted_; ++k) {
            try {
                threads_.emplace_back([this] {
                    Job job;
                    while (Take(job, true))
                        Run(job);
                });
            } catch (const std::system_error&) {
                break;
            } catch (const std::bad_alloc&) {
                break;
            }
        }
    }

    bool Take(Job& job, bool wait)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wait)
            ready_.wait(lock, [this] { return done_ || !jobs_.empty(); });
        if (jobs_.empty())
            return false;
        job = jobs_.front();
        jobs_.pop_front();
        return true;
    }

    static constexpr size_t Backlog = 4;  // queued contours a thread
    int wanted_;
    bool started_ = false;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    bool done_ = false;
};

MTracer::MTracer() = default;
MTracer::~MTracer() = default;

MTracePolygon* MTracer::NewPolygon()
{
    if (polygonCount >= polygons.Count()) {
        int grow = std::max(64, polygons.Count());
        if (!polygons.SetSize(polygons.Count() + grow)) {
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
            poly->closed = true;
        }
        return true;
    }
    if (maskWidth > MaxOutlineMask || maskHeight > MaxOutlineMask) {
        CleanMask();
        // From the border column: the first edge found of every region is
        // then the left side of its leftmost cell, on its outer boundary.
        // Starting a column later, a region along the picture's left edge
        // would be entered at the right side of its first column, which
        // may be the rim of a hole: walked as an outer boundary, the hole's
        // rim lets the fill run over the whole mask.
        scanColumn = 0;
        scanRow = 0;
        band_ = -1;
        if (!bandRows_.SetSize(maskHeight, false))
            bandRows_.SetSize(0);
        {
            Simplifiers simplifiers(SimplifyThreads);
            simplifiers_ = &simplifiers;
            while (TraceContour()) {
            }
            simplifiers.Finish();
            simplifiers_ = nullptr;
        }
        bandRows_.SetSize(0);
        band_ = -1;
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
        do {
            const MPoint2& s = outline.Segment(i).start;
            poly->AddPoint(MTracePoint{int32_t(s.x), int32_t(s.y)});
            i = outline.Segment(i).successor;
        } while (i >= 0 && i != first && ++steps < outline.SegmentCount());
        const MPoint2& s = outline.Segment(first).start;
        poly->AddPoint(MTracePoint{int32_t(s.x), int32_t(s.y)});
    }
}

void MTracer::CleanMask()
{
    const int W = maskWidth;
    unsigned char* m = mask.Data();
    auto load = [](const unsigned char* p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const uint64_t ones = 0x0101010101010101ull;
    for (int y = 1; y <= maskHeight - 2; ++y) {
        int x = 1;
        // Eight cells at a time where their neighbourhoods are all clear or
        // all set: none of them changes. Cells change in place, in row
        // order, so what is read here is what the cell-by-cell rule reads.
        while (x <= maskWidth - 2) {
            if (x + 16 <= maskWidth - 2) {
                // Sixteen at a time, cell by cell: a clear cell can change
                // only when its seven neighbours other than the left one are
                // set, a set one only when they are clear. Where none can,
                // none changes, whatever its left neighbour has become.
                const unsigned char* c = m + y * W + x;
                auto at = [&](int offset) {
                    Bytes16 v;
                    std::memcpy(&v, c + offset, sizeof v);
                    return v;
                };
                const Bytes16 ul = at(-W - 1), u = at(-W), ur = at(-W + 1), r = at(1), dl = at(W - 1), d = at(W),
                              dr = at(W + 1), self = at(0);
                const Bytes16 all = ul & u & ur & r & dl & d & dr, any = ul | u | ur | r | dl | d | dr;
                const Bytes16 zero{};
                if (ByteBits(((all != zero) & (self == zero)) | ((any == zero) & (self != zero))) == 0) {
                    x += 16;
                    continue;
                }
                const int end = x + 16;
                for (; x < end; ++x) {
                    unsigned char* cell = m + y * W + x;
                    int n = cell[-W - 1] + cell[-W] + cell[-W + 1] + cell[-1] + cell[1] + cell[W - 1] + cell[W] +
                            cell[W + 1];
                    if (n == 8)
                        *cell = 1;
                    else if (n == 0)
                        *cell = 0;
                }
                continue;
            }
            if (x + 8 <= maskWidth - 2) {
                const unsigned char* c = m + y * W + x;
                const uint64_t a0 = load(c - W - 1), a1 = load(c - W + 1), b0 = load(c - 1), b1 = load(c + 1),
                               c0 = load(c + W - 1), c1 = load(c + W + 1);
                const uint64_t any = a0 | a1 | b0 | b1 | c0 | c1, all = a0 & a1 & b0 & b1 & c0 & c1;
                if (any == 0 || all == ones) {
                    x += 8;
                    continue;
                }
            }
            const int end = std::min(x + 8, maskWidth - 1);
            for (; x < end; ++x) {
                unsigned char* c = m + y * W + x;
                int n = c[-W - 1] + c[-W] + c[-W + 1] + c[-1] + c[1] + c[W - 1] + c[W] + c[W + 1];
                if (n == 8)
                    *c = 1;
                else if (n == 0)
                    *c = 0;
            }
        }
    }
}

bool MTracer::FindNextStart()
{
    if (bandRows_.Count() >= maskHeight && maskHeight > 0)
        return FindNextStartInBands();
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

// Rows from..to of the band: bit k of a row's word is set where cell
// (c0 + k, r) differs from its right neighbour (none past the last column).
void MTracer::ComputeBandRows(int from, int to)
{
    const int W = maskWidth;
    const int c0 = band_ * BandColumns;
    const unsigned char* m = mask.Data();
    uint64_t* out = bandRows_.Data();
    if (c0 + BandColumns + 1 <= W) {
        for (int r = from; r <= to; ++r) {
            const unsigned char* c = m + size_t(r) * size_t(W) + size_t(c0);
            uint64_t word = 0;
            for (int k = 0; k < BandColumns; k += 16) {
                Bytes16 here, right;
                std::memcpy(&here, c + k, sizeof here);
                std::memcpy(&right, c + k + 1, sizeof right);
                word |= uint64_t(ByteBits(here != right)) << k;
            }
            out[r] = word;
        }
        return;
    }
    for (int r = from; r <= to; ++r) {
        const unsigned char* c = m + size_t(r) * size_t(W);
        uint64_t word = 0;
        for (int n = c0; n < W; ++n) {
            const unsigned char right = n + 1 < W ? c[n + 1] : 0;
            word |= uint64_t(c[n] != right) << (n - c0);
        }
        out[r] = word;
    }
}

// The cells of rows firstRow..lastRow, columns firstColumn..lastColumn
// changed: the band's words for them follow.
void MTracer::MaskChanged(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    if (band_ < 0 || firstRow > lastRow)
        return;
    const int c0 = band_ * BandColumns;
    // A word reads its band's columns and the one to their right.
    if (lastColumn < c0 || firstColumn > c0 + BandColumns)
        return;
    ComputeBandRows(std::max(0, firstRow), std::min(maskHeight - 1, lastRow));
}

// FindNextStart through the band words: the same cell in the same order
// (column by column, each column from the top, the first one from the
// saved row).
bool MTracer::FindNextStartInBands()
{
    const int W = maskWidth, H = maskHeight;
    const uint64_t* rows = bandRows_.Data();
    for (int b = scanColumn / BandColumns; b * BandColumns < W; ++b) {
        if (band_ != b) {
            band_ = b;
            ComputeBandRows(0, H - 1);
        }
        const int c0 = b * BandColumns;
        int lowest = 0;
        if (scanColumn >= c0) {
            // The saved column from the saved row down.
            const int k = scanColumn - c0;
            for (int r = scanRow; r < H; ++r)
                if ((rows[r] >> k) & 1u) {
                    scanRow = r;
                    direction = mask[size_t(r) * size_t(W) + size_t(scanColumn)] ? 0 : 2;
                    return true;
                }
            lowest = k + 1;
        }
        if (lowest >= BandColumns)
            continue;
        // The first later column with a difference, and its first row.
        const uint64_t allowed = ~uint64_t(0) << lowest;
        int bestColumn = BandColumns, bestRow = 0;
        for (int r = 0; r < H; ++r) {
            const uint64_t word = rows[r] & allowed;
            if (word) {
                const int k = std::countr_zero(word);
                if (k < bestColumn) {
                    bestColumn = k;
                    bestRow = r;
                    if (k == lowest)
                        break;
                }
            }
        }
        if (bestColumn < BandColumns) {
            scanColumn = c0 + bestColumn;
            scanRow = bestRow;
            direction = mask[size_t(bestRow) * size_t(W) + size_t(scanColumn)] ? 0 : 2;
            return true;
        }
    }
    scanColumn = maskWidth;
    scanRow = 0;
    return false;
}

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

// After a region list could not grow: the region buffer is cleared whole,
// as the lists no longer say which cells are marked.
void MTracer::ForgetRegion()
{
    std::memset(region.Data(), 0, size_t(region.Count()));
    regionCount_ = 0;
    spanCount_ = 0;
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
    MTracePolygon* poly = NewPolygon();
    if (!poly)
        return false;
    if (!FindNextStart())
        return false;

    for (int k = 0; k < regionCount_; ++k)
        region[regionCells_[k]] = 0;
    for (int k = 0; k < spanCount_; ++k)
        std::memset(region.Data() + spans_[k].start, 0, size_t(spans_[k].length));
    regionCount_ = 0;
    spanCount_ = 0;
    seedCount = 0;

    int j = scanColumn, i = scanRow, dir = direction;
    int firstDirection = -1;
    // The box of the walk's cells; the fill, bounded by them, stays inside.
    int top = maskHeight, bottom = -1, left = maskWidth, right = -1;
    // A boundary walk comes back to its first point; the cap only guards
    // against a mask that is not one.
    const int64_t maxSteps = 4 * int64_t(maskWidth + 1) * int64_t(maskHeight + 1);
    const int W = maskWidth, H = maskHeight;
    const unsigned char* m = mask.Data();
    unsigned char* reg = region.Data();
    // NextDirection by the four cells around the corner: bit 0 above left,
    // 1 above right, 2 below left, 3 below right.
    static constexpr auto turns = [] {
        std::array<std::array<unsigned char, 16>, 4> t{};
        constexpr int leftCell[4] = {0, 1, 3, 2}, rightCell[4] = {1, 3, 2, 0};
        for (int d = 0; d < 4; ++d)
            for (int cells = 0; cells < 16; ++cells) {
                const bool l = (cells >> leftCell[d]) & 1, r = (cells >> rightCell[d]) & 1;
                t[size_t(d)][size_t(cells)] = static_cast<unsigned char>(r ? (d + 1) & 3 : l ? d : (d + 3) & 3);
            }
        return t;
    }();
    const int stepX[4] = {0, 1, 0, -1}, stepY[4] = {-1, 0, 1, 0};
    for (int64_t step = 0; step < maxSteps; ++step) {
        {
            const size_t at = size_t(i) * size_t(W) + size_t(j);
            const bool inRight = j + 1 < W, inBelow = i + 1 < H;
            const int cells = m[at] | (inRight ? m[at + 1] << 1 : 0) | (inBelow ? m[at + W] << 2 : 0) |
                              (inRight && inBelow ? m[at + W + 1] << 3 : 0);
            dir = turns[size_t(dir)][size_t(cells)];
        }
        j += stepX[dir];
        i += stepY[dir];
        if (j < 0 || i < 0 || j >= W || i >= H)
            break;
        // The walk closes where it began: at its first corner, arriving the
        // way it first left it. Where two parts of a region touch at a
        // corner the walk passes that corner twice; passing the first
        // corner the other way is not the end, or the rest of the outline
        // would be lost and its unfinished border let the fill run out.
        const MTracePoint p{j, i};
        const bool passing = poly->pointCount >= 1 && p == poly->points[0] && dir != firstDirection;
        if (!(passing ? poly->AppendPoint(p) : poly->AddPoint(p)) || poly->closed)
            break;
        if (firstDirection < 0)
            firstDirection = dir;
        // A cell the walk comes by again is listed again: what is done with
        // the walk's cells comes out the same done twice.
        if (regionCount_ >= regionCells_.Count() && !GrowList(regionCells_, regionCount_ + 1)) {
            ForgetRegion();
            return false;  // memory is short: the tracing ends here
        }
        const int at = i * W + j;
        reg[at] = 1;
        regionCells_[regionCount_++] = at;
        top = std::min(top, i);
        bottom = std::max(bottom, i);
        left = std::min(left, j);
        right = std::max(right, j);
        switch (dir) {
        case 0: if (j >= 2) AddSeed(j - 1, i); break;
        case 1: if (i >= 2) AddSeed(j, i - 1); break;
        case 2: if (j + 1 < W) AddSeed(j + 1, i); break;
        default: if (i + 1 < H) AddSeed(j, i + 1); break;
        }
    }
    if (!poly->closed)
        return false;

    // Read before the polygon is handed over: simplification keeps at least
    // one point, so this is what it would be afterwards.
    const bool hasPoints = poly->pointCount > 0;
    const float tolerance = quality == 0 ? 4.0f : quality == 1 ? 2.0f : 1.0f;
    const int widest = std::min(poly->pointCount / 4, 500);
    if (widest >= 3 && simplifiers_)
        simplifiers_->Add(poly, widest, tolerance);
    else {
        if (widest >= 3)
            poly->SimplifyAll(widest, tolerance);
        poly->points.SetSize(poly->pointCount);
    }

    listsLost_ = false;
    if (hasPoints)
        for (int k = 0; k < seedCount && !listsLost_; ++k)
            if (!region[seeds[k].y * maskWidth + seeds[k].x])
                FloodFill(seeds[k]);
    if (listsLost_) {
        // The list of filled runs could not grow: the tracing ends with the
        // polygons found so far.
        ForgetRegion();
        return false;
    }
    // The walk's cells are set in the mask and then toggled with the rest
    // of the region: they end clear. The fill, bounded by them, toggles the
    // cells it reached.
    for (int k = 0; k < regionCount_; ++k)
        mask[regionCells_[k]] = 0;
    for (int k = 0; k < spanCount_; ++k) {
        unsigned char* run = mask.Data() + spans_[k].start;
        const int32_t length = spans_[k].length;
        int32_t c = 0;
        for (; c + 16 <= length; c += 16) {
            Bytes16 v;
            std::memcpy(&v, run + c, sizeof v);
            v ^= 1;
            std::memcpy(run + c, &v, sizeof v);
        }
        for (; c < length; ++c)
            run[c] ^= 1;
    }
    // The fill is bounded by the walk's cells, but a seed outside them would
    // take it further: its rows count as they are.
    for (int k = 0; k < spanCount_; ++k) {
        const int row = spans_[k].start / maskWidth, column = spans_[k].start - row * maskWidth;
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        left = std::min(left, column);
        right = std::max(right, column + spans_[k].length - 1);
    }
    MaskChanged(top, bottom, left, right);
    return true;
}

namespace {

// Bit k set where row[from + k] is unmarked, for k < count <= 16.
inline uint32_t UnmarkedBits(const unsigned char* row, int from, int count)
{
    if (count == 16) {
        Bytes16 v;
        std::memcpy(&v, row + from, sizeof v);
        return ByteBits(v == Bytes16{});
    }
    uint32_t bits = 0;
    for (int k = 0; k < count; ++k)
        bits |= uint32_t(row[from + k] == 0) << k;
    return bits;
}

} // namespace

// Fills the region buffer from the seed up to the marked cells. The fill
// runs along rows, the way the buffer lies in memory: which cells it reaches
// does not depend on the order it visits them in. A run is found and marked
// sixteen cells at a time, and from the rows above and below it the first
// cell of every unmarked stretch along it is taken up.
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
    const int W = maskWidth, H = maskHeight;
    unsigned char* reg = region.Data();
    // Pushes the first cell of each unmarked stretch of row y within
    // [from, to).
    auto takeUp = [&](int y, int from, int to) {
        const unsigned char* row = reg + size_t(y) * size_t(W);
        bool open = false;  // the cell before the stretch looked at was unmarked
        for (int x = from; x < to; x += 16) {
            const int count = std::min(16, to - x);
            const uint32_t unmarked = UnmarkedBits(row, x, count);
            uint32_t starts = unmarked & ~((unmarked << 1) | (open ? 1u : 0u));
            while (starts) {
                if (!push(x + std::countr_zero(starts), y))
                    return false;
                starts &= starts - 1;
            }
            open = (unmarked >> (count - 1)) & 1u;
        }
        return true;
    };
    while (top > 0) {
        const MTracePoint p = stack_[--top];
        const int y = p.y;
        unsigned char* row = reg + size_t(y) * size_t(W);
        if (row[p.x])
            continue;  // filled by another run since it was pushed
        int start = p.x;
        while (start >= 16 && UnmarkedBits(row, start - 16, 16) == 0xFFFFu)
            start -= 16;
        while (start > 0 && !row[start - 1])
            --start;
        int end = p.x + 1;
        while (end + 16 <= W && UnmarkedBits(row, end, 16) == 0xFFFFu)
            end += 16;
        while (end < W && !row[end])
            ++end;
        if (spanCount_ >= spans_.Count() && !GrowList(spans_, spanCount_ + 1)) {
            listsLost_ = true;
            return;
        }
        std::memset(row + start, 1, size_t(end - start));
        spans_[spanCount_++] = Span{y * W + start, end - start};
        if ((y > 0 && !takeUp(y - 1, start, end)) || (y + 1 < H && !takeUp(y + 1, start, end)))
            return;
    }
}
