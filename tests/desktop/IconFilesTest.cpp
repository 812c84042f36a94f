// The icon files the build drew for the desktop's theme: each PNG is the
// window's icon at its size, and the scalable SVG draws the same picture.

#include "resources/AppIcon.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdlib>

namespace {

const std::string IconFolder = "desktop/hicolor";
const std::string IconName = "com.tamberlind.quandorexis";

// The mean difference of two pictures of one size, over all channels, 0..255.
double MeanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * x.width() * x.height());
}

TEST(IconFiles, EachThemePngIsTheWindowIconAtItsSize)
{
    for (int size : AppIconSizes) {
        const std::string path = BinaryPath(IconFolder + "/" + std::to_string(size) + "x" + std::to_string(size) +
                                            "/apps/" + IconName + ".png");
        const QImage file(QString::fromStdString(path));
        ASSERT_FALSE(file.isNull()) << path;
        ASSERT_EQ(file.size(), QSize(size, size)) << path;
        EXPECT_LT(MeanDifference(file, AppIconImage(size)), 0.5) << path;
    }
}

TEST(IconFiles, ScalableIconDrawsThePictureAtAnySize)
{
    const std::string path = BinaryPath(IconFolder + "/scalable/apps/" + IconName + ".svg");
    QSvgRenderer svg(QString::fromStdString(path));
    ASSERT_TRUE(svg.isValid()) << path;
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 256, 256));
    for (int size : {256, 512}) {
        QImage drawn(size, size, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        svg.render(&painter);
        painter.end();
        // Everything in the drawing scales with the size from 32 px up, so
        // the SVG at any such size is the drawing made at that size.
        EXPECT_LT(MeanDifference(drawn, AppIconImage(size)), 0.5)
            << size;
    }
}

} // namespace
