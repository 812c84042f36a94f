#include "sketch/WElement.h"

#include "common/Platform.h"
#include "sketch/EditMode.h"
#include "sketch/WElementGeometry.h"
#include "sketch/WElementType.h"
#include "sketch/WNotify.h"
#include "sketch/WSketch.h"

#include <cmath>
#include <utility>

WElement* Element = nullptr;

WElement::WElement()
{
    if (Element) {
        ShowMessage(u"ERROR: there can only be 1 WElement object", MessageStyle::Error);
        return;
    }
    Element = this;
}

WElement::~WElement()
{
    if (Element == this)
        Element = nullptr;
}

namespace {

// Where a sketch without points begins: at the origin heading +x, upright,
// with the roll pointing to -z.
WSketchPoint StartPoint()
{
    WSketchPoint p;
    p.Position = {0.0f, 0.0f, 0.0f};
    p.HandleIn = {-10.0f, 0.0f, 0.0f};
    p.HandleOut = {10.0f, 0.0f, 0.0f};
    p.Roll = {0.0f, 0.0f, -1.0f};
    p.Align = 0;
    p.Kind = Move;
    return p;
}

// Rolls are directions: they take the frame without its translation,
// inverted and transposed (for the orthonormal frame, its rotation).
MMatrix GetRollFrame(const MMatrix& frame)
{
    MMatrix r = frame;
    r.m[12] = r.m[13] = r.m[14] = 0.0f;
    r.UpdateIdentityFlag();
    r.Invert();
    for (int row = 0; row < 4; ++row)
        for (int column = row + 1; column < 4; ++column)
            std::swap(r.m[4 * row + column], r.m[4 * column + row]);
    r.UpdateIdentityFlag();
    return r;
}

bool IsFinite(const MPoint3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

void WElement::AddElement(int32_t type, float p0, float p1, float p2, float p3)
{
    if (type < 0 || type >= ElementTypeCount)
        return;
    WSketch* sketch = Sketch;
    if (!sketch)
        return;

    if (sketch->PointCount == 0) {
        const WSketchPoint start = StartPoint();
        if (!sketch->AppendPoints(&start, 1))
            return;
    }

    WElementList list;
    if (!BuildElementList(type, p0, p1, p2, p3, list))
        return;

    const int32_t last = sketch->PointCount - 1;
    WSketchPoint previous = sketch->Points[last];
    const MMatrix frame = previous.GetFrame(true, IsRoadElement(type));
    const MMatrix rollFrame = GetRollFrame(frame);

    const MPoint3 leadIn = frame.Transform(list.LeadIn);
    bool finite = IsFinite(leadIn);
    for (WSketchPoint& p : list.Points) {
        p.Align = 1;
        p.Kind = Curve;
        p.Position = frame.Transform(p.Position);
        p.HandleIn = frame.Transform(p.HandleIn);
        p.HandleOut = frame.Transform(p.HandleOut);
        p.Roll = rollFrame.Transform(p.Roll);
        finite = finite && IsFinite(p.Position) && IsFinite(p.HandleIn) && IsFinite(p.HandleOut) && IsFinite(p.Roll);
    }
    // A sketch far out enough for the element to overflow there takes no
    // infinities.
    if (!finite)
        return;

    // The lead-in goes into the end's out-handle, and only that point
    // changes: the end of a closed curve shares its fields with the curve's
    // first point, and SetPoint would copy the new out-handle into that twin
    // and bend the loop's first segment; the element opens the curve at its
    // end anyway. As SetPoint has it, a Move point at the end (other than
    // the first) becomes a Line: a caller starting a track of its own puts
    // it back. Nothing here walks along the curve, so appending element
    // after element costs no more for a long track than for a short one.
    WSketchPoint& end = sketch->Points[last];
    end.HandleOut = leadIn;
    if (last > 0 && end.Kind == Move)
        end.Kind = Line;
    sketch->RecordEdit();

    if (!sketch->AppendPoints(list.Points.Data(), list.Points.Count()))
        return;

    WNotify::FitSketch();
    if (CurrentEditMode == DrawFreehand) {
        CurrentEditMode = EditSketch;
        WNotify::RefreshModeDisplay();
    }
}
