/*
 * Turns a command id into its action, whether it acts on the sketch, the view, the settings or a
 * window. RunCommand is the single entry and hands the longer jobs to NewSketch, Flip, ToggleMode,
 * RunOptions and StandardView. They share the globals Sketch, Settings, View and CurrentEditMode,
 * and the first three are tested for null before use. Code that changes the edit mode calls
 * RefreshModeDisplay afterwards.
 */
#include "shell/WCommands.h"

#include "common/canvas/MCanvas.h"
#include "common/Platform.h"
#include "resources/Commands.h"
#include "shell/WApp.h"
#include "shell/WDialog_About.h"
#include "shell/WDialog_Options.h"
#include "shell/WMainWindow.h"
#include "shell/WTitleMenus.h"
#include "shell/WToolWindows.h"
#include "shell/WWebPages.h"
#include "sketch/EditMode.h"
#include "sketch/WFrame.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WView.h"
#include "tools/widgets/WDialog_Arrows.h"
#include "tools/widgets/WDialog_Spaghetti.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float HalfPi = 1.5707964f;

void NewSketch()
{
    // The question comes before any change, so a refusal leaves sketch, settings, view and mode as
    // they were.
    if (!AskSaveChanges() || !Sketch)
        return;
    Sketch->PointCount = 0;
    // Recorded only after the count is zero, so the state handed to the undo history is the empty
    // sketch.
    if (Sketch->Undo)
        Sketch->Undo->Record(*Sketch);
    Sketch->Selected = -1;
    // Cleared after the recording, so the new sketch starts out unmodified whatever the recording
    // did to the flag.
    Sketch->Modified = false;
    if (Settings) {
        Settings->SaveNormalizeSize = true;
        Settings->SaveCentre = true;
        Settings->MaxLinesPerCurve = 100;
    }
    if (View)
        View->Reset();
    CurrentEditMode = DrawFreehand;
    Sketch->Selected = -1;
    RefreshModeDisplay();
    UpdateTitle();
}

// Mirrors through the origin, not through the sketch's own middle: a horizontal flip takes x = 3
// to x = -3 and leaves y and z alone. Flipping twice the same way gives the old coordinates back.
void Flip(bool horizontal)
{
    if (!Sketch || Sketch->PointCount <= 0)
        return;
    for (int32_t i = 0; i < Sketch->PointCount; ++i) {
        WSketchPoint& p = Sketch->Points[i];
        // Handles and roll change sign together with the position; leaving one out would bend or
        // twist the curve instead of mirroring it.
        for (MPoint3* v : {&p.Position, &p.HandleIn, &p.HandleOut, &p.Roll})
            (horizontal ? v->x : v->y) = -(horizontal ? v->x : v->y);
    }
    // Called once after the loop, so no half-flipped sketch is recorded.
    Sketch->RecordEdit();
}

// Choosing the mode that is already on leaves it: freehand and edit roll fall back to EditSketch,
// EditSketch falls back to freehand. Entering freehand drops the selection, while switching
// between EditSketch and EditRoll keeps it.
void ToggleMode(int command)
{
    if (!Sketch)
        return;
    switch (command) {
    case CmdDrawFreehand:
        Sketch->Selected = -1;
        CurrentEditMode = CurrentEditMode == DrawFreehand ? EditSketch : DrawFreehand;
        break;
    case CmdEditSketch:
        if (CurrentEditMode == EditSketch) {
            CurrentEditMode = DrawFreehand;
            Sketch->Selected = -1;
        } else {
            CurrentEditMode = EditSketch;
        }
        break;
    case CmdEditRoll:
        CurrentEditMode = CurrentEditMode == EditRoll ? EditSketch : EditRoll;
        break;
    }
    RefreshModeDisplay();
}

// Options...: whatever button ended the dialog, the canvas follows the
// display size (the canvas exists only from the first frame on).
void RunOptions()
{
    WDialog_Options::Run(MainWindow);
    // The view measures in the canvas's units, which have just changed.
    if (Settings && Settings->DisplaySize != 0 && MainCanvas)
        ApplyDisplaySize();
}

} // namespace

bool IsCommandBuilt(int command)
{
    switch (command) {
    default:
        return true;
    }
}

