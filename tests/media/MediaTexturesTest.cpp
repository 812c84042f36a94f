// The textures and sample pictures of the Media folder, read through the
// program's own picture loader: the sizes they are made at, pictures that
// tile, normal maps that face out, tilt gently and follow their textures,
// the snake's diamonds, and the pictures with transparency that the tracer
// and the generator tools work on. And every texture a show can name is
// there.

#include "common/pictures/MImage.h"
#include "common/tracing/MTracer.h"
#include "tests/support/FakePlatform.h"
#include "tools/WArrowsGenerator.h"
#include "tools/WPathBitmap.h"
#include "tools/WSpaghettiGenerator.h"
#include "tools/WSpaghettiShow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

MImage Load(const std::string& relative)
{
    return MImage(MString::FromUtf8(BinaryPath(relative)));
}

MColour At(const MImage& picture, int x, int y)
{
    return MImage::PixelToColour(picture.PixelAddress(x, y), picture.Type());
}

int Red(MColour c) { return c.r; }
int Green(MColour c) { return c.g; }
int Blue(MColour c) { return c.b; }
int Alpha(MColour c) { return c.a; }

double Difference(MColour a, MColour b)
{
    return (std::abs(Red(a) - Red(b)) + std::abs(Green(a) - Green(b)) + std::abs(Blue(a) - Blue(b))) / 3.0;
}

// The mean difference between the pixels of two columns (or rows).
double EdgeDifference(const MImage& p, bool columns, int a, int b)
{
    const int n = int(columns ? p.Height() : p.Width());
    double sum = 0;
    for (int k = 0; k < n; ++k)
        sum += columns ? Difference(At(p, a, k), At(p, b, k)) : Difference(At(p, k, a), At(p, k, b));
    return sum / n;
}

struct TextureCase
{
    const char* name;
    uint32_t size;
    bool normalMap;
};

const TextureCase Textures[] = {
    {"Road.png", 1024, false},       {"Tunnel.png", 1024, false},       {"Bob.png", 512, false},
    {"Bamboo.png", 512, false},      {"Danger.png", 512, false},        {"Rope.png", 512, false},
    {"Rope_Normalmap.png", 512, true}, {"Knitting.png", 512, false},    {"Mummy.png", 512, false},
    {"Snake.png", 512, false},       {"Snake_Normalmap.png", 512, true}, {"Stem.png", 512, false},
    {"Stripes.png", 512, false},     {"Wood.png", 512, false},          {"Wood_Normalmap.png", 512, true},
};

TEST(MediaTexturesTest, TexturesLoadAtTheirSizeAndTile)
{
    for (const TextureCase& c : Textures) {
        SCOPED_TRACE(c.name);
        const MImage p = Load(std::string("Media/Textures/") + c.name);
        ASSERT_TRUE(p.IsValid());
        EXPECT_EQ(p.Width(), c.size);
        EXPECT_EQ(p.Height(), c.size);
        // Across the seam the picture goes on as it does between neighbouring
        // pixels inside it.
        const int last = int(c.size) - 1, half = int(c.size) / 2;
        for (bool columns : {true, false}) {
            const double seam = EdgeDifference(p, columns, last, 0);
            const double inside = EdgeDifference(p, columns, half - 1, half);
            EXPECT_LE(seam, 2 * inside + 3) << (columns ? "left and right" : "top and bottom");
        }
        if (c.normalMap) {
            // The normals of a surface seen from outside: blue above the
            // middle everywhere.
            for (int y = 0; y < int(c.size); y += 3)
                for (int x = 0; x < int(c.size); x += 3)
                    ASSERT_GT(Blue(At(p, x, y)), 128) << x << ", " << y;
        }
    }
}

