/*
 * Holds one picture as rows of a fixed stride in a single block of memory, and copies, crops,
 * converts, flips and resamples it or hands it to Qt as a QImage. The block may be the picture's
 * own, adopted along with a release function, or borrowed; Swap moves that state between objects
 * and the destructor settles it. A construction that fails shows only as IsValid() being false, so
 * the operations test that first. Per-pixel work passes through WithType, which turns the run-time
 * type into a compile-time one, so the row loops are built for each pair of types. ReducedAlpha
 * repeats the alpha arithmetic of the resampler, and the two must change together.
 */
#include "common/pictures/MImage.h"

#include "common/pictures/MImagePixels.h"
#include "common/MVector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

static_assert(std::endian::native == std::endian::little,
              "16-bit channels and the 32-bit canvas format are taken as little-endian memory");

using namespace MPixels;

// ---------------------------------------------------------------------------
// Construction and ownership

MImage::MImage(uint32_t width, uint32_t height, MPixelType type)
{
    // The result of Allocate is dropped here, so a caller learns of a refused size or type from
    // IsValid().
    Allocate(width, height, type);
}

// A copy gets memory of its own even when the source is adopted or borrowed: owned_, release_ and
// owner_ are deliberately not carried over, since copying them would release one owner twice. The
// stride is kept, padding included, so the whole block can be copied at once and offsets computed
// for the source also hold in the copy.
MImage::MImage(const MImage& source)
{
    if (!source.IsValid())
        return;
    width_ = source.width_;
    height_ = source.height_;
    type_ = source.type_;
    stride_ = source.stride_;
    topDown_ = source.topDown_;
    frameCount_ = source.frameCount_;
    delay_ = source.delay_;
    disposal_ = source.disposal_;
    frameLeft_ = source.frameLeft_;
    frameTop_ = source.frameTop_;
    frameWidth_ = source.frameWidth_;
    frameHeight_ = source.frameHeight_;
    uint64_t bytes = uint64_t(height_) * stride_;
    pixels_ = MGetMemory(bytes);
    // Without memory the sizes are already set but pixels_ is null, which is enough for IsValid()
    // to refuse the copy.
    if (pixels_)
        std::memcpy(pixels_, source.pixels_, size_t(bytes));
}

// Crops. The right and bottom edges are inclusive, hence the + 1 in the sizes, and parts outside
// the source are cut off: left 8 and right 20 in a picture 10 pixels wide give columns 8 and 9.
// The animation fields are not taken from the source.
MImage::MImage(const MImage& source, const MImageRect& rect)
{
    if (!source.IsValid())
        return;
    int32_t maxX = int32_t(source.width_ - 1), maxY = int32_t(source.height_ - 1);
    int32_t x0 = 0, x1 = maxX, y0 = 0, y1 = maxY;
    // A rectangle whose right is not greater than its left, or whose bottom is not greater than
    // its top, selects the whole picture, so an all-zero one means "no crop". The differences are
    // taken in 64 bits because two extreme 32-bit edges could overflow.
    if (int64_t(rect.right) - rect.left > 0 && int64_t(rect.bottom) - rect.top > 0) {
        x0 = std::clamp(rect.left, 0, maxX);
        x1 = std::clamp(rect.right, 0, maxX);
        y0 = std::clamp(rect.top, 0, maxY);
        y1 = std::clamp(rect.bottom, 0, maxY);
    }
    if (!Allocate(uint32_t(x1 - x0 + 1), uint32_t(y1 - y0 + 1), source.type_))
        return;
    // Has to follow Allocate, whose Clear would put the flag back to its default.
    topDown_ = source.topDown_;
    // Same type both sides, so each pixel's GetPixel/SetPixel round trip is
    // the identity: copy the rows' bytes.
    uint32_t bpp = BytesPerPixel();
    size_t rowBytes = size_t(width_) * bpp;
    // The strides may differ, as the new picture has no padding, so rows are copied one by one. y0
    // + i stays within y1, so the wrapping in PixelAddress never comes into play.
    for (uint32_t i = 0; i < height_; ++i)
        std::memcpy(pixels_ + size_t(i) * stride_, source.PixelAddress(x0, y0 + int32_t(i)), rowBytes);
}

// The new object starts with its default field values and trades them for the other's, which is
// left as an empty picture that can be destroyed or assigned again.
MImage::MImage(MImage&& other) noexcept
{
    Swap(other);
}

