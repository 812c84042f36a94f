#include "sketch/SelectFile.h"

#include "common/MFolders.h"
#include "common/MediaKinds.h"
#include "sketch/WSettings.h"

#include <string>

using namespace std::string_literals;

MString CurrentSketchPath;
MString CurrentShowPath;

namespace {

struct Purpose
{
    const char16_t* title;
    // Holds label and pattern pairs separated by null characters. It has to be a u16string built
    // from an s literal, as a plain pointer would be cut at the first null.
    std::u16string filter;
    const char16_t* defaultExtension;
    bool save;
    const MString* offeredPath; // the name offered is this path's file name
    // A pointer to member names the settings field without an object, so one entry serves both the
    // read and the write in SelectFile.
    MString WSettings::*folder;
};

bool Describe(FileDialogKind kind, Purpose& p)
{
    switch (kind) {
    case FileDialogKind::OpenSketch:
        p = {u"Open sketch", u"EPS Files (*.EPS)\0*.EPS;*.QS\0\0"s, u"", false, nullptr, &WSettings::FolderOpenSketch};
        return true;
    case FileDialogKind::SaveSketch:
        p = {u"Save sketch", u"EPS Files (*.EPS)\0*.EPS\0\0"s, u"EPS", true, &CurrentSketchPath,
             &WSettings::FolderSaveSketch};
        return true;
    case FileDialogKind::SelectPicture:
        p = {u"Select picture", MediaKindFilterText(MediaPicture), u"", false, nullptr, &WSettings::FolderSelectPicture};
        return true;
    case FileDialogKind::SelectExecutable:
        // Programs here carry no extension: the one tracer the system can
        // drive is offered by its name as well.
        p = {u"Select executable", u"Executables (*.EXE;potrace)\0*.EXE;potrace\0\0"s, u"", false, nullptr,
             &WSettings::FolderSelectExecutable};
        return true;
    case FileDialogKind::SaveShow:
        p = {u"Save show", u"GQ Files (*.GQ)\0*.GQ\0\0"s, u"GQ", true, &CurrentShowPath, &WSettings::FolderSaveShow};
        return true;
    }
    // Reached when a number outside the enumerators was cast to the kind; p is then unchanged.
    return false;
}

} // namespace

MString SelectFile(FileDialogKind kind)
{
    Purpose p;
    if (!Describe(kind, p))
        return MString();
    MString folder = Settings ? Settings->*p.folder : MString();
    // Without a folder of its own the dialog would open wherever any dialog
    // was last, often among the program's media, which an installed program
    // cannot write to: a save starts where sketches are saved by default.
    // An open dialog keeps the platform's own choice.
    if (folder.IsEmpty() && p.save)
        folder = GetDocumentsFolder(ProductName);
    const MString offered = p.offeredPath ? FileNameOfPath(*p.offeredPath) : MString();
    int filterIndex = 0;
    MString path = FileDialog(p.title, folder, p.filter, p.defaultExtension, p.save, filterIndex, offered);
    if (path.IsEmpty())
        return path;
    if (Settings)
        Settings->*p.folder = FolderOfPath(path);
    return path;
}

void RememberFilePath(const MString& path)
{
    const MString ext = path.GetExtension();
    if (ext == u"EPS")
        CurrentSketchPath = path;
    else if (ext == u"GQ")
        CurrentShowPath = path;
}
