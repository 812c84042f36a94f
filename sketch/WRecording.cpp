#include "sketch/WRecording.h"

#include "common/MGeometry.h"
#include "common/Platform.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WView.h"

#include <algorithm>
#include <cmath>

WRecording* Recording = nullptr;

namespace {
// The settings the recorder reads, with their defaults while no record exists.
int32_t PointSizeSetting() { return Settings ? Settings->PointSize : 8; }
bool UseGridSetting() { return Settings ? Settings->UseGrid : false; }
int32_t GridSizeSetting() { return Settings ? Settings->GridSize : 10; }

float PixelDistance(const MPoint3& a, const MPoint3& b)
{
    MPoint3 pa = View->Transform.Transform(a);
    MPoint3 pb = View->Transform.Transform(b);
    float dx = pa.x - pb.x, dy = pa.y - pb.y;
    return std::sqrt(dx * dx + dy * dy);
}

MPoint3 Direction(const MPoint3& from, const MPoint3& to)
{
    MPoint3 d = to - from;
    Normalise3(d);
    return d;
}
} // namespace

WRecording::WRecording()
{
    if (Recording) {
        ShowMessage(u"There can only be 1 WRecording object", MessageStyle::Error);
        return;
    }
    Recording = this;
    constructed_ = true;
}

WRecording::~WRecording()
{
    if (constructed_ && Recording == this)
        Recording = nullptr;
}

void WRecording::Start(float x, float y)
{
    PointCount = 0;
    Closed = 0;
    AddPoint(x, y);
}

void WRecording::AddPoint(float x, float y)
{
    if (!View)
        return;
    const MPoint3 w = View->TransformInverse.Transform({x, y, 0.0f});
    const MPoint3 roll = View->RotationInverse.Transform({0.0f, 0.0f, -1.0f});

    if (PointCount == 0) {
        if (!GrowPointArray(Points, std::max(Points.Count(), 1000)))
            return;
        WSketchPoint& p = Points[0];
        p.Position = w;
        p.Roll = roll;
        p.Kind = Move;
        PointCount = 1;
        closingArmed_ = false;
        return;
    }

    // Only a stroke that has left the start's circle can close by coming back
    // into it; otherwise a large PointSize closes a stroke right after it began.
    const float fromStart = PixelDistance(Points[0].Position, w);
    const float pointSize = float(PointSizeSetting());
    if (fromStart > pointSize)
        closingArmed_ = true;
    if (PointCount >= 2 && closingArmed_ && fromStart <= pointSize) {
        MPoint3& first = Points[0].Position;
        const MPoint3 mid{(first.x + w.x) * 0.5f, (first.y + w.y) * 0.5f, (first.z + w.z) * 0.5f};
        first = mid;
        Points[PointCount - 1].Position = mid;
        Closed = 1;
        return;
    }

    if (Length3(Points[PointCount - 1].Position - w) / View->Zoom < 10.0f)
        return;
    if (PointCount >= Points.Count() && !GrowPointArray(Points, GrownCapacity(Points.Count(), PointCount + 1)))
        return;
    WSketchPoint& p = Points[PointCount];
    p.Position = w;
    p.Roll = roll;
    p.Kind = Curve;
    ++PointCount;
}

void WRecording::Finish()
{
    if (PointCount == 1) {
        // A click: one point with its handles on it, not the last stroke's.
        WSketchPoint& p = Points[0];
        p.HandleIn = p.HandleOut = p.Position;
        p.Align = 1;
    }
    if (PointCount < 2 || !View)
        return;
    const bool ctrl = Platform().IsKeyDown(ModifierKey::Control);

    // Thinning: a point goes when the path hardly turns there. The point is
    // compared with the last kept one and the next recorded one, which is what
    // removing points one at a time and testing the same index again does.
    const float straight = ctrl ? 0.5f : 0.9f;
    WSketchPoint* p = Points.Data();
    int32_t w = 1;
    for (int32_t r = 1; r < PointCount - 1; ++r) {
        float d = Dot3(Direction(p[w - 1].Position, p[r].Position), Direction(p[r].Position, p[r + 1].Position));
        if (d > straight)
            continue;
        p[w++] = p[r];
    }
    p[w++] = p[PointCount - 1];
    PointCount = w;

    if (ctrl)
        FitPolyline();
    else
        FitSmooth();
}

void WRecording::FitPolyline()
{
    WSketchPoint* p = Points.Data();
    const int32_t grid = GridSizeSetting();
    if (UseGridSetting() && grid >= 1) {
        int32_t w = 0;
        for (int32_t r = 0; r < PointCount; ++r) {
            MPoint3 snapped = p[r].Position;
            SnapToGrid3(snapped, grid);
            if (w > 0 && Coincide3(snapped, p[w - 1].Position))
                continue;
            p[w] = p[r];
            p[w].Position = snapped;
            ++w;
        }
        PointCount = w;
    }

    // Handles on the chords at 0.3, as the line points of an import get them,
    // and corners everywhere.
    for (int32_t i = 0; i < PointCount; ++i) {
        p[i].Kind = i == 0 ? Move : Line;
        p[i].Align = 0;
        p[i].HandleIn = p[i].HandleOut = p[i].Position;
    }
    for (int32_t i = 1; i < PointCount; ++i) {
        const MPoint3 d = p[i].Position - p[i - 1].Position;
        p[i].HandleIn = p[i].Position - d * 0.3f;
        p[i].HandleOut = p[i].Position + d * 0.3f;
        p[i - 1].HandleOut = p[i].Position - d * 0.7f;
    }
    if (PointCount >= 2)
        p[0].HandleIn = p[0].Position - (p[0].HandleOut - p[0].Position);
}

void WRecording::FitSmooth()
{
    WSketchPoint* p = Points.Data();
    const int32_t n = PointCount;
    for (int32_t i = Closed ? 0 : 1; i <= n - 2; ++i) {
        const int32_t prev = i == 0 ? n - 2 : i - 1;
        MPoint3 f = p[i + 1].Position - p[i].Position;
        MPoint3 b = p[i].Position - p[prev].Position;
        const float lf = Length3(f), lb = Length3(b);
        Normalise3(f);
        Normalise3(b);
        if (Dot3(f, b) > 0.05f) {
            MPoint3 s = f + b;
            Normalise3(s);
            f = b = s;
            p[i].Align = 1;
        } else {
            p[i].Align = 0; // a turn of about 87 degrees or more: a corner
        }
        p[i].HandleIn = p[i].Position - b * (0.3f * lb);
        p[i].HandleOut = p[i].Position + f * (0.3f * lf);
    }

    if (Closed) {
        p[n - 1].CopyAllButKind(p[0]);
        return;
    }
    const MPoint3 s0 = (p[1].Position - p[0].Position) * 0.3f;
    p[0].HandleIn = p[0].Position - s0;
    p[0].HandleOut = p[0].Position + s0;
    p[0].Align = 0;
    const MPoint3 s1 = (p[n - 1].Position - p[n - 2].Position) * 0.3f;
    p[n - 1].HandleIn = p[n - 1].Position - s1;
    p[n - 1].HandleOut = p[n - 1].Position + s1;
    p[n - 1].Align = 0;
}

void WRecording::End()
{
    Finish();
    if (Sketch && PointCount > 0)
        Sketch->AppendPoints(Points.Data(), PointCount);
    PointCount = 0;
    Closed = 0;
}
