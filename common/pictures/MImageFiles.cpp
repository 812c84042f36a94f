// Loading and saving pictures by file extension.

#include "common/pictures/MImage.h"

#include "common/pictures/MWicCodec.h"

MImage::MImage(const MString& path)
{
    MString ext = path.GetExtension();
    bool ok = false;
    if (ext == u"TGA")
        ok = LoadTga(*this, path);
    else if (ext == u"DDS")
        ok = LoadDds(*this, path);
    else {
        MWicCodec codec;
        ok = codec.Load(*this, path);
    }
    if (!ok)
        Clear();
}

bool MImage::Save(const MString& path) const
{
    if (path.IsEmpty())
        return false;
    if (path.GetExtension() == u"DDS")
        return SaveDds(this, path, false);
    // Every other file is written as 24-bit BGR, whatever the picture's type.
    MWicCodec codec;
    return codec.Save(*this, path, MPixelType::Bgr8);
}
