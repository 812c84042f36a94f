// The overlay under the sketch: the grid in the plane that faces the viewer,
// the axis gizmo at the bottom left, the standard view's name, the edit mode's
// name and the help text of the mode.

#include "sketch/WView.h"

#include "sketch/EditMode.h"
#include "sketch/WDrawTarget.h"
#include "sketch/WFrame.h"
#include "sketch/WSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// Each channel that differs from the background's is mixed towards it by
// fade (0: the grid colour, 1: the background).
MColour FadeTowards(MColour grid, MColour background, float fade)
{
    auto mix = [fade](uint8_t g, uint8_t b) -> uint8_t {
        if (g == b)
            return g;
        return uint8_t(int(float(b) * fade + float(g) * (1.0f - fade)));
    };
    MColour c;
    c.b = mix(grid.b, background.b);
    c.g = mix(grid.g, background.g);
    c.r = mix(grid.r, background.r);
    c.a = mix(grid.a, background.a);
    return c;
}

float PlaneLength(const MPoint3& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}

// A grid coordinate (u, w) of the plane as a world point.
enum class GridPlane { XY, XZ, YZ };

MPoint3 PlanePoint(GridPlane plane, int u, int w)
{
    switch (plane) {
    case GridPlane::XY:
        return {float(u), float(w), 0.0f};
    case GridPlane::XZ:
        return {float(u), 0.0f, float(w)};
    case GridPlane::YZ:
        break;
    }
    return {0.0f, float(u), float(w)};
}

float GridLineWidth(int coordinate)
{
    if (coordinate == 0)
        return 3.0f;
    return coordinate % 100 == 0 ? 2.0f : 1.0f;
}

// The centre coordinate reduced towards zero to a multiple of step. Huge
// centres are kept within range before the truncation.
int SnapCentre(float c, int step)
{
    int i = TruncateClamped(c);
    return i - i % step;
}

const char16_t* ModeName(int mode)
{
    switch (mode) {
    case DrawFreehand:
        return u"DRAW FREEHAND";
    case EditSketch:
        return u"EDIT SKETCH";
    case EditRoll:
        return u"EDIT ROLL";
    default:
        return u"UNKNOWN MODE";
    }
}

const char16_t* HelpText(int mode)
{
    switch (mode) {
    case DrawFreehand:
        return u"Use your mouse to sketch.\nPress E to edit your sketch.";
    case EditSketch:
        return u"Click and drag the control points with your mouse.\nRight click to delete a point.\n"
               u"Press D to go back to drawing.";
    case EditRoll:
        return u"Rotate with your mouse, by holding down <Ctrl>.\nPress <F1> to <F6> for standard views.\n"
               u"Press <F11> for the options dialog.";
    default:
        return u"";
    }
}

MPoint2 Pixel(const MMatrix& transform, const MPoint3& p)
{
    MPoint3 v = transform.Transform(p);
    return {v.x, v.y};
}

} // namespace

void WView::DrawOverlay()
{
    if (!MainCanvas)
        return;
    WCanvasTarget target(*MainCanvas);
    DrawOverlay(target);
}