// The parameter is already a copy or a moved-from temporary, so one operator serves both kinds of
// assignment and assigning a picture to itself does no harm. The old pixels leave with the
// parameter when it is destroyed.
MImage& MImage::operator=(MImage other) noexcept
{
    Swap(other);
    return *this;
}

// A release function takes precedence: it gets owner_, which need not be the pixel address, and
// the pixels are then not deleted here. Otherwise delete[] matches the memory from MGetMemory, and
// a borrowed view frees nothing.
MImage::~MImage()
{
    if (release_)
        release_(owner_);
    else if (owned_)
        delete[] pixels_;
}

// Moving, assigning and Clear all rest on this exchange, so a field added to the class must be
// added here as well, or it would stay behind with the wrong pixels. The copy constructor needs it
// too, unless it concerns ownership.
void MImage::Swap(MImage& other) noexcept
{
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(type_, other.type_);
    std::swap(stride_, other.stride_);
    std::swap(pixels_, other.pixels_);
    std::swap(topDown_, other.topDown_);
    std::swap(owned_, other.owned_);
    std::swap(release_, other.release_);
    std::swap(owner_, other.owner_);
    std::swap(frameCount_, other.frameCount_);
    std::swap(delay_, other.delay_);
    std::swap(disposal_, other.disposal_);
    std::swap(frameLeft_, other.frameLeft_);
    std::swap(frameTop_, other.frameTop_);
    std::swap(frameWidth_, other.frameWidth_);
    std::swap(frameHeight_, other.frameHeight_);
}

// The old state ends up in the local picture, whose destructor releases it by whichever way
// applies; every field here returns to its default.
void MImage::Clear()
{
    MImage empty;
    Swap(empty);
}

// Makes a picture with tightly packed rows. The old content goes first, so a refusal leaves an
// empty picture and not the previous one.
bool MImage::Allocate(uint32_t width, uint32_t height, MPixelType type, bool zeroed)
{
    Clear();
    uint32_t bpp = TypeBytesPerPixel(type);
    if (width == 0 || height == 0 || bpp == 0 || width > MaxSide || height > MaxSide)
        return false;
    // The sides are limited before they are multiplied, and the products are taken in 64 bits, so
    // the comparison with MaxBytes sees the true size and not a wrapped one.
    uint64_t stride = uint64_t(width) * bpp;
    uint64_t bytes = stride * height;
    if (bytes > MaxBytes)
        return false;
    uint8_t* pixels = MGetMemory(bytes);
    if (!pixels)
        return false;
    // Readers may leave pixels unwritten (colour-map indices out of range):
    // they read as black, never as stale memory.
    if (zeroed)
        std::memset(pixels, 0, size_t(bytes));
    // The fields are set only once the memory is there, so no early return leaves a half-described
    // picture.
    width_ = width;
    height_ = height;
    type_ = type;
    stride_ = uint32_t(stride);
    pixels_ = pixels;
    return true;
}

// Takes over a buffer made elsewhere without copying it. Responsibility passes at the call and not
// on success: a refused buffer is released here, so the caller must not release it again whatever
// the result.
bool MImage::Adopt(uint8_t* pixels, uint32_t width, uint32_t height, MPixelType type, uint32_t stride,
                   void (*release)(void*), void* owner)
{
    Clear();
    const uint32_t bpp = TypeBytesPerPixel(type);
    // The stride may exceed the row's bytes, for padding, but not fall short of them: a Bgr8 row
    // of 10 pixels needs at least 30. Both products are widened to 64 bits before they are
    // compared.
    if (!pixels || width == 0 || height == 0 || bpp == 0 || width > MaxSide || height > MaxSide ||
        uint64_t(stride) < uint64_t(width) * bpp || uint64_t(stride) * height > MaxBytes) {
        if (release)
            release(owner);
        return false;
    }
    width_ = width;
    height_ = height;
    type_ = type;
    stride_ = stride;
    pixels_ = pixels;
    release_ = release;
    owner_ = owner;
    return true;
}

