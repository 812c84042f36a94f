#include "common/pictures/MWicCodec.h"

#include "common/pictures/MHeifItems.h"
#include "common/pictures/MImagePixels.h"
#include "common/QtText.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gif_lib.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

QByteArray NativePath(const MString& path)
{
    return QFile::encodeName(ToQString(path));
}

bool FitsCaps(int64_t width, int64_t height, int64_t bytesPerPixel)
{
    return width > 0 && height > 0 && width <= MImage::MaxSide && height <= MImage::MaxSide &&
           uint64_t(width) * uint64_t(height) * uint64_t(bytesPerPixel) <= MImage::MaxBytes;
}

// The first bytes of a file, to choose a decoder by content.
QByteArray FileStart(const MString& path, int n)
{
    QFile file(ToQString(path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(n);
}

bool IsGif(const QByteArray& start)
{
    return start.startsWith("GIF87a") || start.startsWith("GIF89a");
}

bool IsHeif(const QByteArray& start)
{
    if (start.size() < 12)
        return false;
    return heif_check_filetype(reinterpret_cast<const uint8_t*>(start.constData()), int(start.size())) ==
           heif_filetype_yes_supported;
}

// Qt's own TGA handler is never used (TGA has the system's own reader), and
// GIF goes through giflib.
bool IsExcludedQtFormat(const QByteArray& format)
{
    return format == "tga" || format == "gif";
}

} // namespace

MWicContainer WicContainerFormat(const MString& path)
{
    MString ext = path.GetExtension();
    std::u16string_view e = ext.View();
    if (e == u"BMP")
        return MWicContainer::Bmp;
    if (e == u"JPG" || e == u"JPEG" || e == u"JPE" || e == u"JFIF")
        return MWicContainer::Jpeg;
    if (e == u"PNG")
        return MWicContainer::Png;
    if (e == u"TIF" || e == u"TIFF")
        return MWicContainer::Tiff;
    if (e == u"GIF")
        return MWicContainer::Gif;
    if (e == u"HEIC" || e == u"HEIF")
        return MWicContainer::Heif;
    return MWicContainer::None;
}

// ---------------------------------------------------------------------------
// Loading

bool MWicCodec::Load(MImage& picture, const MString& path)
{
    picture_ = &picture;
    frameCount_ = 0;
    if (path.IsEmpty())
        return false;
    // A loaded picture has at least its first frame.
    if (!DecodeFirstFrame(path) || frameCount_ < 1) {
        picture.Clear();
        return false;
    }
    picture.SetAnimation(frameCount_, delay_, disposal_, left_, top_, width_, height_);
    return true;
}

namespace {

uint32_t BigEndian16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

bool ReadExactly(QFile& file, uint8_t* bytes, qint64 n)
{
    return file.read(reinterpret_cast<char*>(bytes), n) == n;
}

// The fewest bytes any encoder writes for a JPEG of this frame header: each
// scan codes every block of its components with at least one bit (a DC
// difference or a refinement bit), and some scan codes some component.
// Arithmetic coding can code a block in a small fraction of a bit, so it
// gives no such bound (0), nor does a header we cannot follow.
uint64_t JpegLeastBytes(QFile& file)
{
    uint8_t b[6];
    if (!ReadExactly(file, b, 2) || b[0] != 0xFF || b[1] != 0xD8)
        return 0;
    for (;;) {
        if (!ReadExactly(file, b, 2) || b[0] != 0xFF)
            return 0;
        while (b[1] == 0xFF) // fill bytes before the marker
            if (!ReadExactly(file, b + 1, 1))
                return 0;
        const uint8_t marker = b[1];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) // markers without a length
            continue;
        if (!ReadExactly(file, b, 2))
            return 0;
        const uint32_t length = BigEndian16(b);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) {
            if (length < 2 || marker == 0xDA || marker == 0xD9 || !file.seek(file.pos() + length - 2))
                return 0;
            continue;
        }
        if (marker >= 0xC9) // arithmetic coding
            return 0;
        if (!ReadExactly(file, b, 6))
            return 0;
        const uint64_t height = BigEndian16(b + 1), width = BigEndian16(b + 3);
        const int components = b[5];
        uint8_t c[3 * 255];
        if (components < 1 || !ReadExactly(file, c, 3 * components))
            return 0;
        uint64_t hMax = 1, vMax = 1;
        for (int i = 0; i < components; ++i) {
            hMax = std::max<uint64_t>(hMax, c[3 * i + 1] >> 4);
            vMax = std::max<uint64_t>(vMax, c[3 * i + 1] & 15);
        }
        uint64_t fewest = UINT64_MAX;
        for (int i = 0; i < components; ++i) {
            const uint64_t h = std::max(1, c[3 * i + 1] >> 4), v = std::max(1, c[3 * i + 1] & 15);
            const uint64_t columns = (width * h + hMax - 1) / hMax, rows = (height * v + vMax - 1) / vMax;
            fewest = std::min(fewest, ((columns + 7) / 8) * ((rows + 7) / 8));
        }
        return (fewest + 7) / 8;
    }
}

