/*
 * Turns mouse, wheel, key and drop events into changes of the sketch, the view or the edit mode.
 * Mouse positions are first converted to view units; a press picks or starts a stroke, moves apply
 * the difference from the last position, and the release snaps and records the edit. InputState
 * carries the buttons and the last position from one event to the next, and CurrentEditMode
 * decides whether a left press draws or picks. Typed characters and Delete act on the whole
 * sketch, its selection or the mode. A dropped file is opened only after the save prompt allows
 * it.
 */
#include "shell/WInput.h"

#include "common/Platform.h"
#include "shell/WApp.h"
#include "shell/WCommands.h"
#include "shell/WTitleMenus.h"
#include "sketch/EditMode.h"
#include "sketch/WRecording.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WSketchPick.h"
#include "sketch/WView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// The last position is kept in view units, not client pixels, so it can be subtracted directly
// from what ViewPosition returns.
MInputState InputState;

namespace {

bool Ctrl() { return Platform().IsKeyDown(ModifierKey::Control); }
bool Shift() { return Platform().IsKeyDown(ModifierKey::Shift); }
bool Alt() { return Platform().IsKeyDown(ModifierKey::Alt); }

bool InEditMode()
{
    return CurrentEditMode == EditSketch || CurrentEditMode == EditRoll;
}

bool ValidSelection()
{
    return Sketch && Sketch->Selected >= 0 && Sketch->Selected < Sketch->PointCount;
}

// The view turned by angles after its current rotation.
void RotateView(const MPoint3& angles)
{
    if (!View)
        return;
    MMatrix r;
    r.Rotation(angles);
    MMatrix rotation = View->Rotation.Multiply(r);
    // Each drag step multiplies onto the previous result, so rounding errors would build up and
    // skew the view without this.
    rotation.Orthonormalise();
    View->SetRotation(rotation);
}

// The mouse in the view's units (client pixels times the units per pixel of
// the display size), where the frame draws what lies under it.
void ViewPosition(const QMouseEvent& event, float& x, float& y)
{
    const float k = ViewUnitsPerPixel();
    x = float(event.position().x()) * k;
    y = float(event.position().y()) * k;
}

// Picks what lies under the mouse: a point, handle or roll marker, else a
// segment. A segment pick may move the cursor onto the grabbed handle; the
// new position comes back in x, y.
void Pick(float& x, float& y, bool preferLater)
{
    if (Sketch->HitTest(x, y, preferLater))
        return;
    float jumpX = x, jumpY = y;
    if (Sketch->PickSegment(x, y, &jumpX, &jumpY)) {
        x = jumpX;
        y = jumpY;
    }
}

void MakeSketch2D()
{
    bool flat = Sketch->PointCount > 0;
    if (flat) {
        // Flat means one common z, not z = 0: a sketch with its points and handles at z = 5 counts
        // as 2D if no roll has an x or y part.
        float z = Sketch->Points[0].Position.z;
        for (int32_t i = 0; i < Sketch->PointCount && flat; ++i) {
            const WSketchPoint& p = Sketch->Points[i];
            flat = p.Position.z == z && p.HandleIn.z == z && p.HandleOut.z == z && p.Roll.x == 0 && p.Roll.y == 0;
        }
    }
    if (flat) {
        ShowMessage(MString(u"The sketch is already 2D!"), MessageStyle::Information);
        return;
    }
    if (ShowMessage(MString(u"Are you sure you want to make your sketch 2D?"), MessageStyle::Question) != AnswerYes)
        return;
    if (Sketch->PointCount <= 0)
        return;
    for (int32_t i = 0; i < Sketch->PointCount; ++i) {
        WSketchPoint& p = Sketch->Points[i];
        p.Position.z = p.HandleIn.z = p.HandleOut.z = 0;
        p.Roll = {0, 0, 1};
    }
    // Recorded after the clean-up, so that the whole flattening is one recorded edit.
    Sketch->Cleanup();
    Sketch->RecordEdit();
}

void ToggleAlign()
{
    if (!ValidSelection())
        return;
    int32_t s = Sketch->Selected;
    WSketchPoint& p = Sketch->Points[s];
    if (p.Align)
        p.Align = 0;
    else
        p.AlignHandles(-1);
    // A negative result means there is no twin. Otherwise the twin has to follow the selected
    // point, or the two would differ after the toggle.
    int32_t twin = Sketch->ClosingTwin(s);
    if (twin >= 0 && twin != s)
        Sketch->Points[twin].CopyAllButKind(Sketch->Points[s]);
    Sketch->RecordEdit();
}

void SnapSelectionToGrid()
{
    if (!Settings || !Settings->UseGrid || Settings->GridSize <= 0 || !ValidSelection() || Sketch->SelectedPart != PickPoint)
        return;
    int32_t s = Sketch->Selected;
    int32_t twin = Sketch->ClosingTwin(s);
    WSketchPoint& p = Sketch->Points[s];
    // The handles are kept as offsets from the point, so snapping moves all three together: if x
    // goes from 13 to 10, a handle at 18 goes to 15 and the curve keeps its shape here.
    MPoint3 in = p.HandleIn - p.Position;
    MPoint3 out = p.HandleOut - p.Position;
    SnapToGrid3(p.Position, Settings->GridSize);
    p.HandleIn = p.Position + in;
    p.HandleOut = p.Position + out;
    if (twin >= 0) {
        WSketchPoint& t = Sketch->Points[twin];
        t.Position = p.Position;
        t.HandleIn = p.HandleIn;
        t.HandleOut = p.HandleOut;
        t.Roll = p.Roll;
    }
    // Nothing is recorded here; OnMouseRelease does that after the snap.
    Sketch->Cleanup();
}

} // namespace

