/*
 * Keeps the camera's world-to-pixel matrix and its inverse in step with the centre, zoom, rotation
 * and size. The methods here that change one of those fields finish with UpdateTransform, and code
 * that writes the public fields directly must call it too, or drawing and picking use the old
 * mapping. FitSketch relies on this midway, since it projects points through the matrix it has
 * just rebuilt.
 */
#include "sketch/WView.h"

#include "common/Platform.h"
#include "common/canvas/MCanvas.h"
#include "sketch/WFrame.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"

#include <algorithm>
#include <cmath>

WView* View = nullptr;

namespace {

// A scale the view can divide by.
bool UsableScale(float scale)
{
    // The reciprocal needs its own test: 1e-39 is finite and not zero, yet 1 / 1e-39 overflows a
    // float to infinity.
    return std::isfinite(scale) && scale != 0.0f && std::isfinite(1.0f / scale);
}

} // namespace

WView::WView()
{
    if (View) {
        ShowMessage(MString(u"There can only be 1 WView object"), MessageStyle::Error);
        // Leaves constructed_ false, so destroying this extra object does not clear View.
        return;
    }
    View = this;
    constructed_ = true;
    Width = Height = 0;
    Reset();
}

WView::~WView()
{
    if (constructed_ && View == this)
        View = nullptr;
}

void WView::Reset()
{
    Centre = MPoint3{};
    Zoom = 0.2f;
    Rotation.Rotation(MPoint3{0, 0, 0});
    RotationInverse = Rotation;
    RotationInverse.Invert();
    UpdateTransform();
}

void WView::SetClientSize(int clientWidth, int clientHeight, float canvasScale)
{
    // At a canvas scale of 2, a client 1600 pixels wide measures 800 view units.
    const float unitsPerPixel = UsableScale(canvasScale) ? 1.0f / canvasScale : 1.0f;
    Width = float(clientWidth) * unitsPerPixel;
    UpdateTransform();
    Height = float(clientHeight) * unitsPerPixel;
    UpdateTransform();
}

MRect WView::Area() const
{
    // Clamped first because converting a float beyond int's range is undefined.
    return MRect{0, 0, int(std::clamp(Width, -1e9f, 1e9f)), int(std::clamp(Height, -1e9f, 1e9f))};
}

float ViewUnitsPerPixel()
{
    float scale = 1.0f;
    if (MainCanvas)
        scale = MainCanvas->Scale() / MainCanvasPixelRatio();
    else if (Settings && Settings->DisplaySize != 0)
        scale = float(100.0 / double(Settings->DisplaySize));
    return UsableScale(scale) ? 1.0f / scale : 1.0f;
}

void WView::UpdateTransform()
{
    MMatrix toCentre;
    toCentre.m[12] = -Centre.x;
    toCentre.m[13] = -Centre.y;
    toCentre.m[14] = -Centre.z;
    toCentre.UpdateIdentityFlag();

    MMatrix scale;
    scale.m[0] = 1.0f / Zoom;
    // Negative because world y points up while pixel y grows downwards.
    scale.m[5] = -1.0f / Zoom;
    scale.m[10] = 1.0f / Zoom;
    scale.UpdateIdentityFlag();

    MMatrix toPixels;
    toPixels.m[12] = Width / 2;
    toPixels.m[13] = Height / 2;
    toPixels.UpdateIdentityFlag();

    // Applied left to right: with Zoom 0.2, Width 800 and no rotation, a point 10 units right of
    // Centre lands at 10 / 0.2 + 400 = 450.
    Transform = toCentre.Multiply(Rotation).Multiply(scale).Multiply(toPixels);
    TransformInverse = Transform;
    TransformInverse.Invert();
}

float WView::ClampZoom(double zoom)
{
    float z = float(zoom);
    // Written as a negated test so that a NaN also ends up as MinZoom.
    if (!(z >= MinZoom))
        return MinZoom;
    return std::min(z, MaxZoom);
}

void WView::ZoomBy(double factor)
{
    Zoom = ClampZoom(double(Zoom) * factor);
    UpdateTransform();
}

void WView::SetRotation(const MMatrix& rotation)
{
    Rotation = rotation;
    RotationInverse = rotation;
    RotationInverse.Invert();
    UpdateTransform();
}

const char16_t* WView::StandardViewName() const
{
    MPoint3 xv = Rotation.Transform({1, 0, 0});
    MPoint3 yv = Rotation.Transform({0, 1, 0});
    MPoint3 zv = Rotation.Transform({0, 0, 1});
    Normalise3(xv);
    Normalise3(yv);
    Normalise3(zv);
    // The cosine of about 18 degrees, the tilt each tested axis may have.
    const float t = 0.95f;
    if (xv.x > t && yv.y > t)
        return u"Front view";
    if (xv.x < -t && yv.y > t)
        return u"Back view";
    if (zv.x > t && yv.y > t)
        return u"Right view";
    if (zv.x < -t && yv.y > t)
        return u"Left view";
    if (xv.x > t) {
        if (zv.y > t)
            return u"Top view";
        if (zv.y < -t)
            return u"Bottom view";
    }
    return u"";
}

void WView::GridExtent(int& extent, int& step) const
{
    // Huge views (a zoom near its limit on a wide window) stay in range
    // before the truncation to an integer.
    float d = std::max(Width, Height) * Zoom;
    int D = d < 1.0e9f ? int(d) : 1000000000;
    // A span of 1234 gives step 100 and extent 1200.
    int s = D <= 1000 ? 10 : (D <= 10000 ? 100 : 1000);
    extent = D - D % s;
    step = s;
}

void WView::FitSketch()
{
    if (!(Width > 0) || !(Height > 0) || !Sketch)
        return;
    BoundingBox b = Sketch->GetBounds();
    if (!(b.MaxX - b.MinX > 0) && !(b.MaxY - b.MinY > 0) && !(b.MaxZ - b.MinZ > 0))
        return;
    Centre = {(b.MinX + b.MaxX) / 2, (b.MinY + b.MaxY) / 2, (b.MinZ + b.MaxZ) / 2};
    UpdateTransform();
    // At zoom 1 a pixel equals a world unit, so the projected size divided by the view size is
    // itself the zoom that just fits.
    Zoom = 1;
    UpdateTransform();

    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int32_t i = 0; i < Sketch->PointCount; ++i) {
        MPoint3 p = Transform.Transform(Sketch->Points[i].Position);
        if (i == 0 || p.x < minX)
            minX = p.x;
        if (i == 0 || p.x > maxX)
            maxX = p.x;
        if (i == 0 || p.y < minY)
            minY = p.y;
        if (i == 0 || p.y > maxY)
            maxY = p.y;
    }
    float z = std::max((maxX - minX) / Width, (maxY - minY) / Height);
    // A sketch 400 units wide in a view of 800 gives 0.5, then 0.75, filling two thirds of the
    // width. z is 0 when the points project onto one pixel, such as a line seen end-on.
    Zoom = z > 0 ? ClampZoom(double(z * 1.5f)) : 0.2f;
    UpdateTransform();
}