// Call this after Allocate or Adopt, since both begin with Clear and would reset these values.
// Whole copies and moves carry them along.
void MImage::SetAnimation(int32_t frameCount, int32_t delay, int32_t disposal, int32_t left, int32_t top,
                          int32_t width, int32_t height)
{
    frameCount_ = frameCount;
    delay_ = delay;
    disposal_ = disposal;
    frameLeft_ = left;
    frameTop_ = top;
    frameWidth_ = width;
    frameHeight_ = height;
}

// Makes a view on memory that the caller keeps alive for as long as the view is used. No argument
// is checked here. Writing through the view changes the caller's memory, while copying the view
// gives a picture with its own.
MImage MImage::Borrow(uint8_t* pixels, uint32_t width, uint32_t height, MPixelType type, uint32_t stride)
{
    MImage view;
    view.width_ = width;
    view.height_ = height;
    view.type_ = type;
    view.stride_ = stride;
    view.pixels_ = pixels;
    view.owned_ = false;
    return view;
}

// ---------------------------------------------------------------------------
// Types and single pixels

bool MImage::IsValid() const
{
    // Padding is allowed in the 8-bit colour types, but a stride too short for the width is
    // refused, because the row loops would then run into the next row and past the end of the
    // last.
    if (width_ == 0 || height_ == 0 || type_ == MPixelType::None || !pixels_ || stride_ == 0)
        return false;
    if (TypeBytesPerPixel(type_) == 0)
        return false;
    if (type_ == MPixelType::Bgr8 && stride_ < uint64_t(width_) * 3)
        return false;
    if (type_ == MPixelType::Bgra8 && stride_ < uint64_t(width_) * 4)
        return false;
    return true;
}

// Gives 0 for a type without pixels; Allocate, Adopt, IsValid and SetPixel use that to turn such
// types away.
uint32_t MImage::TypeBytesPerPixel(MPixelType type)
{
    return WithType(type, [](auto t) { return Traits<t.value>::Bytes; });
}

bool MImage::HasAlpha(MPixelType type)
{
    return type == MPixelType::Bgra8 || type == MPixelType::Rgba16 || type == MPixelType::RgbaHalf;
}

MColour MImage::PixelToColour(const uint8_t* pixel, MPixelType type)
{
    if (!pixel)
        return MColour{0, 0, 0, 0};
    return WithType(type, [pixel](auto t) { return Read8<t.value>(pixel); });
}

void MImage::ColourToPixel(MColour colour, uint8_t* pixel, MPixelType type)
{
    if (!pixel)
        return;
    WithType(type, [&](auto t) { Write8<t.value>(pixel, colour); });
}

MRgba16 MImage::PixelToRgba16(const uint8_t* pixel, MPixelType type)
{
    if (!pixel)
        return MRgba16{};
    return WithType(type, [pixel](auto t) { return Read16<t.value>(pixel); });
}

MRgbaHalf MImage::PixelToRgbaHalf(const uint8_t* pixel, MPixelType type)
{
    if (!pixel)
        return MRgbaHalf{};
    return WithType(type, [pixel](auto t) { return ReadHalf<t.value>(pixel); });
}

// Coordinates outside the picture wrap around as if it were tiled. At a width of 10, x = 12 gives
// column 2; x = -1 leaves a remainder of -1 in C++, and adding the width makes it column 9. An
// invalid picture gives null before the remainder could divide by zero.
const uint8_t* MImage::PixelAddress(int x, int y) const
{
    if (!IsValid())
        return nullptr;
    int64_t xm = int64_t(x) % int64_t(width_);
    if (xm < 0)
        xm += width_;
    int64_t ym = int64_t(y) % int64_t(height_);
    if (ym < 0)
        ym += height_;
    return pixels_ + size_t(BytesPerPixel()) * size_t(xm) + size_t(stride_) * size_t(ym);
}

uint8_t* MImage::PixelAddress(int x, int y)
{
    // The cast to const selects the other overload; without it this function would call itself
    // forever.
    return const_cast<uint8_t*>(std::as_const(*this).PixelAddress(x, y));
}

// Fills only the member that matches the channel group of the picture's type and records that
// type, which tells SetPixel how to read the colour. An invalid picture gives the default colour.
MTypedColour MImage::GetPixel(int x, int y) const
{
    MTypedColour colour;
    const uint8_t* p = PixelAddress(x, y);
    if (!p)
        return colour;
    colour.type = type_;
    switch (GroupOf(type_)) {
    case Group::Bits8: colour.c8 = PixelToColour(p, type_); break;
    case Group::Bits16: colour.c16 = PixelToRgba16(p, type_); break;
    case Group::Half: colour.half = PixelToRgbaHalf(p, type_); break;
    }
    return colour;
}

