// Draws the program's icon into a hicolor theme tree: <folder>/<N>x<N>/apps/
// <name>.png for each theme size and <folder>/scalable/apps/<name>.svg, all
// from the drawing the running window uses. Run at build time.

#include "resources/AppIcon.h"

#include <QDir>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: qx_make_icon <hicolor folder> <icon name>\n", stderr);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int size : AppIconSizes) {
        const QString folder = root + QStringLiteral("/%1x%1/apps").arg(size);
        if (!QDir().mkpath(folder) || !AppIconImage(size).save(folder + '/' + name + ".png", "PNG")) {
            std::fprintf(stderr, "qx_make_icon: cannot write the %d px icon into %s\n", size, qPrintable(folder));
            return 1;
        }
    }

    const QString scalable = root + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(scalable)) {
        std::fprintf(stderr, "qx_make_icon: cannot make %s\n", qPrintable(scalable));
        return 1;
    }
    // The scalable icon is drawn at the largest theme size; its outlines
    // hold at any other.
    const int size = AppIconSizes[std::size(AppIconSizes) - 1];
    QSvgGenerator svg;
    svg.setFileName(scalable + '/' + name + ".svg");
    svg.setSize(QSize(size, size));
    svg.setViewBox(QRect(0, 0, size, size));
    svg.setTitle(QStringLiteral("Quandorexis"));
    QPainter painter;
    if (!painter.begin(&svg)) {
        std::fprintf(stderr, "qx_make_icon: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    DrawAppIcon(painter, size);
    return painter.end() ? 0 : 1;
}