// The fewest bytes of a BMP of this many pixels. Run-length coding packs
// the most pixels into a byte: a delta escape skips up to 255 x 255 pixels
// in four bytes, so no encoder fits more than about 16256 pixels a byte.
// Qt reports a top-down BMP with a negative height.
uint64_t BmpLeastBytes(const QSize& size)
{
    const uint64_t width = uint64_t(std::abs(int64_t(size.width())));
    const uint64_t height = uint64_t(std::abs(int64_t(size.height())));
    return width * height / 16256;
}

// Whether the file is large enough for what its header claims.
bool DataCanHold(const MString& path, const QByteArray& format, const QSize& size)
{
    QFile file(ToQString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    uint64_t least = 0;
    if (format == "jpeg")
        least = JpegLeastBytes(file);
    else if (format == "bmp")
        least = BmpLeastBytes(size);
    return uint64_t(file.size()) >= least;
}

// The picture type a Qt format is copied into byte for byte (the ones with
// red and blue swapped are then swapped in place); None for formats that
// need a conversion or carry a fourth channel the picture drops.
MPixelType DirectType(QImage::Format format, bool& swapRedBlue)
{
    swapRedBlue = format == QImage::Format_RGB888 || format == QImage::Format_RGBX8888 ||
                  format == QImage::Format_RGBA8888;
    switch (format) {
    case QImage::Format_Grayscale8: return MPixelType::Grey8;
    case QImage::Format_Grayscale16: return MPixelType::Grey16;
    case QImage::Format_BGR888:
    case QImage::Format_RGB888: return MPixelType::Bgr8;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888: return MPixelType::Bgra8;
    case QImage::Format_RGBA64: return MPixelType::Rgba16;
    case QImage::Format_RGBA16FPx4: return MPixelType::RgbaHalf;
    default: return MPixelType::None;
    }
}

} // namespace

