// Draws the textures of Media/Textures at build time: the road, tunnel and
// bob tracks of the template shows, the nine Spaghetti textures with the
// normal maps of rope, snake and wood, and the leaf of the Spaghetti leaves.
// Every picture tiles (its noise and patterns repeat at the picture's size)
// and is 512 or 1024 pixels a side. Normal maps are derived from the height
// field their texture was drawn from: red is x to the right, green y up the
// picture, blue out of the surface, each as 128 + 127 x the component. Their
// strengths are chosen so that the three maps tilt alike (a mean blue
// component near 0.86, few pixels tilted past 45 degrees): stronger, a map
// reads pink and cyan and the surface looks torn.
//
// Usage: qx_make_textures <Textures folder>

#include "media/generators/MediaOutput.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

uint32_t Hash(int x, int y, int seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

double Lattice(int x, int y, int period, int seed)
{
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return (Hash(x, y, seed) & 0xFFFFFF) / double(0xFFFFFF);
}

double Smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise in 0..1 that repeats every period cells; u, v in cells.
double Noise(double u, double v, int period, int seed)
{
    const int x = int(std::floor(u)), y = int(std::floor(v));
    const double fx = Smooth(u - x), fy = Smooth(v - y);
    const double a = Lattice(x, y, period, seed), b = Lattice(x + 1, y, period, seed);
    const double c = Lattice(x, y + 1, period, seed), d = Lattice(x + 1, y + 1, period, seed);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Fractal noise over the unit square (s, t in 0..1), tiling, in 0..1; whole
// multiples of s or t stretch it and still tile.
double Fbm(double s, double t, int cells, int octaves, int seed)
{
    double sum = 0, weight = 0, amplitude = 1;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * Noise(s * cells, t * cells, cells, seed + o);
        weight += amplitude;
        amplitude *= 0.5;
        cells *= 2;
    }
    return sum / weight;
}

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

struct Rgb
{
    double r, g, b;
};
Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Shade(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }

QRgb ToPixel(Rgb c, double alpha = 1)
{
    auto byte = [](double v) { return int(std::lround(Clamp01(v) * 255)); };
    return qRgba(byte(c.r), byte(c.g), byte(c.b), byte(alpha));
}

// A picture of size x size from a colour at every (s, t) in 0..1 (t down).
QImage Paint(int size, const std::function<Rgb(double, double)>& colour)
{
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x)
            row[x] = ToPixel(colour((x + 0.5) / size, (y + 0.5) / size));
    }
    return image;
}

// The normal map of a height field (heights in 0..1 at (s, t)); strength is
// how many pixels of rise one unit of height stands for.
QImage NormalMap(int size, const std::function<double(double, double)>& height, double strength)
{
    std::vector<double> h(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            h[size_t(y) * size + x] = height((x + 0.5) / size, (y + 0.5) / size);
    auto at = [&](int x, int y) { return h[size_t((y + size) % size) * size + size_t((x + size) % size)]; };
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const double dx = (at(x + 1, y) - at(x - 1, y)) * 0.5 * strength;
            // Rows grow down the picture; y of the normal points up it.
            const double dy = (at(x, y - 1) - at(x, y + 1)) * 0.5 * strength;
            double nx = -dx, ny = -dy, nz = 1;
            const double l = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= l;
            ny /= l;
            nz /= l;
            row[x] = qRgb(int(std::lround(128 + 127 * nx)), int(std::lround(128 + 127 * ny)),
                          int(std::lround(128 + 127 * nz)));
        }
    }
    return image;
}

double Fract(double v) { return v - std::floor(v); }

// --- The track textures of the template shows ---------------------------

// Asphalt with a solid line along each edge and a dashed centre line; the
// road runs up the picture.
QImage Road()
{
    return Paint(1024, [](double s, double t) {
        const double grain = Fbm(s, t, 64, 4, 1), spots = Fbm(s, t, 8, 3, 2);
        Rgb c = Shade({0.30, 0.30, 0.31}, 0.75 + 0.35 * grain + 0.15 * (spots - 0.5));
        const double wear = 0.75 + 0.25 * Fbm(s, t, 32, 3, 3);
        const bool edge = (s > 0.04 && s < 0.07) || (s > 0.93 && s < 0.96);
        const bool centre = std::fabs(s - 0.5) < 0.015 && Fract(t * 4) < 0.55;
        if (edge || centre)
            c = Mix(c, {0.92, 0.92, 0.88}, wear);
        if (s < 0.025 || s > 0.975)
            c = Shade({0.42, 0.40, 0.36}, 0.8 + 0.3 * grain); // the kerb
        return c;
    });
}

