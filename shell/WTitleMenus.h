#pragma once
// The refresh steps every part of the system calls after a change: the main
// window's title, the menu's checks and greyed items, and the mode display.

#include "common/MString.h"
#include "sketch/EditMode.h"

// "DRAW FREEHAND", "EDIT SKETCH", "EDIT ROLL" or "UNKNOWN MODE".
const char16_t* EditModeText(int mode);

// The title for a sketch path (empty: "Untitled"), its modified flag, point
// count and edit mode.
MString BuildTitle(const MString& sketchPath, bool modified, int pointCount, int mode);

void UpdateTitle();
void UpdateMenus();
void RefreshModeDisplay();

// Installs the three steps (and the Point-window refresh and view fit) as the
// sketch's notification hooks.
void InstallShellHooks();
