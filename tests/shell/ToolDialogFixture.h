#pragma once
// What the generator tools' dialog tests share: pumping events until a
// condition holds, a disc picture to load, and a fixture that opens the
// tool's dialog offscreen and drives its controls.

#include "common/MString.h"
#include "common/widgets/DialogHelpers.h"
#include "sketch/WSettings.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace tool_dialog_test {

inline bool PumpUntil(const std::function<bool()>& done)
{
    using namespace std::chrono_literals;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

inline MString M(const std::string& s)
{
    return MString::FromUtf8(s);
}

inline std::string U8(const MString& s)
{
    return s.ToUtf8();
}

// A 200 x 200 picture with a disc of the given radius in its middle.
inline MString WriteDiscOfRadius(const std::string& path, int radius)
{
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if ((x - 100) * (x - 100) + (y - 100) * (y - 100) < radius * radius)
                image.setPixel(x, y, 0xFF00FF00u);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return M(path);
}

template <class Tool>
class ToolDialogFixture : public ::testing::Test
{
protected:
    // Runs the script inside the open dialog, then closes it.
    void Open(const std::function<void()>& script)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            script();
            ran = true;
            if (tool.dialog)
                tool.dialog->close();
        });
        tool.Exec(nullptr);
        EXPECT_TRUE(ran);
    }

    MString Text(int id) const { return GetWindowTextString(GetDlgItem(tool.dialog, id), 0); }
    void Type(int id, const char16_t* text)
    {
        qobject_cast<QLineEdit*>(GetDlgItem(tool.dialog, id))->setText(QString::fromUtf16(text));
    }
    QComboBox* List(int id) const { return qobject_cast<QComboBox*>(GetDlgItem(tool.dialog, id)); }
    void Click(int id) { qobject_cast<QPushButton*>(GetDlgItem(tool.dialog, id))->click(); }
    void Generate()
    {
        Click(Tool::IdGenerate);
        EXPECT_TRUE(PumpUntil([&] { return !tool.IsRunGoingOn(); }));
    }
    // The dialog as it shows on the screen.
    QImage Screen() const { return tool.dialog->grab().toImage(); }

    WSettings settings;
    Tool tool;
    FakePlatform& platform = FakePlatform::Get();
};

} // namespace tool_dialog_test
