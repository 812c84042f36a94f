#pragma once
// The curves and point markers of the sketch as the main window's frame
// shows them, drawn into layers that are kept from frame to frame.
//
// The ghost's curves, the sketch's curves and the markers are cut into runs
// of segments (of points, for the markers), inside long curves as well as
// between curves; each run is drawn into a transparent layer of its own,
// several runs at once on worker threads, and the layers are composited onto
// the canvas in drawing order, which gives the picture of drawing everything
// one after another (where a run cuts a curve, the pieces are joined as one
// stroke). A later frame draws again only the runs whose drawing looked at
// points that changed, or whose selection or look changed; a run in which
// only a few points changed is cut around them first, so that while a point
// is dragged only the segments near it are drawn, over the kept layers of
// the rest.

#include "common/MRect.h"
#include "sketch/WSketchPoint.h"

#include <cstdint>
#include <memory>
#include <vector>

class MCanvas;
class WSettings;
class WSketch;
class WView;
struct WSketchStyle;

class WSketchLayers
{
public:
    WSketchLayers();
    ~WSketchLayers();
    WSketchLayers(const WSketchLayers&) = delete;
    WSketchLayers& operator=(const WSketchLayers&) = delete;

    // Brings the layers up to date with the sketch seen through the view on
    // the canvas in the given edit mode; true when any layer was drawn anew
    // or dropped. Every worker thread has ended when it returns.
    bool Update(const MCanvas& canvas, const WSketch& sketch, const WView& view, const WSettings& settings,
                int mode);
    // Composites the layers onto the canvas (between its BeginDraw and
    // EndDraw), in drawing order.
    void Compose(MCanvas& canvas) const;
    // Forgets every layer: the next Update draws all.
    void Reset();

    // How many runs the last Update drew, and how many there are.
    int RunsDrawn() const { return drawn_; }
    int RunCount() const { return int(runs_.size()); }
    // The most threads one Update draws on (the calling one included).
    static int MaxThreads();

private:
    enum List : uint8_t { GhostCurves, SketchCurves, Markers };
    struct Run
    {
        List list = SketchCurves;
        int32_t first = 0, end = 0;         // segments (markers) first..end-1 of the list
        int32_t readFirst = 0, readEnd = 0; // the points its layer was drawn from
        std::unique_ptr<MCanvas> layer;
        bool dirty = true;
    };
    struct Key
    {
        float m[16];
        float scale, pen;
        int32_t identity, width, height, areaLeft, areaTop, pointSize, mode, pointCount, ghostCount;
        uint32_t colours[4];
    };

    float Reach(List list, const WSketchStyle& style, float scale) const;
    bool CanCut(List list, const WSketchStyle& style, const WSketchPoint* points, int32_t count, int32_t b,
                float reach, int32_t& readFirst, int32_t& readEnd) const;
    void Partition(List list, int32_t count, const WSketchPoint* points, int32_t most, const WSketchStyle& style,
                   float reach);
    void CutAroundChanges(size_t index, const WSketchPoint* points, int32_t count, int32_t a, int32_t b,
                          const WSketchStyle& style, float reach);
    void DrawRuns(const MCanvas& canvas, const WSketch& sketch, const WView& view, const WSettings& settings,
                  int mode);
    void DrawRun(Run& run, const MCanvas& canvas, const WSketch& sketch, const WView& view,
                 const WSettings& settings, int mode) const;
    MRect RunPixels(const Run& run, int32_t first, int32_t end, const MCanvas& canvas, const WSketch& sketch,
                    const WView& view, const WSettings& settings, int mode) const;
    const std::vector<WSketchPoint>& Snapshot(List list) const { return list == GhostCurves ? ghost_ : points_; }

    bool hasKey_ = false;
    Key key_{};
    std::vector<Run> runs_;
    std::vector<WSketchPoint> points_, ghost_; // what the layers were drawn from
    int32_t selected_ = -1;
    int drawn_ = 0;
};
