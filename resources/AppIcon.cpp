#include "resources/AppIcon.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <array>

namespace {

// The drawing is made on a 32-unit grid, the size the icon was first drawn at.
constexpr double Grid = 32.0;

const QColor TileTop(0x3A, 0x62, 0x8A);
const QColor TileBottom(0x26, 0x44, 0x62);
const QColor TileEdge(0x1E, 0x2A, 0x3A);
const QColor Track(0xF2, 0xB0, 0x35);
const QColor TrackEdge(0x8A, 0x5A, 0x10);
const QColor Marker(0xFF, 0xFF, 0xFF);

struct Cubic
{
    QPointF p0, c1, c2, p1;
};

// The figure of eight as eight cubics, starting where it crosses itself and
// heading up into the larger right lobe; the crossing is smooth both ways.
const std::array<Cubic, 8> Eight = {{
    {{15.5, 17}, {17.5, 13}, {18.5, 7.5}, {21.5, 7.5}},
    {{21.5, 7.5}, {24.5, 7.5}, {26, 12}, {26, 17}},
    {{26, 17}, {26, 22}, {24.5, 26.5}, {21.5, 26.5}},
    {{21.5, 26.5}, {18.5, 26.5}, {17.5, 21}, {15.5, 17}},
    {{15.5, 17}, {13.5, 13}, {12, 11.5}, {9.5, 11.5}},
    {{9.5, 11.5}, {7.5, 11.5}, {6, 14}, {6, 17}},
    {{6, 17}, {6, 20}, {7.5, 22.5}, {9.5, 22.5}},
    {{9.5, 22.5}, {12, 22.5}, {13.5, 21}, {15.5, 17}},
}};

QPointF Mix(QPointF a, QPointF b, double t)
{
    return a + (b - a) * t;
}

// The part of a cubic between parameters t0 and t1 (de Casteljau, twice).
Cubic Part(const Cubic& c, double t0, double t1)
{
    auto splitAfter = [](const Cubic& k, double t) {
        QPointF a = Mix(k.p0, k.c1, t), b = Mix(k.c1, k.c2, t), d = Mix(k.c2, k.p1, t);
        QPointF e = Mix(a, b, t), f = Mix(b, d, t);
        return Cubic{Mix(e, f, t), f, d, k.p1};
    };
    auto splitBefore = [](const Cubic& k, double t) {
        QPointF a = Mix(k.p0, k.c1, t), b = Mix(k.c1, k.c2, t), d = Mix(k.c2, k.p1, t);
        QPointF e = Mix(a, b, t), f = Mix(b, d, t);
        return Cubic{k.p0, a, e, Mix(e, f, t)};
    };
    Cubic tail = splitAfter(c, t0);
    return splitBefore(tail, (t1 - t0) / (1.0 - t0));
}

QPainterPath PathOf(const Cubic* first, const Cubic* last, double scale)
{
    QPainterPath path(first->p0 * scale);
    for (const Cubic* c = first; c != last; ++c)
        path.cubicTo(c->c1 * scale, c->c2 * scale, c->p1 * scale);
    return path;
}

QPen Stroke(const QColor& colour, double width, Qt::PenCapStyle cap)
{
    return QPen(colour, width, Qt::SolidLine, cap, Qt::RoundJoin);
}

} // namespace

void DrawAppIcon(QPainter& painter, double size)
{
    const double s = size / Grid;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    // The tile: rounded, lit from above, with a dark rim.
    const double rim = std::max(1.0, size / 32.0);
    QRectF tile(rim / 2, rim / 2, size - rim, size - rim);
    QLinearGradient light(0, 0, 0, size);
    light.setColorAt(0, TileTop);
    light.setColorAt(1, TileBottom);
    painter.setPen(QPen(TileEdge, rim));
    painter.setBrush(light);
    painter.drawRoundedRect(tile, size * 0.16, size * 0.16);

    // The track: a dark edge under the bright band.
    const double width = std::max(1.6, 2.7 * s);
    const double edge = size >= 32 ? std::max(1.0, 0.5 * s) : 0.0;
    QPainterPath eight = PathOf(Eight.data(), Eight.data() + Eight.size(), s);
    eight.closeSubpath();
    painter.setBrush(Qt::NoBrush);
    if (edge > 0) {
        painter.setPen(Stroke(TrackEdge, width + 2 * edge, Qt::RoundCap));
        painter.drawPath(eight);
    }
    painter.setPen(Stroke(Track, width, Qt::RoundCap));
    painter.drawPath(eight);

    // Where it crosses, the strand rising into the right lobe passes over the
    // other one: the tile shows through a gap on either side of it.
    // The gap is cut along the middle of that strand; its dark edge and then
    // the band are laid back over a little more of it each, so every cut end
    // lands on the colour it is drawn over.
    if (size >= 22) {
        auto strand = [&](double reach) {
            const std::array<Cubic, 2> over = {Part(Eight[7], 1.0 - reach, 1.0), Part(Eight[0], 0.0, reach)};
            return PathOf(over.data(), over.data() + over.size(), s);
        };
        QColor behind = QColor::fromRgbF((TileTop.redF() + TileBottom.redF()) / 2,
                                         (TileTop.greenF() + TileBottom.greenF()) / 2,
                                         (TileTop.blueF() + TileBottom.blueF()) / 2);
        painter.setPen(Stroke(behind, width + 2 * edge + 2.2 * s, Qt::FlatCap));
        painter.drawPath(strand(0.6));
        if (edge > 0) {
            painter.setPen(Stroke(TrackEdge, width + 2 * edge, Qt::FlatCap));
            painter.drawPath(strand(0.7));
        }
        painter.setPen(Stroke(Track, width, Qt::FlatCap));
        painter.drawPath(strand(0.8));
    }

    // At sizes with room for it, the point at the right with its two handles,
    // as the sketch shows a selected point.
    if (size >= 48) {
        const QPointF point = Eight[1].p1 * s, in = Eight[1].c2 * s, out = Eight[2].c1 * s;
        painter.setPen(Stroke(Marker, std::max(1.0, 0.35 * s), Qt::RoundCap));
        painter.drawLine(in, out);
        painter.setBrush(Marker);
        painter.drawEllipse(in, 0.7 * s, 0.7 * s);
        painter.drawEllipse(out, 0.7 * s, 0.7 * s);
        painter.drawRect(QRectF(point - QPointF(1.1 * s, 1.1 * s), QSizeF(2.2 * s, 2.2 * s)));
    }
    painter.restore();
}

QImage AppIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DrawAppIcon(painter, size);
    painter.end();
    return image;
}