// With a valid selection the view is centred on that point and not fitted; otherwise the whole
// sketch is fitted, after the new rotation is set.
void StandardView(float yaw, float pitch)
{
    if (!View)
        return;
    bool centred = false;
    if (Sketch && Sketch->PointCount > 0 && Sketch->Selected >= 0 && Sketch->Selected < Sketch->PointCount) {
        View->Centre = Sketch->Points[Sketch->Selected].Position;
        centred = true;
    }
    MMatrix r;
    r.Rotation({yaw, pitch, 0});
    View->SetRotation(r);
    if (!centred)
        View->FitSketch();
}

void RunCommand(int command)
{
    switch (command) {
    case CmdNew:
        NewSketch();
        break;
    case CmdOpen:
        if (AskSaveChanges())
            OpenSketch(MString());
        break;
    case CmdSave:
        if (!Sketch)
            break;
        // Cleanup runs before the save, and its false result ends the command with a message and
        // nothing saved.
        if (!Sketch->Cleanup())
            ShowMessage(MString(u"The sketch is empty"), MessageStyle::Error);
        else
            SaveSketch();
        break;
    case CmdTraceBitmap:
        if (AskSaveChanges())
            TraceBitmap();
        break;
    case CmdSaveAs:
        SaveSketchAs();
        break;
    case CmdLoadBackground:
        LoadBackgroundPicture();
        break;
    case CmdExit:
        if (MainWindow)
            MainWindow->CloseRequest();
        break;
    case CmdDrawFreehand:
    case CmdEditSketch:
    case CmdEditRoll:
        ToggleMode(command);
        break;
    case CmdGrid:
        if (Settings)
            Settings->UseGrid = !Settings->UseGrid;
        UpdateMenus();
        break;
    case CmdFlipHorizontal:
        Flip(true);
        break;
    case CmdFlipVertical:
        Flip(false);
        break;
    case CmdCentre:
        if (Sketch)
            Sketch->CentreAndNormalize(true, false);
        break;
    case CmdNormalizeSize:
        if (Sketch)
            Sketch->CentreAndNormalize(false, true);
        break;
    case CmdUndo:
        // Menus and title are refreshed below even when there was no history to step through.
        if (Sketch && Sketch->Undo)
            Sketch->Undo->Undo(*Sketch);
        UpdateMenus();
        UpdateTitle();
        break;
    case CmdRedo:
        if (Sketch && Sketch->Undo)
            Sketch->Undo->Redo(*Sketch);
        UpdateMenus();
        UpdateTitle();
        break;
    case CmdViewFront:
        StandardView(0, 0);
        break;
    case CmdViewBack:
        StandardView(Pi, 0);
        break;
    case CmdViewRight:
        StandardView(HalfPi, 0);
        break;
    case CmdViewLeft:
        StandardView(-HalfPi, 0);
        break;
    case CmdViewTop:
        StandardView(0, -HalfPi);
        break;
    case CmdViewBottom:
        StandardView(0, HalfPi);
        break;
    case CmdZoomIn:
        if (View)
            View->ZoomBy(0.9);
        break;
    case CmdZoomOut:
        if (View)
            View->ZoomBy(1.1);
        break;
    case CmdWindowPoint:
        WDialog_Info::Toggle();
        break;
    case CmdWindowElement:
        WDialog_Element::Toggle();
        // Set whether the toggle opened or closed the window; unlike ToggleMode, this leaves the
        // selection alone.
        CurrentEditMode = EditSketch;
        RefreshModeDisplay();
        break;
    case CmdWindowMode:
        WDialog_Mode::Toggle();
        break;
    case CmdOptions:
        RunOptions();
        break;
    case CmdUserGuide:
        OpenWebPage(UserGuidePage());
        break;
    case CmdCommunity:
        OpenWebPage(MString(CommunityPage));
        break;
    case CmdAbout:
        WDialog_About::Run(MainWindow);
        break;
    case CmdArrows:
        ArrowsTool().Exec(MainWindow);
        break;
    case CmdSpaghetti:
        SpaghettiTool().Exec(MainWindow);
        break;
    default:
        break;
    }
}
