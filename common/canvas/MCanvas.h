#pragma once
// The one drawing surface of the system: lines, filled rectangles, circles,
// four-point markers, text and pictures, in the client coordinates of a
// window, multiplied by the canvas's scale. QPainter does the rasterising
// (antialiased) into an image of the canvas's own; EndDraw hands the finished
// frame to the window, which shows it.
//
// A window canvas covers a window's whole client area; a device-context
// canvas covers one rectangle of it (a dialog's preview). MCanvasDC keeps one
// device-context canvas per window and remakes it only when the window or
// the rectangle changes.

#include "common/MColour.h"
#include "common/MGeometry.h"
#include "common/MRect.h"
#include "common/MString.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTextOption>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class MImage;

// A circle or a four-cornered marker as a canvas draws it, in pixels.
struct MCanvasShape
{
    bool circle = true;
    bool fill = false;
    float radius = 0.0f;
    float strokeWidth = 0.0f;
    float startAngle = 0.0f;
    uint32_t colour = 0;
    bool operator==(const MCanvasShape&) const = default;
};

// One shape drawn beforehand at every place between pixels that the
// rasteriser tells apart (1/64 pixel; 1/32 for the larger ones), to be
// stamped where it is asked for: thousands of point markers cost a copy each
// instead of a path. Shared by the canvases of all threads.
class MCanvasStamps
{
public:
    // The set for a shape; none for a shape too large to be worth it.
    static std::shared_ptr<MCanvasStamps> For(const MCanvasShape& shape);
    MCanvasStamps(const MCanvasShape& shape, int margin);
    const MCanvasShape& Shape() const { return shape_; }
    void Draw(QPainter& painter, const QRect& target, double cx, double cy);

private:
    MCanvasShape shape_;
    int margin_, size_, phases_;
    std::vector<QImage> images_;
    std::unique_ptr<std::once_flag[]> made_;
};

// What a canvas draws for: the system's windows (and the tests' fakes).
// Present may be called from a worker thread that paints a preview: an
// implementation copies the frame and shows it on the user-interface thread.
class MCanvasWindow
{
public:
    virtual ~MCanvasWindow() = default;
    // The client area's size in pixels.
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    // A finished frame, to be shown with its top-left corner at (x, y) of
    // the client area.
    virtual void Present(const QImage& frame, int x, int y) = 0;
};

// The key of the text-format cache.
struct MCanvasTextFormat
{
    MString fontName;
    int32_t size = 0;  // whole pixels
    uint32_t weight = 0;
    bool italic = false;
    int32_t horizontal = 0;  // 0 centre, 1 far side, other near side
    int32_t vertical = 0;
    bool wordWrap = true;

    bool operator==(const MCanvasTextFormat& o) const;
};

class MCanvas
{
public:
    // Window canvas on the whole client area; not valid without a window or
    // with an empty client area.
    explicit MCanvas(MCanvasWindow* window);
    // Device-context canvas on a rectangle of the window's client area.
    MCanvas(MCanvasWindow* deviceContext, const MRect& rect);
    // Layer canvas: a transparent picture over the part `pixels` (in the
    // pixels of a canvas of the given scale) that is drawn with the same
    // coordinates as that canvas and composited onto it with DrawLayer. It
    // belongs to no window; several layers may be drawn on different threads
    // at once.
    MCanvas(const MRect& pixels, float scale);
    ~MCanvas();
    MCanvas(const MCanvas&) = delete;
    MCanvas& operator=(const MCanvas&) = delete;

    bool IsValid() const { return valid_; }
    const MRect& Area() const { return area_; }
    float Scale() const { return scale_; }
    void SetScale(float scale) { scale_ = scale; }

    bool BeginDraw();
    void Clear(MColour colour);
    void EndDraw();

    void DrawLine(MPoint2 from, MPoint2 to, float width, MColour colour);
    // The chords from point to point as one stroke of the given width, with
    // round caps and round joins: where chords overlap the line is no
    // bolder. Points that cannot move the stroke's edge by a visible amount
    // are left out.
    void DrawPolyline(const MPoint2* points, int32_t count, float width, MColour colour);
    // A piece of a longer polyline that other calls (other threads, other
    // layers) draw the rest of: points first..end-1 are the piece's own,
    // those before and after are its neighbours' as far as the line goes on
    // (at least JoinReach beyond each meeting point, or to the line's end).
    // The pieces drawn so look as the one stroke of DrawPolyline, also in a
    // half-transparent colour, wherever their layers are composited.
    void DrawPolylinePiece(const MPoint2* points, int32_t count, int32_t first, int32_t end, float width,
                           MColour colour);
    // How far, in the canvas's coordinates, DrawPolylinePiece needs the
    // neighbours' chords beyond a meeting point for a pen of this width on a
    // canvas of this scale.
    static float JoinReach(float width, float scale);
    void FillRect(const MRect& rect, MColour colour);
    void DrawCircle(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth, bool map);
    void DrawMarker(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth, float startAngle,
                    bool map);
    bool SetColour(MColour colour);
    bool SetTextFormat(const MCanvasTextFormat& key);
    void DrawText(const MRect& rect, const MString& text, const MString& fontName, float size, MColour colour,
                  int horizontal, int vertical, bool clip);
    void DrawImageFile(const MString& path, const MRect& rect);
    void DrawImage(const MImage* picture, const MRect& rect, bool map);
    void DrawImagePart(const MImage* picture, const MRect& source, const MRect& destination);
    // Draws a premultiplied bitmap fitted and centred into rect (overwritten
    // with the rectangle it was drawn into), linearly interpolated.
    void DrawWicBitmap(const QImage& bitmap, MRect& rect, bool map, bool neverEnlarge);

