#include "sketch/WFrame.h"

#include "common/canvas/MCanvas.h"
#include "common/pictures/MImage.h"
#include "sketch/EditMode.h"
#include "sketch/SelectFile.h"
#include "sketch/WDrawList.h"
#include "sketch/WDrawTarget.h"
#include "sketch/WRecording.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WSketchLayers.h"
#include "sketch/WView.h"

#include <QImage>

#include <algorithm>
#include <cmath>

MCanvas* MainCanvas = nullptr;
QImage* BackgroundPicture = nullptr;
float BackgroundPictureZoom = 1.0f;
MPoint3 BackgroundPictureCentre{0.0f, 0.0f, 0.0f};

namespace {

// The client area the canvas is made for. The frame stays in the canvas's
// image, which the main window paints; nothing is handed over at the end of
// a frame.
class FrameWindow final : public MCanvasWindow
{
public:
    int width = 0;
    int height = 0;
    int ClientWidth() const override { return width; }
    int ClientHeight() const override { return height; }
    void Present(const QImage&, int, int) override {}
};

FrameWindow frameWindow;
// The client area in logical pixels and the screen's device pixel ratio the
// canvas was made for.
int clientLogicalWidth = 0, clientLogicalHeight = 0;
float pixelRatio = 1.0f;

float DisplayScale()
{
    return Settings && Settings->DisplaySize != 0 ? 100.0f / float(Settings->DisplaySize) : 1.0f;
}

// What the last frame was drawn from. Beneath the sketch: the clear colour,
// the background picture and the overlay's calls; the frame as it was at that
// point is kept, so that a frame with the same base starts from it. The
// sketch's curves and markers are kept in layers; over them the selection
// and the stroke being recorded are drawn from their calls every frame.
struct Base
{
    MColour clear;
    float scale = 1.0f;
    const QImage* picture = nullptr;
    qint64 pictureKey = 0;
    MRect pictureRect;
    bool operator==(const Base& o) const = default;
};

struct FrameCache
{
    bool valid = false;
    Base base;
    WDrawList overlay;
    WDrawList top;
    QImage beneathSketch;
    WSketchLayers layers;
};

FrameCache& Cache()
{
    static FrameCache cache;
    return cache;
}

// Makes the canvas match the client area; false when there is none to draw on.
bool EnsureCanvas(int clientWidth, int clientHeight, float ratio)
{
    const int width = std::max(1, int(std::lround(double(clientWidth) * double(ratio))));
    const int height = std::max(1, int(std::lround(double(clientHeight) * double(ratio))));
    if (MainCanvas && (MainCanvas->Area().Width() != width || MainCanvas->Area().Height() != height ||
                       clientLogicalWidth != clientWidth || clientLogicalHeight != clientHeight || pixelRatio != ratio))
        ReleaseMainCanvas();
    if (MainCanvas)
        return true;
    frameWindow.width = width;
    frameWindow.height = height;
    MainCanvas = new MCanvas(&frameWindow);
    if (!MainCanvas->IsValid()) {
        ReleaseMainCanvas();
        return false;
    }
    clientLogicalWidth = clientWidth;
    clientLogicalHeight = clientHeight;
    pixelRatio = ratio;
    ApplyDisplaySize();
    return true;
}

// The background picture as this frame shows it: none while the view is
// rotated.
Base FrameBase()
{
    Base base;
    base.clear = Settings ? Settings->ColourBackground : MColour(0xFF000000u);
    base.scale = MainCanvas->Scale();
    if (!BackgroundPicture || !View || !View->Rotation.identity)
        return base;
    base.picture = BackgroundPicture;
    base.pictureKey = BackgroundPicture->cacheKey();
    base.pictureRect = View->Area();
    if (View->Zoom > 0.0f)
        base.pictureRect = BackgroundPictureRect(base.pictureRect, View->Zoom, View->Centre, BackgroundPictureZoom,
                                                 BackgroundPictureCentre);
    return base;
}

MPoint2 Pixel(const MMatrix& transform, const MPoint3& p)
{
    MPoint3 v = transform.Transform(p);
    return {v.x, v.y};
}

void DrawRecording(WDrawTarget& target)
{
    if (!View || !Recording || !Settings || Recording->PointCount <= 1)
        return;
    const WSettings& settings = *Settings;
    const float pen = float(settings.PenSize);
    MPoint2 previous = Pixel(View->Transform, Recording->Points[0].Position);
    const MPoint2 first = previous;
    for (int32_t i = 1; i < Recording->PointCount; ++i) {
        const MPoint2 p = Pixel(View->Transform, Recording->Points[i].Position);
        target.DrawLine(previous, p, pen, settings.ColourSketch);
        if (i == 1)
            target.DrawCircle(first, int(double(settings.PointSize) * 1.6), HalfTransparent(settings.ColourSketch),
                              false, 2.0f);
        previous = p;
    }
}

} // namespace

