#pragma once
// Pictures made in code for the tracer's tests, and the even-odd pixel
// count of a set of traced polygons.

#include "common/pictures/MImage.h"
#include "common/tracing/MTracer.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace tracetest {

// A Bgra8 picture whose pixel (x, y) is opaque white where opaque(x, y) holds
// and transparent elsewhere.
inline MImage MaskPicture(int w, int h, const std::function<bool(int, int)>& opaque, uint8_t on = 255,
                          uint8_t off = 0)
{
    MImage p(uint32_t(w), uint32_t(h), MPixelType::Bgra8);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = p.PixelAddress(0, y);
        for (int x = 0; x < w; ++x) {
            uint8_t* px = row + 4 * x;
            px[0] = px[1] = px[2] = 255;
            px[3] = opaque(x, y) ? on : off;
        }
    }
    return p;
}

// A Bgra8 picture from a QImage drawn with QPainter.
inline MImage FromQImage(const QImage& source)
{
    QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    MImage p(uint32_t(argb.width()), uint32_t(argb.height()), MPixelType::Bgra8);
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(p.PixelAddress(0, y), argb.constScanLine(y), size_t(argb.width()) * 4);
    return p;
}

// Bold antialiased text, w x h: curved outlines with holes and islands.
inline MImage Letters(int w = 900, int h = 320, int pixels = 240, const char* text = "Qx&8")
{
    QImage drawn(w, h, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(drawn.rect(), Qt::AlignCenter, QString::fromUtf8(text));
    painter.end();
    return FromQImage(drawn);
}

inline bool InDisc(int x, int y, double cx, double cy, double r)
{
    double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
    return dx * dx + dy * dy < r * r;
}

struct Ring
{
    std::vector<double> x, y;
};

// Pixels of a w x h grid whose centres lie inside an odd number of rings,
// row by row (1 inside).
inline std::vector<unsigned char> EvenOddMask(const std::vector<Ring>& rings, int w, int h)
{
    std::vector<unsigned char> inside(size_t(w) * size_t(h), 0);
    std::vector<double> xs;
    for (int row = 0; row < h; ++row) {
        const double yc = row + 0.5;
        xs.clear();
        for (const Ring& r : rings) {
            const size_t n = r.x.size();
            for (size_t k = 0; k < n; ++k) {
                double x0 = r.x[k], y0 = r.y[k], x1 = r.x[(k + 1) % n], y1 = r.y[(k + 1) % n];
                if ((y0 <= yc) != (y1 <= yc))
                    xs.push_back(x0 + (yc - y0) * (x1 - x0) / (y1 - y0));
            }
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            int a = std::max(0, int(std::ceil(xs[k] - 0.5)));
            int b = std::min(w, int(std::ceil(xs[k + 1] - 0.5)));
            for (int x = a; x < b; ++x)
                inside[size_t(row) * w + x] ^= 1;
        }
    }
    return inside;
}

inline long EvenOddPixels(const std::vector<Ring>& rings, int w, int h)
{
    long count = 0;
    for (unsigned char c : EvenOddMask(rings, w, h))
        count += c;
    return count;
}

inline std::vector<Ring> Rings(const MTracer& t)
{
    std::vector<Ring> rings;
    for (int k = 0; k < t.polygonCount; ++k) {
        const MTracePolygon* p = t.polygons[k].get();
        if (!p)
            continue;
        Ring r;
        for (int i = 0; i < p->pointCount; ++i) {
            r.x.push_back(p->points[i].x);
            r.y.push_back(p->points[i].y);
        }
        rings.push_back(r);
    }
    return rings;
}

inline int PresentPolygons(const MTracer& t)
{
    int n = 0;
    for (int k = 0; k < t.polygonCount; ++k)
        n += t.polygons[k] ? 1 : 0;
    return n;
}

inline long SetCells(const MTracer& t)
{
    long n = 0;
    for (unsigned char c : t.mask)
        n += c;
    return n;
}

// Twice the signed area of a polygon (y down).
inline long SignedArea2(const MTracePolygon& p)
{
    long a = 0;
    for (int i = 0; i < p.pointCount; ++i) {
        const MTracePoint& u = p.points[i];
        const MTracePoint& v = p.points[(i + 1) % p.pointCount];
        a += long(u.x) * v.y - long(v.x) * u.y;
    }
    return a;
}

} // namespace tracetest
