// Draws the About box's skin, Media/Skins/About.png: a pale sky with a ride's
// track sweeping across its lower half, quiet enough for the dark title and
// body text drawn over its upper right. Run at build time; the only argument
// is the file to write.

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <cstdio>

namespace {

constexpr int Width = 680;
constexpr int Height = 420;

// The track's centre line: one sweep with a hill and a loop-like dip.
QPainterPath TrackPath(double lift)
{
    QPainterPath path(QPointF(-40, 360 - lift));
    path.cubicTo(QPointF(90, 380 - lift), QPointF(150, 200 - lift), QPointF(250, 250 - lift));
    path.cubicTo(QPointF(350, 300 - lift), QPointF(330, 395 - lift), QPointF(450, 370 - lift));
    path.cubicTo(QPointF(560, 345 - lift), QPointF(620, 290 - lift), QPointF(720, 300 - lift));
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: qx_make_about_skin <About.png>\n", stderr);
        return 2;
    }
    QImage image(Width, Height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);

    QLinearGradient sky(0, 0, 0, Height);
    sky.setColorAt(0.0, QColor(255, 255, 255));
    sky.setColorAt(0.55, QColor(236, 242, 248));
    sky.setColorAt(1.0, QColor(214, 226, 238));
    painter.fillRect(image.rect(), sky);

    // Far hills.
    QPainterPath hills(QPointF(0, Height));
    hills.lineTo(0, 330);
    hills.cubicTo(QPointF(160, 290), QPointF(260, 340), QPointF(400, 315));
    hills.cubicTo(QPointF(520, 295), QPointF(600, 320), QPointF(Width, 305));
    hills.lineTo(Width, Height);
    hills.closeSubpath();
    painter.fillPath(hills, QColor(200, 216, 228));

    // Supports under the track, then the two rails and the ties between them.
    const QPainterPath rail = TrackPath(0);
    painter.setPen(QPen(QColor(170, 186, 200), 2.0));
    for (int i = 1; i < 24; ++i) {
        const QPointF p = rail.pointAtPercent(i / 24.0);
        painter.drawLine(p, QPointF(p.x(), Height));
    }
    const QPainterPath upper = TrackPath(10);
    QPen tie(QColor(120, 138, 156), 2.0);
    painter.setPen(tie);
    for (int i = 0; i <= 80; ++i) {
        const double t = i / 80.0;
        painter.drawLine(rail.pointAtPercent(t), upper.pointAtPercent(t));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 153, 238), 4.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(upper);
    painter.setPen(QPen(QColor(255, 21, 125), 4.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(rail);
    painter.end();

    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