bool MWicCodec::DecodeFirstFrame(const MString& path)
{
    QByteArray start = FileStart(path, 32);
    if (IsGif(start))
        return DecodeGif(path);
    if (IsHeif(start))
        return DecodeHeif(path);

    // A file whose data ends early (no end marker, an interrupted copy)
    // loads as the decoder decodes it, as in every other viewer; what its
    // header may make us allocate is bounded above, before decoding.
    QFile file(ToQString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    // Our own cap decides what is too large, not Qt's default of 256 MB.
    reader.setAllocationLimit(int(MImage::MaxBytes >> 20));
    if (!reader.canRead() || IsExcludedQtFormat(reader.format()))
        return false;
    const QByteArray format = reader.format();
    frameCount_ = std::max(reader.imageCount(), 1);
    const QSize size = reader.size();
    // (A top-down BMP comes with a negative height: its size still counts.)
    if ((size.width() != 0 || size.height() != 0) && !FitsCaps(std::abs(int64_t(size.width())), std::abs(int64_t(size.height())), 4))
        return false;
    // A header claiming far more pixels than its data can hold is refused
    // before any buffer is made for them.
    if (!DataCanHold(path, format, size))
        return false;
    // Files of several frames without GIF metadata keep the defaults.
    delay_ = frameCount_ > 1 ? 100 : 0;
    disposal_ = left_ = top_ = width_ = height_ = 0;

    // Where the decoder's format is one of the picture's, it decodes straight
    // into the picture's buffer (Qt reuses an image of the right size and
    // format), so the pixels are held once, not twice.
    MImage& picture = *picture_;
    bool swap = false;
    const QImage::Format qtFormat = reader.imageFormat();
    const MPixelType direct = size.isValid() ? DirectType(qtFormat, swap) : MPixelType::None;
    bool ok = false;
    if (direct != MPixelType::None) {
        // Zeroed: rows a decoder leaves unwritten read as black, never as
        // stale memory.
        if (!picture.Allocate(uint32_t(size.width()), uint32_t(size.height()), direct))
            return false;
        QImage target(picture.Pixels(), size.width(), size.height(), qsizetype(picture.Stride()), qtFormat);
        if (reader.read(&target) && !target.isNull()) {
            if (target.constBits() == picture.Pixels() && target.format() == qtFormat && target.size() == size) {
                if (swap)
                    SwapRedBlue();
                ok = true;
            } else {
                // The decoder made an image of its own after all.
                const QImage frame = std::move(target);
                ok = CopyByPixelFormat(frame);
            }
        }
    } else {
        QImage frame;
        ok = reader.read(&frame) && !frame.isNull() && CopyByPixelFormat(frame);
    }
    if (!ok)
        picture.Clear();
    return ok;
}

// Qt's formats and the picture each makes; the ones in the system's own
// channel order load as their own type, four load with red and blue
// swapped, and every other is converted to 32-bit b, g, r, a.
bool MWicCodec::CopyByPixelFormat(const QImage& frame)
{
    switch (frame.format()) {
    case QImage::Format_Grayscale8: return CopyPixels(frame, MPixelType::Grey8);
    case QImage::Format_Grayscale16: return CopyPixels(frame, MPixelType::Grey16);
    case QImage::Format_BGR888: return CopyPixels(frame, MPixelType::Bgr8);
    case QImage::Format_RGB888:
        if (!CopyPixels(frame, MPixelType::Bgr8))
            return false;
        SwapRedBlue();
        return true;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: return CopyPixels(frame, MPixelType::Bgra8);
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
        if (!CopyPixels(frame, MPixelType::Bgra8))
            return false;
        SwapRedBlue();
        return true;
    case QImage::Format_RGBX64: return CopyPixels(frame, MPixelType::Rgb16);
    case QImage::Format_RGBA64: return CopyPixels(frame, MPixelType::Rgba16);
    case QImage::Format_RGBA64_Premultiplied: return CopyConverted(frame, QImage::Format_RGBA64, MPixelType::Rgba16);
    case QImage::Format_RGBX16FPx4: return CopyPixels(frame, MPixelType::RgbHalf);
    case QImage::Format_RGBA16FPx4: return CopyPixels(frame, MPixelType::RgbaHalf);
    case QImage::Format_RGBA16FPx4_Premultiplied:
        return CopyConverted(frame, QImage::Format_RGBA16FPx4, MPixelType::RgbaHalf);
    default: return CopyConverted(frame, QImage::Format_ARGB32, MPixelType::Bgra8);
    }
}

// The frame's rows into a new unpadded buffer of the type. Qt's 48-bit
// stand-ins (RGBX64, RGBX16FPx4) carry a fourth channel that is dropped.
bool MWicCodec::CopyPixels(const QImage& frame, MPixelType type)
{
    MImage& picture = *picture_;
    if (frame.isNull() || !picture.Allocate(uint32_t(frame.width()), uint32_t(frame.height()), type, false))
        return false;
    const uint32_t w = picture.Width(), h = picture.Height();
    const size_t rowBytes = size_t(w) * picture.BytesPerPixel();
    const bool dropFourth = type == MPixelType::Rgb16 || type == MPixelType::RgbHalf;
    for (uint32_t i = 0; i < h; ++i) {
        const uint8_t* s = frame.constScanLine(int(i));
        uint8_t* d = picture.Pixels() + size_t(i) * picture.Stride();
        if (!dropFourth) {
            std::memcpy(d, s, rowBytes);
            continue;
        }
        for (uint32_t j = 0; j < w; ++j, s += 8, d += 6)
            std::memcpy(d, s, 6);
    }
    return true;
}

// The frame converted band by band into the picture's buffer: the picture,
// the frame and one band are held at a time, never a whole converted copy.
bool MWicCodec::CopyConverted(const QImage& frame, QImage::Format format, MPixelType type)
{
    MImage& picture = *picture_;
    if (frame.isNull() || !picture.Allocate(uint32_t(frame.width()), uint32_t(frame.height()), type, false))
        return false;
    const uint32_t w = picture.Width(), h = picture.Height();
    const size_t rowBytes = size_t(w) * picture.BytesPerPixel();
    const int band = int(std::max<size_t>(1, (size_t(4) << 20) / rowBytes));
    for (int y = 0; y < int(h); y += band) {
        const int rows = std::min(band, int(h) - y);
        const QImage part = frame.copy(0, y, int(w), rows).convertToFormat(format);
        if (part.isNull()) {
            picture.Clear();
            return false;
        }
        for (int i = 0; i < rows; ++i)
            std::memcpy(picture.Pixels() + size_t(y + i) * picture.Stride(), part.constScanLine(i), rowBytes);
    }
    return true;
}

void MWicCodec::SwapRedBlue()
{
    MImage& picture = *picture_;
    uint64_t count = uint64_t(picture.Width()) * picture.Height();
    uint8_t* p = picture.Pixels();
    switch (picture.Type()) {
    case MPixelType::Bgr8:
    case MPixelType::Bgra8: {
        uint32_t bpp = picture.BytesPerPixel();
        for (uint64_t i = 0; i < count; ++i, p += bpp)
            std::swap(p[0], p[2]);
        break;
    }
    case MPixelType::Rgb16:
    case MPixelType::Rgba16: {
        uint32_t bpp = picture.BytesPerPixel();
        for (uint64_t i = 0; i < count; ++i, p += bpp) {
            std::swap(p[0], p[4]);
            std::swap(p[1], p[5]);
        }
        break;
    }
    default: break;
    }
}

namespace {

// giflib reads through us, so that we know how many bytes of the file are
// still to come and which byte it read last (after an image descriptor, the
// LZW code size of the frame's data).
struct GifInput
{
    QFile file;
    int64_t position = 0;
    int lastByte = 0;
};

int ReadGifBytes(GifFileType* gif, GifByteType* bytes, int n)
{
    GifInput& in = *static_cast<GifInput*>(gif->UserData);
    const qint64 got = n > 0 ? in.file.read(reinterpret_cast<char*>(bytes), n) : 0;
    if (got <= 0)
        return 0;
    in.position += got;
    in.lastByte = bytes[got - 1];
    return int(got);
}

// Whether the LZW data still in the file can give a frame this many pixels.
// Every code is at least code size + 1 bits long (the width only grows
// until a clear code resets it) and gives at most the longest string of a
// 4096-entry table, so a 179-byte file cannot hold a frame of 18759 x 17976
// pixels, and its buffer is never made.
bool GifDataCanHold(uint64_t pixels, int64_t bytesLeft, int codeSize)
{
    constexpr uint64_t LongestString = 4097;
    const uint64_t bitsPerCode = uint64_t(std::clamp(codeSize, 0, 11)) + 1;
    const uint64_t codes = uint64_t(std::max<int64_t>(bytesLeft, 0)) * 8 / bitsPerCode;
    return pixels <= codes * LongestString;
}

} // namespace

// GIF through giflib: the first frame at its own descriptor size, every
// frame counted, and the first frame's animation values as the GIF
// metadata gives them (the graphic control extension before it and its
// image descriptor). A file cut short, or whose blocks break, keeps the
// frames read so far; a loaded picture has at least one.
bool MWicCodec::DecodeGif(const MString& path)
{
    GifInput input;
    input.file.setFileName(ToQString(path));
    if (!input.file.open(QIODevice::ReadOnly))
        return false;
    const int64_t fileSize = input.file.size();
    int error = 0;
    GifFileType* gif = DGifOpen(&input, ReadGifBytes, &error);
    if (!gif)
        return false;
    struct Closer
    {
        GifFileType* gif;
        ~Closer() { DGifCloseFile(gif, nullptr); }
    } closer{gif};

    GraphicsControlBlock gcb{};
    bool haveGcb = false;
    int frames = 0;
    GifImageDesc first{};
    std::vector<GifByteType> line;
    for (bool more = true; more;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            break;
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                break;
            if (code == GRAPHICS_EXT_FUNC_CODE && frames == 0 && block && block[0] == 4)
                haveGcb = DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK;
            while (block && more)
                more = DGifGetExtensionNext(gif, &block) != GIF_ERROR;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            break;
        if (frames > 0) {
            int codeSize = 0;
            GifByteType* code = nullptr;
            if (DGifGetCode(gif, &codeSize, &code) == GIF_ERROR)
                break;
            bool cut = false;
            while (code && !cut)
                cut = DGifGetCodeNext(gif, &code) == GIF_ERROR;
            if (cut)
                break;
            ++frames;
            continue;
        }
        // The first frame.
        first = gif->Image;
        const ColorMapObject* map = first.ColorMap ? first.ColorMap : gif->SColorMap;
        if (!map || !map->Colors || map->ColorCount <= 0 || !FitsCaps(first.Width, first.Height, 4) ||
            !GifDataCanHold(uint64_t(first.Width) * uint64_t(first.Height), fileSize - input.position,
                            input.lastByte))
            return false;
        MImage& picture = *picture_;
        // Every row is written below (the four interlace passes cover them
        // all), so the buffer is not cleared first.
        if (!picture.Allocate(uint32_t(first.Width), uint32_t(first.Height), MPixelType::Bgra8, false))
            return false;
        const int w = first.Width, h = first.Height;
        line.resize(size_t(w));
        static const int passStart[4] = {0, 4, 2, 1};
        static const int passStep[4] = {8, 8, 4, 2};
        const int passes = first.Interlace ? 4 : 1;
        const int transparent = haveGcb ? gcb.TransparentColor : NO_TRANSPARENT_COLOR;
        for (int pass = 0; pass < passes; ++pass) {
            int y0 = first.Interlace ? passStart[pass] : 0, step = first.Interlace ? passStep[pass] : 1;
            for (int y = y0; y < h; y += step) {
                if (DGifGetLine(gif, line.data(), w) == GIF_ERROR) {
                    picture.Clear();
                    return false;
                }
                uint8_t* d = picture.Pixels() + size_t(y) * picture.Stride();
                for (int x = 0; x < w; ++x, d += 4) {
                    int index = line[size_t(x)];
                    // Indices past the colour map read as opaque black.
                    GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
                    d[0] = c.Blue;
                    d[1] = c.Green;
                    d[2] = c.Red;
                    d[3] = index == transparent ? 0 : 255;
                }
            }
        }
        ++frames;
    }
    if (frames == 0)
        return false;
    frameCount_ = frames;
    // The animation values of files of several frames.
    delay_ = disposal_ = left_ = top_ = width_ = height_ = 0;
    if (frames > 1) {
        delay_ = haveGcb && gcb.DelayTime != 0 ? gcb.DelayTime * 10 : 100;
        disposal_ = haveGcb ? gcb.DisposalMode : 0;
        left_ = first.Left;
        top_ = first.Top;
        width_ = first.Width;
        height_ = first.Height;
    }
    return true;
}

namespace {

// What decoding a HEIF image of this many pixels holds at its peak, in
// bytes a pixel: libheif's interleaved 8-bit RGBA image (which becomes the
// picture) beside the planes it converts it from, counted as if they were
// full-resolution colour plus alpha at the coded sample size.
uint64_t HeifBytesPerPixel(int lumaBits)
{
    const uint64_t sampleBytes = lumaBits > 8 ? 2 : 1;
    return 4 + 4 * sampleBytes;
}

// Whether the file's composed images cost what their data can give: a grid
// covers its output with its tiles, so its output has at most as many
// pixels as its distinct tiles together. (A grid naming one 64 x 64 tile
// for an output of 24320 x 16384 pixels is 1,110 bytes that ask libheif for
// gigabytes.) Every composite's output must also fit the caps on its own.
bool HeifCompositesCanHold(const MHeifItems& items)
{
    for (const MHeifComposite& composite : items.composites) {
        const MHeifSize out = composite.output;
        if (!FitsCaps(out.width, out.height, HeifBytesPerPixel(8)))
            return false;
        if (composite.grid && uint64_t(out.width) * out.height > items.DistinctInputPixels(composite))
            return false;
    }
    return true;
}

void ReleaseHeifImage(void* image)
{
    heif_image_release(static_cast<heif_image*>(image));
}

} // namespace

bool MWicCodec::DecodeHeif(const MString& path)
{
    // The sizes libheif will decode at are checked against the caps before
    // it decodes: the primary image's own, and a composite's output, which
    // is not the size its handle reports.
    MHeifItems items;
    if (!ReadHeifItems(path, items) || !HeifCompositesCanHold(items))
        return false;
    heif_context* context = heif_context_alloc();
    if (!context)
        return false;
    struct ContextFree
    {
        heif_context* context;
        ~ContextFree() { heif_context_free(context); }
    } contextFree{context};
    heif_context_set_maximum_image_size_limit(context, int(MImage::MaxSide));
    if (heif_context_read_from_file(context, NativePath(path).constData(), nullptr).code != heif_error_Ok)
        return false;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok)
        return false;
    struct HandleRelease
    {
        heif_image_handle* handle;
        ~HandleRelease() { heif_image_handle_release(handle); }
    } handleRelease{handle};
    const uint64_t bytesPerPixel = HeifBytesPerPixel(heif_image_handle_get_luma_bits_per_pixel(handle));
    MHeifSize stated{uint32_t(std::max(heif_image_handle_get_width(handle), 0)),
                     uint32_t(std::max(heif_image_handle_get_height(handle), 0))};
    if (const MHeifComposite* composite = items.Composite(items.primary))
        stated = composite->output;
    else if (const auto ispe = items.sizes.find(items.primary); ispe != items.sizes.end())
        stated = ispe->second;
    if (!FitsCaps(stated.width, stated.height, bytesPerPixel) ||
        !FitsCaps(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle), bytesPerPixel))
        return false;

    heif_image* image = nullptr;
    if (heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
            heif_error_Ok ||
        !image)
        return false;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image, heif_channel_interleaved);
    const int h = heif_image_get_height(image, heif_channel_interleaved);
    // The picture is libheif's image itself, its red and blue swapped in
    // place: no second copy of the pixels.
    MImage& picture = *picture_;
    if (!plane || w <= 0 || h <= 0 || stride <= 0 || !FitsCaps(w, h, 4) ||
        !picture.Adopt(plane, uint32_t(w), uint32_t(h), MPixelType::Bgra8, uint32_t(stride), ReleaseHeifImage, image))
        return false;  // Adopt has released the image
    for (int y = 0; y < h; ++y) {
        uint8_t* p = plane + size_t(y) * size_t(stride);
        for (int x = 0; x < w; ++x, p += 4)
            std::swap(p[0], p[2]);
    }
    frameCount_ = 1;
    delay_ = disposal_ = left_ = top_ = width_ = height_ = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Saving

