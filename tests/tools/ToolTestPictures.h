#pragma once
// Shape pictures made in the tests of the generator tools.

#include "common/QtText.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <string>

// A transparent w x h PNG with the pixels for which opaque(x, y) holds set
// to opaque white.
inline MString WritePicture(const std::string& name, int w, int h, const std::function<bool(int, int)>& opaque)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (opaque(x, y))
                image.setPixel(x, y, 0xFFFFFFFFu);
    const std::string path = TestTempFolder() + "/" + name + ".png";
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return FromQString(QString::fromStdString(path));
}