// Concrete tunnel lining in panels, with joints, damp streaks and a lamp
// line along the middle.
QImage Tunnel()
{
    return Paint(1024, [](double s, double t) {
        const double grain = Fbm(s, t, 32, 5, 10);
        Rgb c = Shade({0.55, 0.54, 0.50}, 0.7 + 0.45 * grain);
        const double streak = Fbm(s * 4, t, 4, 3, 11);
        c = Shade(c, 1 - 0.3 * Clamp01((streak - 0.55) * 4));
        const double u = Fract(s * 4), v = Fract(t * 4);
        if (u < 0.012 || v < 0.012)
            c = Shade(c, 0.45);
        if (std::fabs(s - 0.5) < 0.01 && Fract(t * 8) < 0.5)
            c = {1.0, 0.93, 0.72};
        return c;
    });
}

// An ice channel: bluish white, scraped along the run by the runners.
QImage Bob()
{
    return Paint(512, [](double s, double t) {
        const double frost = Fbm(s, t, 16, 5, 20);
        const double scrape = Fbm(s, t, 64, 2, 21);
        Rgb c = Mix({0.78, 0.86, 0.95}, {0.97, 0.98, 1.0}, frost);
        const double groove = std::pow(std::fabs(std::sin(Pi * 24 * s + 3 * Fbm(s, t, 4, 2, 22))), 12);
        c = Shade(c, 1 - 0.12 * groove - 0.06 * scrape);
        if (s < 0.04 || s > 0.96)
            c = Mix(c, {0.85, 0.12, 0.12}, 0.85); // the red rims
        return c;
    });
}

// --- The Spaghetti textures ------------------------------------------------

QImage Bamboo()
{
    return Paint(512, [](double s, double t) {
        const double fibre = Fbm(s * 8, t, 2, 3, 30);
        Rgb c = Mix({0.45, 0.62, 0.20}, {0.70, 0.78, 0.35}, 0.3 + 0.5 * fibre);
        const double node = Fract(t * 2);
        const double ring = std::exp(-std::pow((node - 0.5) / 0.02, 2));
        c = Mix(c, {0.38, 0.42, 0.14}, ring * 0.8);
        c = Shade(c, 1 - 0.15 * std::exp(-std::pow((node - 0.53) / 0.05, 2)));
        return c;
    });
}

QImage Danger()
{
    return Paint(512, [](double s, double t) {
        const bool black = Fract((s + t) * 4) < 0.5;
        const double dirt = Fbm(s, t, 16, 4, 40);
        Rgb c = black ? Rgb{0.08, 0.08, 0.08} : Rgb{0.98, 0.80, 0.05};
        return Shade(c, 0.85 + 0.2 * dirt);
    });
}

// Rope: three strands twisted along the length; the height field of the
// strands gives both the shading and the normal map.
double RopeHeight(double s, double t)
{
    const double strand = Fract(s * 3 + t * 3);
    const double bulge = std::sin(Pi * strand);
    const double fibres = 0.15 * std::sin(Pi * 2 * (s * 24 - t * 24)) * bulge;
    return Clamp01(0.85 * std::sqrt(bulge) + fibres + 0.05 * Fbm(s, t, 32, 2, 50));
}

QImage Rope()
{
    return Paint(512, [](double s, double t) {
        return Shade(Mix({0.55, 0.43, 0.26}, {0.86, 0.74, 0.52}, RopeHeight(s, t)), 0.7 + 0.3 * RopeHeight(s, t));
    });
}

QImage Knitting()
{
    // Rows of V-shaped stitches in red wool.
    return Paint(512, [](double s, double t) {
        const double u = Fract(s * 16), v = Fract(t * 16);
        const double side = u < 0.5 ? u * 2 : (1 - u) * 2;
        const double loop = std::sin(Pi * Fract(v + side * 0.6));
        const double fuzz = Fbm(s, t, 64, 2, 60);
        Rgb c = Mix({0.45, 0.05, 0.08}, {0.85, 0.18, 0.20}, loop);
        return Shade(c, 0.75 + 0.3 * fuzz);
    });
}

QImage Mummy()
{
    // Linen bandages wound slightly askew, with gaps and old stains.
    return Paint(512, [](double s, double t) {
        const double band = Fract(t * 8 + s * 1 + 0.08 * std::sin(2 * Pi * s));
        const double edge = std::min(band, 1 - band);
        const double weave = 0.5 + 0.5 * std::sin(2 * Pi * s * 128) * std::sin(2 * Pi * t * 128);
        Rgb c = Mix({0.72, 0.66, 0.52}, {0.92, 0.88, 0.76}, 0.6 + 0.2 * weave);
        c = Shade(c, edge < 0.05 ? 0.55 : 1.0);
        const double stain = Fbm(s, t, 8, 4, 70);
        return Mix(c, {0.55, 0.45, 0.28}, Clamp01((stain - 0.55) * 3) * 0.6);
    });
}