namespace {

// Qt's formats for the types it can hold; 48-bit types go through their
// 64-bit stand-ins, grey half through 16-bit grey.
QImage::Format QtFormatFor(MPixelType type, MPixelType& layout)
{
    switch (type) {
    case MPixelType::Grey16: layout = MPixelType::Grey16; return QImage::Format_Grayscale16;
    case MPixelType::GreyHalf: layout = MPixelType::Grey16; return QImage::Format_Grayscale16;
    case MPixelType::Bgr8: layout = MPixelType::Bgr8; return QImage::Format_BGR888;
    case MPixelType::Rgb16: layout = MPixelType::Rgba16; return QImage::Format_RGBX64;
    case MPixelType::RgbHalf: layout = MPixelType::Rgba16; return QImage::Format_RGBX64;
    case MPixelType::Bgra8: layout = MPixelType::Bgra8; return QImage::Format_ARGB32;
    case MPixelType::Rgba16: layout = MPixelType::Rgba16; return QImage::Format_RGBA64;
    case MPixelType::RgbaHalf: layout = MPixelType::RgbaHalf; return QImage::Format_RGBA16FPx4;
    default: layout = MPixelType::Grey8; return QImage::Format_Grayscale8;
    }
}

const char* QtWriterFormat(MWicContainer container)
{
    switch (container) {
    case MWicContainer::Bmp: return "bmp";
    case MWicContainer::Jpeg: return "jpeg";
    case MWicContainer::Png: return "png";
    case MWicContainer::Tiff: return "tiff";
    default: return nullptr;
    }
}

} // namespace