// The colour may be of another type than the picture: WriteTyped is chosen by the picture's type
// and is handed the typed colour. Coordinates wrap as in PixelAddress, so a position outside the
// picture writes to a pixel inside it.
void MImage::SetPixel(int x, int y, const MTypedColour& colour)
{
    uint8_t* p = PixelAddress(x, y);
    if (!p || TypeBytesPerPixel(colour.type) == 0)
        return;
    WithType(type_, [&](auto t) { WriteTyped<t.value>(p, colour); });
}

// ---------------------------------------------------------------------------
// Whole-picture operations

namespace {

// Copies every row converting each pixel; the pair is fixed at compile time
// so the inner loop has no dispatch.
template <MPixelType D, MPixelType S>
void ConvertRows(MImage& dst, const MImage& src, bool reverseRows)
{
    const uint32_t w = dst.Width(), h = dst.Height();
    for (uint32_t i = 0; i < h; ++i) {
        // With four rows reversed, output row 0 reads source row 3 and row 3 reads row 0. Both
        // pictures must have the same size, which ConvertFrom checks beforehand.
        uint32_t si = reverseRows ? h - 1 - i : i;
        uint8_t* d = dst.Pixels() + size_t(i) * dst.Stride();
        const uint8_t* s = src.Pixels() + size_t(si) * src.Stride();
        for (uint32_t j = 0; j < w; ++j) {
            Convert<D, S>(d, s);
            d += Traits<D>::Bytes;
            s += Traits<S>::Bytes;
        }
    }
}

} // namespace

// Fills this picture from one of equal size, keeping its own type, stride and row order. It tries
// the cheapest way first: one copy of the block, then row copies for equal types, then conversion
// pixel by pixel.
bool MImage::ConvertFrom(const MImage& source)
{
    if (!IsValid() || !source.IsValid() || width_ != source.width_ || height_ != source.height_)
        return false;
    if (type_ == source.type_ && stride_ == source.stride_ && topDown_ == source.topDown_) {
        std::memcpy(pixels_, source.pixels_, size_t(uint64_t(height_) * stride_));
        return true;
    }
    bool flipped = topDown_ != source.topDown_;
    if (type_ == source.type_) {
        size_t rowBytes = size_t(width_) * BytesPerPixel();
        for (uint32_t i = 0; i < height_; ++i) {
            uint32_t si = flipped ? height_ - 1 - i : i;
            std::memcpy(pixels_ + size_t(i) * stride_, source.pixels_ + size_t(si) * source.stride_, rowBytes);
        }
        return true;
    }
    // Only the 8-bit colour pair follows the top-down flags; every other
    // conversion keeps the rows in memory order.
    bool bgrPair = (type_ == MPixelType::Bgra8 && source.type_ == MPixelType::Bgr8) ||
                   (type_ == MPixelType::Bgr8 && source.type_ == MPixelType::Bgra8);
    bool reverse = bgrPair && flipped;
    // Two nested dispatches find the pair of types. The if constexpr keeps pairs with a byteless
    // type from being built; the validity checks above have already ruled them out at run time.
    WithType(type_, [&](auto d) {
        WithType(source.type_, [&](auto s) {
            if constexpr (Traits<d.value>::Bytes != 0 && Traits<s.value>::Bytes != 0)
                ConvertRows<d.value, s.value>(*this, source, reverse);
        });
    });
    return true;
}

bool MImage::FlipVertical()
{
    if (!IsValid())
        return false;
    uint8_t* row = MGetMemory(stride_);
    if (!row)
        return false;
    // Stops at half the height, so an odd height leaves its middle row in place: of 5 rows, 0 and
    // 4 change places, then 1 and 3.
    for (uint32_t i = 0; i < height_ / 2; ++i) {
        uint8_t* a = pixels_ + size_t(i) * stride_;
        uint8_t* b = pixels_ + size_t(height_ - 1 - i) * stride_;
        std::memcpy(row, a, stride_);
        std::memcpy(a, b, stride_);
        std::memcpy(b, row, stride_);
    }
    delete[] row;
    // The flag turns over with the rows, so that it goes on describing their order in memory.
    topDown_ = !topDown_;
    return true;
}

