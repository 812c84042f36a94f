#pragma once
// The main window's commands (menu 109 and accelerator table 129) and the
// file-level operations behind them.

#include "common/MString.h"

// False for the commands whose windows and dialogs this build does not have;
// their menu items stay greyed.
bool IsCommandBuilt(int command);
// Carries out one command.
void RunCommand(int command);

// Opens a sketch file; an empty path asks for one first.
void OpenSketch(const MString& path);
// True when the caller may go on: nothing to save, the user declined, or the
// save succeeded.
bool AskSaveChanges();
// Saves to the current path, or to a newly chosen one.
bool SaveSketch();
// Asks for a picture and traces it into the sketch with the tracer the
// options name (built-in when none).
void TraceBitmap();
// "Save as...": the Save sketch dialog's options, then a new file name.
void SaveSketchAs();

// The standard views of the VIEW menu, by yaw and pitch.
void StandardView(float yaw, float pitch);