bool MWicCodec::MakeWicBitmap(const MImage& source, MPixelType type, QImage& bitmap)
{
    MPixelType layout = MPixelType::Grey8;
    QImage::Format format = QtFormatFor(type, layout);
    bitmap = QImage(int(source.Width()), int(source.Height()), format);
    if (bitmap.isNull())
        return false;
    // The bitmap's rows, seen as a picture of the layout type, top-down.
    MImage rows(source.Width(), source.Height(), layout);
    if (!rows.ConvertFrom(source)) {
        bitmap = QImage();
        return false;
    }
    size_t rowBytes = size_t(rows.Width()) * rows.BytesPerPixel();
    for (uint32_t i = 0; i < rows.Height(); ++i)
        std::memcpy(bitmap.scanLine(int(i)), rows.Pixels() + size_t(i) * rows.Stride(), rowBytes);
    return true;
}

bool MWicCodec::Save(const MImage& picture, const MString& path, MPixelType type)
{
    if (!picture.IsValid() || path.IsEmpty())
        return false;
    if (type == MPixelType::None)
        type = picture.Type();
    MWicContainer container = WicContainerFormat(path);
    if (container == MWicContainer::None)
        return false;
    if (container == MWicContainer::Gif || container == MWicContainer::Heif) {
        MImage converted(picture.Width(), picture.Height(), MPixelType::Bgr8);
        if (!converted.ConvertFrom(picture))
            return false;
        return container == MWicContainer::Gif ? SaveGif(converted, path) : SaveHeif(converted, path);
    }
    QImage bitmap;
    if (!MakeWicBitmap(picture, type, bitmap))
        return false;
    QImageWriter writer(ToQString(path), QtWriterFormat(container));
    if (container == MWicContainer::Jpeg)
        writer.setQuality(90);
    return writer.write(bitmap);
}

