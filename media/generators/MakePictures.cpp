// Draws the sample pictures of Media/Pictures at build time, each on a
// transparent ground so that the tracer and the generator tools find their
// outlines in the alpha channel: a logo (a ring around a star), a lettering
// drawn with a broad pen, and the silhouette of a sitting cat.
//
// Usage: qx_make_pictures <Pictures folder>

#include "media/generators/MediaOutput.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

constexpr double Pi = 3.14159265358979323846;

QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QImage Logo()
{
    QImage image = Canvas(1024, 1024);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(512, 512);
    QPainterPath ring;
    ring.addEllipse(c, 470, 470);
    ring.addEllipse(c, 390, 390);
    QPainterPath star;
    for (int k = 0; k < 10; ++k) {
        const double a = -Pi / 2 + Pi * k / 5;
        const double r = k % 2 ? 135 : 330;
        const QPointF q(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (k == 0)
            star.moveTo(q);
        else
            star.lineTo(q);
    }
    star.closeSubpath();
    QLinearGradient gold(0, 0, 1024, 1024);
    gold.setColorAt(0, QColor(255, 214, 90));
    gold.setColorAt(1, QColor(210, 120, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawPath(ring);
    p.setBrush(QColor(200, 40, 50));
    p.drawPath(star);
    p.end();
    return image;
}

// "HELLO" in round-capped strokes of a broad pen; no font needed.
QImage Lettering()
{
    QImage image = Canvas(1600, 600);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    auto line = [&path](double x0, double y0, double x1, double y1) {
        path.moveTo(x0, y0);
        path.lineTo(x1, y1);
    };
    const double top = 130, bottom = 470, mid = 300;
    // H
    line(140, top, 140, bottom);
    line(340, top, 340, bottom);
    line(140, mid, 340, mid);
    // E
    line(450, top, 450, bottom);
    line(450, top, 640, top);
    line(450, mid, 610, mid);
    line(450, bottom, 640, bottom);
    // L L
    line(750, top, 750, bottom);
    line(750, bottom, 930, bottom);
    line(1030, top, 1030, bottom);
    line(1030, bottom, 1210, bottom);
    // O
    path.addEllipse(QPointF(1380, mid), 120, (bottom - top) / 2);
    QLinearGradient blue(0, top, 0, bottom);
    blue.setColorAt(0, QColor(60, 150, 240));
    blue.setColorAt(1, QColor(20, 60, 160));
    p.setPen(QPen(QBrush(blue), 64, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.end();
    return image;
}

QImage Silhouette()
{
    QImage image = Canvas(800, 1000);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Body and haunches, the head, the ears: one region (united, so that no
    // overlap cancels another).
    QPainterPath body, head, ears;
    body.addEllipse(QPointF(400, 700), 210, 250);
    head.addEllipse(QPointF(400, 340), 140, 125);
    ears.moveTo(285, 300);
    ears.lineTo(300, 160);
    ears.lineTo(380, 240);
    ears.closeSubpath();
    ears.moveTo(515, 300);
    ears.lineTo(500, 160);
    ears.lineTo(420, 240);
    ears.closeSubpath();
    QPainterPath cat = body.united(head).united(ears);
    // The tail curls round the front paws.
    QPainterPath tail;
    tail.moveTo(590, 850);
    tail.cubicTo(760, 820, 760, 960, 560, 950);
    tail.lineTo(330, 950);
    QPainterPathStroker stroker;
    stroker.setWidth(46);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    cat = cat.united(stroker.createStroke(tail));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 26, 34));
    p.drawPath(cat);
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    const QString folder = OutputFolder(argc, argv, "qx_make_pictures", "Pictures");
    if (folder.isEmpty())
        return 2;
    const bool ok = SavePng(Logo(), folder + "/Logo.png") && SavePng(Lettering(), folder + "/Lettering.png") &&
                    SavePng(Silhouette(), folder + "/Silhouette.png");
    if (!ok) {
        std::fprintf(stderr, "qx_make_pictures: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
