#include "sketch/WFrame.h"

#include "common/canvas/MCanvas.h"
#include "common/pictures/MImage.h"
#include "sketch/SelectFile.h"
#include "sketch/WDrawTarget.h"
#include "sketch/WRecording.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WView.h"

#include <QImage>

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

// Makes the canvas match the client area; false when there is none to draw on.
bool EnsureCanvas(int clientWidth, int clientHeight)
{
    if (MainCanvas && (MainCanvas->Area().Width() != clientWidth || MainCanvas->Area().Height() != clientHeight))
        ReleaseMainCanvas();
    if (MainCanvas)
        return true;
    frameWindow.width = clientWidth;
    frameWindow.height = clientHeight;
    MainCanvas = new MCanvas(&frameWindow);
    if (!MainCanvas->IsValid()) {
        ReleaseMainCanvas();
        return false;
    }
    if (Settings && Settings->DisplaySize != 0)
        MainCanvas->SetScale(100.0f / float(Settings->DisplaySize));
    if (View)
        View->SetClientSize(clientWidth, clientHeight, MainCanvas->Scale());
    return true;
}

void DrawBackgroundPicture()
{
    if (!BackgroundPicture || !View || !View->Rotation.identity)
        return;
    MRect rect = View->Area();
    if (View->Zoom > 0.0f)
        rect = BackgroundPictureRect(rect, View->Zoom, View->Centre, BackgroundPictureZoom, BackgroundPictureCentre);
    MainCanvas->DrawWicBitmap(*BackgroundPicture, rect, true, false);
}

MPoint2 Pixel(const MMatrix& transform, const MPoint3& p)
{
    MPoint3 v = transform.Transform(p);
    return {v.x, v.y};
}

void DrawRecording()
{
    if (!View || !Recording || !Settings || Recording->PointCount <= 1)
        return;
    const WSettings& settings = *Settings;
    const float pen = float(settings.PenSize);
    MPoint2 previous = Pixel(View->Transform, Recording->Points[0].Position);
    const MPoint2 first = previous;
    for (int32_t i = 1; i < Recording->PointCount; ++i) {
        const MPoint2 p = Pixel(View->Transform, Recording->Points[i].Position);
        MainCanvas->DrawLine(previous, p, pen, settings.ColourSketch);
        if (i == 1)
            MainCanvas->DrawCircle(first, int(double(settings.PointSize) * 1.6),
                                   HalfTransparent(settings.ColourSketch), false, 2.0f, true);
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

void RenderFrame(int clientWidth, int clientHeight)
{
    if (clientWidth < 1 || clientHeight < 1)
        return;
    if (!EnsureCanvas(clientWidth, clientHeight))
        return;
    MainCanvas->BeginDraw();
    if (MainCanvas->IsValid())
        MainCanvas->Clear(Settings ? Settings->ColourBackground : MColour(0xFF000000u));
    DrawBackgroundPicture();
    if (View)
        View->DrawOverlay();
    if (Sketch)
        Sketch->Draw();
    DrawRecording();
    if (MainCanvas->IsValid())
        MainCanvas->EndDraw();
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
}
