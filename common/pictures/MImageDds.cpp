// DDS pictures: our own container reader and writer. Block formats BC1-BC3
// go through libsquish, BC7 through our own decoder; only the first mip
// level of a plain 2D texture is read.

#include "common/pictures/MImage.h"

#include "common/pictures/MBc7.h"
#include "common/pictures/MImagePixels.h"
#include "common/QtText.h"

#include <QFile>

#include <squish.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace MPixels;

namespace {

// DXGI formats the reader knows.
enum DxgiFormat : uint32_t {
    // These numbers are compared with the format field read from the file, so they must keep their
    // DXGI values.
    R16G16B16A16_FLOAT = 10,
    R16G16B16A16_UNORM = 11,
    R16G16B16A16_UINT = 12,
    R8G8B8A8_UNORM = 28,
    R8G8B8A8_UINT = 30,
    BC1_UNORM = 71,
    BC2_UNORM = 74,
    BC3_UNORM = 77,
    BC4_UNORM = 80,
    BC5_UNORM = 83,
    B8G8R8A8_UNORM = 87,
    B8G8R8X8_UNORM = 88,
    BC7_UNORM = 98,
    // Old-style layouts without a DXGI format of their own, expanded on load
    // to R8G8B8A8_UNORM with alpha 255.
    LegacyR8G8B8X8 = 0x10000,
    // The two codes from 0x10000 up are used only inside this code: LegacyFormat hands them out
    // for old headers that carry channel masks.
    LegacyB8G8R8 = 0x10001,
};

constexpr uint32_t Magic = 0x20534444; // "DDS "
// The size excludes the four magic bytes, so pixel data starts at byte 128, or at 148 when the
// 20-byte DX10 extension follows.
constexpr uint32_t HeaderSize = 124;
constexpr uint32_t PixelFormatSize = 32;
constexpr uint32_t FlagCaps = 0x1, FlagHeight = 0x2, FlagWidth = 0x4, FlagPitch = 0x8, FlagPixelFormat = 0x1000,
                   FlagMipMapCount = 0x20000, FlagLinearSize = 0x80000, FlagDepth = 0x800000;
constexpr uint32_t PfAlphaPixels = 0x1, PfFourCc = 0x4, PfRgb = 0x40;
constexpr uint32_t CapsTexture = 0x1000;
constexpr uint32_t Caps2CubeMap = 0x200;
constexpr uint32_t MiscTextureCube = 0x4;
constexpr uint32_t DimensionTexture3D = 4;

// Packs the first character into the lowest byte, so the result equals what Get32 reads from the
// same four bytes: 'D','X','T','1' gives 0x31545844. The uint8_t casts keep a negative char from
// spreading its sign bits, and constexpr lets the results serve as case labels.
constexpr uint32_t FourCc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Assembles the value byte by byte, so it reads little-endian fields on any host and needs no
// alignment of p.
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// BC4 and BC5 count as block formats here although LoadDds later refuses them; the size
// calculation runs before that refusal.
bool IsBlockFormat(uint32_t f)
{
    return f == BC1_UNORM || f == BC2_UNORM || f == BC3_UNORM || f == BC4_UNORM || f == BC5_UNORM || f == BC7_UNORM;
}

// Meaningful only after IsBlockFormat has said yes, since every other value also falls through to
// 16.
uint32_t BlockBytes(uint32_t f)
{
    return f == BC1_UNORM || f == BC4_UNORM ? 8 : 16;
}

// Bytes per pixel of the uncompressed formats, 0 for any other.
uint32_t StoredBytesPerPixel(uint32_t f)
{
    switch (f) {
    case R16G16B16A16_FLOAT:
    case R16G16B16A16_UNORM:
    case R16G16B16A16_UINT: return 8;
    case R8G8B8A8_UNORM:
    case R8G8B8A8_UINT:
    case B8G8R8A8_UNORM:
    case B8G8R8X8_UNORM:
    case LegacyR8G8B8X8: return 4;
    case LegacyB8G8R8: return 3;
    default: return 0;
    }
}

// The DXGI format an old-style pixel format stands for, 0 when none of ours.
uint32_t LegacyFormat(const uint8_t* pf)
{
    // Offsets count from the pixel format's own size field: flags at 4, four-character code at 8,
    // bit count at 12, then the red, green, blue and alpha masks.
    uint32_t flags = Get32(pf + 4), fourCc = Get32(pf + 8), bits = Get32(pf + 12);
    uint32_t r = Get32(pf + 16), g = Get32(pf + 20), b = Get32(pf + 24);
    // The alpha mask counts only when its flag is set; otherwise it is taken as 0, which selects
    // the layouts with an unused fourth byte.
    uint32_t a = flags & PfAlphaPixels ? Get32(pf + 28) : 0;
    // A four-character code takes precedence: when the flag is set the masks are never looked at,
    // and an unknown code ends in 0.
    if (flags & PfFourCc) {
        switch (fourCc) {
        case FourCc('D', 'X', 'T', '1'): return BC1_UNORM;
        case FourCc('D', 'X', 'T', '2'):
        case FourCc('D', 'X', 'T', '3'): return BC2_UNORM;
        case FourCc('D', 'X', 'T', '4'):
        case FourCc('D', 'X', 'T', '5'): return BC3_UNORM;
        case FourCc('A', 'T', 'I', '1'):
        case FourCc('B', 'C', '4', 'U'): return BC4_UNORM;
        case FourCc('A', 'T', 'I', '2'):
        case FourCc('B', 'C', '5', 'U'): return BC5_UNORM;
        case 36: return R16G16B16A16_UNORM;  // D3DFMT_A16B16G16R16
        case 113: return R16G16B16A16_FLOAT; // D3DFMT_A16B16G16R16F
        default: return 0;
        }
    }
    if (!(flags & PfRgb))
        return 0;
    // Masks apply to the little-endian pixel value, so a red mask of 0xFF means red is the first
    // byte in the file. An alpha mask that is neither the top byte nor 0 is refused rather than
    // guessed.
    if (bits == 32 && r == 0xFF && g == 0xFF00 && b == 0xFF0000)
        return a == 0xFF000000 ? uint32_t(R8G8B8A8_UNORM) : a == 0 ? uint32_t(LegacyR8G8B8X8) : 0u;
    if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
        return a == 0xFF000000 ? uint32_t(B8G8R8A8_UNORM) : a == 0 ? uint32_t(B8G8R8X8_UNORM) : 0u;
    if (bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
        return LegacyB8G8R8;
    return 0;
}

// Block formats decompressed to 32-bit r, g, b, a bytes (what they become
// before the format table is consulted).
bool DecompressBlocks(uint32_t format, const uint8_t* blocks, uint32_t w, uint32_t h, std::vector<uint8_t>& rgba)
{
    // This allocation can throw std::bad_alloc, which LoadDds catches; the function itself handles
    // no failure. The caller must also have checked that blocks holds bw x bh whole blocks.
    rgba.assign(size_t(w) * h * 4, 0);
    // Sides round up to whole blocks: a width of 5 gives (5 + 3) / 4 = 2 blocks across.
    const uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4, blockBytes = BlockBytes(format);
    // Block by block: libsquish's whole-image call starts an OpenMP team
    // whose threads then spin on every core.
    const int flags = format == BC1_UNORM ? squish::kDxt1 : format == BC2_UNORM ? squish::kDxt3 : squish::kDxt5;
    // One decoded block: 16 texels of 4 bytes, row after row, so row y starts at byte y * 16. Both
    // decoders fill this same layout.
    uint8_t texels[64];
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) {
            const uint8_t* block = blocks + (size_t(by) * bw + bx) * blockBytes;
            if (format == BC7_UNORM)
                DecodeBc7Block(block, texels);
            else
                squish::Decompress(texels, block, flags);
            // Blocks at the right and bottom edges may reach past the picture, so only the part
            // inside is copied. With w = 5, block 1 starts at column 4 and n = min(4, 5 - 4) = 1
            // texel per row; copying 4 would spill into the next row.
            for (uint32_t y = 0; y < 4 && by * 4 + y < h; ++y) {
                uint32_t n = std::min(4u, w - bx * 4);
                std::memcpy(&rgba[(size_t(by * 4 + y) * w + bx * 4) * 4], texels + y * 16, n * 4);
            }
        }
    return true;
}

// Fills the picture from uncompressed data of the format (row pitch =
// width x stored bytes per pixel).
void CopyFormat(MImage& picture, uint32_t format, const uint8_t* data)
{
    // The picture must already be allocated with the type LoadDds picks for this format, because
    // the writers below are fixed to one pixel type per case. Source rows are packed, while
    // destination rows step by the picture's own stride.
    const uint32_t w = picture.Width(), h = picture.Height(), bpp = StoredBytesPerPixel(format);
    for (uint32_t i = 0; i < h; ++i) {
        const uint8_t* s = data + size_t(i) * w * bpp;
        uint8_t* d = picture.Pixels() + size_t(i) * picture.Stride();
        for (uint32_t j = 0; j < w; ++j, s += bpp, d += picture.BytesPerPixel()) {
            switch (format) {
            case R16G16B16A16_FLOAT:
                WriteHalf<MPixelType::RgbaHalf>(d, MRgbaHalf{Load16(s), Load16(s + 2), Load16(s + 4), Load16(s + 6)});
                break;
            case R16G16B16A16_UNORM:
            // UINT data shares the UNORM path: the 16-bit values are taken over unchanged, with no
            // scaling.
            case R16G16B16A16_UINT:
                Write16<MPixelType::Rgba16>(d, MRgba16{Load16(s), Load16(s + 2), Load16(s + 4), Load16(s + 6)});
                break;
            case R8G8B8A8_UNORM:
            // MColour is filled in the order b, g, r, a, so red and blue change places for files
            // that store red first.
            case R8G8B8A8_UINT: Write8<MPixelType::Bgra8>(d, MColour{s[2], s[1], s[0], s[3]}); break;
            case LegacyR8G8B8X8: Write8<MPixelType::Bgra8>(d, MColour{s[2], s[1], s[0], 255}); break;
            case B8G8R8A8_UNORM: Write8<MPixelType::Bgra8>(d, MColour{s[0], s[1], s[2], s[3]}); break;
            case B8G8R8X8_UNORM:
            // Only the first three bytes are read, so one line serves both the 4-byte and the
            // 3-byte layout; the pointer step of bpp makes the difference.
            case LegacyB8G8R8: Write8<MPixelType::Bgra8>(d, MColour{s[0], s[1], s[2], 255}); break;
            default: break;
            }
        }
    }
}

} // namespace

