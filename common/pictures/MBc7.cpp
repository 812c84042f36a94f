/*
 * Decodes one 16-byte block into 16 pixels by reading it as a stream of bits, lowest bit first.
 * The position of the first set bit picks a row of Modes, and that row gives the width of each
 * field that follows. BitReader only moves forward, so DecodeBc7Block must read the fields in
 * exactly the order they are stored: partition, rotation, selector, endpoints, p-bits, indices.
 * The shape tables then assign each texel an endpoint pair, and its index says how far between the
 * two it lies. Nothing is kept between calls.
 */
#include "common/pictures/MBc7.h"

#include <cstring>
#include <utility>

namespace {

// Subset of each texel for the 64 two-subset shapes (bit i: texel i in subset 1).
const uint16_t TwoSubsetShapes[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80,
    0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000,
    0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE,
    0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C,
    0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696, 0xA55A,
    0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660,
    0x0272, 0x04E4, 0x4E40, 0x2720, 0xC936, 0x936C, 0x39C6, 0x639C,
    0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// The 64 three-subset shapes, two bits per texel (texel i at bits 2i, 2i+1).
const uint32_t ThreeSubsetShapes[64] = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050, 0x5555A0A0, 0x5A5A5050,
    0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250,
    0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200,
    0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50,
    0x500AA550, 0xAAAA4444, 0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000,
    0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000, 0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254,
};

// The anchor texel (first texel, its index stored one bit shorter) of
// subset 1 of the two-subset shapes, and of subsets 1 and 2 of the
// three-subset shapes; subset 0's anchor is always texel 0.
const uint8_t TwoSubsetAnchor[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,
    15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,
    6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15,
};
// Indexed by the same shape number as ThreeSubsetShapes. The two anchors of a shape differ and
// neither is 0, so exactly three of the 16 indices lose a bit.
const uint8_t ThreeSubsetAnchor1[64] = {
    3,  3,  15, 15, 8,  3,  15, 15, 8,  8,  6,  6,  6,  5,  3,  3,
    3,  3,  8,  15, 3,  3,  6,  10, 5,  8,  8,  6,  8,  5,  15, 15,
    8,  15, 3,  5,  6,  10, 8,  15, 15, 3,  15, 5,  15, 15, 15, 15,
    3,  15, 5,  5,  5,  8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3,
};
const uint8_t ThreeSubsetAnchor2[64] = {
    15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,
    15, 8,  15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,
    15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,
    15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

// Shares of the second endpoint in 64ths. Each table is symmetric (21 + 43 = 64), so swapping the
// endpoints and mirroring the index gives the same colour.
const uint8_t Weights2[4] = {0, 21, 43, 64};
const uint8_t Weights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
const uint8_t Weights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Field widths in bits. A width of 0 makes Read return 0 without moving, so absent fields need no
// branch in the decoder.
struct Mode
{
    int subsets;        // 1..3
    int shapeBits;      // partition number bits
    int rotationBits;
    int selectorBits;   // index selection bit (mode 4)
    int colourBits;
    int alphaBits;      // 0: alpha 255
    int endpointPBits;  // one p-bit per endpoint
    int sharedPBits;    // one p-bit per subset
    int indexBits;
    int indexBits2;     // second index set (modes 4, 5)
};

// Every row adds up to 128 bits. Mode 0: 1 mode bit, 4 shape bits, 6 endpoints of 3 x 4 bits (72),
// 6 p-bits and 16 x 3 - 3 = 45 index bits. BitReader has no end check and relies on this.
const Mode Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

class BitReader
{
public:
    explicit BitReader(const uint8_t* block) : block_(block) {}
    // The first bit read becomes the lowest of the result: on a byte 0xB4, two calls of Read(3)
    // give 4 and then 6.
    int Read(int n)
    {
        int v = 0;
        for (int i = 0; i < n; ++i, ++position_)
            v |= ((block_[position_ >> 3] >> (position_ & 7)) & 1) << i;
        return v;
    }

private:
    const uint8_t* block_;
    int position_ = 0;
};

// A value of n bits (p-bit included) widened to 8 bits by repeating its top bits.
uint8_t Expand(int v, int n)
{
    // One repeat fills the low bits because n is at least 5 here. With n = 5, 19 becomes 152 | 4 =
    // 156; 0 stays 0 and the largest value becomes 255.
    v <<= 8 - n;
    return uint8_t(v | (v >> n));
}

// Adding 32 rounds to the nearest value. Between 10 and 200 with a 2-bit index of 1: (43 * 10 + 21
// * 200 + 32) >> 6 = 72.
uint8_t Interpolate(uint8_t e0, uint8_t e1, int index, int bits)
{
    const uint8_t* w = bits == 2 ? Weights2 : bits == 3 ? Weights3 : Weights4;
    return uint8_t(((64 - w[index]) * e0 + w[index] * e1 + 32) >> 6);
}

} // namespace

void DecodeBc7Block(const uint8_t* block, uint8_t* rgba)
{
    // A first byte of 0x40 has its lowest set bit at 6, so it selects mode 6; a first byte of 0
    // runs on to 8, which must be caught before Modes is indexed.
    int modeIndex = 0;
    while (modeIndex < 8 && !((block[0] >> modeIndex) & 1))
        ++modeIndex;
    if (modeIndex == 8) {
        // The reserved mode decodes as transparent black.
        std::memset(rgba, 0, 64);
        return;
    }
    const Mode& mode = Modes[modeIndex];
    BitReader bits(block);
    bits.Read(modeIndex + 1);
    // At most 6 bits are read, so shape stays within the 64 entries of the tables; mode 0 reads 4
    // bits and reaches only the first 16.
    int shape = bits.Read(mode.shapeBits);
    int rotation = bits.Read(mode.rotationBits);
    int selector = bits.Read(mode.selectorBits);

    // Endpoints: all reds, then greens, blues and alphas, of 2 per subset.
    const int endpoints = mode.subsets * 2;
    // Rows 2s and 2s + 1 are the two endpoints of subset s.
    int e[6][4] = {};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < endpoints; ++k)
            e[k][c] = bits.Read(mode.colourBits);
    for (int k = 0; k < endpoints; ++k)
        e[k][3] = mode.alphaBits ? bits.Read(mode.alphaBits) : 255;

