/*
 * Reads one pixel from raw bytes into a colour value, writes it back, and converts between pixel
 * types. WithType turns a run-time type into a template argument; Convert then joins a reader and
 * a writer that meet in the destination's group: 8-bit, 16-bit or half. Colour pixels of 8 bits
 * are stored blue first, those of 16 bits and half red first, with the low byte of each channel
 * first. Grey is copied to three equal channels on reading, and only red is kept on writing.
 * Nothing here checks bounds, so each pointer must address a whole pixel of its type.
 */
#pragma once
// The per-type pixel rules of MImage, as compile-time functions so that the
// whole-picture loops (conversion, resampling, readers) run without dispatch
// per pixel. Internal to the picture code.

#include "common/pictures/MPixel.h"

#include <cstring>
#include <type_traits>

namespace MPixels {

// The precision a pixel's channels are held in; it selects which of the three colour structs
// carries the value between a read and a write.
enum class Group { Bits8, Bits16, Half };

// The unspecialised template serves None. Its zero Bytes is what the readers test to tell None
// from a real 8-bit type, since both are in Bits8.
template <MPixelType P>
struct Traits
{
    static constexpr uint32_t Bytes = 0;
    static constexpr Group GroupKind = Group::Bits8;
    static constexpr bool HasAlpha = false;
    static constexpr bool IsGrey = false;
};

// Bytes is the size of the whole pixel, not of one channel. It must match the offsets used in the
// Read and Write functions: Rgba16 has 8 bytes, so its alpha is at offset 6.
#define QX_PIXEL_TRAITS(type, bytes, group, alpha, grey)        \
    template <>                                                \
    struct Traits<MPixelType::type>                            \
    {                                                          \
        static constexpr uint32_t Bytes = bytes;               \
        static constexpr Group GroupKind = Group::group;       \
        static constexpr bool HasAlpha = alpha;                \
        static constexpr bool IsGrey = grey;                   \
    };
QX_PIXEL_TRAITS(Grey8, 1, Bits8, false, true)
QX_PIXEL_TRAITS(Grey16, 2, Bits16, false, true)
QX_PIXEL_TRAITS(GreyHalf, 2, Half, false, true)
QX_PIXEL_TRAITS(Bgr8, 3, Bits8, false, false)
QX_PIXEL_TRAITS(Rgb16, 6, Bits16, false, false)
QX_PIXEL_TRAITS(RgbHalf, 6, Half, false, false)
QX_PIXEL_TRAITS(Bgra8, 4, Bits8, true, false)
QX_PIXEL_TRAITS(Rgba16, 8, Bits16, true, false)
QX_PIXEL_TRAITS(RgbaHalf, 8, Half, true, false)
#undef QX_PIXEL_TRAITS

inline Group GroupOf(MPixelType type)
{
    // The run-time counterpart of Traits::GroupKind; the two must agree for every type. None and
    // unknown values fall into Bits8.
    switch (type) {
    case MPixelType::Grey16:
    case MPixelType::Rgb16:
    case MPixelType::Rgba16: return Group::Bits16;
    case MPixelType::GreyHalf:
    case MPixelType::RgbHalf:
    case MPixelType::RgbaHalf: return Group::Half;
    default: return Group::Bits8;
    }
}

// Calls f with std::integral_constant<MPixelType, type>; values outside 1..9
// arrive as None.
template <class F>
decltype(auto) WithType(MPixelType type, F&& f)
{
    using T = MPixelType;
    // Every case instantiates f, so f must compile for None as well and return the same type for
    // each of them, or the deduced return type fails.
    switch (type) {
    case T::Grey8: return f(std::integral_constant<T, T::Grey8>{});
    case T::Grey16: return f(std::integral_constant<T, T::Grey16>{});
    case T::GreyHalf: return f(std::integral_constant<T, T::GreyHalf>{});
    case T::Bgr8: return f(std::integral_constant<T, T::Bgr8>{});
    case T::Rgb16: return f(std::integral_constant<T, T::Rgb16>{});
    case T::RgbHalf: return f(std::integral_constant<T, T::RgbHalf>{});
    case T::Bgra8: return f(std::integral_constant<T, T::Bgra8>{});
    case T::Rgba16: return f(std::integral_constant<T, T::Rgba16>{});
    case T::RgbaHalf: return f(std::integral_constant<T, T::RgbaHalf>{});
    default: return f(std::integral_constant<T, T::None>{});
    }
}

// Built from single bytes, so p needs no alignment and the result does not depend on the machine's
// byte order: bytes 0x34, 0x12 give 0x1234.
inline uint16_t Load16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

inline void Store16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// 8 bits into 16: v x 256 + 255; into half: half(v / 256).
inline uint16_t Widen8(uint8_t v)
{
    // Filling the low byte with ones takes 255 to 65535, full intensity, but 0 to 255 rather than
    // 0. The high byte is still v, so taking it gives the original back: 128 becomes 33023, and
    // 33023 >> 8 is 128.
    return uint16_t(v * 256 + 255);
}

inline uint16_t ByteToHalf(uint8_t v)
{
    // The quotient is exact in half precision, but 255 becomes 0.99609375, not 1.0. HalfToByte
    // multiplies by 255 and truncates, so that value reads back as 254.
    return FloatToHalf(float(v) / 256.0f);
}

// 16 bits into half keeps 65535 as full intensity.
inline uint16_t WordToHalf(uint16_t v)
{
    return FloatToHalf(float(v) / 65535.0f);
}

// --- reading ---------------------------------------------------------------

template <MPixelType P>
inline MColour Read8(const uint8_t* p)
{
    using T = MPixelType;
    // MColour is filled in the order b, g, r, a. For 16-bit channels the odd offsets are the high
    // bytes, so Rgb16 takes blue from p[5], green from p[3] and red from p[1]. Types without alpha
    // read as opaque, while None gives zero in all four channels.
    if constexpr (P == T::Grey8)
        return MColour{p[0], p[0], p[0], 255};
    else if constexpr (P == T::Grey16)
        return MColour{p[1], p[1], p[1], 255};
    else if constexpr (P == T::GreyHalf) {
        uint8_t v = HalfToByte(Load16(p));
        return MColour{v, v, v, 255};
    } else if constexpr (P == T::Bgr8)
        return MColour{p[0], p[1], p[2], 255};
    else if constexpr (P == T::Bgra8)
        return MColour{p[0], p[1], p[2], p[3]};
    else if constexpr (P == T::Rgb16)
        return MColour{p[5], p[3], p[1], 255};
    else if constexpr (P == T::Rgba16)
        return MColour{p[5], p[3], p[1], p[7]};
    else if constexpr (P == T::RgbHalf)
        return MColour{HalfToByte(Load16(p + 4)), HalfToByte(Load16(p + 2)), HalfToByte(Load16(p)), 255};
    else if constexpr (P == T::RgbaHalf)
        return MColour{HalfToByte(Load16(p + 4)), HalfToByte(Load16(p + 2)), HalfToByte(Load16(p)),
                       HalfToByte(Load16(p + 6))};
    else
        return MColour{0, 0, 0, 0};
}

// Keeps the full precision of 16-bit and half sources; only 8-bit ones go through Read8.
template <MPixelType P>
inline MRgba16 Read16(const uint8_t* p)
{
    using T = MPixelType;
    if constexpr (P == T::Grey16) {
        uint16_t v = Load16(p);
        return MRgba16{v, v, v, 65535};
    } else if constexpr (P == T::Rgb16)
        return MRgba16{Load16(p), Load16(p + 2), Load16(p + 4), 65535};
    else if constexpr (P == T::Rgba16)
        return MRgba16{Load16(p), Load16(p + 2), Load16(p + 4), Load16(p + 6)};
    else if constexpr (Traits<P>::GroupKind == Group::Half) {
        // Alpha starts at its default of 65535, so half types without alpha come out opaque.
        MRgba16 c;
        uint16_t r = Load16(p);
        if constexpr (Traits<P>::IsGrey) {
            c.r = c.g = c.b = HalfToWord(r);
        } else {
            c.r = HalfToWord(r);
            c.g = HalfToWord(Load16(p + 2));
            c.b = HalfToWord(Load16(p + 4));
        }
        if constexpr (Traits<P>::HasAlpha)
            c.a = HalfToWord(Load16(p + 6));
        return c;
    } else if constexpr (Traits<P>::Bytes != 0) {
        // Read8 supplies alpha 255 for types that have none, and Widen8 makes that 65535, so
        // opaque stays opaque.
        MColour c = Read8<P>(p);
        return MRgba16{Widen8(c.r), Widen8(c.g), Widen8(c.b), Widen8(c.a)};
    } else
        return MRgba16{};
}

template <MPixelType P>
inline MRgbaHalf ReadHalf(const uint8_t* p)
{
    using T = MPixelType;
    // Alpha starts as the half value 255.0 and is replaced only for types that store one.
    // Converting the 255 that Read8 fills in would instead give 0.99609375, which is 254 in 8
    // bits.
    MRgbaHalf c;
    if constexpr (P == T::GreyHalf) {
        // Half sources are copied as bit patterns, so negative, infinite and not-a-number values
        // survive here; they are clamped only when written to an 8-bit or 16-bit type.
        c.r = c.g = c.b = Load16(p);
    } else if constexpr (P == T::RgbHalf || P == T::RgbaHalf) {
        c.r = Load16(p);
        c.g = Load16(p + 2);
        c.b = Load16(p + 4);
        if constexpr (P == T::RgbaHalf)
            c.a = Load16(p + 6);
    } else if constexpr (Traits<P>::GroupKind == Group::Bits16) {
        // Read16 returns the stored words unchanged for this group, so the only rounding is in
        // WordToHalf.
        MRgba16 w = Read16<P>(p);
        c.r = WordToHalf(w.r);
        c.g = WordToHalf(w.g);
        c.b = WordToHalf(w.b);
        if constexpr (Traits<P>::HasAlpha)
            c.a = WordToHalf(w.a);
    } else if constexpr (Traits<P>::Bytes != 0) {
        MColour b = Read8<P>(p);
        c.r = ByteToHalf(b.r);
        c.g = ByteToHalf(b.g);
        c.b = ByteToHalf(b.b);
        if constexpr (Traits<P>::HasAlpha)
            c.a = ByteToHalf(b.a);
    }
    return c;
}

// --- writing ---------------------------------------------------------------

// The 8-bit colour into a pixel of type P (ColourToPixel).
template <MPixelType P>
inline void Write8(uint8_t* p, MColour c)
{
    using T = MPixelType;
    // Grey targets take red alone, with no weighting of the channels: a pure blue pixel becomes
    // black. For None no branch applies and nothing is written.
    if constexpr (P == T::Grey8)
        p[0] = c.r;
    else if constexpr (P == T::Grey16)
        Store16(p, Widen8(c.r));
    else if constexpr (P == T::GreyHalf)
        Store16(p, ByteToHalf(c.r));
    else if constexpr (P == T::Bgr8 || P == T::Bgra8) {
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        if constexpr (P == T::Bgra8)
            p[3] = c.a;
    } else if constexpr (P == T::Rgb16 || P == T::Rgba16) {
        Store16(p, Widen8(c.r));
        Store16(p + 2, Widen8(c.g));
        Store16(p + 4, Widen8(c.b));
        if constexpr (P == T::Rgba16)
            Store16(p + 6, Widen8(c.a));
    } else if constexpr (P == T::RgbHalf || P == T::RgbaHalf) {
        Store16(p, ByteToHalf(c.r));
        Store16(p + 2, ByteToHalf(c.g));
        Store16(p + 4, ByteToHalf(c.b));
        if constexpr (P == T::RgbaHalf)
            Store16(p + 6, ByteToHalf(c.a));
    }
}

// A 16-bit colour into a pixel of type P (SetPixel of the 16-bit group).
template <MPixelType P>
inline void Write16(uint8_t* p, const MRgba16& c)
{
    using T = MPixelType;
    // Going to 8 bits keeps the high byte and drops the low one without rounding: 0x12FF becomes
    // 0x12. This undoes Widen8 exactly.
    if constexpr (P == T::Grey8)
        p[0] = uint8_t(c.r >> 8);
    else if constexpr (P == T::Grey16)
        Store16(p, c.r);
    else if constexpr (P == T::GreyHalf)
        Store16(p, WordToHalf(c.r));
    else if constexpr (P == T::Bgr8 || P == T::Bgra8) {
        p[0] = uint8_t(c.b >> 8);
        p[1] = uint8_t(c.g >> 8);
        p[2] = uint8_t(c.r >> 8);
        if constexpr (P == T::Bgra8)
            p[3] = uint8_t(c.a >> 8);
    } else if constexpr (P == T::Rgb16 || P == T::Rgba16) {
        Store16(p, c.r);
        Store16(p + 2, c.g);
        Store16(p + 4, c.b);
        if constexpr (P == T::Rgba16)
            Store16(p + 6, c.a);
    } else if constexpr (P == T::RgbHalf || P == T::RgbaHalf) {
        Store16(p, WordToHalf(c.r));
        Store16(p + 2, WordToHalf(c.g));
        Store16(p + 4, WordToHalf(c.b));
        if constexpr (P == T::RgbaHalf)
            Store16(p + 6, WordToHalf(c.a));
    }
}

// A half colour into a pixel of type P (SetPixel of the half group).
template <MPixelType P>
inline void WriteHalf(uint8_t* p, const MRgbaHalf& c)
{
    using T = MPixelType;
    // HalfToByte and HalfToWord clamp, so the default alpha of 255.0 is written as 255 or 65535.
    if constexpr (P == T::Grey8)
        p[0] = HalfToByte(c.r);
    else if constexpr (P == T::Grey16)
        Store16(p, HalfToWord(c.r));
    else if constexpr (P == T::GreyHalf)
        Store16(p, c.r);
    else if constexpr (P == T::Bgr8 || P == T::Bgra8) {
        p[0] = HalfToByte(c.b);
        p[1] = HalfToByte(c.g);
        p[2] = HalfToByte(c.r);
        if constexpr (P == T::Bgra8)
            p[3] = HalfToByte(c.a);
    } else if constexpr (P == T::Rgb16 || P == T::Rgba16) {
        Store16(p, HalfToWord(c.r));
        Store16(p + 2, HalfToWord(c.g));
        Store16(p + 4, HalfToWord(c.b));
        if constexpr (P == T::Rgba16)
            Store16(p + 6, HalfToWord(c.a));
    } else if constexpr (P == T::RgbHalf || P == T::RgbaHalf) {
        // Stored without clamping. A source without alpha therefore leaves the bit pattern of
        // 255.0, not 1.0, in the alpha of an RgbaHalf pixel.
        Store16(p, c.r);
        Store16(p + 2, c.g);
        Store16(p + 4, c.b);
        if constexpr (P == T::RgbaHalf)
            Store16(p + 6, c.a);
    }
}

// Writes a colour whose type is known only at run time into a pixel of type P. The type selects
// which member is read, so that member must be the one filled in; a colour of type None writes c8.
template <MPixelType P>
inline void WriteTyped(uint8_t* p, const MTypedColour& colour)
{
    switch (GroupOf(colour.type)) {
    case Group::Bits8: Write8<P>(p, colour.c8); break;
    case Group::Bits16: Write16<P>(p, colour.c16); break;
    case Group::Half: WriteHalf<P>(p, colour.half); break;
    }
}

// One pixel of type S into one of type D (ConvertFrom): through the
// destination's group, so 8-bit targets take high bytes and HalfToByte.
template <MPixelType D, MPixelType S>
inline void Convert(uint8_t* d, const uint8_t* s)
{
    // Equal types are copied whole, which avoids the loss of a trip through ByteToHalf or
    // HalfToByte; memcpy requires that d and s do not overlap. Otherwise the destination's group
    // sets the precision: RgbaHalf to Rgba16 goes through HalfToWord and never through 8 bits,
    // while Bgra8 to Rgba16 widens each byte.
    if constexpr (D == S)
        std::memcpy(d, s, Traits<D>::Bytes);
    else if constexpr (Traits<D>::GroupKind == Group::Bits8)
        Write8<D>(d, Read8<S>(s));
    else if constexpr (Traits<D>::GroupKind == Group::Bits16)
        Write16<D>(d, Read16<S>(s));
    else
        WriteHalf<D>(d, ReadHalf<S>(s));
}

} // namespace MPixels
