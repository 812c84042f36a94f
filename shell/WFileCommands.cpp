/*
 * Opens, saves and traces sketches. The commands share CurrentSketchPath: while it holds a path,
 * SaveSketch writes there without asking, and while it is empty, SaveSketch asks for a file.
 * Opening and tracing both end with the front view and the sketch edit mode. AskSaveChanges guards
 * actions that would discard edits, and relies on SaveSketch to report a cancelled or failed save.
 */
#include "shell/WCommands.h"

#include "common/Platform.h"
#include "files/SketchEps.h"
#include "files/SketchImport.h"
#include "files/TraceBitmap.h"
#include "shell/WApp.h"
#include "shell/WDialog_SaveSketch.h"
#include "shell/WMainWindow.h"
#include "sketch/SelectFile.h"
#include "shell/WTitleMenus.h"
#include "sketch/EditMode.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WView.h"

namespace {

// After opening or tracing: the front view, centred on the selected point or
// fitted to the sketch.
void FrontViewAfterLoad()
{
    if (!View)
        return;
    bool centred = false;
    if (Sketch && Sketch->Selected >= 0 && Sketch->Selected < Sketch->PointCount) {
        View->Centre = Sketch->Points[Sketch->Selected].Position;
        centred = true;
    }
    View->SetRotation(MMatrix());
    if (!centred)
        View->FitSketch();
}


} // namespace

void OpenSketch(const MString& requested)
{
    if (!Sketch)
        return;
    MString path = requested;
    if (path.IsEmpty()) {
        path = SelectFile(FileDialogKind::OpenSketch);
        if (path.IsEmpty())
            return;
    }
    // Cleared before the load, so a failed load or a file that is not EPS leaves no path, and the
    // next SaveSketch asks where to write.
    CurrentSketchPath = MString();
    if (LoadSketchFile(*Sketch, path) && path.GetExtension() == u"EPS")
        CurrentSketchPath = path;
    UpdateTitle();
    FrontViewAfterLoad();
    CurrentEditMode = EditSketch;
    RefreshModeDisplay();
}

bool AskSaveChanges()
{
    if (!Sketch || !Sketch->Modified)
        return true;
    int answer = ShowMessage(MString(u"The sketch has changed.\r\n\r\nDo you want to save the changes ? "), MessageStyle::Question);
    if (answer == AnswerNo)
        return true;
    if (answer != AnswerYes)
        return false;
    // False also when the file dialog is cancelled after Yes, so the caller stops and the changes
    // are kept.
    return SaveSketch();
}

bool SaveSketch()
{
    if (!Sketch)
        return false;
    if (!CurrentSketchPath.IsEmpty()) {
        bool result = SaveSketchEps(*Sketch, MString(CurrentSketchPath));
        UpdateTitle();
        return result;
    }
    MString path = SelectFile(FileDialogKind::SaveSketch);
    if (path.IsEmpty())
        return false;
    bool result = SaveSketchEps(*Sketch, path);
    CurrentSketchPath = path;
    UpdateTitle();
    return result;
}

void TraceBitmap()
{
    if (!Sketch)
        return;
    const MString path = SelectFile(FileDialogKind::SelectPicture);
    if (path.IsEmpty())
        return;
    if (Settings) {
        Settings->SaveSolid = true;
        Settings->SaveRoll = false;
    }
    // Without settings the tracer is empty, which selects the built-in one.
    const MString tracer = Settings ? Settings->ExternalTracer : MString();
    if (tracer.IsEmpty())
        TraceBitmapBuiltIn(*Sketch, path);
    else if (IsPotrace(tracer))
        TraceBitmapExternal(*Sketch, path);
    else
        ShowMessage(MString(u"Unknown external tracer\n\n\"") + tracer + u"\"", MessageStyle::Error);
    // The sketch now comes from a picture, so the old path must go, or the next SaveSketch would
    // write over the earlier file.
    CurrentSketchPath = MString();
    UpdateTitle();
    FrontViewAfterLoad();
    CurrentEditMode = EditSketch;
    RefreshModeDisplay();
}

void SaveSketchAs()
{
    if (!Sketch)
        return;
    // Runs before either dialog, so an empty sketch is refused without asking for options or a
    // name.
    if (!Sketch->Cleanup()) {
        ShowMessage(MString(u"The sketch is empty"), MessageStyle::Error);
        return;
    }
    if (!WDialog_SaveSketch::Run(MainWindow))
        return;
    MString path = SelectFile(FileDialogKind::SaveSketch);
    if (path.IsEmpty())
        return;
    SaveSketchEps(*Sketch, path);
    CurrentSketchPath = path;
    UpdateTitle();
}
