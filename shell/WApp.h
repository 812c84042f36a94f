#pragma once
// The application globals of the shell and the program's life: start-up,
// the event loop, shut-down, and storing the window layout.
//
// The shell's files (main window, input, commands, title and menus, the
// three tool windows) are one unit with this one: they share the main
// window, the redraw request and the tool-window state declared here, and
// the start-up in WApp.cpp creates and releases all of them in order. The
// layers below (sketch/, files/, tools/) never include it; they reach the
// shell only through the hooks of sketch/WNotify.h.

#include "common/MString.h"
#include "sketch/SelectFile.h"

#include <QStringList>

class WMainWindow;

// The main window; null while it does not exist.
extern WMainWindow* MainWindow;

// Start-up in the system's order; false when the program must end quietly
// (what was made is released by ShutDown). args are the command-line
// arguments, the program first.
bool StartUp(const QStringList& args);
// Releases everything that exists, in the reverse order of creation.
void ShutDown();
// The whole program: start-up, the event loop, shut-down.
int RunQuandorexis(int argc, char** argv);

// Stores the main window's rectangle and the tool windows' state in the
// settings and writes the settings file.
void SaveWindowLayout();

// The view follows every change: marks the frame for redrawing at the next
// display refresh (several requests make one frame).
void RequestRedraw();

// The tool windows (Point, Element, Mode).
bool IsPointWindowOpen();
bool IsElementWindowOpen();
bool IsModeWindowOpen();
void RefreshPointWindow();
void RefreshModeWindow();
