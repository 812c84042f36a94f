#pragma once
// What the view overlay and the sketch drawing ask of a canvas, in view
// pixels (the canvas maps them with its own scale). In the program the main
// window's canvas answers (WCanvasTarget); the tests record the calls to see
// what is drawn where.

#include "common/MColour.h"
#include "common/MGeometry.h"
#include "common/MRect.h"
#include "common/MString.h"

class MCanvas;

class WDrawTarget
{
public:
    virtual ~WDrawTarget() = default;
    virtual void DrawLine(MPoint2 from, MPoint2 to, float width, MColour colour) = 0;
    // The chords from point to point, as one line. Unless a target draws it
    // as one stroke, each chord is a line of its own.
    virtual void DrawPolyline(const MPoint2* points, int32_t count, float width, MColour colour);
    // A piece of a longer line (MCanvas::DrawPolylinePiece): points
    // first..end-1 are its own, the others its neighbours'. A target that
    // does not join pieces draws its own chords as a polyline.
    virtual void DrawPolylinePiece(const MPoint2* points, int32_t count, int32_t first, int32_t end, float width,
                                   MColour colour);
    // How far beyond a meeting point the neighbours' chords are needed; 0
    // for a target that does not join pieces (the line is not cut).
    virtual float JoinReach(float width) const;
    // Pixels of the picture per view pixel (the canvas's scale, the display
    // size and the screen's pixel ratio in it): how finely a curve needs to
    // be sampled. 1 for a target that draws in view pixels.
    virtual float Scale() const;
    virtual void DrawCircle(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth) = 0;
    virtual void DrawMarker(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth,
                            float startAngle) = 0;
    // Left and top aligned, wrapped, not clipped.
    virtual void DrawText(const MRect& rect, const MString& text, const MString& fontName, float size,
                          MColour colour) = 0;
};

// Forwards to a canvas, every position mapped by the canvas's scale.
class WCanvasTarget final : public WDrawTarget
{
public:
    explicit WCanvasTarget(MCanvas& canvas) : canvas_(canvas) {}
    void DrawLine(MPoint2 from, MPoint2 to, float width, MColour colour) override;
    void DrawPolyline(const MPoint2* points, int32_t count, float width, MColour colour) override;
    void DrawPolylinePiece(const MPoint2* points, int32_t count, int32_t first, int32_t end, float width,
                           MColour colour) override;
    float JoinReach(float width) const override;
    float Scale() const override;
    void DrawCircle(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth) override;
    void DrawMarker(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth,
                    float startAngle) override;
    void DrawText(const MRect& rect, const MString& text, const MString& fontName, float size,
                  MColour colour) override;

private:
    MCanvas& canvas_;
};

// A colour with its alpha byte replaced by 128: the half-transparent form of
// the ghost, the markers and the closing circle of a stroke.
constexpr MColour HalfTransparent(MColour c)
{
    c.a = 128;
    return c;
}

// Cuts a float towards zero into an int, kept within +-1e9 so that positions
// and extents from huge coordinates stay in range (and NaN becomes 0).
int TruncateClamped(float v);