// Judges alpha after its reduction to 8 bits, so a 16-bit or half value that becomes 255 counts as
// opaque. The scan ends at the first pixel below that.
bool MImage::HasTransparency() const
{
    if (!IsValid() || !HasAlpha(type_))
        return false;
    uint32_t bpp = BytesPerPixel();
    for (uint32_t i = 0; i < height_; ++i) {
        const uint8_t* p = pixels_ + size_t(i) * stride_;
        for (uint32_t j = 0; j < width_; ++j, p += bpp)
            if (PixelToColour(p, type_).a < 255)
                return true;
    }
    return false;
}

// Returns a premultiplied bitmap, or a null QImage on failure. This picture itself is not changed.
QImage MImage::ToWicBitmap() const
{
    if (!IsValid())
        return QImage();
    QImage bitmap(int(width_), int(height_), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return QImage();
    // The view lets ConvertFrom write straight into the bitmap's memory, with Qt's own row length
    // as the stride. On a little-endian machine this Qt format lies in memory as blue, green, red,
    // alpha, which is the Bgra8 order.
    MImage locked = Borrow(bitmap.bits(), width_, height_, MPixelType::Bgra8, uint32_t(bitmap.bytesPerLine()));
    if (type_ == MPixelType::RgbaHalf) {
        // Half channels are premultiplied in a copy of their own type and
        // converted afterwards (the round trip through half changes them).
        MImage premultiplied(*this);
        if (!premultiplied.IsValid())
            return QImage();
        for (uint32_t i = 0; i < height_; ++i) {
            uint8_t* p = premultiplied.pixels_ + size_t(i) * stride_;
            for (uint32_t j = 0; j < width_; ++j, p += 8) {
                MColour c = Read8<MPixelType::RgbaHalf>(p);
                // Opaque pixels are left out because the shift divides by 256 and not 255: 200 at
                // alpha 255 would drop to 199. At alpha 128 it becomes 25600 >> 8 = 100. Skipping
                // them also spares their half values the trip through 8 bits.
                if (c.a < 255) {
                    c.r = uint8_t((c.r * c.a) >> 8);
                    c.g = uint8_t((c.g * c.a) >> 8);
                    c.b = uint8_t((c.b * c.a) >> 8);
                    Write8<MPixelType::RgbaHalf>(p, c);
                }
            }
        }
        if (!locked.ConvertFrom(premultiplied))
            return QImage();
        return bitmap;
    }
    // 8- and 16-bit channels: converting to 8 bits first and premultiplying
    // in the bitmap gives the same bytes without a copy.
    if (!locked.ConvertFrom(*this))
        return QImage();
    if (HasAlpha(type_)) {
        for (uint32_t i = 0; i < height_; ++i) {
            uint8_t* p = locked.pixels_ + size_t(i) * locked.stride_;
            for (uint32_t j = 0; j < width_; ++j, p += 4) {
                uint32_t a = p[3];
                if (a < 255) {
                    p[0] = uint8_t((p[0] * a) >> 8);
                    p[1] = uint8_t((p[1] * a) >> 8);
                    p[2] = uint8_t((p[2] * a) >> 8);
                }
            }
        }
    }
    return bitmap;
}

// ---------------------------------------------------------------------------
// Resampling: a box filter of n x n samples from each output pixel's anchor.

namespace {

// Averages the source samples behind each output pixel. Shrinking 1000 x 500 to 300 x 150 has a
// ratio of 3.33, so n is 4; output column 1 is anchored at 1000 / 300 = 3 and reads columns 3 to
// 6, overlapping its neighbour's.
template <MPixelType D, MPixelType S>
void ResampleInto(MImage& dst, const MImage& src)
{
    constexpr Group sourceGroup = Traits<S>::GroupKind;
    constexpr bool withAlpha = Traits<D>::HasAlpha;
    const uint32_t sw = src.Width(), sh = src.Height(), w = dst.Width(), h = dst.Height();
    float ratio = std::max(float(sw) / float(w), float(sh) / float(h));
    int n = int(std::ceil(ratio));
    // At least 2 samples a side, so enlarging also blends neighbours. At most 32, which bounds the
    // work and keeps the integer sums within 32 bits; at a ratio of 100 just the first 32 columns
    // and rows from the anchor are read.
    n = std::clamp(n, 2, 32);
    const uint32_t bpp = Traits<S>::Bytes;

    for (uint32_t i = 0; i < h; ++i) {
        // The product is formed in 64 bits and rounds down, so the anchor always lies inside the
        // source and at least one sample is read.
        uint32_t cy = uint32_t(uint64_t(i) * sh / h);
        uint8_t* out = dst.Pixels() + size_t(i) * dst.Stride();
        for (uint32_t j = 0; j < w; ++j, out += Traits<D>::Bytes) {
            uint32_t cx = uint32_t(uint64_t(j) * sw / w);
            // Integer sums for 8- and 16-bit sources (32 x 32 x 65535 fits),
            // float sums for half sources.
            using Sum = std::conditional_t<sourceGroup == Group::Half, float, uint32_t>;
            Sum r = 0, g = 0, b = 0, a = 0;
            uint32_t read = 0, contributing = 0;
            for (int l = 0; l < n; ++l) {
                // Output of a single row takes every sample from row 0. Otherwise rows past the
                // bottom are skipped and not repeated, and the divisors count just what was read.
                uint32_t row = h == 1 ? 0 : cy + uint32_t(l);
                if (row >= sh)
                    continue;
                const uint8_t* line = src.Pixels() + size_t(row) * src.Stride();
                for (int m = 0; m < n; ++m) {
                    uint32_t col = w == 1 ? 0 : cx + uint32_t(m);
                    if (col >= sw)
                        continue;
                    const uint8_t* p = line + size_t(col) * bpp;
                    if constexpr (sourceGroup == Group::Bits8) {
                        MColour c = Read8<S>(p);
                        // When the target has alpha, fully transparent samples count towards the
                        // alpha average but not the colour average, so their hidden colour does
                        // not bleed into edges. Two opaque red and two transparent samples give
                        // red 510 / 2 = 255 and alpha 510 / 4 = 127.
                        if (withAlpha) {
                            a += c.a;
                            ++read;
                            if (c.a == 0)
                                continue;
                        }
                        r += c.r, g += c.g, b += c.b;
                    } else if constexpr (sourceGroup == Group::Bits16) {
                        MRgba16 c = Read16<S>(p);
                        if (withAlpha) {
                            a += c.a;
                            ++read;
                            if (c.a == 0)
                                continue;
                        }
                        r += c.r, g += c.g, b += c.b;
                    } else {
                        MRgbaHalf c = ReadHalf<S>(p);
                        if (withAlpha) {
                            float ca = HalfToFloat(c.a);
                            a += ca;
                            ++read;
                            // Written as a negation so that a NaN alpha is left out of the colour
                            // as well.
                            if (!(ca > 0.0f))
                                continue;
                        }
                        r += HalfToFloat(c.r), g += HalfToFloat(c.g), b += HalfToFloat(c.b);
                    }
                    ++contributing;
                }
            }
            // Reached when every sample was fully transparent; it also guards the divisions by
            // contributing below.
            if (contributing == 0) {
                Write8<D>(out, MColour{0, 0, 0, 0});
                continue;
            }
            if constexpr (sourceGroup == Group::Bits8) {
                // MColour takes its channels blue first, while MRgba16 and MRgbaHalf below take
                // red first.
                MColour c{uint8_t(b / contributing), uint8_t(g / contributing), uint8_t(r / contributing),
                          uint8_t(withAlpha && read ? a / read : 255)};
                Write8<D>(out, c);
            } else if constexpr (sourceGroup == Group::Bits16) {
                MRgba16 c{uint16_t(r / contributing), uint16_t(g / contributing), uint16_t(b / contributing),
                          uint16_t(withAlpha && read ? a / read : 65535)};
                Write16<D>(out, c);
            } else {
                float k = float(contributing);
                MRgbaHalf c{FloatToHalf(r / k), FloatToHalf(g / k), FloatToHalf(b / k),
                            withAlpha && read ? FloatToHalf(a / float(read)) : FloatToHalf(1.0f)};
                WriteHalf<D>(out, c);
            }
        }
    }
}

// The alpha of each pixel of ResampleInto<S, S>, read back as 8 bits:
// the same samples, sums in the same order and the same division, without
// the colour sums or the copy.
template <MPixelType S>
void ReducedAlphaOf(const MImage& src, uint32_t w, uint32_t h, uint8_t* alpha)
{
    constexpr Group group = Traits<S>::GroupKind;
    const uint32_t sw = src.Width(), sh = src.Height();
    if constexpr (!Traits<S>::HasAlpha) {
        std::memset(alpha, 255, size_t(w) * h);
        return;
    } else {
        // The sample count, the anchors and the bounds tests have to stay equal to those in
        // ResampleInto, or this alpha would no longer match that of the resampled picture.
        int n = std::clamp(int(std::ceil(std::max(float(sw) / float(w), float(sh) / float(h)))), 2, 32);
        constexpr uint32_t bpp = Traits<S>::Bytes;
        for (uint32_t i = 0; i < h; ++i) {
            const uint32_t cy = uint32_t(uint64_t(i) * sh / h);
            uint8_t* out = alpha + size_t(i) * w;
            for (uint32_t j = 0; j < w; ++j) {
                const uint32_t cx = uint32_t(uint64_t(j) * sw / w);
                using Sum = std::conditional_t<group == Group::Half, float, uint32_t>;
                Sum a = 0;
                uint32_t read = 0;
                for (int l = 0; l < n; ++l) {
                    const uint32_t row = h == 1 ? 0 : cy + uint32_t(l);
                    if (row >= sh)
                        continue;
                    const uint8_t* line = src.Pixels() + size_t(row) * src.Stride();
                    for (int m = 0; m < n; ++m) {
                        const uint32_t col = w == 1 ? 0 : cx + uint32_t(m);
                        if (col >= sw)
                            continue;
                        const uint8_t* p = line + size_t(col) * bpp;
                        if constexpr (group == Group::Bits8)
                            a += Read8<S>(p).a;
                        else if constexpr (group == Group::Bits16)
                            a += Read16<S>(p).a;
                        else
                            a += HalfToFloat(ReadHalf<S>(p).a);
                        ++read;
                    }
                }
                // With no sample of alpha above 0 the resampler writes
                // transparent black; the division gives 0 then too.
                if (read == 0)
                    out[j] = 0;
                else if constexpr (group == Group::Bits8)
                    out[j] = uint8_t(a / read);
                else if constexpr (group == Group::Bits16)
                    out[j] = uint8_t(uint16_t(a / read) >> 8);
                else
                    out[j] = HalfToByte(FloatToHalf(a / float(read)));
            }
        }
    }
}

} // namespace

// Makes a converted copy at another size; with equal sizes it converts only, without blending
// neighbours. The width and height are stretched independently, so keeping the proportions is up
// to the caller.
MImage::MImage(const MImage& source, uint32_t width, uint32_t height, MPixelType type)
{
    if (!source.IsValid())
        return;
    // A reduced size that truncates to 0 (a very long, thin picture) still
    // gives a picture of at least one pixel.
    if (!Allocate(std::max(width, 1u), std::max(height, 1u), type))
        return;
    if (width_ == source.width_ && height_ == source.height_) {
        ConvertFrom(source);
        return;
    }
    WithType(type_, [&](auto d) {
        WithType(source.type_, [&](auto s) {
            if constexpr (Traits<d.value>::Bytes != 0 && Traits<s.value>::Bytes != 0)
                ResampleInto<d.value, s.value>(*this, source);
        });
    });
}

// Writes one byte per pixel, rows packed without padding. The buffer must hold the size after
// raising zeros to 1, as in the resizing constructor: a request for 0 x 40 writes 40 bytes.
bool MImage::ReducedAlpha(uint32_t width, uint32_t height, uint8_t* alpha) const
{
    if (!IsValid() || !alpha)
        return false;
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    if (width == width_ && height == height_) {
        // The resampled copy of a picture's own size is the picture.
        const uint32_t bpp = BytesPerPixel();
        for (uint32_t y = 0; y < height_; ++y) {
            const uint8_t* p = pixels_ + size_t(y) * stride_;
            for (uint32_t x = 0; x < width_; ++x, p += bpp)
                alpha[size_t(y) * width_ + x] = PixelToColour(p, type_).a;
        }
        return true;
    }
    WithType(type_, [&](auto s) {
        if constexpr (Traits<s.value>::Bytes != 0)
            ReducedAlphaOf<s.value>(*this, width, height, alpha);
    });
    return true;
}