void WView::DrawOverlay(WDrawTarget& target) const
{
    if (!Settings)
        return;
    const WSettings& settings = *Settings;

    MPoint3 xv = Rotation.Transform({1, 0, 0});
    MPoint3 yv = Rotation.Transform({0, 1, 0});
    MPoint3 zv = Rotation.Transform({0, 0, 1});
    Normalise3(xv);
    Normalise3(yv);
    Normalise3(zv);

    // Grid.
    int extent = 0, step = 10;
    GridExtent(extent, step);
    const int cx = SnapCentre(Centre.x, step);
    const int cy = SnapCentre(Centre.y, step);
    const int cz = SnapCentre(Centre.z, step);

    const float lx = PlaneLength(xv), ly = PlaneLength(yv), lz = PlaneLength(zv);
    GridPlane plane = GridPlane::YZ;
    float fade = lx;
    int cu = cy, cw = cz;
    if (lz < lx && lz < ly) {
        plane = GridPlane::XY;
        fade = lz;
        cu = cx;
        cw = cy;
    } else if (ly < lx && ly < lz) {
        plane = GridPlane::XZ;
        fade = ly;
        cu = cx;
        cw = cz;
    }
    const MColour gridColour =
        FadeTowards(settings.ColourGrid, settings.ColourBackground, std::clamp(2.0f * fade, 0.0f, 1.0f));

    if (extent < 100000) {
        for (int k = -extent; k <= extent; k += step) {
            const int u = cu + k, w = cw + k;
            target.DrawLine(Pixel(Transform, PlanePoint(plane, u, cw - extent)),
                            Pixel(Transform, PlanePoint(plane, u, cw + extent)), GridLineWidth(u), gridColour);
            target.DrawLine(Pixel(Transform, PlanePoint(plane, cu - extent, w)),
                            Pixel(Transform, PlanePoint(plane, cu + extent, w)), GridLineWidth(w), gridColour);
        }
    }

    // Axis gizmo, in view pixels.
    const MColour info = settings.ColourInfo;
    const float k = 0.04f * Width, l = 0.05f * Width, h = 0.005f * Width;
    const MPoint2 o{0.08f * Width, Height - 0.08f * Width};
    const MPoint3* axes[3] = {&xv, &yv, &zv};
    // The view name stands below the gizmo; a letter that reaches down into
    // its line (the Z of the Bottom view) pushes the name to the right of it.
    const float nameTop = Height - 45.0f;
    float nameLeft = 0.08f * Width;
    for (int a = 0; a < 3; ++a) {
        const MPoint3& v = *axes[a];
        target.DrawLine(o, {o.x + v.x * k, o.y - v.y * k}, 2.0f, info);
        const MPoint2 c{o.x + v.x * l, o.y - v.y * l};
        if (c.y + h + 2.0f >= nameTop)
            nameLeft = std::max(nameLeft, c.x + h + 0.02f * Width);
        switch (a) {
        case 0: // X
            target.DrawLine({c.x - h, c.y + h}, {c.x + h, c.y - h}, 2.0f, info);
            target.DrawLine({c.x - h, c.y - h}, {c.x + h, c.y + h}, 2.0f, info);
            break;
        case 1: // Y
            target.DrawLine({c.x, c.y + h}, {c.x, c.y}, 2.0f, info);
            target.DrawLine({c.x, c.y}, {c.x + h, c.y - h}, 2.0f, info);
            target.DrawLine({c.x, c.y}, {c.x - h, c.y - h}, 2.0f, info);
            break;
        default: // Z
            target.DrawLine({c.x - h, c.y - h}, {c.x + h, c.y - h}, 2.0f, info);
            target.DrawLine({c.x + h, c.y - h}, {c.x - h, c.y + h}, 2.0f, info);
            target.DrawLine({c.x - h, c.y + h}, {c.x + h, c.y + h}, 2.0f, info);
            break;
        }
    }
    target.DrawCircle(o, TruncateClamped(0.02f * Width), info, false, 2.0f);

    // Texts.
    const MString viewName(StandardViewName());
    if (!viewName.IsEmpty()) {
        const MRect r{TruncateClamped(nameLeft), TruncateClamped(nameTop), TruncateClamped(nameLeft + 1000.0f),
                      TruncateClamped(Height + 1000.0f)};
        target.DrawText(r, viewName, UiFontNameLight, 16.0f, info);
    }
    const int q = TruncateClamped(0.02f * Width);
    const int mode = int(CurrentEditMode);
    target.DrawText(MRect{q, q, q + 1000, q + 1000}, MString(ModeName(mode)), UiFontNameLight, 30.0f, info);
    if (settings.ShowHelpTexts) {
        const MRect r{q, TruncateClamped(0.02f * Width + 40.0f), q + 1000, q + 1000};
        target.DrawText(r, MString(HelpText(mode)), UiFontNameLight, 16.0f, info);
    }
}
