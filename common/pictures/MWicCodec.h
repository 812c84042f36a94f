#pragma once
// Picture files through the platform's decoders and encoders: Qt's image
// reader and writer (the format decided by content, never Qt's TGA plugin),
// giflib for GIF, libheif for HEIC/HEIF. One object per load or save.

#include "common/pictures/MImage.h"
#include "common/MString.h"

#include <QImage>

// The encoder chosen by a path's extension; None fails the save.
enum class MWicContainer { None, Bmp, Jpeg, Png, Tiff, Gif, Heif };

MWicContainer WicContainerFormat(const MString& path);

class MWicCodec
{
public:
    MWicCodec() = default;
    MWicCodec(const MWicCodec&) = delete;
    MWicCodec& operator=(const MWicCodec&) = delete;

    // The first frame in one of the nine pixel types, the file's frame count
    // and, for files of several frames, the first frame's animation values.
    bool Load(MImage& picture, const MString& path);
    // Writes the picture converted to type (None: its own type).
    bool Save(const MImage& picture, const MString& path, MPixelType type);

    // The file extensions of the installed decoders, one decoder per line,
    // e.g. ".jpeg,.jpg\n.png\n" (what the picture file kind lists).
    static MString DecoderExtensions();

private:
    bool DecodeFirstFrame(const MString& path);
    bool DecodeGif(const MString& path);
    bool DecodeHeif(const MString& path);
    bool CopyByPixelFormat(const QImage& frame);
    bool CopyPixels(const QImage& frame, MPixelType type);
    bool CopyConverted(const QImage& frame, QImage::Format format, MPixelType type);
    void SwapRedBlue();
    bool MakeWicBitmap(const MImage& source, MPixelType type, QImage& bitmap);
    bool SaveGif(const MImage& bgr, const MString& path);
    bool SaveHeif(const MImage& bgr, const MString& path);

    MImage* picture_ = nullptr;
    int32_t frameCount_ = 0;
    int32_t delay_ = 0;
    int32_t disposal_ = 0;
    int32_t left_ = 0;
    int32_t top_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
};
