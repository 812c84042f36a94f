#pragma once
// The built-in bitmap tracer: the alpha channel of a picture becomes closed
// polygons with integer pixel-corner points (y down), the boundaries of the
// opaque areas. Small masks are traced exactly through MOutline; larger ones
// by a contour follower that walks along pixel edges, simplifies each
// contour and removes the traced area from the mask before it looks for the
// next one.

#include "common/MString.h"
#include "common/MVector.h"

#include <cstdint>
#include <memory>

class MImage;

struct MTracePoint
{
    int32_t x = 0;
    int32_t y = 0;
};

inline bool operator==(const MTracePoint& a, const MTracePoint& b)
{
    return a.x == b.x && a.y == b.y;
}

// A cache line each: while one thread simplifies a polygon, the tracing
// thread adds points to the next one.
class alignas(64) MTracePolygon
{
public:
    bool closed = false;
    int32_t pointCount = 0;
    MVector<MTracePoint> points;  // may hold more slots than pointCount

    // Appends p, folding straight runs into their end point; a point equal
    // to the first one closes the polygon instead. false only when the
    // array cannot grow.
    bool AddPoint(MTracePoint p);
    // AddPoint without the closing rule: for a contour that passes its first
    // point before it is done (two parts touching at that corner).
    bool AppendPoint(MTracePoint p);
    // Removes the interior of the first window of `window` + 1 points whose
    // interior lies close enough to its chord; true when points were removed.
    bool Simplify(int window, float tolerance);
    int BoundingBoxArea() const;

    // Simplify with every window from `widest` down to 2, each repeated
    // until it removes nothing: the contour follower's simplification. The
    // same points go as with that many Simplify calls, found faster.
    void SimplifyAll(int widest, float tolerance);
};

class MTracer
{
public:
    // The largest side a picture is traced at; larger ones are reduced.
    static constexpr int MaxSide = 2048;
    // Masks up to this many cells a side go through MOutline.
    static constexpr int MaxOutlineMask = 34;

    // 0, 1 or anything else: the simplification tolerance 4, 2 or 1.
    uint32_t quality = 0;
    int32_t maskWidth = 0, maskHeight = 0;
    MVector<unsigned char> mask;    // 1 set (opaque), 0 clear; a clear border all round
    MVector<unsigned char> region;  // cells of the contour being traced
    int32_t scanColumn = 0, scanRow = 0;
    int32_t direction = 0;
    MVector<std::unique_ptr<MTracePolygon>> polygons;  // entries may be empty
    int32_t polygonCount = 0;
    bool allTransparent = false, allOpaque = false;
    // Flood-fill seeds of one contour. The list grows as far as a contour
    // needs: a capped list leaves parts behind hairline joins unfilled,
    // which are then traced a second time.
    MVector<MTracePoint> seeds;
    int32_t seedCount = 0;

    MTracer();
    MTracer(const MTracer&) = delete;
    MTracer& operator=(const MTracer&) = delete;
    ~MTracer();

    bool LoadPicture(const MString& path);
    // The steps of LoadPicture after the file is read: reduction, mask and
    // the transparency scan. The picture is consumed.
    bool LoadImage(MImage& picture);
    // The same, leaving the picture as it is.
    bool LoadMask(const MImage& picture);
    // The mask from the 8-bit alphas (w x h, row by row) of a picture
    // already within MaxSide: opaque from 128.
    bool LoadAlpha(const unsigned char* alpha, int w, int h);
    // Always true.
    bool Trace();

    // Internal steps, public so that each can be exercised on its own.
    void CleanMask();
    bool FindNextStart();
    bool TraceContour();
    int NextDirection(int j, int i, int dir) const;
    void FloodFill(MTracePoint seed);

    // Contours are simplified on up to this many threads beside the one
    // that traces (all joined before Trace returns).
    static constexpr int SimplifyThreads = 2;

private:
    class Simplifiers;
    // While Trace runs: where TraceContour hands its polygons to be
    // simplified. Without it TraceContour simplifies them itself.
    Simplifiers* simplifiers_ = nullptr;

    unsigned char Cell(int x, int y) const
    {
        return (x < 0 || y < 0 || x >= maskWidth || y >= maskHeight) ? 0 : mask[y * maskWidth + x];
    }
    // LoadMask; a consumed picture (the same one) is freed as soon as
    // nothing more is read of it.
    bool LoadMaskOf(const MImage& picture, MImage* consumed);
    // Sizes the mask and region for a w x h picture, both cleared.
    bool StartMask(uint32_t w, uint32_t h);
    bool AddSeed(int x, int y);
    void ForgetRegion();
    MTracePolygon* NewPolygon();
    void TraceSmallMask();

    // The region cells of a contour: the walk's one by one (again each time
    // the walk comes by), the fill's as runs along rows (start index, length).
    struct Span
    {
        int32_t start, length;
    };
    MVector<int32_t> regionCells_;
    int32_t regionCount_ = 0;
    MVector<Span> spans_;
    int32_t spanCount_ = 0;
    MVector<MTracePoint> stack_;    // the flood fill's work list
    bool listsLost_ = false;        // a region list could not grow during the fill

    // The search for the next contour while Trace runs: for a band of 64
    // columns, one word a row whose bits say where a cell differs from its
    // right neighbour. The search reads the words instead of the mask's
    // columns; each contour brings the rows it changed up to date.
    static constexpr int BandColumns = 64;
    bool FindNextStartInBands();
    void ComputeBandRows(int from, int to);
    void MaskChanged(int firstRow, int lastRow, int firstColumn, int lastColumn);
    MVector<uint64_t> bandRows_;  // empty: the plain search
    int32_t band_ = -1;           // the band the words hold, -1 none

};