// Snake scales: rows of overlapping rounded scales, each a small dome.
double ScaleHeight(double s, double t, double* pattern = nullptr)
{
    const double rows = 16, columns = 16;
    const double v = t * rows;
    const int row = int(std::floor(v));
    const double u = s * columns + (row % 2 ? 0.5 : 0);
    const double du = Fract(u) - 0.5, dv = Fract(v) - 0.35;
    const double d = std::sqrt(du * du * 1.4 + dv * dv);
    if (pattern) {
        // A dark diamond every few scales along the back, on a lattice
        // turned by 45 degrees. In the turned frame a diamond of the picture
        // is a square, so the test there is the larger of the two distances.
        const double cu = Fract(s * 2 + t * 2), cv = Fract(s * 2 - t * 2);
        *pattern = std::max(std::fabs(cu - 0.5), std::fabs(cv - 0.5)) < 0.2 ? 1 : 0;
    }
    return Clamp01(1 - d * 1.6);
}

QImage Snake()
{
    return Paint(512, [](double s, double t) {
        double pattern = 0;
        const double h = ScaleHeight(s, t, &pattern);
        Rgb c = pattern > 0 ? Rgb{0.20, 0.16, 0.08} : Rgb{0.45, 0.55, 0.18};
        return Shade(c, 0.55 + 0.55 * h);
    });
}

QImage Stem()
{
    // A green stem with fibres along its length.
    return Paint(512, [](double s, double t) {
        const double fibre = Fbm(s * 8, t, 8, 3, 80);
        const double vein = std::pow(std::fabs(std::sin(Pi * 12 * s)), 30);
        Rgb c = Mix({0.20, 0.45, 0.12}, {0.45, 0.70, 0.25}, fibre);
        return Mix(c, {0.65, 0.80, 0.40}, vein * 0.5);
    });
}

QImage Stripes()
{
    // Candy stripes: red and white, slanted, with a thin gold line between.
    return Paint(512, [](double s, double t) {
        const double v = Fract((s + t * 2) * 4);
        if (v < 0.45)
            return Rgb{0.85, 0.08, 0.12};
        if (v < 0.5 || v > 0.95)
            return Rgb{0.95, 0.75, 0.25};
        return Rgb{0.97, 0.96, 0.94};
    });
}

// Wood: annual rings bent by noise, running along the picture.
double WoodHeight(double s, double t)
{
    const double warp = Fbm(s, t, 4, 4, 90);
    const double rings = Fract(s * 12 + warp * 2.5);
    return Clamp01(0.6 * std::pow(rings, 3) + 0.4 * Fbm(s, t, 64, 2, 91) * 0.5);
}

QImage Wood()
{
    return Paint(512, [](double s, double t) {
        return Mix({0.62, 0.40, 0.20}, {0.36, 0.20, 0.09}, WoodHeight(s, t) * 1.4);
    });
}

// A leaf on a transparent ground: blade, midrib and side veins, its stalk
// at the bottom.
QImage Leaf()
{
    const int size = 512;
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath blade;
    blade.moveTo(256, 470);
    blade.cubicTo(60, 380, 90, 130, 256, 30);
    blade.cubicTo(422, 130, 452, 380, 256, 470);
    QLinearGradient green(120, 60, 400, 460);
    green.setColorAt(0, QColor(120, 175, 60));
    green.setColorAt(1, QColor(55, 110, 30));
    p.setPen(QPen(QColor(45, 85, 25), 4));
    p.setBrush(green);
    p.drawPath(blade);
    p.setPen(QPen(QColor(170, 200, 110), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(256, 505), QPointF(256, 60));
    p.setPen(QPen(QColor(150, 185, 95), 3, Qt::SolidLine, Qt::RoundCap));
    for (int k = 0; k < 7; ++k) {
        const double y = 420 - k * 52;
        const double reach = 120 - std::fabs(k - 3) * 18;
        p.drawLine(QPointF(256, y), QPointF(256 - reach, y - 55));
        p.drawLine(QPointF(256, y), QPointF(256 + reach, y - 55));
    }
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    const QString folder = OutputFolder(argc, argv, "qx_make_textures", "Textures");
    if (folder.isEmpty())
        return 2;
    struct Texture
    {
        const char* name;
        std::function<QImage()> draw;
    };
    const Texture textures[] = {
        {"Road.png", Road},
        {"Tunnel.png", Tunnel},
        {"Bob.png", Bob},
        {"Bamboo.png", Bamboo},
        {"Danger.png", Danger},
        {"Rope.png", Rope},
        {"Rope_Normalmap.png", [] { return NormalMap(512, RopeHeight, 18); }},
        {"Knitting.png", Knitting},
        {"Mummy.png", Mummy},
        {"Snake.png", Snake},
        {"Snake_Normalmap.png", [] { return NormalMap(512, [](double s, double t) { return ScaleHeight(s, t); }, 11); }},
        {"Stem.png", Stem},
        {"Stripes.png", Stripes},
        {"Wood.png", Wood},
        {"Wood_Normalmap.png", [] { return NormalMap(512, WoodHeight, 25); }},
        {"Leaf.png", Leaf},
    };
    bool ok = true;
    for (const Texture& t : textures)
        if (!SavePng(t.draw(), folder + "/" + t.name)) {
            std::fprintf(stderr, "qx_make_textures: cannot write %s\n", t.name);
            ok = false;
        }
    return ok ? 0 : 1;
}
