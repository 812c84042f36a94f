#pragma once
// The system's in-memory raster picture: one of nine pixel types (8-bit,
// 16-bit or half-float channels; grey, colour, or colour with alpha), with
// wrap-around pixel access, crops, box-filter resampling, conversions, and
// loading and saving by file extension (MImageFiles.cpp, MWicCodec.cpp).

#include "common/MString.h"
#include "common/pictures/MPixel.h"

#include <QImage>

#include <cstdint>

class MImage
{
public:
    // The largest picture any reader or constructor makes: a side above
    // MaxSide or a buffer above MaxBytes is refused rather than allocated.
    static constexpr uint32_t MaxSide = 32768;
    static constexpr uint64_t MaxBytes = uint64_t(2) << 30;

    // An empty picture.
    MImage() = default;
    // A new w x h picture of the given type, every byte 0 (invalid when the
    // size is 0 or too large, or the buffer cannot be had).
    MImage(uint32_t width, uint32_t height, MPixelType type);
    MImage(const MImage& source);
    // Crop; an empty rectangle (right <= left or bottom <= top) takes the whole picture.
    MImage(const MImage& source, const MImageRect& rect);
    // Resampled, type-converted copy of w x h pixels (box filter). A size of
    // 0 becomes 1, so a reduced picture is never empty.
    MImage(const MImage& source, uint32_t width, uint32_t height, MPixelType type);
    // Loads by extension: TGA and DDS by our own readers, everything else by
    // content through the platform decoders.
    explicit MImage(const MString& path);
    MImage(MImage&& other) noexcept;
    MImage& operator=(MImage other) noexcept;
    ~MImage();

    void Swap(MImage& other) noexcept;

    bool IsValid() const;
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    MPixelType Type() const { return type_; }
    uint32_t Stride() const { return stride_; }
    uint8_t* Pixels() { return pixels_; }
    const uint8_t* Pixels() const { return pixels_; }
    bool IsTopDown() const { return topDown_; }
    int32_t FrameCount() const { return frameCount_; }
    int32_t Delay() const { return delay_; }
    int32_t Disposal() const { return disposal_; }
    int32_t FrameLeft() const { return frameLeft_; }
    int32_t FrameTop() const { return frameTop_; }
    int32_t FrameWidth() const { return frameWidth_; }
    int32_t FrameHeight() const { return frameHeight_; }

    static uint32_t TypeBytesPerPixel(MPixelType type);
    uint32_t BytesPerPixel() const { return TypeBytesPerPixel(type_); }
    static bool HasAlpha(MPixelType type);

    static MColour PixelToColour(const uint8_t* pixel, MPixelType type);
    static void ColourToPixel(MColour colour, uint8_t* pixel, MPixelType type);
    static MRgba16 PixelToRgba16(const uint8_t* pixel, MPixelType type);
    static MRgbaHalf PixelToRgbaHalf(const uint8_t* pixel, MPixelType type);

    // Coordinates wrap around, so no access can leave the buffer; null for
    // an invalid picture.
    uint8_t* PixelAddress(int x, int y);
    const uint8_t* PixelAddress(int x, int y) const;
    MTypedColour GetPixel(int x, int y) const;
    void SetPixel(int x, int y, const MTypedColour& colour);

    // The 8-bit alpha (as PixelToColour reads it) of every pixel of the
    // resampled copy MImage(*this, w, h, Type()), row by row into w x h
    // bytes, without making the copy: all that the masks of the tracer and
    // the shape picture take from a reduced picture. false for an invalid
    // picture.
    bool ReducedAlpha(uint32_t width, uint32_t height, uint8_t* alpha) const;
    // Copies the source's pixels into this picture's own buffer and type.
    bool ConvertFrom(const MImage& source);
    bool FlipVertical();
    bool HasTransparency() const;
    // A premultiplied 32-bit picture (QImage::Format_ARGB32_Premultiplied,
    // memory order b, g, r, a) for the canvas; a null QImage on failure.
    QImage ToWicBitmap() const;

    // Saving by extension: DDS by our own writer, the rest as 24-bit BGR.
    bool Save(const MString& path) const;
    static bool LoadTga(MImage& picture, const MString& path);
    static bool LoadDds(MImage& picture, const MString& path);
    static bool SaveDds(const MImage* picture, const MString& path, bool keepAlpha);

    // Makes this picture w x h of the type with a stride of w x bytes per
    // pixel and a zeroed buffer (left as it comes when the caller overwrites
    // every byte); false (and an empty picture) when the size is 0, above
    // the caps, or the buffer cannot be had. For the readers.
    bool Allocate(uint32_t width, uint32_t height, MPixelType type, bool zeroed = true);
    // Makes this picture the pixels a decoder allocated (rows of at least
    // w x bytes per pixel, `stride` apart), freed by release(owner) with the
    // picture, so that a decoded picture is held once. Within the caps and
    // with pixels, true; else owner is released at once and false.
    bool Adopt(uint8_t* pixels, uint32_t width, uint32_t height, MPixelType type, uint32_t stride,
               void (*release)(void*), void* owner);
    // Back to an empty picture (the animation values of a new picture).
    void Clear();

    // The animation values of the first frame, set by the loaders.
    void SetAnimation(int32_t frameCount, int32_t delay, int32_t disposal, int32_t left, int32_t top,
                      int32_t width, int32_t height);

private:
    // A picture over memory it does not own (ToWicBitmap's locked bits).
    static MImage Borrow(uint8_t* pixels, uint32_t width, uint32_t height, MPixelType type,
                         uint32_t stride);

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    MPixelType type_ = MPixelType::None;
    uint32_t stride_ = 0;
    uint8_t* pixels_ = nullptr;
    bool topDown_ = true;
    bool owned_ = true;
    // Adopted pixels: freed by release_(owner_) instead.
    void (*release_)(void*) = nullptr;
    void* owner_ = nullptr;
    int32_t frameCount_ = 1;
    int32_t delay_ = 0;
    int32_t disposal_ = 0;
    int32_t frameLeft_ = 0;
    int32_t frameTop_ = 0;
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
};
