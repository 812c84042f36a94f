#pragma once
// The main window's input: the character keys, the Delete key, the mouse in
// each edit mode (strokes, picking, dragging, rotating, panning), the wheel
// zoom and dropped files.

#include "common/MString.h"

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

struct MInputState
{
    bool LeftDragActive = false;
    bool RightButtonDown = false;
    float LastMouseX = 0, LastMouseY = 0;
};
extern MInputState InputState;

void OnMousePress(const QMouseEvent& event);
void OnMouseRelease(const QMouseEvent& event);
void OnMouseMove(const QMouseEvent& event);
void OnWheel(const QWheelEvent& event);
// True when the key was the system's (a character key or Delete).
bool OnKey(const QKeyEvent& event);
void OnCharacter(char16_t c);
void OnDroppedFile(const MString& path);

// The wheel zoom for a signed distance (120 per notch).
void WheelZoom(int delta);