TEST(MediaTexturesTest, NormalMapsTiltAsGentlyAsTheWoodMap)
{
    // The blue component decoded (1 faces straight out) and the share of
    // pixels whose normal leans more than 45 degrees: the wood map, which
    // reads as the usual blue-violet, has 0.85 and 13%; a map much stronger
    // than that reads pink and cyan.
    for (const char* name : {"Rope_Normalmap.png", "Snake_Normalmap.png", "Wood_Normalmap.png"}) {
        SCOPED_TRACE(name);
        const MImage p = Load(std::string("Media/Textures/") + name);
        ASSERT_TRUE(p.IsValid());
        double blue = 0;
        int tilted = 0;
        for (int y = 0; y < int(p.Height()); ++y)
            for (int x = 0; x < int(p.Width()); ++x) {
                const MColour c = At(p, x, y);
                const double nx = (Red(c) - 128) / 127.0, ny = (Green(c) - 128) / 127.0, nz = (Blue(c) - 128) / 127.0;
                blue += nz;
                tilted += nz < std::sqrt(0.5 * (nx * nx + ny * ny + nz * nz));
            }
        const double pixels = double(p.Width()) * p.Height();
        EXPECT_GT(blue / pixels, 0.83);
        EXPECT_LT(tilted / pixels, 0.15);
    }
}

