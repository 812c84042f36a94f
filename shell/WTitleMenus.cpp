/*
 * Brings the main window in line with the program's shared state. UpdateTitle and UpdateMenus work
 * everything out afresh from the globals, so callers need not say what changed, and both do
 * nothing without a main window. RefreshModeDisplay runs them and then refreshes the Mode and
 * Point windows. InstallShellHooks hands these steps to WNotify, through which the sketch side can
 * trigger them.
 */
#include "shell/WTitleMenus.h"

#include "resources/Commands.h"
#include "shell/WApp.h"
#include "shell/WMainWindow.h"
#include "sketch/WNotify.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WView.h"

const char16_t* EditModeText(int mode)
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

MString BuildTitle(const MString& sketchPath, bool modified, int pointCount, int mode)
{
    MString title = ProductName + " - ";
    if (sketchPath.IsEmpty()) {
        title = title + "Untitled";
    } else {
        int start = 0;
        // Searches from the end for the last separator. In "dir/a.EPS" it is at index 3, so the
        // name starts at 4; without a separator start stays 0 and the whole path is shown.
        for (int i = sketchPath.Length() - 1; i >= 0; --i) {
            char16_t c = sketchPath[i];
            if (c == u'/' || c == u':' || c == u'\\') {
                start = i + 1;
                break;
            }
        }
        title = title + MString(sketchPath.CStr() + start);
    }
    if (modified)
        title = title + " *";
    title = title + " (" + MString::FromInt(pointCount) + " points)";
    title = title + " [" + MString(EditModeText(mode)) + "]";
    return title;
}

void UpdateTitle()
{
    if (!MainWindow)
        return;
    MString title = BuildTitle(CurrentSketchPath, Sketch && Sketch->Modified, Sketch ? Sketch->PointCount : 0, CurrentEditMode);
    MainWindow->SetTitleIfChanged(title);
}

void UpdateMenus()
{
    if (!MainWindow)
        return;
    WMainWindow& w = *MainWindow;
    w.CheckCommand(CmdDrawFreehand, CurrentEditMode == DrawFreehand);
    w.CheckCommand(CmdEditSketch, CurrentEditMode == EditSketch);
    w.CheckCommand(CmdEditRoll, CurrentEditMode == EditRoll);
    w.CheckCommand(CmdGrid, Settings && Settings->UseGrid);
    w.CheckCommand(CmdWindowPoint, IsPointWindowOpen());
    w.CheckCommand(CmdWindowElement, IsElementWindowOpen());
    w.CheckCommand(CmdWindowMode, IsModeWindowOpen());
    WUndoHistory* undo = Sketch ? Sketch->Undo : nullptr;
    // Undo needs two levels where Redo needs one: with UndoLevels at 1 the command is still
    // greyed.
    w.EnableCommand(CmdUndo, undo && undo->UndoLevels >= 2);
    w.EnableCommand(CmdRedo, undo && undo->RedoLevels > 0);
}

void RefreshModeDisplay()
{
    UpdateMenus();
    UpdateTitle();
    RefreshModeWindow();
    // A mode change may clear the selection (and New, Open and tracing end
    // with one): the Point window follows.
    RefreshPointWindow();
}

void InstallShellHooks()
{
    WNotify::Hooks hooks;
    hooks.UpdateMenus = [] { UpdateMenus(); RequestRedraw(); };
    hooks.UpdateTitle = [] { UpdateTitle(); RequestRedraw(); };
    // The one hook that asks for no redraw, since it only fills the controls of a separate window.
    hooks.RefreshPointWindow = [] { RefreshPointWindow(); };
    hooks.RefreshModeDisplay = [] { RefreshModeDisplay(); RequestRedraw(); };
    hooks.FitSketch = [] {
        if (View)
            View->FitSketch();
        RequestRedraw();
    };
    WNotify::Install(hooks);
}
