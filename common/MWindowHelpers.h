#pragma once
// Window helpers that need no widget: keeping a stored rectangle on screen,
// the colour chooser and running the external tracer. The helpers that read
// and set controls live in common/widgets/DialogHelpers.h.

#include "common/MString.h"
#include "common/Platform.h"

#include <vector>

// Moves and sizes r (left, top, right, bottom; right and bottom exclusive)
// into the virtual screen: at least 200 x 200, at most the screen.
void ClampRectToScreen(MScreenRect& r);

// The colour chooser, opened on the low bytes of r, g and b. True and the
// chosen colour's channels when accepted; false and nothing changed when
// cancelled. The 16 custom colours last for the process.
bool PickColour(int& r, int& g, int& b);

// Runs a program directly with its arguments (never through a command
// interpreter, so no argument can change what runs), hidden, and waits for
// it without a time limit. Returns its exit code, or -1 when it could not
// start, crashed, or no program was named.
int RunShellCommand(const MString& program, const std::vector<MString>& arguments);
