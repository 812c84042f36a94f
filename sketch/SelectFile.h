#pragma once
// The one way of the whole program to the open and save dialogs: each
// purpose fixes its title, filter, default extension, offered name and
// remembered folder, and the folder of every chosen file is remembered in the
// settings.

#include "common/MString.h"

#include <cstdint>

enum class FileDialogKind : int32_t {
    OpenSketch = 0,
    SaveSketch = 1,
    SelectPicture = 2,
    SelectExecutable = 3,
    SaveShow = 4,
};

// The sketch file being edited (empty shows "Untitled") and the last show
// file chosen; both empty at start.
extern MString CurrentSketchPath;
extern MString CurrentShowPath;

// The chosen path; empty when cancelled or for a kind outside 0 to 4. A save
// whose remembered folder is empty starts in the product's documents folder.
MString SelectFile(FileDialogKind kind);
// An EPS path becomes CurrentSketchPath, a GQ path CurrentShowPath; any
// other path changes nothing.
void RememberFilePath(const MString& path);
