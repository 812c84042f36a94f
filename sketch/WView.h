#pragma once
// The camera of the main window: an orthographic view with a centre, a zoom
// in world units per pixel and a rotation. It maps world points to view
// pixels (x right, y down) and back, fits itself to the sketch, and draws the
// overlay under the sketch (grid, axis gizmo, view name, mode name, help).

#include "common/MMatrix.h"
#include "common/MRect.h"

class WDrawTarget;

class WView
{
public:
    static constexpr float MinZoom = 0.001f;
    static constexpr float MaxZoom = 1000.0f;

    WView();
    ~WView();
    WView(const WView&) = delete;
    WView& operator=(const WView&) = delete;

    float Width = 0;
    float Height = 0;
    MPoint3 Centre;
    float Zoom = 0.2f;
    MMatrix Rotation;
    MMatrix RotationInverse;
    MMatrix Transform;
    MMatrix TransformInverse;

    void Reset();
    void UpdateTransform();
    // The view measures in the main canvas's units: client pixels divided
    // by the canvas's scale (100 / DisplaySize), which the canvas multiplies
    // back. Drawing, picking and the mouse then agree at every display size.
    // Sets Width, then Height, each followed by UpdateTransform.
    void SetClientSize(int clientWidth, int clientHeight, float canvasScale);
    // The view's own rectangle in its units (0, 0, Width, Height).
    MRect Area() const;
    void FitSketch();
    // On the main canvas; nothing without one.
    void DrawOverlay();
    // On any target (the main canvas, or a recorder in the tests).
    void DrawOverlay(WDrawTarget& target) const;

    // Multiplies Zoom by factor in double precision and keeps it in range.
    void ZoomBy(double factor);
    // Rotation becomes rotation, RotationInverse its inverse, then UpdateTransform.
    void SetRotation(const MMatrix& rotation);

    // The name of the standard view the rotation shows, or empty.
    const char16_t* StandardViewName() const;
    // Grid extent D and step s for the current size and zoom (D already a
    // multiple of s).
    void GridExtent(int& extent, int& step) const;

    // Limits a zoom computed in double precision as every writer does.
    static float ClampZoom(double zoom);

private:
    bool constructed_ = false;
};

// The one view; null while it does not exist.
extern WView* View;

// View units in one client pixel of the main window: 1 / the main canvas's
// scale, or, before the canvas is made, 1 / the scale it will be made with.
float ViewUnitsPerPixel();