    // The frame being drawn (the window gets a copy at EndDraw).
    const QImage& Image() const { return image_; }
    // Circles and markers stamped from drawn sets (for canvases that draw
    // many alike); off by default.
    void SetStampShapes(bool on) { stampShapes_ = on; }
    // Where a layer canvas lies on its canvas, in pixels.
    const MRect& Pixels() const { return pixels_; }
    // Composites a layer canvas (ended) onto this one at its place.
    void DrawLayer(const MCanvas& layer);
    // Replaces every pixel with a frame of the same size drawn before.
    void Restore(const QImage& frame);

    // The caches, observable: how often each was (re)made, and the key the
    // text format was last made from.
    int BrushesMade() const { return brushesMade_; }
    int StrokeStylesMade() const { return strokeStylesMade_; }
    int TextFormatsMade() const { return textFormatsMade_; }
    bool HasTextFormat() const { return hasTextFormat_; }
    const MCanvasTextFormat& TextFormatKey() const { return textFormatKey_; }
    MColour BrushColour() const { return brushColour_; }

private:
    void Init(MCanvasWindow* window, const MRect& area);
    // A layer's place is taken off in double precision, which is exact: a
    // layer draws the very pixels its canvas would, wherever it lies.
    double MapX(float x) const { return double((x - float(area_.left)) * scale_) - double(pixels_.left); }
    double MapY(float y) const { return double((y - float(area_.top)) * scale_) - double(pixels_.top); }
    MRect MapTruncated(const MRect& r) const;
    void MakeStrokeStyle();
    // What both polylines do first: false when nothing is to be drawn, else
    // the stroke's width in pixels in w and the points in pixels in mapped.
    bool StartPolyline(const MPoint2* points, int32_t count, float width, MColour colour, float& w,
                       std::vector<QPointF>& mapped);
    void DrawShape(const MCanvasShape& shape, double cx, double cy);
    // A circle or a marker at a point, mapped by the canvas's own rule when
    // map is set.
    void DrawMappedShape(bool circle, MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth,
                         float startAngle, bool map);
    bool Drawing() const { return valid_ && painter_.isActive(); }

    bool valid_ = false;
    MRect area_;
    MRect pixels_;  // a layer's place; zero for the other canvases
    float scale_ = 1.0f;
    MCanvasWindow* window_ = nullptr;
    QImage image_;
    QPainter painter_;

    bool hasBrush_ = false;
    MColour brushColour_{0xff000000u};
    QColor brush_;
    bool hasStrokeStyle_ = false;
    QPen strokeStyle_;
    bool hasTextFormat_ = false;
    MCanvasTextFormat textFormatKey_;
    QFont font_;
    QTextOption textOption_;

    bool stampShapes_ = false;
    std::shared_ptr<MCanvasStamps> stamps_;

    int brushesMade_ = 0;
    int strokeStylesMade_ = 0;
    int textFormatsMade_ = 0;
};

// Keeps one device-context canvas for one window and rectangle.
class MCanvasDC
{
public:
    MCanvasDC() = default;
    ~MCanvasDC() { Release(); }
    MCanvasDC(const MCanvasDC&) = delete;
    MCanvasDC& operator=(const MCanvasDC&) = delete;

    // Keeps the canvas when the window and rectangle are those kept; the
    // result is the canvas's valid flag (false for an empty rectangle, which
    // keeps the old canvas).
    bool Bind(MCanvasWindow* window, const MRect& rect);
    void Release();

    MCanvas* Canvas() const { return canvas_.get(); }
    MCanvasWindow* Window() const { return window_; }
    const MRect& Rect() const { return rect_; }

private:
    MCanvasWindow* window_ = nullptr;
    MCanvasWindow* deviceContext_ = nullptr;
    MRect rect_;
    std::unique_ptr<MCanvas> canvas_;
};

// The system's button-face colour, opaque; a factor below 1 pushes dark
// faces towards white and light ones towards black.
MColour ButtonFaceColour(float factor);
