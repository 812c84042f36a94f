#pragma once
// Finding and making the folders the program works in, measuring a file, and
// the one way to the platform's open and save dialogs. Paths use '/'; none
// ends with a separator unless said so.

#include "common/MString.h"

#include <cstdint>
#include <string>

// Folder of the running program, the one that holds Media: the platform's
// answer (where a build or an installed tree keeps it is the platform side's
// knowledge, common/widgets/QtPlatform.h).
MString GetProgramFolder();
// True when path names an existing folder; one trailing '/' is ignored.
bool FolderExists(MString path);
// True when the folder exists afterwards; makes every missing folder on the
// way, writing "New folder created: \"...\"\n" for each.
bool CreateFolderPath(MString path);
// Size of a file in bytes, 0 when it cannot be opened.
int64_t GetFileSizeOf(const MString& path);
// The folder maker/product under the user's application-data folder, made
// when missing; empty on failure.
MString GetAppDataFolder(MString maker, MString product);
// The folder product under the user's documents folder, made when missing;
// empty on failure.
MString GetDocumentsFolder(MString product);

// Shows the open or save dialog. filter is the NUL-separated list of
// description and pattern pairs with its closing 0 unit; filterIndex is
// 1-based and receives the dialog's choice whatever the outcome. A save with
// a default extension gets that extension (in lower case) whatever the user
// typed; when that names another existing file the user is asked first.
// Returns the chosen path, or empty when cancelled.
MString FileDialog(const MString& title, const MString& initialFolder, const std::u16string& filter,
                   MString defaultExt, bool save, int& filterIndex, const MString& initialName);

// The text after the last '/', ':' or '\' (the whole text when there is none).
MString FileNameOfPath(const MString& path);
// The text before the last '/', ':' or '\' (the whole text when there is none).
MString FolderOfPath(const MString& path);
