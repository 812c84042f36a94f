// The program's icon: drawn at every size the desktop's theme asks for, a
// tile with the track on it, and the main window carries it.

#include "resources/AppIcon.h"
#include "resources/Resources.h"
#include "shell/WApp.h"
#include "shell/WMainWindow.h"

#include <gtest/gtest.h>

#include <QIcon>

namespace {

TEST(AppIcon, EveryThemeSizeIsATileWithTheTrackOnIt)
{
    for (int size : AppIconSizes) {
        const QImage icon = AppIconImage(size);
        ASSERT_EQ(icon.size(), QSize(size, size));
        // Rounded corners: the very corner is clear, the middle of an edge is not.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2 - size / 3)), 255) << size;
        // The track's orange is there, on the blue tile.
        int orange = 0, blue = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QColor c = icon.pixelColor(x, y);
                if (c.alpha() == 255 && c.red() > 200 && c.green() > 130 && c.blue() < 110)
                    ++orange;
                else if (c.alpha() == 255 && c.blue() > c.red() + 30)
                    ++blue;
            }
        EXPECT_GT(orange, size * size / 20) << size;
        EXPECT_GT(blue, size * size / 3) << size;
    }
}

TEST(AppIcon, MainWindowCarriesItAtEveryThemeSize)
{
    ASSERT_TRUE(StartUp({QStringLiteral("quandorexis")}));
    ASSERT_NE(MainWindow, nullptr);
    const QList<QSize> sizes = MainWindow->windowIcon().availableSizes();
    for (int size : AppIconSizes)
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    ShutDown();
}

} // namespace