namespace {

// The colours of a picture of at most 256 distinct colours, each pixel's
// index into them, in the order the colours first appear; false for more.
// The table is open-addressed with twice the slots it can ever hold.
bool ExactPalette(const MImage& bgr, GifColorType colours[256], int& count, std::vector<GifByteType>& indices)
{
    constexpr uint32_t Slots = 512, Empty = 0xFFFFFFFFu;
    uint32_t keys[Slots];
    uint8_t values[Slots];
    std::fill(std::begin(keys), std::end(keys), Empty);
    count = 0;
    const uint32_t w = bgr.Width(), h = bgr.Height();
    for (uint32_t i = 0; i < h; ++i) {
        const uint8_t* p = bgr.Pixels() + size_t(i) * bgr.Stride();
        for (uint32_t j = 0; j < w; ++j, p += 3) {
            const uint32_t key = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            uint32_t slot = (key * 2654435761u) >> 23;
            while (keys[slot] != Empty && keys[slot] != key)
                slot = (slot + 1) % Slots;
            if (keys[slot] == Empty) {
                if (count == 256)
                    return false;
                keys[slot] = key;
                values[slot] = uint8_t(count);
                colours[count] = GifColorType{p[2], p[1], p[0]};
                ++count;
            }
            indices[size_t(i) * w + j] = values[slot];
        }
    }
    return true;
}

} // namespace

