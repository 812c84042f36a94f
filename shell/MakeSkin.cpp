// Draws the Mode window's skin at build time: 192 x 64 pixels, three 64 x 64
// cells side by side (draw freehand, edit sketch, edit roll), white drawing
// on black. The window reads only the red channel: black is the button face,
// white the full ink.
//
// Usage: qx_make_skin <output.png>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

void DrawFreehandCell(QPainter& p)
{
    // A pencil over the wavy stroke it just drew.
    QPainterPath stroke;
    stroke.moveTo(6, 50);
    stroke.cubicTo(14, 34, 22, 62, 32, 46);
    stroke.cubicTo(38, 37, 42, 44, 46, 40);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(stroke);

    QPolygonF pencil;
    pencil << QPointF(44, 38) << QPointF(50, 26) << QPointF(58, 8) << QPointF(62, 12) << QPointF(54, 30);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(pencil);
    p.drawLine(QPointF(50, 26), QPointF(54, 30));
}

void DrawEditSketchCell(QPainter& p)
{
    // A curve between two points, one point showing its two handles.
    const QPointF a(8, 52), b(56, 20), handleIn(20, 8), handleOut(44, 58);
    QPainterPath curve;
    curve.moveTo(a);
    curve.cubicTo(QPointF(8, 24), QPointF(32, 32), QPointF(32, 32));
    curve.cubicTo(QPointF(40, 34), QPointF(48, 20), b);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);

    p.setPen(QPen(Qt::white, 1.5));
    p.drawLine(QPointF(32, 32), handleIn);
    p.drawLine(QPointF(32, 32), handleOut);
    p.setBrush(Qt::white);
    p.drawEllipse(handleIn, 3.5, 3.5);
    p.drawEllipse(handleOut, 3.5, 3.5);
    for (QPointF c : {a, b, QPointF(32, 32)})
        p.drawRect(QRectF(c.x() - 4, c.y() - 4, 8, 8));
}

void DrawEditRollCell(QPainter& p)
{
    // A track seen along its path, tilted, with the arrow of the roll.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(14, 42), QPointF(50, 26));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(14, 42), 4, 4);
    p.drawEllipse(QPointF(50, 26), 4, 4);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring(8, 8, 48, 48);
    p.drawArc(ring, 30 * 16, 120 * 16);
    QPolygonF head;
    head << QPointF(16, 12) << QPointF(10, 22) << QPointF(22, 20);
    p.setBrush(Qt::white);
    p.drawPolygon(head);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: qx_make_skin <output.png>\n", stderr);
        return 2;
    }
    QImage skin(192, 64, QImage::Format_RGB32);
    skin.fill(Qt::black);
    {
        QPainter p(&skin);
        p.setRenderHint(QPainter::Antialiasing);
        DrawFreehandCell(p);
        p.translate(64, 0);
        DrawEditSketchCell(p);
        p.translate(64, 0);
        DrawEditRollCell(p);
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!skin.save(path, "PNG")) {
        std::fprintf(stderr, "qx_make_skin: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
