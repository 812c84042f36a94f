#pragma once
// The edit mode shared by the main window, the view overlay, the sketch
// drawing and the track elements. Values outside 0..2 can be stored (and are
// shown as "UNKNOWN MODE"), so the enum keeps an int underneath.

enum EditMode : int { DrawFreehand = 0, EditSketch = 1, EditRoll = 2 };

// DrawFreehand at start. Whoever changes it calls WNotify::RefreshModeDisplay.
extern EditMode CurrentEditMode;