bool MWicCodec::SaveGif(const MImage& bgr, const MString& path)
{
    const uint32_t w = bgr.Width(), h = bgr.Height();
    if (w > 65535 || h > 65535)
        return false;
    size_t count = size_t(w) * h;
    std::vector<GifByteType> indices(count);
    GifColorType colours[256] = {};
    int used = 0;
    // A picture of 256 colours or fewer keeps them exactly; only more are
    // quantised (giflib's quantiser moves colours even when they would fit).
    if (!ExactPalette(bgr, colours, used, indices)) {
        std::vector<GifByteType> red(count), green(count), blue(count);
        for (uint32_t i = 0; i < h; ++i) {
            const uint8_t* p = bgr.Pixels() + size_t(i) * bgr.Stride();
            for (uint32_t j = 0; j < w; ++j, p += 3) {
                size_t k = size_t(i) * w + j;
                blue[k] = p[0];
                green[k] = p[1];
                red[k] = p[2];
            }
        }
        int mapSize = 256;
        std::fill(std::begin(colours), std::end(colours), GifColorType{0, 0, 0});
        if (GifQuantizeBuffer(w, h, &mapSize, red.data(), green.data(), blue.data(), indices.data(), colours) ==
            GIF_ERROR)
            return false;
    }
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (!map)
        return false;
    int error = 0;
    GifFileType* gif = EGifOpenFileName(NativePath(path).constData(), false, &error);
    bool ok = gif && EGifPutScreenDesc(gif, int(w), int(h), 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, int(w), int(h), false, nullptr) == GIF_OK;
    for (uint32_t i = 0; ok && i < h; ++i)
        ok = EGifPutLine(gif, indices.data() + size_t(i) * w, int(w)) == GIF_OK;
    if (gif && EGifCloseFile(gif, &error) == GIF_ERROR)
        ok = false;
    GifFreeMapObject(map);
    return ok;
}