bool MImage::LoadDds(MImage& picture, const MString& path)
{
    // Clearing first means that every early return below leaves an empty picture, not the previous
    // contents.
    picture.Clear();
    if (path.IsEmpty())
        return false;
    QFile file(ToQString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const int64_t fileSize = file.size();
    // Room for magic, header and the optional extension. The extension is read only when the pixel
    // format names DX10, into the last 20 bytes.
    uint8_t header[4 + HeaderSize + 20] = {};
    if (file.read(reinterpret_cast<char*>(header), 4 + HeaderSize) != 4 + HeaderSize)
        return false;
    const uint8_t* h = header + 4;
    const uint8_t* pf = h + 72;
    if (Get32(header) != Magic || Get32(h) != HeaderSize || Get32(pf) != PixelFormatSize)
        return false;
    // Height comes before width in the header. The flags are consulted only for the depth of
    // old-style files.
    uint32_t flags = Get32(h + 4), height = Get32(h + 8), width = Get32(h + 12), depth = Get32(h + 20);
    uint32_t caps2 = Get32(h + 108);
    uint32_t format = 0, arraySize = 1;
    int64_t dataOffset = 4 + HeaderSize;
    if ((Get32(pf + 4) & PfFourCc) && Get32(pf + 8) == FourCc('D', 'X', '1', '0')) {
        uint8_t* ext = header + 4 + HeaderSize;
        if (file.read(reinterpret_cast<char*>(ext), 20) != 20)
            return false;
        dataOffset += 20;
        format = Get32(ext);
        // Our codes for the old-style layouts are not DXGI formats.
        if (format >= LegacyR8G8B8X8)
            format = 0;
        uint32_t dimension = Get32(ext + 4), misc = Get32(ext + 8);
        arraySize = Get32(ext + 12);
        // A cube map is an array of six faces per item.
        if (misc & MiscTextureCube)
            arraySize *= 6;
        // The depth field is believed only where the file declares itself a volume; elsewhere it
        // may hold anything and is replaced by 1.
        depth = dimension == DimensionTexture3D ? depth : 1;
    } else {
        format = LegacyFormat(pf);
        depth = flags & FlagDepth ? depth : 1;
        if (caps2 & Caps2CubeMap)
            arraySize = 6;
    }
    // Volumes, arrays and cube maps stop here: a cube map has an arraySize of 6. A depth of 0 or 1
    // passes, but an extended header with an array size of 0 does not.
    if (width == 0 || height == 0 || depth > 1 || arraySize != 1)
        return false;
    if (width > MaxSide || height > MaxSide)
        return false;

    // The bytes of mip 0, checked against what the file holds before any
    // buffer is made.
    uint64_t dataBytes = 0;
    // A 5 x 5 BC1 picture takes 2 x 2 blocks of 8 bytes, 32 in all. A format of 0, meaning
    // unrecognised, falls through both tests and is refused.
    if (IsBlockFormat(format))
        dataBytes = uint64_t((width + 3) / 4) * ((height + 3) / 4) * BlockBytes(format);
    else if (StoredBytesPerPixel(format))
        dataBytes = uint64_t(width) * height * StoredBytesPerPixel(format);
    else
        return false;
    // BC4 and BC5 decompress to one- and two-channel formats, which no
    // picture type takes: refused without decoding.
    if (format == BC4_UNORM || format == BC5_UNORM)
        return false;
    // If the file were shorter than the offset, the negative difference would turn into a huge
    // unsigned number and pass the second test; the third test catches that case.
    if (dataBytes > MaxBytes || uint64_t(fileSize - dataOffset) < dataBytes || fileSize < dataOffset)
        return false;
    // A small block-compressed file can describe a picture far above the
    // cap: refuse it before reading and decoding, not after.
    const uint64_t decodedBytesPerPixel =
        format == R16G16B16A16_FLOAT || format == R16G16B16A16_UNORM || format == R16G16B16A16_UINT ? 8 : 4;
    // For example, a 32768 x 32768 BC1 file holds 512 MiB but would decode to 4 GiB, above the 2
    // GiB cap.
    if (uint64_t(width) * height * decodedBytesPerPixel > MaxBytes)
        return false;
    std::vector<uint8_t> data;
    try {
        data.resize(size_t(dataBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // No seek is needed: the header reads have left the file position exactly at dataOffset.
    if (file.read(reinterpret_cast<char*>(data.data()), int64_t(dataBytes)) != int64_t(dataBytes))
        return false;

    if (IsBlockFormat(format)) {
        std::vector<uint8_t> rgba;
        try {
            DecompressBlocks(format, data.data(), width, height, rgba);
        } catch (const std::bad_alloc&) {
            return false;
        }
        data.swap(rgba);
        // The decoded bytes replace the blocks in data, and the format must change with them so
        // that CopyFormat steps through 4-byte pixels.
        format = R8G8B8A8_UNORM;
    }
    MPixelType type = format == R16G16B16A16_FLOAT                               ? MPixelType::RgbaHalf
                      : format == R16G16B16A16_UNORM || format == R16G16B16A16_UINT ? MPixelType::Rgba16
                                                                                     : MPixelType::Bgra8;
    if (!picture.Allocate(width, height, type))
        return false;
    CopyFormat(picture, format, data.data());
    return true;
}

bool MImage::SaveDds(const MImage* picture, const MString& path, bool keepAlpha)
{
    if (!picture || path.IsEmpty() || !picture->IsValid())
        return false;
    const uint32_t w = picture->Width(), h = picture->Height();
    const MPixelType type = picture->Type();
    // The group decides the file format: 8-bit types become BC1, while 16-bit and half-float types
    // are stored uncompressed with four channels, grey ones included.
    const Group group = GroupOf(type);

    uint8_t header[4 + HeaderSize] = {};
    Put32(header, Magic);
    uint8_t* hd = header + 4;
    uint8_t* pf = hd + 72;
    Put32(hd, HeaderSize);
    Put32(hd + 8, h);
    Put32(hd + 12, w);
    Put32(hd + 24, 1); // mip levels
    Put32(pf, PixelFormatSize);
    Put32(pf + 4, PfFourCc);
    Put32(hd + 104, CapsTexture);

    // The whole body is built before the file is opened, so running out of memory does not
    // truncate an existing file.
    std::vector<uint8_t> data;
    try {
        if (group == Group::Bits8) {
            // 8-bit pictures are written as BC1; the blocks at the right and
            // bottom edges repeat the last column and row.
            uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
            data.resize(size_t(bw) * bh * 8);
            uint8_t texels[64];
            for (uint32_t by = 0; by < bh; ++by)
                for (uint32_t bx = 0; bx < bw; ++bx) {
                    for (uint32_t y = 0; y < 4; ++y)
                        for (uint32_t x = 0; x < 4; ++x) {
                            // Clamping repeats the edge: with w = 5, columns 4 to 7 of the second
                            // block all read column 4.
                            uint32_t px = std::min(bx * 4 + x, w - 1), py = std::min(by * 4 + y, h - 1);
                            MColour c = PixelToColour(picture->PixelAddress(int(px), int(py)), type);
                            uint8_t* t = texels + (y * 4 + x) * 4;
                            t[0] = c.r;
                            t[1] = c.g;
                            t[2] = c.b;
                            t[3] = keepAlpha ? c.a : 255;
                        }
                    // libsquish makes texels with alpha below 128 transparent:
                    // an alpha threshold of one half.
                    squish::Compress(texels, data.data() + (size_t(by) * bw + bx) * 8, squish::kDxt1);
                }
            Put32(hd + 4, FlagCaps | FlagHeight | FlagWidth | FlagPixelFormat | FlagMipMapCount | FlagLinearSize);
            // With FlagLinearSize this field is the byte count of the whole compressed level; the
            // uncompressed branch sets FlagPitch instead and stores the bytes of one row.
            Put32(hd + 16, uint32_t(data.size()));
            Put32(pf + 8, FourCc('D', 'X', 'T', '1'));
        } else {
            data.resize(size_t(w) * h * 8);
            uint8_t* d = data.data();
            for (uint32_t i = 0; i < h; ++i)
                for (uint32_t j = 0; j < w; ++j, d += 8) {
                    const uint8_t* p = picture->PixelAddress(int(j), int(i));
                    uint16_t c[4];
                    if (group == Group::Bits16) {
                        MRgba16 v = PixelToRgba16(p, type);
                        c[0] = v.r, c[1] = v.g, c[2] = v.b, c[3] = keepAlpha ? v.a : 65535;
                    } else {
                        MRgbaHalf v = PixelToRgbaHalf(p, type);
                        // Opaque alpha depends on the channel kind: 65535 for 16-bit integers, but
                        // the half-float encoding of 1.0 here.
                        c[0] = v.r, c[1] = v.g, c[2] = v.b, c[3] = keepAlpha ? v.a : FloatToHalf(1.0f);
                    }
                    for (int k = 0; k < 4; ++k)
                        Store16(d + 2 * k, c[k]);
                }
            Put32(hd + 4, FlagCaps | FlagHeight | FlagWidth | FlagPixelFormat | FlagMipMapCount | FlagPitch);
            Put32(hd + 16, w * 8);
            // These are the codes LegacyFormat maps back to the 16-bit and half-float formats, so
            // LoadDds can read what is written here.
            Put32(pf + 8, group == Group::Bits16 ? 36u : 113u);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }

    QFile file(ToQString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool ok = file.write(reinterpret_cast<const char*>(header), sizeof header) == int64_t(sizeof header) &&
              file.write(reinterpret_cast<const char*>(data.data()), int64_t(data.size())) == int64_t(data.size());
    file.close();
    // Buffered bytes may reach the disk only on close, so the error state is checked afterwards; a
    // full disk can show up this late.
    return ok && file.error() == QFileDevice::NoError;
}