void OnMousePress(const QMouseEvent& event)
{
    if (!Sketch)
        return;
    float x = 0, y = 0;
    ViewPosition(event, x, y);
    if (event.button() == Qt::LeftButton) {
        if (CurrentEditMode == DrawFreehand) {
            if (Recording)
                Recording->Start(x, y);
            return;
        }
        if (!InEditMode())
            return;
        // The insertion comes before the pick, so the pick already works on the sketch with the
        // new point.
        if (Alt())
            Sketch->InsertPointAt(x, y);
        Pick(x, y, Shift());
        RefreshPointWindow();
        // Pick may have moved x, y onto a handle. Storing that position makes the first move close
        // the gap: with the mouse at 100 and the handle at 90, a move to 101 gives dx = 11, which
        // brings the handle under the mouse.
        InputState.LastMouseX = x;
        InputState.LastMouseY = y;
        InputState.LeftDragActive = true;
    } else if (event.button() == Qt::RightButton) {
        if (InEditMode()) {
            Pick(x, y, false);
            RefreshPointWindow();
            if (Ctrl())
                Sketch->BreakAtSelection();
            else
                Sketch->DeleteSelection();
        }
        InputState.RightButtonDown = true;
    }
}

void OnMouseMove(const QMouseEvent& event)
{
    if (!Sketch || !MouseMovesLive)
        return;
    float x = 0, y = 0;
    ViewPosition(event, x, y);
    if (CurrentEditMode == DrawFreehand) {
        // Moves without a button also arrive here, so a stroke grows only once it has a first
        // point.
        if (Recording && Recording->PointCount >= 1)
            Recording->AddPoint(x, y);
        return;
    }
    if (!InEditMode() || !View)
        return;
    float dx = x - InputState.LastMouseX, dy = y - InputState.LastMouseY;
    // Updated on moves without a button too, so each difference covers just one step.
    InputState.LastMouseX = x;
    InputState.LastMouseY = y;
    if (InputState.LeftDragActive && Ctrl()) {
        RotateView({dx * 0.005f, dy * 0.005f, 0});
    } else if (InputState.LeftDragActive) {
        // Client y grows downwards, hence -dy. The inverse rotation turns the mouse step into
        // sketch space and Zoom scales it: unrotated at Zoom 2, a step of 10, 5 becomes 20, -10,
        // 0.
        MPoint3 d = View->RotationInverse.Transform({dx, -dy, 0}) * View->Zoom;
        if (ValidSelection()) {
            Sketch->DragSelection(Sketch->Selected, d);
        } else {
            // Moving the centre against the step makes the sketch follow the mouse.
            View->Centre = View->Centre - d;
            View->UpdateTransform();
        }
    } else if (InputState.RightButtonDown && Ctrl()) {
        RotateView({0, 0, -dy * 0.005f});
    }
}