MRect BackgroundPictureRect(const MRect& area, float zoom, const MPoint3& centre, float pictureZoom,
                            const MPoint3& pictureCentre)
{
    const float mx = (pictureCentre.x - centre.x) / zoom + float((area.right + area.left) / 2);
    const float my = float((area.bottom + area.top) / 2) - (pictureCentre.y - centre.y) / zoom;
    // The halves are whole pixels before they are scaled; the centre is cut
    // to a whole pixel as well. Far pans and extreme zooms stay in range.
    const float cx = float(TruncateClamped(mx)), cy = float(TruncateClamped(my));
    const float hw = float((area.right - area.left) / 2) * pictureZoom / zoom;
    const float hh = float((area.bottom - area.top) / 2) * pictureZoom / zoom;
    return MRect{TruncateClamped(cx - hw), TruncateClamped(cy - hh), TruncateClamped(cx + hw),
                 TruncateClamped(cy + hh)};
}

bool RenderFrame(int clientWidth, int clientHeight, double ratio)
{
    if (clientWidth < 1 || clientHeight < 1)
        return false;
    // A ratio the screen cannot have (or one that would make a huge canvas)
    // draws at one pixel per pixel.
    const float r = std::isfinite(ratio) && ratio >= 0.25 && ratio <= 8.0 ? float(ratio) : 1.0f;
    FrameCache& cache = Cache();
    if (!MainCanvas)
        cache.valid = false;
    if (!EnsureCanvas(clientWidth, clientHeight, r))
        return false;
    if (!cache.valid)
        cache.layers.Reset();

    const Base base = FrameBase();
    WDrawList overlay, top;
    if (View)
        View->DrawOverlay(overlay);
    bool sketchChanged = false;
    if (Sketch && View && Settings) {
        sketchChanged = cache.layers.Update(*MainCanvas, *Sketch, *View, *Settings, CurrentEditMode);
        Sketch->DrawSelection(top, *View);
    } else if (cache.layers.RunCount() > 0) {
        cache.layers.Reset();
        sketchChanged = true;
    }
    DrawRecording(top);

    const bool sameBase = cache.valid && base == cache.base && overlay == cache.overlay;
    if (sameBase && !sketchChanged && top == cache.top)
        return false; // the frame shown is this one
    MainCanvas->BeginDraw();
    if (sameBase)
        MainCanvas->Restore(cache.beneathSketch);
    else {
        if (MainCanvas->IsValid())
            MainCanvas->Clear(base.clear);
        if (base.picture) {
            MRect rect = base.pictureRect;
            MainCanvas->DrawWicBitmap(*base.picture, rect, true, false);
        }
        WCanvasTarget target(*MainCanvas);
        overlay.Replay(target);
        cache.beneathSketch = MainCanvas->Image().copy();
    }
    cache.layers.Compose(*MainCanvas);
    WCanvasTarget target(*MainCanvas);
    top.Replay(target);
    if (MainCanvas->IsValid())
        MainCanvas->EndDraw();
    cache.valid = MainCanvas->IsValid();
    cache.base = base;
    cache.overlay = std::move(overlay);
    cache.top = std::move(top);
    return true;
}

float MainCanvasPixelRatio()
{
    return MainCanvas ? pixelRatio : 1.0f;
}

void ApplyDisplaySize()
{
    if (!MainCanvas)
        return;
    const float scale = DisplayScale();
    MainCanvas->SetScale(scale * pixelRatio);
    // The view measures in logical pixels times the display size's units.
    if (View)
        View->SetClientSize(clientLogicalWidth, clientLogicalHeight, scale);
}

const QImage* MainCanvasImage()
{
    if (!MainCanvas || !MainCanvas->IsValid())
        return nullptr;
    return &MainCanvas->Image();
}

void LoadBackgroundPicture()
{
    const MString path = SelectFile(FileDialogKind::SelectPicture);
    ReleaseBackgroundPicture();
    if (!path.IsEmpty()) {
        MImage picture(path);
        if (picture.IsValid()) {
            QImage bitmap = picture.ToWicBitmap();
            if (!bitmap.isNull())
                BackgroundPicture = new QImage(std::move(bitmap));
        }
    }
    if (View) {
        BackgroundPictureZoom = View->Zoom;
        BackgroundPictureCentre = View->Centre;
    }
}

void ReleaseBackgroundPicture()
{
    delete BackgroundPicture;
    BackgroundPicture = nullptr;
}

void ReleaseMainCanvas()
{
    delete MainCanvas;
    MainCanvas = nullptr;
    FrameCache& cache = Cache();
    cache.valid = false;
    cache.layers.Reset();
    cache.beneathSketch = QImage();
}
