#pragma once
// The main window's frame: the canvas over its client area, the background
// picture behind the unrotated view, and the drawing of one whole frame
// (background, picture, view overlay, sketch, the stroke being recorded).
// The frame is drawn into an image of the client size; the main window
// shows that image.

#include "common/MGeometry.h"
#include "common/MRect.h"

class MCanvas;
class QImage;

// The main window's canvas; made anew whenever the client size changes,
// null while it cannot be made.
extern MCanvas* MainCanvas;
// The picture shown behind the front view, ready for the canvas; null when
// there is none.
extern QImage* BackgroundPicture;
// The view's zoom and centre when the picture was loaded (1 and the origin
// at start); only x and y of the centre are used.
extern float BackgroundPictureZoom;
extern MPoint3 BackgroundPictureCentre;

// Draws one frame for a client area of the given size (in the window's
// logical pixels) on a screen of the given device pixel ratio; false when
// the frame did not change (an empty area draws nothing and keeps the canvas;
// a frame that would look as the last one is not drawn again). The frame has
// the screen's pixels (the client size times the ratio), so it is as sharp
// as the rest of the desktop; the view, the mouse and the display size keep
// measuring in logical pixels.
bool RenderFrame(int clientWidth, int clientHeight, double pixelRatio = 1.0);
// The last frame drawn; null while there is no canvas. It holds
// MainCanvasPixelRatio() pixels for each logical pixel of the client area.
const QImage* MainCanvasImage();
float MainCanvasPixelRatio();
// The canvas's scale after the display size changed (Options): the display
// size's, times the device pixel ratio; the view is sized again.
void ApplyDisplaySize();

// "Load background picture...": asks for a picture, replaces the background
// picture (cancelling removes it) and remembers the view's zoom and centre.
void LoadBackgroundPicture();

// Where the background picture is fitted into: the canvas area moved and
// scaled by how far the view has panned and zoomed since the picture was
// loaded.
MRect BackgroundPictureRect(const MRect& area, float zoom, const MPoint3& centre, float pictureZoom,
                            const MPoint3& pictureCentre);

// Shut-down: frees the background picture, and the canvas.
void ReleaseBackgroundPicture();
void ReleaseMainCanvas();