bool MWicCodec::SaveHeif(const MImage& bgr, const MString& path)
{
    heif_context* context = heif_context_alloc();
    if (!context)
        return false;
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    bool ok = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
              heif_encoder_set_lossy_quality(encoder, 90).code == heif_error_Ok &&
              heif_image_create(int(bgr.Width()), int(bgr.Height()), heif_colorspace_RGB,
                                heif_chroma_interleaved_RGB, &image)
                      .code == heif_error_Ok &&
              heif_image_add_plane(image, heif_channel_interleaved, int(bgr.Width()), int(bgr.Height()), 8).code ==
                  heif_error_Ok;
    if (ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        ok = plane != nullptr;
        for (uint32_t i = 0; ok && i < bgr.Height(); ++i) {
            const uint8_t* s = bgr.Pixels() + size_t(i) * bgr.Stride();
            uint8_t* d = plane + size_t(i) * size_t(stride);
            for (uint32_t j = 0; j < bgr.Width(); ++j, s += 3, d += 3) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        }
    }
    ok = ok && heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok &&
         heif_context_write_to_file(context, NativePath(path).constData()).code == heif_error_Ok;
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

// ---------------------------------------------------------------------------

MString MWicCodec::DecoderExtensions()
{
    QString text;
    for (const QByteArray& mime : QImageReader::supportedMimeTypes()) {
        QStringList extensions;
        for (const QByteArray& format : QImageReader::imageFormatsForMimeType(mime))
            if (!IsExcludedQtFormat(format))
                extensions << QLatin1Char('.') + QString::fromLatin1(format);
        // Qt names JPEG files .jpg and .jpeg only; the files the saver
        // writes as .jpe and .jfif are JPEG too and read by content.
        if (extensions.contains(QStringLiteral(".jpeg")))
            extensions << QStringLiteral(".jpe") << QStringLiteral(".jfif");
        if (!extensions.isEmpty())
            text += extensions.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    text += QStringLiteral(".gif\n");
    if (heif_have_decoder_for_format(heif_compression_HEVC))
        text += QStringLiteral(".heic,.heif\n");
    if (heif_have_decoder_for_format(heif_compression_AV1))
        text += QStringLiteral(".avif\n");
    return FromQString(text);
}
