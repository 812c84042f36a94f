#pragma once
// The few things the sketch and the track elements tell the shell after a
// change. The shell installs the hooks at start-up; until it does (and in the
// tests) every call does nothing. These are notifications only: a hook reads
// the sketch and never changes it.

#include <functional>

namespace WNotify {

struct Hooks
{
    std::function<void()> UpdateMenus;        // menu checks, Undo and Redo states
    std::function<void()> UpdateTitle;        // name, " *", point count, mode
    std::function<void()> RefreshPointWindow; // WDialog_Info::Refresh while the Point window is open
    std::function<void()> RefreshModeDisplay; // after every change of CurrentEditMode
    std::function<void()> FitSketch;          // WView::FitSketch
};

// Installs the hooks and returns the ones that were installed before.
Hooks Install(Hooks hooks);
// Back to doing nothing.
void Reset();

void UpdateMenus();
void UpdateTitle();
void RefreshPointWindow();
void RefreshModeDisplay();
void FitSketch();

} // namespace WNotify