    int colourBits = mode.colourBits, alphaBits = mode.alphaBits;
    if (mode.endpointPBits || mode.sharedPBits) {
        int p[6] = {};
        if (mode.endpointPBits)
            for (int k = 0; k < endpoints; ++k)
                p[k] = bits.Read(1);
        else
            for (int s = 0; s < mode.subsets; ++s)
                p[2 * s] = p[2 * s + 1] = bits.Read(1);
        // The p-bit becomes the new lowest bit of each stored channel: a 4-bit 9 with p-bit 1
        // becomes the 5-bit 19. Shared p-bits were copied to both endpoints of their subset above.
        for (int k = 0; k < endpoints; ++k)
            for (int c = 0; c < 4; ++c)
                if (c < 3 || alphaBits)
                    e[k][c] = (e[k][c] << 1) | p[k];
        ++colourBits;
        if (alphaBits)
            ++alphaBits;
    }
    uint8_t endpoint[6][4];
    for (int k = 0; k < endpoints; ++k) {
        for (int c = 0; c < 3; ++c)
            endpoint[k][c] = Expand(e[k][c], colourBits);
        endpoint[k][3] = alphaBits ? Expand(e[k][3], alphaBits) : 255;
    }

    int subsetOf[16] = {};
    for (int i = 0; i < 16; ++i) {
        if (mode.subsets == 2)
            subsetOf[i] = (TwoSubsetShapes[shape] >> i) & 1;
        else if (mode.subsets == 3)
            subsetOf[i] = int((ThreeSubsetShapes[shape] >> (2 * i)) & 3);
    }
    // An anchor's top index bit is not stored and counts as 0, so reading one bit less already
    // gives the right value.
    auto isAnchor = [&](int i) {
        if (i == 0)
            return true;
        if (mode.subsets == 2)
            return i == TwoSubsetAnchor[shape];
        if (mode.subsets == 3)
            return i == ThreeSubsetAnchor1[shape] || i == ThreeSubsetAnchor2[shape];
        return false;
    };

    int index[16], index2[16] = {};
    for (int i = 0; i < 16; ++i)
        index[i] = bits.Read(isAnchor(i) ? mode.indexBits - 1 : mode.indexBits);
    // Only texel 0 is shortened here, because both modes with a second index set have a single
    // subset.
    if (mode.indexBits2)
        for (int i = 0; i < 16; ++i)
            index2[i] = bits.Read(i == 0 ? mode.indexBits2 - 1 : mode.indexBits2);

    for (int i = 0; i < 16; ++i) {
        const uint8_t* e0 = endpoint[2 * subsetOf[i]];
        const uint8_t* e1 = endpoint[2 * subsetOf[i] + 1];
        int colourIndex = index[i], colourIndexBits = mode.indexBits;
        int alphaIndex = index[i], alphaIndexBits = mode.indexBits;
        if (mode.indexBits2) {
            // Colour from the first set, alpha from the second, unless the
            // selector swaps them.
            alphaIndex = index2[i];
            alphaIndexBits = mode.indexBits2;
            if (selector) {
                // The widths must move with the indices since they choose the weight table. In
                // mode 4 with the selector set, colour uses the 3-bit indices and alpha the 2-bit
                // ones.
                std::swap(colourIndex, alphaIndex);
                std::swap(colourIndexBits, alphaIndexBits);
            }
        }
        uint8_t* out = rgba + 4 * i;
        for (int c = 0; c < 3; ++c)
            out[c] = Interpolate(e0[c], e1[c], colourIndex, colourIndexBits);
        out[3] = Interpolate(e0[3], e1[3], alphaIndex, alphaIndexBits);
        // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It comes after
        // interpolation, so the exchanged channel has been blended with the alpha index.
        if (rotation)
            std::swap(out[3], out[rotation - 1]);
    }
}
