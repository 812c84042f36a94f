#pragma once
// The program's icon (icon 107): a sideways figure of eight, a track crossing
// over itself, on a blue tile. Drawn from outlines at whatever size is asked
// for, so the window, the desktop's theme icons and the scalable icon all come
// from this one drawing.

#include <QImage>
#include <QPainter>

// Draws the icon filling the square (0, 0)-(size, size) of painter.
void DrawAppIcon(QPainter& painter, double size);
// The icon as a size x size picture with a transparent surround.
QImage AppIconImage(int size);
// The pixel sizes of the desktop's hicolor theme that the icon ships in.
inline constexpr int AppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
