#include "common/MFolders.h"

#include "common/Platform.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

std::filesystem::path NativePath(const MString& path)
{
    return std::filesystem::path(path.ToUtf8());
}

// The first n units (MString's own constructor reads a negative last index
// as "everything").
MString Left(const MString& text, int n)
{
    return n <= 0 ? MString() : MString(text.CStr(), n - 1);
}

char16_t LowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool IsSeparator(char16_t c)
{
    return c == u'/' || c == u':' || c == u'\\';
}

int LastSeparator(const MString& path)
{
    for (int i = path.Length() - 1; i >= 0; --i)
        if (IsSeparator(path[i]))
            return i;
    return -1;
}

// One trailing '/' goes; a path that is only "/" becomes empty.
MString WithoutTrailingSeparator(MString path)
{
    if (path.Length() > 0 && path[path.Length() - 1] == u'/')
        path = Left(path, path.Length() - 1);
    return path;
}

bool IsFolder(const MString& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(NativePath(path), ec);
}

bool FileExists(const MString& path)
{
    std::error_code ec;
    return !path.IsEmpty() && std::filesystem::exists(NativePath(path), ec);
}

} // namespace

MString GetProgramFolder()
{
    return Platform().ProgramFolder();
}

bool FolderExists(MString path)
{
    path = WithoutTrailingSeparator(path);
    if (path.IsEmpty())
        return false;
    return IsFolder(path);
}

bool CreateFolderPath(MString path)
{
    path = WithoutTrailingSeparator(path);
    if (path.IsEmpty())
        return false;
    if (FolderExists(path))
        return true;
    // A '/' at index 0 is the root's own, never a folder to make; every
    // later separator ends one, and so does the last unit.
    const int last = path.Length() - 1;
    for (int i = 0; i <= last; ++i) {
        MString prefix;
        if (path[i] == u'/' && i > 0)
            prefix = Left(path, i);
        else if (i == last)
            prefix = path;
        else
            continue;
        if (FolderExists(prefix))
            continue;
        std::error_code ec;
        if (!std::filesystem::create_directory(NativePath(prefix), ec) || ec)
            return false;
        DebugOutput(MString(u"New folder created: \"") + prefix + "\"\n");
    }
    return true;
}

int64_t GetFileSizeOf(const MString& path)
{
    if (path.IsEmpty() || IsFolder(path))
        return 0;
    std::ifstream f(NativePath(path), std::ios::binary | std::ios::ate);
    if (!f)
        return 0;
    std::streamoff n = f.tellg();
    return n < 0 ? 0 : int64_t(n);
}

MString GetAppDataFolder(MString maker, MString product)
{
    MString base = Platform().AppDataFolder();
    if (base.IsEmpty())
        return MString();
    MString path = base + "/" + maker + "/" + product;
    return CreateFolderPath(path) ? path : MString();
}

MString GetDocumentsFolder(MString product)
{
    MString base = Platform().DocumentsFolder();
    if (base.IsEmpty())
        return MString();
    MString path = base + "/" + product;
    return CreateFolderPath(path) ? path : MString();
}

MString FileNameOfPath(const MString& path)
{
    int s = LastSeparator(path);
    if (s < 0)
        return path;
    return MString(path.CStr() + s + 1);
}

MString FolderOfPath(const MString& path)
{
    int s = LastSeparator(path);
    if (s < 0)
        return path;
    return Left(path, s);
}

MString FileDialog(const MString& title, const MString& initialFolder, const std::u16string& filter,
                   MString defaultExt, bool save, int& filterIndex, const MString& initialName)
{
    defaultExt.RemoveChar(u'.');
    MFileDialogRequest request;
    request.save = save;
    request.title = title;
    request.filter = filter;
    request.filterIndex = filterIndex < 1 ? 1 : filterIndex;
    request.folder = initialFolder;
    // The name field holds 260 units.
    if (initialName.Length() >= 1 && initialName.Length() <= 260)
        request.fileName = initialName;
    request.defaultExtension = defaultExt;

    MFileDialogAnswer answer = Platform().FileDialog(request);
    filterIndex = answer.filterIndex;
    if (!answer.accepted || answer.path.IsEmpty())
        return MString();
    if (!save || defaultExt.IsEmpty())
        return answer.path;

    // Whatever extension was typed is replaced by the default one. The
    // extension is compared and written in lower case: the file system is
    // case-sensitive, so "Loop.EPS" typed by the user stays that file, and a
    // name that needs the extension gets it the way Linux files are named.
    std::u16string ext(defaultExt.View());
    for (char16_t& c : ext)
        c = LowerAscii(c);
    MString path = answer.path;
    for (int i = path.Length() - 1; i >= 0; --i) {
        if (IsSeparator(path[i]))
            break;
        if (path[i] == u'.') {
            std::u16string typed(path.View().substr(size_t(i) + 1));
            for (char16_t& c : typed)
                c = LowerAscii(c);
            if (typed == ext)
                return path;
            path = Left(path, i);
            break;
        }
    }
    path = path + "." + MString(ext.c_str());

    // The dialog asked about overwriting the name it was given; when the
    // rewritten name is another file that exists, ask again before anyone
    // writes over it.
    if (path != answer.path && FileExists(path)) {
        MString question = MString(u"\"") + path + "\" already exists.\n\nDo you want to replace it?";
        if (ShowMessage(question, MessageStyle::Question) != AnswerYes)
            return MString();
    }
    return path;
}