void OnMouseRelease(const QMouseEvent& event)
{
    if (!Sketch)
        return;
    if (event.button() == Qt::RightButton) {
        InputState.RightButtonDown = false;
        return;
    }
    if (event.button() != Qt::LeftButton)
        return;
    if (CurrentEditMode == DrawFreehand) {
        if (Recording && Recording->PointCount > 0)
            Recording->End();
        InputState.LeftDragActive = false;
        return;
    }
    if (InEditMode()) {
        // Snapping comes first, so the recorded edit holds the final position. A click without a
        // drag passes through here as well.
        SnapSelectionToGrid();
        Sketch->RecordEdit();
    }
    InputState.LeftDragActive = false;
}

void WheelZoom(int delta)
{
    if (!View)
        return;
    // A fast wheel can report many notches at once; taken whole, a delta of
    // 1000 or more would make the factor zero or negative. Apply it a notch
    // at a time.
    int remaining = delta;
    while (remaining != 0) {
        // A delta of 300 is taken as 120, 120 and 60, giving factors of 0.88, 0.88 and 0.94.
        // Positive deltas make Zoom smaller, and the limit is applied after each step.
        int step = std::clamp(remaining, -120, 120);
        View->Zoom = WView::ClampZoom(double(View->Zoom) * (1.0 - double(step) * 0.001));
        remaining -= step;
    }
    View->UpdateTransform();
}

void OnWheel(const QWheelEvent& event)
{
    WheelZoom(event.angleDelta().y());
}

void OnCharacter(char16_t c)
{
    if (!Sketch)
        return;
    switch (c) {
    case u'+':
    case u'=':
        // The steps are not inverses: one up and one down leave 1.1 * 0.9 = 0.99 of the size.
        Sketch->Scale(1.1f);
        break;
    case u'-':
        Sketch->Scale(0.9f);
        break;
    case u'2':
        MakeSketch2D();
        break;
    case u'A':
    case u'a':
        ToggleAlign();
        break;
    case u'C':
    case u'c':
        Sketch->CentreAndNormalize(true, false);
        break;
    case u'N':
    case u'n':
        Sketch->CentreAndNormalize(false, true);
        break;
    case u'D':
    case u'd':
        CurrentEditMode = DrawFreehand;
        Sketch->Selected = -1;
        RefreshModeDisplay();
        break;
    case u'E':
    case u'e':
        CurrentEditMode = EditSketch;
        RefreshModeDisplay();
        break;
    case u'R':
    case u'r':
        CurrentEditMode = EditRoll;
        RefreshModeDisplay();
        break;
    case u'G':
    case u'g':
        Sketch->ToggleGhost();
        break;
    case u'O':
    case u'o':
        // The arc is tried only when no circle could be made.
        if (!Sketch->MakeCircle())
            Sketch->MakeArc();
        break;
    default:
        break;
    }
}

bool OnKey(const QKeyEvent& event)
{
    if (!Sketch)
        return false;
    if (event.key() == Qt::Key_Delete) {
        // Outside the edit modes Delete does nothing but still counts as handled.
        if (InEditMode()) {
            if (Ctrl())
                Sketch->BreakAtSelection();
            else
                Sketch->DeleteSelection();
        }
        return true;
    }
    // Keys with Ctrl or Alt are accelerators or nothing; the character keys
    // come as typed text.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const QString text = event.text();
    // Keys without text, such as the arrows, are left to the caller. A single character counts as
    // handled even if OnCharacter has no case for it.
    if (text.size() != 1)
        return false;
    OnCharacter(char16_t(text.at(0).unicode()));
    return true;
}

void OnDroppedFile(const MString& path)
{
    MString ext = path.GetExtension();
    if (path.IsEmpty() || (ext != u"EPS" && ext != u"QS"))
        return;
    // The save prompt and the open run after the drop has finished.
    QTimer::singleShot(0, [path] {
        if (AskSaveChanges())
            OpenSketch(path);
        RequestRedraw();
    });
}
