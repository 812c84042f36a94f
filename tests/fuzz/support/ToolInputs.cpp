/*
 * Puts the input bytes into a scratch file, lets the caller's reader parse it and, if enough
 * parameter lines came back, searches for the picture it named; a failed write or too few lines
 * ends the input quietly.
 */
#include "tests/fuzz/support/ToolInputs.h"

#include "tools/WToolEps.h"

namespace qxfuzz {

MString SeedPicturePath()
{
    InstallPlatform();
    static const bool made = WriteBytes(ProgramFolder() + "/Media/Pictures/logo.png", "", 0);
    (void)made;
    // Only the file name matches the picture made above; the folder is a different one.
    return MString::FromUtf8("/home/user/Pictures/logo.png");
}

void OpenToolInput(const uint8_t* data, size_t size, int32_t minimumMarkers,
                   const std::function<int32_t(const MString& path, MString& picturePath)>& read)
{
    SeedPicturePath();
    static const std::string file = ScratchPath("input.eps");
    static const MString path = MString::FromUtf8(file);
    if (!WriteBytes(file, data, size))
        return;
    MString picturePath;
    if (read(path, picturePath) < minimumMarkers)
        return;
    MString missing;
    if (FindToolPicture(picturePath, path, missing))
        Require(IsExistingFile(picturePath), "a picture reported found that does not exist");
}

} // namespace qxfuzz