TEST(MediaTexturesTest, EachNormalMapFollowsTheReliefOfItsTexture)
{
    // Where the texture gets brighter to the right, its surface rises (rope
    // and snake are lit on their tops) or falls (the wood's rings are dark):
    // the map's x component must lean the matching way, pixel for pixel.
    struct Case
    {
        const char* texture;
        const char* map;
        int brighterUp; // +1 when higher parts are drawn brighter
    };
    const Case cases[] = {{"Rope.png", "Rope_Normalmap.png", +1},
                          {"Snake.png", "Snake_Normalmap.png", +1},
                          {"Wood.png", "Wood_Normalmap.png", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const MImage texture = Load(std::string("Media/Textures/") + c.texture);
        const MImage map = Load(std::string("Media/Textures/") + c.map);
        ASSERT_TRUE(texture.IsValid() && map.IsValid());
        ASSERT_EQ(texture.Width(), map.Width());
        const int size = int(map.Width());
        auto brightness = [&](int x, int y) {
            const MColour p = At(texture, (x + size) % size, y);
            return double(Red(p) + Green(p) + Blue(p));
        };
        // The correlation of the texture's brightness slope with the
        // surface's rise to the right (the normal leans left as it rises).
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
        for (int y = 0; y < size; y += 2)
            for (int x = 0; x < size; x += 2) {
                const double a = brightness(x + 1, y) - brightness(x - 1, y);
                const double b = -(Red(At(map, x, y)) - 128.0);
                sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b, n += 1;
            }
        const double correlation = (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
        EXPECT_GT(c.brighterUp * correlation, 0.5);
    }
}

TEST(MediaTexturesTest, TheSnakeTextureDrawsDiamonds)
{
    // The dark cells of the pattern, and how much of them a shifted copy
    // still covers. A diamond's edges run diagonally, so it overlaps a copy
    // shifted along a diagonal more than one shifted as far along an axis;
    // for squares standing on their sides it is the other way round.
    const MImage p = Load("Media/Textures/Snake.png");
    ASSERT_TRUE(p.IsValid());
    const int size = int(p.Width());
    std::vector<char> dark(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            dark[size_t(y) * size + x] = Green(At(p, x, y)) < 60;
    auto overlap = [&](int dx, int dy) {
        long n = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                n += dark[size_t(y) * size + x] && dark[size_t((y + dy + size) % size) * size + (x + dx + size) % size];
        return double(n);
    };
    const double cells = overlap(0, 0);
    ASSERT_GT(cells, 0.05 * size * size) << "a pattern of dark cells";
    EXPECT_LT(cells, 0.4 * size * size);
    // 22 along both axes is a shift of 31.1, a little longer than 30.
    const double axes = overlap(30, 0) + overlap(0, 30);
    const double diagonals = overlap(22, 22) + overlap(22, -22);
    EXPECT_GT(diagonals, 1.05 * axes);
}

TEST(MediaTexturesTest, PicturesWithTransparencyTraceIntoOutlines)
{
    struct Case
    {
        const char* path;
        int32_t fewestOutlines;
    };
    // The logo is a ring around a star (three outlines), the lettering five
    // letters, one with a hole; the cat and the leaf one shape each.
    const Case cases[] = {{"Media/Pictures/Logo.png", 3},
                          {"Media/Pictures/Lettering.png", 6},
                          {"Media/Pictures/Silhouette.png", 1},
                          {"Media/Textures/Leaf.png", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        MImage p = Load(c.path);
        ASSERT_TRUE(p.IsValid());
        ASSERT_TRUE(MImage::HasAlpha(p.Type()));
        EXPECT_EQ(Alpha(At(p, 0, 0)), 0) << "a transparent ground";
        EXPECT_EQ(Alpha(At(p, int(p.Width()) - 1, int(p.Height()) - 1)), 0);
        MTracer tracer;
        ASSERT_TRUE(tracer.LoadImage(p));
        EXPECT_FALSE(tracer.allTransparent);
        EXPECT_FALSE(tracer.allOpaque);
        tracer.Trace();
        int32_t outlines = 0;
        for (int32_t i = 0; i < tracer.polygonCount; ++i)
            outlines += tracer.polygons[i] != nullptr;
        EXPECT_GE(outlines, c.fewestOutlines);
        EXPECT_LE(outlines, c.fewestOutlines + 2) << "no specks";
    }
}

TEST(MediaTexturesTest, TheToolsGenerateOnTheSamplePictures)
{
    // Each sample picture as the tools' shape picture, fitted into a canvas
    // as the dialogs do, with their default parameters.
    for (const char* name : {"Logo.png", "Lettering.png", "Silhouette.png"}) {
        SCOPED_TRACE(name);
        WPathBitmap shape;
        ASSERT_TRUE(shape.Load(MString::FromUtf8(BinaryPath(std::string("Media/Pictures/") + name)),
                               MRect{0, 0, 600, 600}, 0.8f));
        EXPECT_GT(shape.sampleCount, 100);

        MVector<WArrow> arrows;
        int32_t arrowCount = 0;
        ASSERT_TRUE(GenerateArrows(WArrowsParameters(), &shape, 12345, WArrowsRunHooks(), arrows, arrowCount));
        EXPECT_GE(arrowCount, WArrowsParameters().Strings / 2) << "arrows find room along the outline";

        WSpaghettiParameters spaghetti;
        MVector<WSpaghettiCurve> curves;
        int32_t curveCount = 0;
        ASSERT_TRUE(GenerateSpaghetti(spaghetti, &shape, 12345, WSpaghettiRunHooks(), curves, curveCount));
        EXPECT_GE(curveCount, 1) << "strings cross the shape";
    }
}

TEST(MediaTexturesTest, TheSpaghettiShowNamesOnlyTexturesThatShip)
{
    std::string folder = BinaryPath("");
    folder.pop_back();
    FakePlatform::Get().programFolder = MString::FromUtf8(folder);
    static const std::regex quoted("\"([^\"]*)\"");
    int named = 0;
    for (int32_t texture = 0; texture <= 9; ++texture)
        for (int32_t animation : {0, 4}) {
            const std::string text =
                SpaghettiShowText(u"/tmp/x.eps", u"", texture, 1, 1.0f, 2, animation).ToUtf8();
            ASSERT_FALSE(text.empty());
            for (std::sregex_iterator m(text.begin(), text.end(), quoted), end; m != end; ++m) {
                const std::string path = (*m)[1];
                if (path.compare(0, folder.size(), folder) != 0)
                    continue;
                ++named;
                EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
                // Each texture is a picture our loader reads.
                EXPECT_TRUE(MImage(MString::FromUtf8(path)).IsValid()) << path;
            }
        }
    EXPECT_EQ(named, 9 + 3 + 20) << "nine textures, three normal maps, the leaf in every show";
}

} // namespace
